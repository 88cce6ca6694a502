// Drive monitor: the drive table, the low-space test, the window geometry,
// the painting of the rows and the hover test.
#pragma once
#include <windows.h>

// The drive table, by drive index 0 (A:) to 25 (Z:).
const int DRIVE_COUNT = 26;
const DWORD DRIVE_READY = 0;
const DWORD DRIVE_NOT_READY = 0x80;
extern DWORD driveMask;
extern DWORD driveTypeBits[DRIVE_COUNT];
extern DWORD driveStatus[DRIVE_COUNT];

const ULONGLONG MEGABYTE = 1048576;
// The text of a drive that does not answer, in its row and in the tray tip.
extern const char NOT_READY_FORMAT[];

// Fills root with "X:\" for the index.
void DriveRoot(int index, char root[4]);
int ScanDrives();
bool IsDriveListed(int index);
// The listed drives marked ready, as a mask by drive index.
DWORD ListedReadyDrives();

// Free-space queries. A pass asks the drives of the mask at once, each on
// its own long-lived thread (the drive scan's pass asks for the drive
// types too); QueryDriveSpace then reads one drive's answer, waiting for at most
// DRIVE_PASS_WAIT from the pass's start in all. A drive that has not
// answered by then, or whose query of an earlier pass still runs (it is
// not asked again), fails. Outside a pass a query is a pass of its own.
// Roots are "X:\\" with X from A to Z.
const DWORD DRIVE_PASS_WAIT = 500;
void BeginDrivePass(DWORD mask, bool withTypes);
void EndDrivePass();
// The type the drive told in this pass (a pass with types); false when it
// has not told it by the deadline.
bool QueryDriveType(const char* root, UINT* type);
BOOL QueryDriveSpace(const char* root, ULONGLONG* total, ULONGLONG* free);
// Queries still running on their drives' threads (at most one per drive),
// roots being opened among them; a finished query's thread waits parked
// for the drive's next request.
// Exit waits for none of them.
int RunningDriveQueries();

// During a run the roots of fixed and RAM drives are kept open from the
// drive scan on and asked by handle; the window gets their removal
// notices. Each scan opens them afresh; one is closed when the system asks
// whether its device may go, all at the end of the run.
void KeepDriveRoots(HWND window);
void CloseDriveRoots();
// Closes the kept root with that handle; false when none has it.
bool CloseDriveRoot(HANDLE root);
int KeptDriveRoots();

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
// Outside a paint message only the rows whose figures, state or frame
// changed since they were drawn are drawn again.
void PaintDriveList(HWND window, int inPaint);
// Forgets what the rows show, so the next refresh draws every row (the
// window was drawn over behind the program's back).
void ForgetDrawnRows();
// The outline around the bar of the row at y0, in the given pen.
void DrawRowFrame(HDC dc, int y0, HPEN pen);
// A frame drawn outside the paint (by a hover move): the row at that
// position now shows the drive's frame in that colour, so a refresh that
// changes nothing else leaves the row alone.
void RecordRowFrame(HWND window, int row, int drive, bool highlighted);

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
