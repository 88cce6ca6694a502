#include "app/app.h"
#include "app/settings.h"
#include "drives/drives.h"
#include "tray/tray.h"
#include "folders/folders.h"
#include "dialogs/dialogs.h"
#include "res/resource.h"
#include "app/platform.h"
#include <commctrl.h>
#include <cstring>

int inTray = 0;
int rescanPending = 0;
int lateStart = LATE_START_DONE;
HWND openDialog = nullptr;

namespace {

const char HELP_FILE[] = "readme.html";
const char HELP_MISSING[] =
    "ファイル readme.html が見つかりません。\nこのプログラムと同じフォルダになければなりません。";
const char HELP_TITLE[] = "ヘルプ";
const char HELP_OPEN_FAILED[] = "readme.html を開けませんでした。";
const char TO_TRAY_TEXT[] = "トレイに格納(&H)";
const char SHOW_WINDOW_TEXT[] = "ウインドウの表示(&S)";

// Exit was asked for while a dialog was open: it is closed first, and the
// window is closed once the dialog's loop has returned.
int exitRequested = 0;
DLGPROC openDialogProc = nullptr;
// The displays changed while the window was hidden or minimized: its
// place is checked when it comes back.
int placeAfterRestore = 0;
// The display scale changed while the window was minimized: it takes its
// rows' size there when it is restored.
int sizeAfterRestore = 0;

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
    RunLateStart(owner);  // the dialogs' controls are registered there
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
    placeAfterRestore = 0;
    sizeAfterRestore = 0;
    lateStart = LATE_START_DUE;
    SetRowDpi(int(WindowDpi(window)));
    int rows = FirstDriveScan(window);
    ValidateWindowRect(rows);
    PlaceMainWindow(window, rows, 0);
    SetTimer(window, TIMER_REFRESH, UINT(AppSettings.ShowTime), nullptr);
    UpdateAlertAndTip(window);
}

// What the end of the run leaves behind: the place for the next start, no
// icon in the notification area, no sound.
void EndRun(HWND window) {
    SaveWindowRect(window);
    // A run that ends before its late start has no icon to remove, and
    // none may be added after its end.
    if (lateStart == LATE_START_DUE) {
        lateStart = LATE_START_CANCELLED;
        KillTimer(window, TIMER_LATE_START);
    }
    RemoveTrayIcon();
    StopSound();
}

void OnDestroy(HWND window) {
    EndRun(window);
    PostQuitMessage(0);
}

// At log-off and shut-down the system ends the process without destroying
// the window, so the end of the run happens here; no timer may bring the
// icon or the sound back in the moments that remain.
void OnEndSession(HWND window, WPARAM ending) {
    if (!ending)
        return;
    KillTimer(window, TIMER_REFRESH);
    KillTimer(window, TIMER_BLINK);
    EndRun(window);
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
    if (!RunLateStart(window))
        RetryTrayIcon(window);
    RefreshDrives(window);
}

void OnPaint(HWND window) {
    if (inTray)
        ValidateRect(window, nullptr);  // nothing to draw while hidden
    else
        PaintDriveList(window);
}

void Rescan(HWND window) {
    if (inTray) {
        rescanPending = 1;
        return;
    }
    // This scan also covers the device changes that wait for their quiet
    // time.
    KillTimer(window, TIMER_DEVICE_CHANGE);
    RescanDrives(window);
    rescanPending = 0;
}

// A window left where no monitor is any more (a display removed or made
// smaller) goes to the default place for its rows, and one left partly
// off the work area comes onto it, so it can be reached.
void PlaceOnAMonitor(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    int rows = client.bottom / rowLayout.rowHeight;
    GetWindowRect(window, &windowRect);
    ValidateWindowRect(rows);
    PlaceMainWindow(window, rows, SWP_NOACTIVATE);
}

void OnDisplayChange(HWND window) {
    // Hidden or minimized, the window's own place is known again once it
    // is back.
    if (inTray || IsIconic(window)) {
        placeAfterRestore = 1;
        return;
    }
    PlaceOnAMonitor(window);
}

// Back from the tray, or from the taskbar by any path (a click on its
// button, the system's restore): the place is checked once after a
// display change.
void PlaceAfterDisplayChange(HWND window) {
    if (!placeAfterRestore)
        return;
    placeAfterRestore = 0;
    PlaceOnAMonitor(window);
}


void SizeAfterScaleChange(HWND window) {
    if (!sizeAfterRestore)
        return;
    sizeAfterRestore = 0;
    GetWindowRect(window, &windowRect);
    PlaceMainWindow(window, CountedRows(), SWP_NOACTIVATE);
}

// The window went to a monitor of another scale, or the scale changed: the
// rows are drawn at the new DPI and the window takes their size. On the
// same monitor it keeps its left edge and the edge its place is anchored
// by; moved onto another monitor it takes the place the system suggests,
// anchored the same way there.
void OnDpiChanged(HWND window, int dpi, const RECT* suggested) {
    SetRowDpi(dpi);
    if (IsIconic(window)) {
        sizeAfterRestore = 1;
        return;
    }
    RECT current;
    GetWindowRect(window, &current);
    bool sameMonitor = MonitorFromRect(&current, MONITOR_DEFAULTTONEAREST) ==
                       MonitorFromRect(suggested, MONITOR_DEFAULTTONEAREST);
    windowRect = sameMonitor ? current : *suggested;
    PlaceMainWindow(window, CountedRows(), SWP_NOACTIVATE);
    InvalidateRect(window, nullptr, TRUE);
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
    PlaceAfterDisplayChange(window);
    SizeAfterScaleChange(window);
    // A drive added or removed while the window was hidden is shown at once.
    if (rescanPending == 1)
        SendMessageA(window, WM_COMMAND, IDM_RESCAN, 0);
}

// The user started the program again: this copy is the one wanted. The
// starting copy has allowed it to take the foreground.
void OnAnotherStart(HWND window) {
    if (inTray)
        Restore(window);
    else if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    // An open dialog, or the message box above it, goes in front of it.
    SetForegroundWindow(openDialog ? GetLastActivePopup(openDialog) : window);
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
    // A click on the low-space notice shows the drives it names.
    if (mouse == WM_LBUTTONDBLCLK || mouse == NIN_BALLOONUSERCLICK)
        Restore(window);
    else if (mouse == WM_RBUTTONDOWN)
        OnTrayMenu();
}

bool HelpFileAbsent(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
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
    if (HelpFileAbsent(path)) {
        MessageBoxA(window, HELP_MISSING, HELP_TITLE, MB_ICONINFORMATION | MB_OK);
        return;
    }
    // The page is there, but nothing opened it (no program for pages, or
    // any other failure): saying it is missing would send the user looking
    // for a file that is in its place.
    HINSTANCE result = ShellOpen(window, path, folder, SW_SHOWNORMAL);
    if (reinterpret_cast<UINT_PTR>(result) <= 32)
        MessageBoxA(window, HELP_OPEN_FAILED, ERROR_TITLE, MB_ICONERROR | MB_OK);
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

// A hub or a card reader sends its notifications in bursts: each one
// restarts the timer, and the rescan runs once when they stop.
void OnDeviceChange(HWND window) {
    // Hidden, the rescan only marks the table stale: that costs nothing and
    // is done at once, so a restore right after the change rescans.
    if (inTray)
        rescanPending = 1;
    SetTimer(window, TIMER_DEVICE_CHANGE, DEVICE_CHANGE_DELAY, nullptr);
}

// The notification area was rebuilt (or the icon is asked for again).
void OnTrayReadd(HWND window) {
    if (!RunLateStart(window))
        AddTrayIcon(window);
}

void OnTimer(HWND window, WPARAM id) {
    if (id == TIMER_REFRESH) {
        Refresh(window);
    } else if (id == TIMER_BLINK) {
        BlinkTrayIcon(window);
    } else if (id == TIMER_DEVICE_CHANGE) {
        KillTimer(window, TIMER_DEVICE_CHANGE);
        SendMessageA(window, WM_COMMAND, IDM_RESCAN, 0);
    } else if (id == TIMER_LATE_START) {
        RunLateStart(window);
    } else if (id == TIMER_DRIVE_DEADLINE) {
        OnDriveAnswers(window);
    }
}

}  // namespace

bool RunLateStart(HWND window) {
    if (lateStart != LATE_START_DUE)
        return false;
    lateStart = LATE_START_DONE;
    KillTimer(window, TIMER_LATE_START);
    // The settings dialog's tab control and the folder tree need their
    // classes before any dialog can open.
    INITCOMMONCONTROLSEX controls;
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_TAB_CLASSES | ICC_TREEVIEW_CLASSES | ICC_STANDARD_CLASSES;
    if (const CommonControlCalls* common = CommonControls())
        common->InitCommonControlsEx(&controls);
    AddTrayIcon(window);
    return true;
}

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCCREATE:
        ScaleWindowFrame(window);
        break;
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
        RunLateStart(window);  // the icon may not have been added yet
        // Without an icon there would be no way back to a hidden window.
        if (trayIconAdded)
            ToTray();
        return 0;
    case WM_TIMER:
        OnTimer(window, wParam);
        return 0;
    case WM_MOUSEMOVE:
        if (!(wParam & MK_LBUTTON))
            ForgetBarPress();  // the button went up outside the window
        UpdateHover(window, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_LBUTTONDOWN:
        PressBar();
        break;
    case WM_LBUTTONUP:
        if (ReleaseBar() >= 0)
            RunDialog(window, IDD_FOLDERS, FolderUsageDlgProc);
        return 0;
    case WM_RBUTTONDOWN:
        OnClientMenu(window, lParam);
        return 0;
    case WM_DEVICECHANGE:
        OnDeviceChange(window);
        return TRUE;  // a removal is never refused
    case WM_DISPLAYCHANGE:
        OnDisplayChange(window);
        return 0;
    case WM_SIZE:
        if (wParam == SIZE_RESTORED) {
            PlaceAfterDisplayChange(window);
            SizeAfterScaleChange(window);
        }
        break;
    case WM_DPICHANGED:
        OnDpiChanged(window, HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_SETTINGCHANGE:
        // The shell sets the work area of a changed display after the
        // display change itself, and again when the taskbar moves.
        if (wParam == SPI_SETWORKAREA)
            OnDisplayChange(window);
        break;
    case WM_ENDSESSION:
        OnEndSession(window, wParam);
        return 0;
    case WM_TRAYICON:
        OnTrayIcon(window, wParam, lParam);
        return 0;
    case WM_TRAY_READD:
        OnTrayReadd(window);
        return 0;
    case WM_ANOTHER_START:
        OnAnotherStart(window);
        return 0;
    case WM_DRIVE_ANSWER:
        OnDriveAnswers(window);
        return 0;
    default:
        // The notification area was rebuilt: the icon has to be added again.
        if (taskbarCreatedMessage != 0 && message == taskbarCreatedMessage) {
            OnTrayReadd(window);
            return 0;
        }
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
