// Tray and alert: the notification-area icon, the refresh while hidden,
// the alert state machine and the sounds.
#pragma once
#include <windows.h>
#include <shellapi.h>

// The notification-icon record in its first, 88-byte form.
struct TrayRecord {
    DWORD cbSize;
    HWND  hWnd;
    UINT  uID;
    UINT  uFlags;
    UINT  uCallbackMessage;
    HICON hIcon;
    char  szTip[64];
};
extern TrayRecord trayData;

// Whether an icon stands in the notification area: the last add (or
// the check after a refused one) succeeded and no removal followed.
extern int trayIconAdded;

void AddTrayIcon(HWND window);
// A tip or image the shell already shows is not sent again. Nothing
// reaches the shell before the late start of the run (app.h).
void SetTrayTip(const char* text);
void SetTrayIcon(HWND window, HICON icon);
void RemoveTrayIcon();
// At each refresh: adds the icon again while none stands.
void RetryTrayIcon(HWND window);
// Forgets what the shell was sent, so the next tip and image go out.
void ForgetTraySent();

// The shell's message for a rebuilt notification area, registered at start.
extern UINT taskbarCreatedMessage;

void RefreshTrayTip();

extern int alertPhase;
void UpdateAlert(HWND window, int lowCount);
void BlinkTrayIcon(HWND window);
// The system's warning icon at the notification area's size, which the
// blinking shows in turn with the application icon.
HICON TrayWarningIcon();
// After the settings dialog's OK: stops the sound and plays the (new)
// alert sound again while an alert runs and ExBeep is set.
void RestartAlertSound();
// When the settings dialog has ended, by OK or not: an alert switched off
// ends at once, one that stays on gets its sound back.
void AlertAfterSettings(HWND window, bool committed);

struct SoundName {
    const char* display;
    const char* alias;
};
const int SOUND_NAME_COUNT = 5;
extern const SoundName soundNames[SOUND_NAME_COUNT];

void ResolveSoundName(char text[256], DWORD* kind);
void PlaySoundSetting(const char* text, int loop);
void StopSound();
