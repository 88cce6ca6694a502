// Stands in for the program the shell starts for a verb in the tests (the
// mail program of a mailto link, the file manager of a folder): it appends
// one line to the log named by its first argument: the show command it was
// started with, a tab, its second argument in UTF-8, exactly as the shell
// passed it.
#include <windows.h>
#include <shellapi.h>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 3)
        return 2;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1;
    int n = WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return 3;
    std::string argument(size_t(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, &argument[0], n, nullptr, nullptr);
    std::string line = std::to_string(show) + "\t" + argument + "\n";
    // One appending write per line, so that recorders started together
    // never mix their lines.
    HANDLE log = CreateFileW(argv[1], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0,
                             nullptr);
    if (log == INVALID_HANDLE_VALUE)
        return 4;
    DWORD written = 0;
    WriteFile(log, line.data(), DWORD(line.size()), &written, nullptr);
    CloseHandle(log);
    LocalFree(argv);
    return 0;
}
