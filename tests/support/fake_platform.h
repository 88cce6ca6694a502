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
};

struct TrayCall {
    DWORD request;
    TrayRecord record;  // as the shell received it
};

struct SoundCall {
    std::string sound;  // empty for a stop request
    bool null;
    DWORD flags;
};

class FakePlatform {
public:
    FakePlatform();   // installs itself into the seam
    ~FakePlatform();  // puts the real calls back
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    FakeDrive drives[26];
    DWORD extraMaskBits = 0;     // ORed into the drive mask (bits 26-31)
    std::string windowsDirectory = "C:\\windows";
    int queries[26] = {};
    std::vector<TrayCall> trayCalls;
    // Requests (bit 1 << NIM_ADD, NIM_MODIFY, NIM_DELETE) the shell
    // refuses: recorded, answered with FALSE.
    DWORD refusedTrayRequests = 0;
    std::vector<SoundCall> soundCalls;

    // A present, answering drive of the given type with sizes in bytes.
    void SetDrive(char letter, UINT type, ULONGLONG total, ULONGLONG free);
    void RemoveDrive(char letter);
    void ResetCounts();
};

extern FakePlatform* fakePlatform;

const ULONGLONG MB = 1048576;
