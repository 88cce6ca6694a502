/*
 * Controls the slow drive and reads its records through small files in the slowctl folder of the
 * test environment. SetSlowDelay writes one file per operation, while the counters and the call
 * log are read back through ControlText. A file that cannot be opened reads as empty text, which
 * the callers turn into a count of 0 or an empty log.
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

std::string SlowDriveMissingReason() {
    // Mounting is checked first, as a failure there explains the missing drive before FUSE comes
    // into question.
    if (!SizedDrivesAvailable())
        return "the slow drive is not available: the test environment could not mount (needs root)";
    return "the slow drive is not available: no /dev/fuse or no python3-fusepy (see " + TestEnvDir() +
           "/slowfs.log and the test environment's start-up message)";
}

std::string SlowDriveFolder() {
    return TestEnvDir() + "/mnt/slow";
}

bool SetSlowDelay(const char* operation, double seconds) {
    // CREATE_ALWAYS empties the file, so no digits of a longer earlier value remain behind the new
    // one.
    HANDLE file = CreateFileA(ControlFile(operation).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    char text[32];
    int length = snprintf(text, sizeof text, "%g\n", seconds);
    DWORD written = 0;
    // A short write counts as failure too; 0.5 seconds must arrive as the four bytes "0.5" and a
    // newline.
    bool ok = WriteFile(file, text, DWORD(length), &written, nullptr) && written == DWORD(length);
    CloseHandle(file);
    return ok;
}

namespace {

std::string ControlText(const std::string& name) {
    std::string text;
    // The wide sharing flags let another process write, replace or delete the file while it is
    // being read.
    HANDLE file = CreateFileA(ControlFile(name.c_str()).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE |
                              FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        text.append(buffer, read);
    CloseHandle(file);
    return text;
}

}  // namespace

long SlowCallCount(const char* operation) {
    // strtol stops at the first character that is not a digit and gives 0 for empty text.
    return strtol(ControlText(std::string("count.") + operation).c_str(), nullptr, 10);
}

long SleptCallCount(const char* operation) {
    return strtol(ControlText(std::string("slept.") + operation).c_str(), nullptr, 10);
}

std::string SlowCallLog(const char* operation, long after) {
    std::string log = ControlText("calls.log"), lines;
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find('\n', at);
        std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        // A last line without a newline is still handled, and at then moves to the end of the log
        // to finish the loop.
        at = end == std::string::npos ? log.size() : end + 1;
        char op[32] = "";
        long n = 0;
        // The width 31 leaves room for the zero in op. With after at 5, a line starting "6
        // readdir" is kept for "readdir", while number 5 and lines that do not parse are dropped.
        if (sscanf(line.c_str(), "%ld %31s", &n, op) == 2 && n > after && strcmp(op, operation) == 0)
            lines += line + "\n";
    }
    return lines;
}

void ResetSlowDelays() {
    for (const char* operation : {"statfs", "readdir", "getattr"})
        SetSlowDelay(operation, 0);
}
