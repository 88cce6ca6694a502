#include "app/app.h"
#include "app/settings.h"
#include "drives/drives.h"
#include "tray/tray.h"
#include "folders/folders.h"
#include "dialogs/dialogs.h"
#include "res/resource.h"
#include <shellapi.h>
#include <cstring>

int inTray = 0;
int rescanPending = 0;
HWND openDialog = nullptr;

namespace {

const char HELP_FILE[] = "readme.html";
const char HELP_MISSING[] =
    "ファイル readme.html が見つかりません。\nこのプログラムと同じフォルダになければなりません。";
const char HELP_TITLE[] = "ヘルプ";
const char TO_TRAY_TEXT[] = "トレイに格納(&H)";
const char SHOW_WINDOW_TEXT[] = "ウインドウの表示(&S)";

// Exit was asked for while a dialog was open: it is closed first, and the
// window is closed once the dialog's loop has returned.
int exitRequested = 0;
DLGPROC openDialogProc = nullptr;

INT_PTR CALLBACK TrackedDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG)
        openDialog = dialog;
    return openDialogProc ? openDialogProc(dialog, message, wParam, lParam) : FALSE;
}

void CloseOpenDialog() {
    HWND top = GetLastActivePopup(openDialog);
    if (top && top != openDialog)
        PostMessageA(top, WM_CLOSE, 0, 0);  // a message box or file dialog above it
    PostMessageA(openDialog, WM_COMMAND, IDCANCEL, 0);
}

// One modal dialog at a time: a second request brings the open one forward.
INT_PTR RunDialog(HWND owner, int id, DLGPROC proc) {
    if (openDialog) {
        SetForegroundWindow(GetLastActivePopup(openDialog));
        return 0;
    }
    openDialogProc = proc;
    INT_PTR result = DialogBoxParamA(appInstance, MAKEINTRESOURCEA(id), owner, TrackedDialogProc, 0);
    openDialog = nullptr;
    openDialogProc = nullptr;
    if (exitRequested) {
        SendMessageA(owner, WM_CLOSE, 0, 0);
        return 0;
    }
    return result;
}

void OnCreate(HWND window) {
    AddTrayIcon(window);
    int rows = ScanDrives();
    ValidateWindowRect(rows);
    PlaceMainWindow(window, rows);
    SetTimer(window, TIMER_REFRESH, UINT(AppSettings.ShowTime), nullptr);
}

void OnDestroy(HWND window) {
    SaveWindowRect(window);
    RemoveTrayIcon();
    StopSound();
    PostQuitMessage(0);
}

void OnClose(HWND window) {
    if (openDialog) {
        exitRequested = 1;
        CloseOpenDialog();
        return;
    }
    DestroyWindow(window);
}

void Refresh(HWND window) {
    RetryTrayIcon(window);
    if (inTray)
        RefreshTrayTip();
    else
        PaintDriveList(window, 0);
}

void OnPaint(HWND window) {
    if (inTray) {
        RefreshTrayTip();
        ValidateRect(window, nullptr);  // nothing to draw while hidden
    } else {
        PaintDriveList(window, 1);
    }
}

void Rescan(HWND window) {
    if (inTray) {
        rescanPending = 1;
        return;
    }
    int rows = ScanDrives();
    GetWindowRect(window, &windowRect);
    PlaceMainWindow(window, rows);
    InvalidateRect(window, nullptr, TRUE);
    rescanPending = 0;
}

void ToTray() {
    inTray = 1;
    ShowWindow(mainWindow, SW_MINIMIZE);
    ShowWindow(mainWindow, SW_HIDE);
}

void Restore(HWND window) {
    if (!inTray) {
        ShowWindow(mainWindow, SW_MINIMIZE);
        ShowWindow(mainWindow, SW_RESTORE);
        return;
    }
    inTray = 0;
    ShowWindow(mainWindow, SW_SHOW);
    ShowWindow(mainWindow, SW_RESTORE);
    if (rescanPending == 1 && (AppSettings.ShowFlag & SHOW_HIDE_NOT_READY))
        SendMessageA(window, WM_COMMAND, IDM_RESCAN, 0);
}

void ShowContextMenu(HWND owner, POINT at, UINT firstId, const char* firstText, bool fromTray) {
    InsertMenuA(popupMenu, 0, MF_BYPOSITION | MF_STRING, firstId, firstText);
    DrawMenuBar(mainWindow);
    // Without being the foreground window the menu would not close when
    // the user clicks elsewhere.
    if (fromTray)
        SetForegroundWindow(mainWindow);
    TrackPopupMenu(popupMenu, 0, at.x, at.y, 0, owner, nullptr);
    if (fromTray)
        PostMessageA(mainWindow, WM_NULL, 0, 0);
    DeleteMenu(popupMenu, 0, MF_BYPOSITION);
    DrawMenuBar(mainWindow);
}

void OnClientMenu(HWND window, LPARAM lParam) {
    POINT at = {LONG(LOWORD(lParam)), LONG(HIWORD(lParam))};
    ClientToScreen(window, &at);
    ShowContextMenu(window, at, IDM_TO_TRAY, TO_TRAY_TEXT, false);
}

void OnTrayMenu() {
    POINT at;
    GetCursorPos(&at);
    ShowContextMenu(mainWindow, at, IDM_SHOW_WINDOW, SHOW_WINDOW_TEXT, true);
}

void OnTrayIcon(HWND window, WPARAM id, LPARAM mouse) {
    if (id != 1)
        return;
    if (mouse == WM_LBUTTONDBLCLK)
        Restore(window);
    else if (mouse == WM_RBUTTONDOWN)
        OnTrayMenu();
}

void ShowHelp(HWND window) {
    char folder[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, folder, sizeof folder);
    char* slash = strrchr(folder, '\\');
    if (slash)
        slash[1] = '\0';
    else
        folder[0] = '\0';
    char path[MAX_PATH + sizeof HELP_FILE];
    strcpy(path, folder);
    strcat(path, HELP_FILE);
    HINSTANCE result = ShellExecuteA(window, nullptr, path, nullptr, folder, SW_SHOWNORMAL);
    if (reinterpret_cast<UINT_PTR>(result) < 32)
        MessageBoxA(window, HELP_MISSING, HELP_TITLE, MB_ICONINFORMATION | MB_OK);
}

void OnCommand(HWND window, WORD id) {
    switch (id) {
    case IDM_SETTINGS:
        if (RunDialog(window, IDD_SETTINGS, SettingsDlgProc))
            Rescan(window);
        break;
    case IDM_ABOUT:
        RunDialog(window, IDD_ABOUT, AboutDlgProc);
        break;
    case IDM_EXIT:
        SendMessageA(window, WM_CLOSE, 0, 0);
        break;
    case IDM_REFRESH_NOW:
        Refresh(window);
        break;
    case IDM_SHOW_WINDOW:
        SendMessageA(window, WM_TRAYICON, 1, WM_LBUTTONDBLCLK);
        break;
    case IDM_TO_TRAY:
        SendMessageA(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        break;
    case IDM_HELP:
        ShowHelp(window);
        break;
    case IDM_RESCAN:
        Rescan(window);
        break;
    default:  // among them 1 and 2, which Enter and Esc produce
        break;
    }
}

void OnTimer(HWND window, WPARAM id) {
    if (id == TIMER_REFRESH)
        Refresh(window);
    else if (id == TIMER_BLINK)
        BlinkTrayIcon(window);
}

}  // namespace

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        OnCreate(window);
        return 0;
    case WM_DESTROY:
        OnDestroy(window);
        return 0;
    case WM_PAINT:
        OnPaint(window);
        return 0;
    case WM_CLOSE:
        OnClose(window);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_F5)
            SendMessageA(window, WM_COMMAND, IDM_RESCAN, 0);
        return 0;
    case WM_COMMAND:
        OnCommand(window, LOWORD(wParam));
        return 0;
    case WM_SYSCOMMAND:
        // Only the exact minimize command hides the window into the tray.
        if (LOWORD(wParam) != SC_MINIMIZE)
            break;
        // Without an icon there would be no way back to a hidden window.
        if (trayIconAdded)
            ToTray();
        return 0;
    case WM_TIMER:
        OnTimer(window, wParam);
        return 0;
    case WM_MOUSEMOVE:
        UpdateHover(window, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_LBUTTONUP:
        if (hoverIndex >= 0)
            RunDialog(window, IDD_FOLDERS, FolderUsageDlgProc);
        return 0;
    case WM_RBUTTONDOWN:
        OnClientMenu(window, lParam);
        return 0;
    case WM_DEVICECHANGE:
        SendMessageA(window, WM_COMMAND, IDM_RESCAN, 0);
        return 0;
    case WM_TRAYICON:
        OnTrayIcon(window, wParam, lParam);
        return 0;
    case WM_TRAY_READD:
        AddTrayIcon(window);
        return 0;
    default:
        // The notification area was rebuilt: the icon has to be added again.
        if (taskbarCreatedMessage != 0 && message == taskbarCreatedMessage) {
            AddTrayIcon(window);
            return 0;
        }
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
