// Dialogs: the settings dialog with its three pages, and the about box.
#pragma once
#include <windows.h>

// The pages of the open settings dialog, in tab order: display, tray,
// warning.
extern HWND settingsPages[3];

INT_PTR CALLBACK SettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK DisplayPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK TrayPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK WarningPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The program's FileVersion text, or an empty text when it cannot be read.
void ReadFileVersion(char buffer[256]);

// The number an edit text holds: leading white space, an optional sign,
// then decimal digits up to the first other character; no digits give 0.
// A number beyond the signed 32-bit range is clamped to its end, so that
// a long run of digits can never wrap round into a small value.
int EditTextToInt(const char* text);

// The longest interval whose milliseconds fit ShowTime.
const int MAX_INTERVAL_SECONDS = 2147483;
// ShowTime for the interval text in seconds; false when it is refused
// (below 1 second or above MAX_INTERVAL_SECONDS).
bool IntervalFromText(const char* text, LONG* showTime);

// The bits of ShowFlag that the display page's boxes set: the types 2 to
// 5 and the hiding of not-ready drives. The others (types 0, 1 and 6, and
// the bits above 7) have no box and keep their stored value on OK.
const DWORD DISPLAY_PAGE_BITS = 0xBC;
DWORD MergeDisplayTypes(DWORD stored, DWORD boxes);

// The index of the unit "%" in the warning page's list (ExFlag 1).
const LONG UNIT_PERCENT = 1;
// The message that refuses an alert threshold in that unit, or null when
// it is accepted: 1 or more, and at most 100 in percent.
const char* ThresholdRefusal(int threshold, LONG unit);

// The page a key of the settings dialog moves to, from the shown one: 1
// (Ctrl+Tab, Ctrl+PgDn), -1 (Ctrl+Shift+Tab, Ctrl+PgUp), 0 for any other
// key.
int PageStep(WPARAM key, bool control, bool shift);

// The cell height of the about box's link font for a dialog base height.
int LinkFontHeight(int baseHeight);
// The next cell height to try for a text whose extent at height does not
// fit the room (shrunk by the larger overshoot, and at least by one), or
// height itself when it fits; never below 1.
int FittedFontHeight(int height, SIZE extent, SIZE room);
// The side of a square icon: the size wanted, smaller when the room is.
int FittedIconSize(int wanted, int roomWidth, int roomHeight);
