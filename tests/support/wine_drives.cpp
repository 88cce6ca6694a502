/*
 * Gives tests real drive letters under Wine and controls how much space they have left.
 * DefineDrive and RemoveDrive both send one request to the mount manager through SendDefine, and
 * ScopedDrive ties such a pair to an object's lifetime. SetDriveFree uses up space with a filler
 * file that ClearDrive deletes, and SendVolumeChange tells a window of a letter's coming or going.
 * Paths come in as Unix paths and pass through WindowsPath for the file calls.
 */
#include "tests/support/wine_drives.h"
#include <winioctl.h>
#include <dbt.h>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The mount manager's request to define a letter at a Unix folder.
struct DefineUnixDrive {
    // Covers this header and the path that follows it in the same buffer; the offsets count bytes
    // from the header's start.
    ULONG size;
    ULONG type;
    ULONG fsType;
    DWORD serial;
    ULONGLONG unixDevice;
    WCHAR letter;
    USHORT mountPointOffset;
    USHORT deviceOffset;
    USHORT labelOffset;
};
const DWORD DEFINE_UNIX_DRIVE = CTL_CODE('m', 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

bool SendDefine(char letter, const char* unixPath, ULONG type) {
    HANDLE manager = CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (manager == INVALID_HANDLE_VALUE)
        return false;
    // Zero-filled, so fields not set below stay 0. The path "/mnt/a" adds 7 bytes, its terminator
    // included.
    std::vector<char> buffer(sizeof(DefineUnixDrive) + (unixPath ? strlen(unixPath) + 1 : 0), 0);
    DefineUnixDrive* request = reinterpret_cast<DefineUnixDrive*>(buffer.data());
    request->size = ULONG(buffer.size());
    request->type = type;
    // Setting this bit makes the letter lower case: 'D' (0x44) becomes 'd' (0x64).
    request->letter = WCHAR(letter | 0x20);
    if (unixPath) {
        request->mountPointOffset = sizeof(DefineUnixDrive);
        strcpy(buffer.data() + sizeof(DefineUnixDrive), unixPath);
    }
    DWORD returned = 0;
    BOOL ok = DeviceIoControl(manager, DEFINE_UNIX_DRIVE, buffer.data(), DWORD(buffer.size()), nullptr, 0,
                              &returned, nullptr);
    CloseHandle(manager);
    return ok != 0;
}

}  // namespace

std::string TestEnvDir() {
    const char* dir = getenv("VELMORANT_TESTENV");
    return dir ? dir : "";
}

bool SizedDrivesAvailable() {
    const char* mounts = getenv("VELMORANT_MOUNTS");
    return mounts && strcmp(mounts, "1") == 0;
}

std::string SizedDrive(char name) {
    return TestEnvDir() + "/mnt/" + name;
}

std::string WindowsPath(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

bool DefineDrive(char letter, const std::string& unixPath, UINT type) {
    return SendDefine(letter, unixPath.c_str(), type);
}

bool RemoveDrive(char letter) {
    // Removal is the same request without a path and with the type that stands for no drive.
    return SendDefine(letter, nullptr, DRIVE_NO_ROOT_DIR);
}

bool SendVolumeChange(HWND window, char letter, bool arrived) {
    DEV_BROADCAST_VOLUME volume = {};
    volume.dbcv_size = sizeof volume;
    volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
    // One bit for each letter, from A at bit 0: 'D' or 'd' gives 1 << 3 = 8.
    volume.dbcv_unitmask = 1u << ((letter | 0x20) - 'a');
    DWORD_PTR result;
    // The call returns after the answer or the timeout, so the record can live on the stack.
    return SendMessageTimeoutA(window, WM_DEVICECHANGE, arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
                               reinterpret_cast<LPARAM>(&volume), SMTO_NORMAL, 5000, &result) != 0;
}

bool SetDriveFree(const std::string& unixPath, ULONGLONG freeBytes) {
    std::string filler = WindowsPath(unixPath + "/filler.bin");
    // An old filler goes first, so that the free space measured next includes what it held.
    DeleteFileA(filler.c_str());
    ULARGE_INTEGER available, total, free;
    if (!GetDiskFreeSpaceExA(WindowsPath(unixPath + "/").c_str(), &available, &total, &free))
        return false;
    // A filler can only take space away, so more than is free now cannot be reached.
    if (freeBytes > free.QuadPart)
        return false;
    ULONGLONG toWrite = free.QuadPart - freeBytes;
    HANDLE file = CreateFileA(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // Real data: a file extended without writing would stay sparse and
    // take no space.
    static char block[1 << 16];
    memset(block, 0x5A, sizeof block);
    bool ok = true;
    while (toWrite > 0 && ok) {
        // The last piece may be short: 100000 bytes go out as 65536 and then 34464.
        DWORD chunk = toWrite < sizeof block ? DWORD(toWrite) : DWORD(sizeof block);
        DWORD written = 0;
        ok = WriteFile(file, block, chunk, &written, nullptr) && written == chunk;
        toWrite -= chunk;
    }
    CloseHandle(file);
    return ok;
}

void ClearDrive(const std::string& unixPath) {
    DeleteFileA(WindowsPath(unixPath + "/filler.bin").c_str());
}

ScopedDrive::ScopedDrive(char letter, const std::string& unixPath, UINT type)
    : letter_(letter), ok_(DefineDrive(letter, unixPath, type)) {}

ScopedDrive::~ScopedDrive() {
    // A letter that was refused was not defined here, so it is left alone.
    if (ok_)
        RemoveDrive(letter_);
}
