#include "tests/support/fake_platform.h"
#include "app/platform.h"
#include "drives/drives.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <dbt.h>

FakePlatform* fakePlatform = nullptr;

namespace {

int IndexOfRoot(LPCSTR root) {
    if (!root)
        return -1;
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
FakeDrive AskDrive(int i, LONG* counts, DWORD FakeDrive::*delay, LPCSTR root, LONG* byWay = nullptr) {
    FakePlatform* f = fakePlatform;
    InterlockedIncrement(&f->inside_);
    EnterCriticalSection(&f->lock);
    ++counts[i];
    if (byWay)
        ++byWay[i];
    if (root)
        f->queriedRoots_.push_back(root);
    const FakeDrive d = f->drives[i];
    LeaveCriticalSection(&f->lock);
    if (d.*delay)
        WaitForSingleObject(f->released, d.*delay);
    InterlockedDecrement(&f->inside_);
    return d;
}

UINT WINAPI FakeGetDriveTypeA(LPCSTR root) {
    int i = IndexOfRoot(root);
    if (i < 0)
        return DRIVE_NO_ROOT_DIR;
    const FakeDrive d = AskDrive(i, fakePlatform->typeQueries, &FakeDrive::typeDelayMs, nullptr);
    return d.present ? d.type : DRIVE_NO_ROOT_DIR;
}

BOOL WINAPI FakeGetDiskFreeSpaceExA(LPCSTR root, PULARGE_INTEGER available, PULARGE_INTEGER total,
                                    PULARGE_INTEGER free) {
    int i = IndexOfRoot(root);
    if (i < 0)
        return FALSE;
    const FakeDrive d = AskDrive(i, fakePlatform->queries, &FakeDrive::delayMs, root, fakePlatform->pathQueries);
    if (!d.present || !d.answers)
        return FALSE;
    // A quota would lower this figure; the program must never use it.
    available->QuadPart = d.free / 2;
    total->QuadPart = d.total;
    free->QuadPart = d.free;
    return TRUE;
}

// Fake root handles: a serial number above the drive index, never a value
// the system gives.
const UINT_PTR ROOT_HANDLE_BASE = 0x7A000000;

int DriveOfRoot(HANDLE handle) {
    UINT_PTR h = reinterpret_cast<UINT_PTR>(handle);
    return h >= ROOT_HANDLE_BASE ? int(h & 31) : -1;
}

void RecordRootEvent(const char* what, HANDLE handle) {
    int i = DriveOfRoot(handle);
    std::string event = what;
    event += ' ';
    event += i >= 0 && i < 26 ? char('A' + i) : '?';
    fakePlatform->rootEvents_.push_back(event);
}

// Called with the fake's lock held.
bool IsOpenRoot(HANDLE handle) {
    const std::vector<HANDLE>& open = fakePlatform->openRoots_;
    return std::find(open.begin(), open.end(), handle) != open.end();
}

HANDLE WINAPI FakeCreateFileA(LPCSTR name, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
    int i = IndexOfRoot(name);
    FakePlatform* f = fakePlatform;
    if (i < 0 || strlen(name) != 3 || !f->drives[i].present)
        return INVALID_HANDLE_VALUE;
    EnterCriticalSection(&f->lock);
    HANDLE handle = reinterpret_cast<HANDLE>(ROOT_HANDLE_BASE + (UINT_PTR(++f->rootSerial_) << 5) + i);
    f->openRoots_.push_back(handle);
    RecordRootEvent("open", handle);
    LeaveCriticalSection(&f->lock);
    return handle;
}

BOOL WINAPI FakeCloseHandle(HANDLE handle) {
    FakePlatform* f = fakePlatform;
    EnterCriticalSection(&f->lock);
    bool known = IsOpenRoot(handle);
    RecordRootEvent("close", known ? handle : nullptr);
    f->openRoots_.erase(std::remove(f->openRoots_.begin(), f->openRoots_.end(), handle), f->openRoots_.end());
    LeaveCriticalSection(&f->lock);
    return known;
}

// Whole megabytes come in units of 4096 bytes, other figures in bytes.
BOOL WINAPI FakeGetVolumeSizes(HANDLE handle, VolumeSizes* sizes) {
    FakePlatform* f = fakePlatform;
    EnterCriticalSection(&f->lock);
    bool known = IsOpenRoot(handle);
    if (!known)
        ++f->unknownHandleQueries;
    LeaveCriticalSection(&f->lock);
    if (!known)
        return FALSE;
    int i = DriveOfRoot(handle);
    const FakeDrive d = AskDrive(i, f->queries, &FakeDrive::delayMs, nullptr, f->handleQueries);
    if (!d.present || !d.answers)
        return FALSE;
    ULONGLONG caller = d.callerFree ? d.callerFree : d.free;
    ULONGLONG unit = (d.total | d.free | caller) % 4096 == 0 ? 4096 : 1;
    sizes->sectorsPerUnit = unit == 1 ? 1 : 8;
    sizes->bytesPerSector = unit == 1 ? 1 : 512;
    sizes->totalUnits = LONGLONG(d.total / unit);
    sizes->actualAvailableUnits = LONGLONG(d.free / unit);
    sizes->callerAvailableUnits = LONGLONG(caller / unit);
    return TRUE;
}

HDEVNOTIFY WINAPI FakeRegisterDeviceNotificationA(HANDLE, LPVOID filter, DWORD) {
    FakePlatform* f = fakePlatform;
    const DEV_BROADCAST_HANDLE* record = static_cast<const DEV_BROADCAST_HANDLE*>(filter);
    if (f->refuseNotices || record->dbch_devicetype != DBT_DEVTYP_HANDLE)
        return nullptr;
    EnterCriticalSection(&f->lock);
    RecordRootEvent("register", record->dbch_handle);
    LeaveCriticalSection(&f->lock);
    // The notice names its handle, one bit apart.
    return reinterpret_cast<HDEVNOTIFY>(reinterpret_cast<UINT_PTR>(record->dbch_handle) ^ 0x80000000u);
}

BOOL WINAPI FakeUnregisterDeviceNotification(HDEVNOTIFY notify) {
    FakePlatform* f = fakePlatform;
    EnterCriticalSection(&f->lock);
    RecordRootEvent("unregister", reinterpret_cast<HANDLE>(reinterpret_cast<UINT_PTR>(notify) ^ 0x80000000u));
    LeaveCriticalSection(&f->lock);
    return TRUE;
}

UINT WINAPI FakeGetWindowsDirectoryA(LPSTR buffer, UINT size) {
    const std::string& dir = fakePlatform->windowsDirectory;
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
    if (data->cbSize == sizeof call.balloon)
        memcpy(&call.balloon, data, sizeof call.balloon);
    fakePlatform->trayCalls.push_back(call);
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
    // Roots the program keeps from the real calls are closed by them.
    CloseDriveRoots();
    InitializeCriticalSection(&lock);
    released = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    fakePlatform = this;
    platform.GetLogicalDrives = FakeGetLogicalDrives;
    platform.GetDriveTypeA = FakeGetDriveTypeA;
    platform.GetDiskFreeSpaceExA = FakeGetDiskFreeSpaceExA;
    platform.CreateFileA = FakeCreateFileA;
    platform.CloseHandle = FakeCloseHandle;
    platform.GetVolumeSizes = FakeGetVolumeSizes;
    platform.RegisterDeviceNotificationA = FakeRegisterDeviceNotificationA;
    platform.UnregisterDeviceNotification = FakeUnregisterDeviceNotification;
    platform.GetWindowsDirectoryA = FakeGetWindowsDirectoryA;
    platform.Shell_NotifyIconA = FakeShellNotifyIconA;
    platform.PlaySoundA = FakePlaySoundA;
}

FakePlatform::~FakePlatform() {
    // No fake handle may outlive the fake.
    CloseDriveRoots();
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

void FakePlatform::ResetCounts() {
    EnterCriticalSection(&lock);
    memset(queries, 0, sizeof queries);
    memset(typeQueries, 0, sizeof typeQueries);
    memset(pathQueries, 0, sizeof pathQueries);
    memset(handleQueries, 0, sizeof handleQueries);
    unknownHandleQueries = 0;
    rootEvents_.clear();
    queriedRoots_.clear();
    LeaveCriticalSection(&lock);
    scanTicks.clear();
    trayCalls.clear();
    soundCalls.clear();
}

std::vector<std::string> FakePlatform::RootEvents() {
    EnterCriticalSection(&lock);
    std::vector<std::string> events = rootEvents_;
    LeaveCriticalSection(&lock);
    return events;
}

int FakePlatform::OpenRoots(char letter) {
    EnterCriticalSection(&lock);
    int n = 0;
    for (HANDLE h : openRoots_)
        n += DriveOfRoot(h) == (letter & ~0x20) - 'A';
    LeaveCriticalSection(&lock);
    return n;
}

int FakePlatform::OpenRoots() {
    EnterCriticalSection(&lock);
    int n = int(openRoots_.size());
    LeaveCriticalSection(&lock);
    return n;
}

HANDLE FakePlatform::RootHandle(char letter) {
    EnterCriticalSection(&lock);
    HANDLE found = nullptr;
    for (HANDLE h : openRoots_)
        if (DriveOfRoot(h) == (letter & ~0x20) - 'A')
            found = h;
    LeaveCriticalSection(&lock);
    return found;
}
