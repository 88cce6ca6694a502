#include "tests/support/leak_probe.h"
#include <vector>

namespace {

// New entries taken one after another at the end of the table: once this
// many objects in a row each had a higher index than any before, no free
// entry was left. A run of freed entries handed out in rising order is far
// shorter (a dialog's children).
const int FRESH_RUN = 256;
// More than either table holds.
const int MOST = 70000;

// The table index of a handle: its low word, which grows with the index.
unsigned IndexOf(HANDLE h) {
    return unsigned(reinterpret_cast<UINT_PTR>(h) & 0xFFFF);
}

HANDLE Make(LeakProbe::Kind kind, int i) {
    return kind == LeakProbe::GDI ? HANDLE(CreateSolidBrush(RGB(i & 0xFF, 1, 2))) : HANDLE(CreatePopupMenu());
}

void Free(LeakProbe::Kind kind, const std::vector<HANDLE>& made) {
    for (HANDLE h : made) {
        if (kind == LeakProbe::GDI)
            DeleteObject(h);
        else
            DestroyMenu(HMENU(h));
    }
}

}  // namespace

LeakProbe::LeakProbe(Kind kind) : kind_(kind) {
    std::vector<HANDLE> made;
    int run = 0;
    while (run < FRESH_RUN && int(made.size()) < MOST) {
        HANDLE h = Make(kind_, int(made.size()));
        if (!h)
            break;
        made.push_back(h);
        unsigned index = IndexOf(h);
        run = index > highest_ ? run + 1 : 0;
        if (index > highest_)
            highest_ = index;
    }
    if (run >= FRESH_RUN)
        taken_ = int(made.size());
    Free(kind_, made);
}

int LeakProbe::Leaked() const {
    if (!taken_)
        return -1;
    std::vector<HANDLE> made;
    made.reserve(taken_);
    int beyond = 0;
    for (int i = 0; i < taken_; ++i) {
        HANDLE h = Make(kind_, i);
        made.push_back(h);
        beyond += IndexOf(h) > highest_;
    }
    Free(kind_, made);
    return beyond;
}
