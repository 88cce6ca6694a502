// Checks that the test environment's Wine services answer, then holds the
// desktop open for the rest of the run.
//   velmorant_envcheck RESULTFILE
// Writes "ok" into RESULTFILE when the mount manager defines a drive
// letter, the desktop's taskbar answers and its notification area takes an
// icon; otherwise one line per service that does not answer, and exits 1.
// After "ok" it stays with a hidden window, so the desktop and its
// notification area are not closed and started again by every test
// program (a desktop started by a test would hold the test's output).
#include <windows.h>
#include <shellapi.h>
#include <cstdio>
#include <string>
#include "tests/support/folder_tree.h"
#include "tests/support/velmorant_process.h"
#include "tests/support/wine_drives.h"

namespace {

const DWORD DEADLINE_MS = 30000;

std::string CheckMountManager() {
    char letter = FreeDriveLetter();
    if (!letter)
        return "the mount manager: no free drive letter to try it with";
    std::string folder = TestEnvDir() + "/work";
    char root[] = "?:\\";
    root[0] = letter;
    bool defined = false;
    WaitUntil([&] { return (defined = DefineDrive(letter, folder, DRIVE_FIXED)); }, DEADLINE_MS);
    if (!defined)
        return "the mount manager (\\\\.\\MountPointManager) does not define drive letters";
    UINT type = GetDriveTypeA(root);
    RemoveDrive(letter);
    if (type != DRIVE_FIXED)
        return std::string("the mount manager defined ") + root + " but it is not a fixed drive";
    return "";
}

std::string CheckDesktop(HWND* taskbar) {
    *taskbar = nullptr;
    WaitUntil([&] {
        *taskbar = FindWindowA("Shell_TrayWnd", nullptr);
        return *taskbar && IsWindowVisible(*taskbar);
    }, DEADLINE_MS);
    if (!*taskbar)
        return "the desktop has no taskbar (Shell_TrayWnd): the Wine desktop did not start";
    DWORD_PTR result;
    if (!SendMessageTimeoutA(*taskbar, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result))
        return "the desktop's taskbar does not answer messages";
    DWORD desktopProcess = 0;
    GetWindowThreadProcessId(GetDesktopWindow(), &desktopProcess);
    if (desktopProcess == GetCurrentProcessId() || desktopProcess == 0)
        return "the desktop window belongs to no desktop process";
    return "";
}

std::string CheckNotificationArea(HWND window) {
    NOTIFYICONDATAA icon = {};
    icon.cbSize = sizeof icon;
    icon.hWnd = window;
    icon.uID = 1;
    icon.uFlags = NIF_ICON | NIF_TIP;
    icon.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    strcpy(icon.szTip, "velmorant_envcheck");
    bool added = false;
    WaitUntil([&] { return (added = Shell_NotifyIconA(NIM_ADD, &icon) != 0); }, DEADLINE_MS);
    if (!added)
        return "the notification area does not take an icon";
    Shell_NotifyIconA(NIM_DELETE, &icon);
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: velmorant_envcheck RESULTFILE\n");
        return 2;
    }
    HWND window = CreateWindowExA(0, "STATIC", "velmorant_envcheck", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  nullptr, nullptr);
    std::string failures;
    HWND taskbar = nullptr;
    for (const std::string& failure : {CheckMountManager(), CheckDesktop(&taskbar),
                                       taskbar ? CheckNotificationArea(window) : std::string()})
        if (!failure.empty())
            failures += failure + "\n";
    // Written whole, then renamed: the waiting script reads no half.
    std::string partial = std::string(argv[1]) + ".tmp";
    FILE* out = fopen(partial.c_str(), "w");
    bool written = out && fputs(failures.empty() ? "ok\n" : failures.c_str(), out) >= 0;
    written = out && fclose(out) == 0 && written &&
              MoveFileExA(partial.c_str(), argv[1], MOVEFILE_REPLACE_EXISTING);
    if (!failures.empty() || !written)
        return 1;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    return 0;
}
