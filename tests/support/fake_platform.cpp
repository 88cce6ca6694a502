/*
 * Stands in for the operating system calls the program makes through the platform structure. The
 * constructor points each entry at a function here, and those functions reach the test's settings
 * and records through the one global pointer, so only one instance can serve at a time. Drive
 * queries share a path that counts, copies the drive and then waits out its delay on an event,
 * which lets a test hold a query and let it go. Destruction wakes the waiting queries before
 * anything they use is freed.
 */
#include "tests/support/fake_platform.h"
#include "app/platform.h"
#include "drives/drives.h"
#include <gtest/gtest.h>
#include <cstring>

FakePlatform* fakePlatform = nullptr;

namespace {

int IndexOfRoot(LPCSTR root) {
    if (!root)
        return -1;
    // Clearing bit 0x20 folds lower case to upper: 'c' (0x63) becomes 'C' (0x43), so "c:\" gives
    // 2. Anything but a letter ends up as -1.
    int c = root[0] & ~0x20;
    return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

DWORD WINAPI FakeGetLogicalDrives() {
    fakePlatform->scanTicks.push_back(GetTickCount());
    DWORD mask = fakePlatform->extraMaskBits;
    for (int i = 0; i < 26; ++i)
        if (fakePlatform->drives[i].present)
            mask |= 1u << i;
    return mask;
}

// A drive query as it reaches the fake on one of the program's query
// threads: counted, and answered with the drive as it was when asked (the
// test may change the table while a delayed query waits) after its delay.
FakeDrive AskFakeDrive(int i, LONG* counts, DWORD FakeDrive::*delay, LPCSTR root) {
    FakePlatform* f = fakePlatform;
    InterlockedIncrement(&f->inside_);
    EnterCriticalSection(&f->lock);
    ++counts[i];
    // Type queries pass a null root, so they are counted but leave no entry in the list of roots.
    if (root)
        f->queriedRoots_.push_back(root);
    const FakeDrive d = f->drives[i];
    LeaveCriticalSection(&f->lock);
    // The wait comes after the lock is given up; an INFINITE delay on one drive would otherwise
    // block the queries of all others and ResetCounts.
    if (d.*delay)
        WaitForSingleObject(f->released, d.*delay);
    InterlockedDecrement(&f->inside_);
    return d;
}

UINT WINAPI FakeGetDriveTypeA(LPCSTR root) {
    int i = IndexOfRoot(root);
    if (i < 0)
        return DRIVE_NO_ROOT_DIR;
    const FakeDrive d = AskFakeDrive(i, fakePlatform->typeQueries, &FakeDrive::typeDelayMs, nullptr);
    return d.present ? d.type : DRIVE_NO_ROOT_DIR;
}

BOOL WINAPI FakeGetDiskFreeSpaceExA(LPCSTR root, PULARGE_INTEGER available, PULARGE_INTEGER total,
                                    PULARGE_INTEGER free) {
    int i = IndexOfRoot(root);
    if (i < 0)
        return FALSE;
    const FakeDrive d = AskFakeDrive(i, fakePlatform->queries, &FakeDrive::delayMs, root);
    // A failing query has been counted and delayed like any other, and the caller's three figures
    // stay untouched.
    if (!d.present || !d.answers)
        return FALSE;
    // A quota would lower this figure; the program must never use it.
    available->QuadPart = d.free / 2;
    total->QuadPart = d.total;
    free->QuadPart = d.free;
    return TRUE;
}

UINT WINAPI FakeGetWindowsDirectoryA(LPSTR buffer, UINT size) {
    const std::string& dir = fakePlatform->windowsDirectory;
    // Size 0 asks for the room needed, terminator included: 11 for "C:\windows". It must return
    // here, since size - 1 would wrap around below.
    if (size == 0)
        return UINT(dir.size() + 1);
    strncpy(buffer, dir.c_str(), size - 1);
    buffer[size - 1] = '\0';
    return UINT(dir.size());
}

BOOL WINAPI FakeShellNotifyIconA(DWORD request, PNOTIFYICONDATAA data) {
    TrayCall call = {};
    call.request = request;
    memcpy(&call.record, data, sizeof call.record);
    // cbSize tells which form of the structure the caller passed; reading the longer form from a
    // shorter one would run past its end.
    if (data->cbSize == sizeof call.balloon)
        memcpy(&call.balloon, data, sizeof call.balloon);
    fakePlatform->trayCalls.push_back(call);
    // The request is a bit number, so NIM_DELETE (2) is refused by mask bit 4. Values from 32 up
    // can't be shifted and are accepted.
    return request < 32 && (fakePlatform->refusedTrayRequests & (1u << request)) ? FALSE : TRUE;
}

BOOL WINAPI FakePlaySoundA(LPCSTR sound, HMODULE, DWORD flags) {
    SoundCall call;
    call.null = sound == nullptr;
    call.sound = sound ? sound : "";
    call.flags = flags;
    fakePlatform->soundCalls.push_back(call);
    return TRUE;
}

}  // namespace

FakePlatform::FakePlatform() {
    InitializeCriticalSection(&lock);
    // Manual reset, so one SetEvent wakes every waiting query and later delays end at once until
    // the event is reset.
    released = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    fakePlatform = this;
    platform.GetLogicalDrives = FakeGetLogicalDrives;
    platform.GetDriveTypeA = FakeGetDriveTypeA;
    platform.GetDiskFreeSpaceExA = FakeGetDiskFreeSpaceExA;
    platform.GetWindowsDirectoryA = FakeGetWindowsDirectoryA;
    platform.Shell_NotifyIconA = FakeShellNotifyIconA;
    platform.PlaySoundA = FakePlaySoundA;
}

FakePlatform::~FakePlatform() {
    Release();
    bool ended = WaitForQueryThreads(10000);
    platform = realPlatform;
    if (ended) {
        fakePlatform = nullptr;
        CloseHandle(released);
        DeleteCriticalSection(&lock);
    }
    // Otherwise a query thread is stuck for good; the fake's records are
    // left to it rather than freed under it (the test has failed already).
    EXPECT_TRUE(ended) << "a free-space query thread did not end";
}

void FakePlatform::Release() {
    SetEvent(released);
}

void FakePlatform::Hold() {
    ResetEvent(released);
}

bool FakePlatform::WaitForQueryThreads(DWORD timeoutMs) {
    // The unsigned difference stays right when the tick count wraps to zero during the wait.
    DWORD start = GetTickCount();
    while (RunningDriveQueries() != 0) {
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(5);
    }
    return true;
}

std::vector<std::string> FakePlatform::QueriedRoots() {
    EnterCriticalSection(&lock);
    std::vector<std::string> roots = queriedRoots_;
    LeaveCriticalSection(&lock);
    return roots;
}

void FakePlatform::SetDrive(char letter, UINT type, ULONGLONG total, ULONGLONG free) {
    // Delays set earlier on this drive are kept, whereas RemoveDrive puts them back to 0 with
    // everything else.
    FakeDrive& d = drives[(letter & ~0x20) - 'A'];
    d.present = true;
    d.type = type;
    d.answers = true;
    d.total = total;
    d.free = free;
}

void FakePlatform::RemoveDrive(char letter) {
    drives[(letter & ~0x20) - 'A'] = FakeDrive();
}

// Forgets what was recorded but keeps the setup: drives, extra mask bits and refused requests
// still apply.
void FakePlatform::ResetCounts() {
    EnterCriticalSection(&lock);
    memset(queries, 0, sizeof queries);
    memset(typeQueries, 0, sizeof typeQueries);
    queriedRoots_.clear();
    LeaveCriticalSection(&lock);
    scanTicks.clear();
    trayCalls.clear();
    soundCalls.clear();
}

