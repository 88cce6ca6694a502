// The drive rows as the user should see them, drawn on a canvas from
// the window's layout, to compare with what the program draws.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "tests/support/pixels.h"

const COLORREF RED = RGB(255, 0, 0);
const COLORREF CYAN = RGB(0, 255, 255);
// Anything the program never draws, put under the rows to see what a paint
// covers.
const COLORREF UNDERLAY = RGB(0, 128, 64);

extern const char NOT_READY_TAIL[];  // after "Drive X"
extern const char LOW_TAIL[];        // after the percentage of a low drive

std::string NotReadyText(char letter);

struct Row {
    enum Kind { READY, NOT_READY, TURNED_NOT_READY } kind;
    std::string header;   // ready rows
    int cyan;             // pixels of free share, -1 without percentage
    std::string percent;  // "" without percentage
    char letter;          // not-ready rows
    // Drawn after its whole area was erased (a refresh changed what it
    // shows); a row that turns not ready always is.
    bool erased = false;
};

// The row as a refresh that changed it draws it.
Row Erased(Row row);

Row Ready(const std::string& header, int cyan, const std::string& percent);
Row NotReady(char letter, Row::Kind kind = Row::NOT_READY);

// Where the parts of a row are at a display scale, as the user is
// promised them: the 96-DPI layout with each length scaled. Right and
// bottom edges are exclusive; lines are counted from the row's top.
struct RowPlaces {
    int dpi;
    int rowHeight, clientWidth;
    int textX, barLeft, barRight, barTop, barBottom;
    int percentX, percentY;
    int line;                  // the frame's thickness, outside the bar
    int hitRight, hitBottom;   // the hit box starts at the bar's corner
    int fontPixels;            // the row font's character height
};
// The places at 96, 120, 144 or 192 DPI; null at any other.
const RowPlaces* RowPlacesAt(int dpi);
const RowPlaces& PlacesAt96();

// The rows over the underlay, with the row of index hovered (or -1)
// framed in the highlight colour. The cyan widths of the rows are in the
// pixels of the given scale.
Picture ExpectedRows(const std::vector<Row>& rows, int hovered, COLORREF underlay, int height,
                     const RowPlaces& at = PlacesAt96());

// Waits until the window shows the rows on the screen (the leftmost width
// columns, all of them when 0); "" or the last difference.
std::string WaitForShownRows(HWND window, const std::vector<Row>& rows, DWORD timeoutMs, int width = 240,
                             const RowPlaces& at = PlacesAt96());

// The DPI of the screen this process draws on, and the one the test
// environment was made for (96 when it does not say).
int ScreenDpi();
int EnvironmentDpi();
