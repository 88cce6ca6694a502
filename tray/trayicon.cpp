#include "tray/tray.h"
#include "app/app.h"
#include "app/platform.h"
#include <cstring>

static_assert(sizeof(TrayRecord) == 88, "the first form of the notification-icon record");
static_assert(sizeof(BalloonRecord) == NOTIFYICONDATAA_V2_SIZE, "the form of the record with a balloon");

TrayRecord trayData;
BalloonRecord balloonData;
bool balloonPending = false;
UINT taskbarCreatedMessage = 0;
int trayIconAdded = 0;

namespace {

// What the notification area last accepted. Each change is a synchronous
// round trip to the shell, which also redraws the icon, so a tip or an
// image it already shows is not sent again.
bool tipKnown = false;
char sentTip[sizeof trayData.szTip];
bool iconKnown = false;
HICON sentIcon = nullptr;

bool Notify(DWORD request, void* record = &trayData) {
    // No icon before the late start adds it (the shell stays unloaded for
    // the first paint), and none for a run that ended before that.
    if (lateStart != LATE_START_DONE)
        return false;
    return platform.Shell_NotifyIconA(request, static_cast<PNOTIFYICONDATAA>(record)) != FALSE;
}

void SendBalloon() {
    if (balloonPending && trayIconAdded && Notify(NIM_MODIFY, &balloonData))
        balloonPending = false;
}

void CopyTip(char (&to)[sizeof trayData.szTip], const char* text) {
    strncpy(to, text, sizeof to - 1);
    to[sizeof to - 1] = '\0';
}

void RecordAddedIcon() {
    trayIconAdded = 1;
    // A new icon starts with the product name: whatever tip follows is sent.
    tipKnown = false;
    iconKnown = true;
    sentIcon = trayData.hIcon;
    // A notice of an alert that started before the icon stood (a drive
    // low at the start) is shown now.
    SendBalloon();
}

}  // namespace

void ForgetTraySent() {
    tipKnown = false;
    iconKnown = false;
    sentIcon = nullptr;
}

void AddTrayIcon(HWND window) {
    trayData.cbSize = sizeof trayData;
    trayData.uID = 1;
    trayData.hWnd = window;
    trayData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    trayData.hIcon = appIcon;
    trayData.uCallbackMessage = WM_TRAYICON;
    CopyTip(trayData.szTip, PRODUCT_NAME);
    ForgetTraySent();
    if (Notify(NIM_ADD)) {
        RecordAddedIcon();
        return;
    }
    // The shell refuses to add an icon it still holds (a re-add request
    // while the icon stands): the same record as a change tells whether
    // one stands, and gives it the state an add would.
    trayIconAdded = 0;
    if (Notify(NIM_MODIFY))
        RecordAddedIcon();
}

void SetTrayTip(const char* text) {
    char tip[sizeof trayData.szTip];
    CopyTip(tip, text);
    if (tipKnown && strcmp(tip, sentTip) == 0)
        return;
    trayData.cbSize = sizeof trayData;
    trayData.uID = 1;
    trayData.hWnd = mainWindow;
    trayData.uFlags = NIF_TIP;
    memcpy(trayData.szTip, tip, sizeof tip);
    tipKnown = Notify(NIM_MODIFY);
    if (tipKnown)
        memcpy(sentTip, tip, sizeof tip);
}

void SetTrayIcon(HWND window, HICON icon) {
    if (iconKnown && icon == sentIcon)
        return;
    trayData.cbSize = sizeof trayData;
    trayData.hIcon = icon;
    trayData.hWnd = window;
    trayData.uFlags = NIF_ICON;
    iconKnown = Notify(NIM_MODIFY);
    sentIcon = icon;
}

void ShowTrayBalloon(HWND window, const char* text) {
    balloonData = BalloonRecord();
    balloonData.cbSize = sizeof balloonData;
    balloonData.hWnd = window;
    balloonData.uID = 1;
    balloonData.uFlags = NIF_INFO;
    strncpy(balloonData.szInfo, text, sizeof balloonData.szInfo - 1);
    strncpy(balloonData.szInfoTitle, PRODUCT_NAME, sizeof balloonData.szInfoTitle - 1);
    // The alert plays its own sound, or none when the user chose none.
    balloonData.dwInfoFlags = NIIF_WARNING | NIIF_NOSOUND;
    balloonData.uTimeout = 10000;
    balloonPending = true;
    SendBalloon();
}

void RemoveTrayIcon() {
    Notify(NIM_DELETE);
    trayIconAdded = 0;
    ForgetTraySent();
}

void RetryTrayIcon(HWND window) {
    if (!trayIconAdded)
        AddTrayIcon(window);
}
