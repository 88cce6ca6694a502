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

// The record in the larger form that carries a balloon notice (shell 5.0
// and later: every system the program runs on). Only the notice is sent
// with it, so the icon's own record keeps its first form.
struct BalloonRecord {
    DWORD cbSize;
    HWND  hWnd;
    UINT  uID;
    UINT  uFlags;
    UINT  uCallbackMessage;
    HICON hIcon;
    char  szTip[128];
    DWORD dwState;
    DWORD dwStateMask;
    char  szInfo[256];
    UINT  uTimeout;
    char  szInfoTitle[64];
    DWORD dwInfoFlags;
};
extern BalloonRecord balloonData;

// Whether an icon stands in the notification area: the last add (or
// the check after a refused one) succeeded and no removal followed.
extern int trayIconAdded;

void AddTrayIcon(HWND window);
// A tip or image the shell already shows is not sent again. Nothing
// reaches the shell before the late start of the run (app.h).
void SetTrayTip(const char* text);
void SetTrayIcon(HWND window, HICON icon);
void RemoveTrayIcon();
// Shows the text as the icon's balloon notice with the warning icon; a
// notice that finds no icon standing waits for the next add while
// balloonPending is set.
void ShowTrayBalloon(HWND window, const char* text);
extern bool balloonPending;
// At each refresh: adds the icon again while none stands.
void RetryTrayIcon(HWND window);
// Forgets what the shell was sent, so the next tip and image go out.
void ForgetTraySent();

// The shell's message for a rebuilt notification area, registered at start.
extern UINT taskbarCreatedMessage;

// The tray drive's tip from the drive table; a ready tray drive is
// tested for low space, counted into lowCount and noted when low.
void TrayTipText(char tip[64], int* lowCount);

extern int alertPhase;
// The alert has started and its notice is not shown yet: it waits until
// no drive's answer is still to come, so that it names every drive the
// refresh finds low, not only the first to answer.
extern bool alertNoticeDue;
// A refresh notes every drive it finds low; the alert that starts at its
// end names them in its notice. UpdateAlert forgets the notes.
void NoteLowDrive(int index, ULONGLONG total, ULONGLONG free);
void ForgetLowDrives();
// The notice for the low drives of the mask (bit i for drive index i),
// with their figures by index: the free megabytes, or with percent the
// free percentage, as the alert judges them. At most 255 bytes.
const int NOTICE_SIZE = 256;
void FormatLowSpaceNotice(DWORD mask, const ULONGLONG total[], const ULONGLONG free[], bool percent,
                          char out[NOTICE_SIZE]);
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
