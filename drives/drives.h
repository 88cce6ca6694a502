// Drive monitor: the drive table, the drives' questions on their own
// threads, the refresh that turns their answers into rows, tip and alert,
// the low-space test, the window geometry, the painting of the rows and
// the hover test.
#pragma once
#include <windows.h>

// The drive table, by drive index 0 (A:) to 25 (Z:). Only the
// user-interface thread reads or writes it; the answers of the drives'
// query threads reach it through the main window's messages.
const int DRIVE_COUNT = 26;
const DWORD DRIVE_READY = 0;
const DWORD DRIVE_NOT_READY = 0x80;
extern DWORD driveMask;
extern DWORD driveTypeBits[DRIVE_COUNT];
extern DWORD driveStatus[DRIVE_COUNT];
// The figures of the last answer of a drive marked ready.
extern ULONGLONG driveTotal[DRIVE_COUNT];
extern ULONGLONG driveFree[DRIVE_COUNT];

const ULONGLONG MEGABYTE = 1048576;
// The text of a drive that does not answer, in its row and in the tray tip.
extern const char NOT_READY_FORMAT[];

// Fills root with "X:\" for the index.
void DriveRoot(int index, char root[4]);
bool IsDriveListed(int index);
// The listed drives (the rows, in index order), as a mask by drive index.
DWORD ListedDrives();
// The rows that size the window: the listed drives.
int CountedRows();
// The drives a refresh asks: every existing letter of a listed type and
// every existing letter not ready, so a drive that failed comes back when
// it answers.
DWORD AskedByRefresh();
// Reads the drive letters and asks every existing drive for its type and
// free space; the answers come later. Returns CountedRows as the table
// stands.
int ScanDrives(HWND window);

// What a drive is asked: its free space (a refresh of a ready drive), its
// type and free space (the drive scan), or both again by a refresh of a
// drive that is not ready, whose type counts only when it answers.
enum DriveQuestion { ASK_SPACE, ASK_SCAN, ASK_AGAIN };

// One drive's answer, or its failure when it did not answer in time.
struct DriveAnswer {
    int index;
    DriveQuestion question;
    bool typeKnown;  // the type was told (also by a question that failed)
    UINT type;
    bool ready;      // the free space was told
    ULONGLONG total, free;
};
// Writes the answer into the table. A ready drive whose refresh question
// fails sets rescanPending.
void ApplyDriveAnswer(const DriveAnswer& answer);

// Questions to the drives, each on a thread of the drive's own, at most
// one outstanding per drive. A question not answered within
// DRIVE_ANSWER_WAIT counts as failed; its late answer is still handed
// over. Every answer is posted to the window as WM_DRIVE_ANSWER.
const DWORD DRIVE_ANSWER_WAIT = 500;
// A query needs little stack; the reservation is explicit so it does not
// follow whatever the program's own threads reserve.
const SIZE_T QUERY_STACK = 64 * 1024;
// False when the drive is still busy with an earlier question (it is not
// asked again) or its thread could not be started.
bool AskDrive(int index, DriveQuestion question, HWND window);
// The answers come in since the last call, and the failures of the
// questions overdue now (with allOverdue: of every question still out).
int TakeDriveAnswers(DriveAnswer answers[DRIVE_COUNT], bool allOverdue);
// Milliseconds until the next question falls overdue, INFINITE for none.
DWORD NextDriveDeadline();
// Waits until no question is outstanding that is not overdue, for at most
// the budget.
void WaitForDriveAnswers(DWORD budget);
// Questions still running on their drives' threads (at most one per
// drive). Exit waits for none of them.
int RunningDriveQueries();

// The refresh: asks the drives (RefreshDrives, at each refresh, shown or
// in the tray), turns their answers into the table, invalidates the rows
// whose picture changed, lays the window out again when the rows changed,
// and updates the alert and the tray tip from the table.
// The first showing may wait this long in all for the scan's answers.
const DWORD FIRST_SHOW_WAIT = 200;
// The drive scan of the window's creation; the rows it counts.
int FirstDriveScan(HWND window);
void RefreshDrives(HWND window);
// The rescan of the shown window.
void RescanDrives(HWND window);
// WM_DRIVE_ANSWER and TIMER_DRIVE_DEADLINE.
void OnDriveAnswers(HWND window);
// Sizes the window for the counted rows at its place and draws it anew.
void LayOutRows(HWND window);
// The low count of the table, the alert and the tray tip.
void UpdateAlertAndTip(HWND window);

// Low-space test with the current settings.
int IsDriveLow(ULONGLONG total, ULONGLONG free, int* lowCount, DWORD typeBits);

// value * factor / divisor, truncated, without 64-bit overflow; divisor
// must not be 0.
ULONGLONG ScaleDown(ULONGLONG value, unsigned factor, ULONGLONG divisor);

// Geometry. All arithmetic is signed 32-bit.
const int ROW_HEIGHT = 30;
const int CLIENT_WIDTH = 240;

struct ScreenMetrics {
    int cxScreen, cyScreen, cyCaption, cxFrame, cyFrame;
    int dpi = 96;  // of the window: its client is 240 x 30 n scaled by it
};

int WindowWidth(const ScreenMetrics& m);
int WindowHeight(const ScreenMetrics& m, int rows);
// The default rectangle: lower right corner of the primary screen.
RECT DefaultWindowRect(const ScreenMetrics& m, int rows);
// Whether a saved rectangle is kept: not empty or inverted, and on one of
// the monitors at least in part.
bool IsWindowRectUsable(const RECT& r, const RECT* monitors, int monitorCount);
// The top edge for n rows on the monitor whose top and height are given.
int PlacedTop(const RECT& r, int rows, const ScreenMetrics& m, const RECT& monitor);
// The window's rectangle moved, with its size kept, so that it lies wholly
// on the work area; one larger than the work area keeps its left or top
// edge on it.
RECT KeepOnWorkArea(const RECT& r, const RECT& workArea);

// The styles of the main window's template.
const DWORD MAIN_WINDOW_STYLE = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
const DWORD MAIN_WINDOW_EX_STYLE = WS_EX_DLGMODALFRAME | WS_EX_TOPMOST;
// The frame and caption of the main window at the DPI.
ScreenMetrics CurrentMetrics(int dpi);
// Replaces a saved rectangle that cannot be used by the default one for n
// rows; true when it did.
bool ValidateWindowRect(int rows);
// Sizes the window for n rows at windowRect's anchored place, moved onto
// the work area of the nearest monitor, topmost; flags as SetWindowPos
// takes them (0 at creation, which activates it).
void PlaceMainWindow(HWND window, int rows, UINT flags);

// Display scale. The rows are laid out in pixels of a 96-DPI screen; at
// another DPI every length is scaled by DPI / 96 with MulDiv, so at 96 DPI
// every pixel is where it always was.
const int BASE_DPI = 96;
int ScaleToDpi(int value, int dpi);
// The places in a row, from its top (y0) and the client's left edge.
// Right and bottom edges are exclusive.
struct RowLayout {
    int dpi;
    int rowHeight, clientWidth;
    int textX;                                   // header and not-ready text, at y0
    int barLeft, barTop, barWidth, barHeight;
    int percentX, percentY;
    int line;                                    // the frame's thickness
    // The frame lies round the bar, a line wide, outside it.
    int frameLeft, frameTop, frameRight, frameBottom;
    // The hit box: the bar and the frame's right line, down to two lines
    // below the frame.
    int hitLeft, hitTop, hitRight, hitBottom;
    int fontHeight;                              // lfHeight of the row font
};
RowLayout RowLayoutForDpi(int dpi);
// The DPI the main window's rows are drawn at, and their layout there.
extern RowLayout rowLayout;
void SetRowDpi(int dpi);

// Painting.
extern LOGFONTA listFont;
void SetListFont(int height);
// What one row shows, from the table.
struct RowPicture {
    bool ready;
    // Ready rows: the texts, and the free part's width (-1 without a size).
    int freeWidth;
    char header[96];
    char percent[96];
};
void DescribeRow(int index, RowPicture* row);
bool SamePicture(const RowPicture& a, const RowPicture& b);
// The paint message: draws the listed rows inside the update region.
void PaintDriveList(HWND window);
// The outline around the bar of the row at y0, in the given pen.
void DrawRowFrame(HDC dc, int y0, HPEN pen);

// Hover.
extern int hoverIndex;
void UpdateHover(HWND window, int x, int y);
// A click on a bar: the framed bar when the left button went down, or -1.
// A release opens a drive's folders only over the bar it was pressed on.
extern int pressedIndex;
void PressBar();
void ForgetBarPress();
// The drive whose folders the release opens, or -1; forgets the press.
int ReleaseBar();
