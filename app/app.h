// Application shell: process-wide handles, state flags, commands, timers
// and private messages of the main window.
#pragma once
#include <windows.h>

extern HINSTANCE appInstance;
extern HWND mainWindow;
extern HICON appIcon;
extern HMENU popupMenu;

// Tray mode and the deferred rescan.
extern int inTray;
extern int rescanPending;

// The steps of the start that the first paint does not need (the common
// controls of the dialogs, the tray icon) wait until the rows are drawn:
// TIMER_LATE_START runs them, or whatever needs them first. DUE from the
// window's creation until they run; CANCELLED when the run ended before
// them, and then nothing is asked of the shell any more. DONE also
// outside a run.
enum LateStart { LATE_START_DONE, LATE_START_DUE, LATE_START_CANCELLED };
extern int lateStart;

// The modal dialog the program has open, or null; a second dialog request
// brings this one to the front instead.
extern HWND openDialog;

enum {
    IDM_SETTINGS    = 2001,
    IDM_ABOUT       = 2002,
    IDM_EXIT        = 2003,
    IDM_REFRESH_NOW = 2004,
    IDM_SHOW_WINDOW = 2005,
    IDM_TO_TRAY     = 2006,
    IDM_HELP        = 2007,
    IDM_RESCAN      = 40001,
};

enum {
    TIMER_REFRESH       = 100,
    TIMER_BLINK         = 200,
    TIMER_DEVICE_CHANGE = 300,
    TIMER_LATE_START    = 400,
    // The next drive question falls overdue.
    TIMER_DRIVE_DEADLINE = 500,
};
// A device change rescans once the notifications have been quiet this long.
const UINT DEVICE_CHANGE_DELAY = 250;

const UINT WM_TRAYICON   = WM_APP + 100;  // 0x8064
const UINT WM_TRAY_READD = 0xCD3E;
// Posted by a second start in the same session to the running copy's
// window, which comes to the front (out of the tray if hidden there).
const UINT WM_ANOTHER_START = WM_APP + 101;
// A drive's query thread has an answer for the table.
const UINT WM_DRIVE_ANSWER = WM_APP + 102;

extern const char PRODUCT_NAME[];  // "Velmorant": class, caption and tray tip
extern const char ERROR_TITLE[];   // "エラー", the title of the program's error messages

// The hand over a link, else the arrow. The shared cursors are looked up
// once: a lookup costs more than the rest of a hover move.
void SetLinkCursor(bool onLink);

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// One copy per user session. True when this process is the session's
// copy and goes on to start; false when another copy runs (its window has
// been asked to come to the front) and this one must end without touching
// the settings.
bool ClaimSession();
// Lets the next start of the session run; at the end of the run.
void ReleaseSession();

// Start-up steps 1 to 8: class, settings, main window, menu, first paint;
// the late steps follow from the message loop. Returns false when the
// program must end at once.
bool StartVelmorant(HINSTANCE instance);
// Runs the late steps of the start if they are still due; whether they
// ran now.
bool RunLateStart(HWND window);
// Start-up step 9: the message loop; returns the exit code.
int RunMessageLoop();
