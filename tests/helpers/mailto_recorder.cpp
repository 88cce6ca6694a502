// Stands in for the mail program in the tests: the shell starts it for a
// mailto link, and it appends one line to the log named by its first
// argument: the show command it was started with, a tab, the link.
#include <windows.h>
#include <cstdio>
#include <cstdlib>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (__argc < 3)
        return 2;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1;
    char line[1024];
    int length = snprintf(line, sizeof line, "%d\t%s\n", show, __argv[2]);
    if (length <= 0 || length >= int(sizeof line))
        return 3;
    // One appending write per line, so that recorders started together
    // never mix their lines.
    HANDLE log = CreateFileA(__argv[1], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, 0, nullptr);
    if (log == INVALID_HANDLE_VALUE)
        return 4;
    DWORD written = 0;
    WriteFile(log, line, DWORD(length), &written, nullptr);
    CloseHandle(log);
    return 0;
}
