/*
 * Measures an address in the underlined link font and compares the edge pixels of two pictures, so
 * a test can tell whether a focus rectangle was drawn around a link.
 */
#include "tests/support/focus_ring.h"
#include "dialogs/dialogs.h"
#include "drives/drives.h"
#include <cstring>

SIZE LinkTextExtent(HDC dc, const char* address) {
    SetListFont(LinkFontHeight(HIWORD(GetDialogBaseUnits())));
    listFont.lfUnderline = 1;
    HFONT font = CreateFontIndirectA(&listFont);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE extent = {};
    GetTextExtentPoint32A(dc, address, int(strlen(address)), &extent);
    SelectObject(dc, old);
    DeleteObject(font);
    return extent;
}

std::vector<COLORREF> EdgePixels(const Picture& picture, SIZE size) {
    int width = size.cx < picture.width ? size.cx : picture.width;
    int height = size.cy < picture.height ? size.cy : picture.height;
    std::vector<COLORREF> ring;
    // The rows take the corners, so the columns below skip the first and last row: 4 by 3 gives 8
    // + 2 = 10 pixels.
    for (int x = 0; x < width; ++x) {
        ring.push_back(picture.at(x, 0));
        ring.push_back(picture.at(x, height - 1));
    }
    for (int y = 1; y < height - 1; ++y) {
        ring.push_back(picture.at(0, y));
        ring.push_back(picture.at(width - 1, y));
    }
    return ring;
}

size_t DifferingPixels(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
    // Rings of unequal length differ at least by the surplus: 10 against 8 starts at 2.
    size_t n = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += a[i] != b[i];
    return n;
}
