#include "tray/tray.h"
#include "app/app.h"
#include "app/platform.h"
#include <cstring>

static_assert(sizeof(TrayRecord) == 88, "the first form of the notification-icon record");

TrayRecord trayData;
UINT taskbarCreatedMessage = 0;

namespace {

void Notify(DWORD request) {
    platform.Shell_NotifyIconA(request, reinterpret_cast<PNOTIFYICONDATAA>(&trayData));
}

void CopyTip(const char* text) {
    strncpy(trayData.szTip, text, sizeof trayData.szTip - 1);
    trayData.szTip[sizeof trayData.szTip - 1] = '\0';
}

}  // namespace

void AddTrayIcon(HWND window) {
    trayData.cbSize = sizeof trayData;
    trayData.uID = 1;
    trayData.hWnd = window;
    trayData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    trayData.hIcon = appIcon;
    trayData.uCallbackMessage = WM_TRAYICON;
    CopyTip(PRODUCT_NAME);
    Notify(NIM_ADD);
}

void SetTrayTip(const char* text) {
    trayData.cbSize = sizeof trayData;
    trayData.uID = 1;
    trayData.hWnd = mainWindow;
    trayData.uFlags = NIF_TIP;
    CopyTip(text);
    Notify(NIM_MODIFY);
}

void SetTrayIcon(HWND window, HICON icon) {
    trayData.cbSize = sizeof trayData;
    trayData.hIcon = icon;
    trayData.hWnd = window;
    trayData.uFlags = NIF_ICON;
    Notify(NIM_MODIFY);
}

void RemoveTrayIcon() {
    Notify(NIM_DELETE);
}
