// The drive rows' layout at a display scale.
#include "drives/drives.h"

RowLayout rowLayout = RowLayoutForDpi(BASE_DPI);

int ScaleToDpi(int value, int dpi) {
    return MulDiv(value, dpi, BASE_DPI);
}

RowLayout RowLayoutForDpi(int dpi) {
    RowLayout r;
    r.dpi = dpi;
    r.rowHeight = ScaleToDpi(ROW_HEIGHT, dpi);
    r.clientWidth = ScaleToDpi(CLIENT_WIDTH, dpi);
    r.textX = ScaleToDpi(5, dpi);
    r.barLeft = ScaleToDpi(5, dpi);
    r.barTop = ScaleToDpi(12, dpi);
    r.barWidth = ScaleToDpi(230, dpi);
    r.barHeight = ScaleToDpi(14, dpi);
    r.percentX = ScaleToDpi(10, dpi);
    r.percentY = ScaleToDpi(13, dpi);
    r.line = ScaleToDpi(1, dpi);
    // Built from the scaled bar, so the frame always hugs it: rounded on
    // its own, a frame edge could fall on the bar or leave a gap.
    r.frameLeft = r.barLeft - r.line;
    r.frameTop = r.barTop - r.line;
    r.frameRight = r.barLeft + r.barWidth + r.line;
    r.frameBottom = r.barTop + r.barHeight + r.line;
    r.hitLeft = r.barLeft;
    r.hitTop = r.barTop;
    r.hitRight = r.frameRight;
    r.hitBottom = r.frameBottom + 2 * r.line;
    r.fontHeight = -ScaleToDpi(12, dpi);
    return r;
}

void SetRowDpi(int dpi) {
    rowLayout = RowLayoutForDpi(dpi > 0 ? dpi : BASE_DPI);
}
