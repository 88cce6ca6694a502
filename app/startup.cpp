#include "app/app.h"
#include "app/settings.h"
#include "drives/drives.h"
#include "tray/tray.h"
#include "res/resource.h"
#include <commctrl.h>

HINSTANCE appInstance = nullptr;
HWND mainWindow = nullptr;
HICON appIcon = nullptr;
HMENU popupMenu = nullptr;

const char PRODUCT_NAME[] = "Velmorant";
const char ERROR_TITLE[] = "エラー";

bool StartVelmorant(HINSTANCE instance) {
    WNDCLASSEXA wc;
    wc.cbSize = sizeof wc;
    wc.style = 0;
    wc.lpfnWndProc = MainWndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_APP));
    wc.hCursor = nullptr;  // the hover test sets the cursor on every move
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_MENU + 1);
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = PRODUCT_NAME;
    wc.hIconSm = LoadIconA(instance, MAKEINTRESOURCEA(IDI_APP));
    appIcon = wc.hIcon;
    if (!RegisterClassExA(&wc))
        return false;

    windowRect.left = windowRect.top = windowRect.right = windowRect.bottom = RECT_SENTINEL;
    LoadSettings();
    SetErrorMode(SEM_FAILCRITICALERRORS);

    // The settings dialog's tab control and the folder tree need their
    // classes before any dialog can open.
    INITCOMMONCONTROLSEX controls;
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_TAB_CLASSES | ICC_TREEVIEW_CLASSES | ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&controls);
    // Explorer broadcasts this after the notification area was rebuilt.
    taskbarCreatedMessage = RegisterWindowMessageA("TaskbarCreated");

    mainWindow = CreateDialogParamA(instance, "STARTDB", nullptr, nullptr, 0);
    if (!mainWindow)
        return false;  // no window: nothing could ever end the message loop
    appInstance = instance;
    popupMenu = GetSubMenu(LoadMenuA(appInstance, MAKEINTRESOURCEA(IDR_POPUP)), 0);
    PaintDriveList(mainWindow, 0);
    return true;
}

int RunMessageLoop() {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        if (IsDialogMessageA(mainWindow, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return int(msg.wParam);
}
