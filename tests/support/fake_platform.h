// Replaces the program's platform seam for in-process tests: drives with
// chosen figures, a chosen Windows directory, and a record of every tray
// and sound request.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "tray/tray.h"

struct FakeDrive {
    bool present = false;
    UINT type = DRIVE_FIXED;
    bool answers = true;  // the free-space query succeeds
    ULONGLONG total = 0, free = 0;
    // The free-space query and the type query answer this long after they
    // are asked (INFINITE: only once the test releases them), as a share
    // that does not answer.
    DWORD delayMs = 0;
    DWORD typeDelayMs = 0;
};

struct TrayCall {
    DWORD request;
    TrayRecord record;  // as the shell received it
    // The whole record when it came in the form that carries a balloon
    // notice, else zero.
    BalloonRecord balloon;
};

struct SoundCall {
    std::string sound;  // empty for a stop request
    bool null;
    DWORD flags;
};

// The drive queries arrive on the program's query threads; the fake
// keeps its records under a lock and, before it puts the real calls back,
// wakes every delayed query and waits until the program's query threads
// have ended, so no thread ever calls into a fake that is gone.
class FakePlatform {
public:
    FakePlatform();   // installs itself into the seam
    ~FakePlatform();  // puts the real calls back
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    FakeDrive drives[26];
    DWORD extraMaskBits = 0;     // ORed into the drive mask (bits 26-31)
    std::string windowsDirectory = "C:\\windows";
    LONG queries[26] = {};          // free-space queries asked, per drive
    LONG typeQueries[26] = {};      // drive-type queries asked, per drive
    std::vector<DWORD> scanTicks;   // GetTickCount at each drive-mask request
    std::vector<TrayCall> trayCalls;
    // Requests (bit 1 << NIM_ADD, NIM_MODIFY, NIM_DELETE) the shell
    // refuses: recorded, answered with FALSE.
    DWORD refusedTrayRequests = 0;
    std::vector<SoundCall> soundCalls;

    // A present, answering drive of the given type with sizes in bytes.
    void SetDrive(char letter, UINT type, ULONGLONG total, ULONGLONG free);
    void RemoveDrive(char letter);
    void ResetCounts();
    // Every root asked for since the last ResetCounts, in the order the
    // query threads reached the fake.
    std::vector<std::string> QueriedRoots();
    // Queries inside the fake right now.
    LONG QueriesInside() const { return inside_; }
    // Ends every delay now and until Hold; Hold makes delays apply again.
    void Release();
    void Hold();
    // Waits until the program has no query thread left; false on timeout.
    bool WaitForQueryThreads(DWORD timeoutMs);

    // Used by the fake's calls.
    CRITICAL_SECTION lock;
    HANDLE released;
    volatile LONG inside_ = 0;
    std::vector<std::string> queriedRoots_;
};

extern FakePlatform* fakePlatform;

const ULONGLONG MB = 1048576;
