// The about box's links as the tests look at them: the extent of an
// address in the link font, and the ring of pixels around it where the
// focus rectangle goes.
#pragma once
#include <windows.h>
#include <vector>
#include "tests/support/pixels.h"

// The address's extent in the font the about box draws its links with,
// measured on the device context.
SIZE LinkTextExtent(HDC dc, const char* address);
// The pixels on the edge of the picture's rectangle (0, 0, size), in a
// fixed order, for comparing two pictures of the same place.
std::vector<COLORREF> EdgePixels(const Picture& picture, SIZE size);
// How many of the pixels differ between two such rings.
size_t DifferingPixels(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b);
