// A small helper for the scripts that run Velmorant on a virtual screen:
//   velctl wait    waits until the main window is shown and painted
//   velctl close   closes it the way the user would and waits for the exit
//   velctl period  prints the refresh period in milliseconds
#include <windows.h>
#include <cstdio>
#include <cstring>

namespace {

HWND FindMainWindow() {
    return FindWindowA("Velmorant", "Velmorant");
}

int WaitForWindow() {
    for (int i = 0; i < 600; ++i) {
        HWND window = FindMainWindow();
        if (window && IsWindowVisible(window)) {
            // The first paint follows the creation at once.
            Sleep(500);
            return 0;
        }
        Sleep(100);
    }
    return 1;
}

int CloseWindow() {
    HWND window = FindMainWindow();
    if (!window)
        return 1;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    PostMessageA(window, WM_CLOSE, 0, 0);
    if (process) {
        WaitForSingleObject(process, 10000);
        CloseHandle(process);
    }
    return 0;
}

int PrintPeriod() {
    DWORD value = 3000, size = sizeof value;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Orvitane\\Velmorant\\", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegQueryValueExA(key, "ShowTime", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
    }
    printf("%lu\n", static_cast<unsigned long>(value));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "wait") == 0)
        return WaitForWindow();
    if (argc == 2 && strcmp(argv[1], "close") == 0)
        return CloseWindow();
    if (argc == 2 && strcmp(argv[1], "period") == 0)
        return PrintPeriod();
    fprintf(stderr, "usage: velctl wait|close|period\n");
    return 2;
}
