#include "tests/support/fake_platform.h"
#include "app/platform.h"
#include <cstring>

FakePlatform* fakePlatform = nullptr;

namespace {

int IndexOfRoot(LPCSTR root) {
    if (!root)
        return -1;
    int c = root[0] & ~0x20;
    return c >= 'A' && c <= 'Z' ? c - 'A' : -1;
}

DWORD WINAPI FakeGetLogicalDrives() {
    DWORD mask = fakePlatform->extraMaskBits;
    for (int i = 0; i < 26; ++i)
        if (fakePlatform->drives[i].present)
            mask |= 1u << i;
    return mask;
}

UINT WINAPI FakeGetDriveTypeA(LPCSTR root) {
    int i = IndexOfRoot(root);
    if (i < 0 || !fakePlatform->drives[i].present)
        return DRIVE_NO_ROOT_DIR;
    return fakePlatform->drives[i].type;
}

BOOL WINAPI FakeGetDiskFreeSpaceExA(LPCSTR root, PULARGE_INTEGER available, PULARGE_INTEGER total,
                                    PULARGE_INTEGER free) {
    int i = IndexOfRoot(root);
    if (i < 0)
        return FALSE;
    ++fakePlatform->queries[i];
    const FakeDrive& d = fakePlatform->drives[i];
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
    if (size == 0)
        return UINT(dir.size() + 1);
    strncpy(buffer, dir.c_str(), size - 1);
    buffer[size - 1] = '\0';
    return UINT(dir.size());
}

BOOL WINAPI FakeShellNotifyIconA(DWORD request, PNOTIFYICONDATAA data) {
    TrayCall call;
    call.request = request;
    memcpy(&call.record, data, sizeof call.record);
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
    fakePlatform = this;
    platform.GetLogicalDrives = FakeGetLogicalDrives;
    platform.GetDriveTypeA = FakeGetDriveTypeA;
    platform.GetDiskFreeSpaceExA = FakeGetDiskFreeSpaceExA;
    platform.GetWindowsDirectoryA = FakeGetWindowsDirectoryA;
    platform.Shell_NotifyIconA = FakeShellNotifyIconA;
    platform.PlaySoundA = FakePlaySoundA;
}

FakePlatform::~FakePlatform() {
    platform = realPlatform;
    fakePlatform = nullptr;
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
    memset(queries, 0, sizeof queries);
    trayCalls.clear();
    soundCalls.clear();
}
