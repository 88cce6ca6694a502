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
    TIMER_REFRESH = 100,
    TIMER_BLINK   = 200,
};

const UINT WM_TRAYICON   = WM_APP + 100;  // 0x8064
const UINT WM_TRAY_READD = 0xCD3E;

extern const char PRODUCT_NAME[];  // "Velmorant": class, caption and tray tip
extern const char ERROR_TITLE[];   // "エラー", the title of the program's error messages

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Start-up steps 1 to 8: class, settings, main window, menu, first paint.
// Returns false when the program must end at once.
bool StartVelmorant(HINSTANCE instance);
// Start-up step 9: the message loop; returns the exit code.
int RunMessageLoop();
