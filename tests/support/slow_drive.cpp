/*
 * Steers the slow drive and reads its counters through small text files in a control folder, each
 * opened anew for the call. Whether the drive is there comes from an environment variable, not
 * from probing the mount.
 */
#include "tests/support/slow_drive.h"
#include "tests/support/wine_drives.h"
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string ControlFile(const char* name) {
    return WindowsPath(TestEnvDir() + "/slowctl/" + name);
}

}  // namespace

bool SlowDriveAvailable() {
    const char* up = getenv("VELMORANT_SLOWFS");
    return up && strcmp(up, "1") == 0;
}

// Does not check that variable, so the text makes sense only once SlowDriveAvailable has returned
// false.
std::string SlowDriveMissingReason() {
    if (!SizedDrivesAvailable())
        return "the slow drive is not available: the test environment could not mount (needs root)";
    return "the slow drive is not available: no /dev/fuse or no python3-fusepy (see " + TestEnvDir() +
           "/slowfs.log and the test environment's start-up message)";
}

std::string SlowDriveFolder() {
    return TestEnvDir() + "/mnt/slow";
}

bool SetSlowDelay(const char* operation, double seconds) {
    // CREATE_ALWAYS empties the file, so a shorter text leaves nothing of a longer one: 0.25
    // writes 5 bytes with its newline, a later 0 only 2.
    HANDLE file = CreateFileA(ControlFile(operation).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    char text[32];
    int length = snprintf(text, sizeof text, "%g\n", seconds);
    DWORD written = 0;
    bool ok = WriteFile(file, text, DWORD(length), &written, nullptr) && written == DWORD(length);
    CloseHandle(file);
    return ok;
}

long SlowCallCount(const char* operation) {
    std::string name = std::string("count.") + operation;
    HANDLE file = CreateFileA(ControlFile(name.c_str()).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE |
                              FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    char text[32] = "";
    DWORD read = 0;
    // At most 31 bytes are read, which keeps room for the zero. A failed read leaves the text
    // empty, and the count is then 0.
    ReadFile(file, text, sizeof text - 1, &read, nullptr);
    CloseHandle(file);
    text[read] = '\0';
    return strtol(text, nullptr, 10);
}

void ResetSlowDelays() {
    for (const char* operation : {"statfs", "readdir", "getattr"})
        SetSlowDelay(operation, 0);
}
