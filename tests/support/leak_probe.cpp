#include "tests/support/leak_probe.h"
#include <vector>

namespace {

const int BATCH = 3000;

// The table index of a handle: its low word, which grows with the index.
unsigned IndexOf(HANDLE h) {
    return unsigned(reinterpret_cast<UINT_PTR>(h) & 0xFFFF);
}

}  // namespace

unsigned LeakProbe::Batch(unsigned above, int* beyond) const {
    std::vector<HANDLE> made;
    made.reserve(BATCH);
    unsigned highest = 0;
    *beyond = 0;
    for (int i = 0; i < BATCH; ++i) {
        HANDLE h = kind_ == GDI    ? HANDLE(CreateSolidBrush(RGB(i & 0xFF, 1, 2)))
                   : kind_ == USER ? HANDLE(CreatePopupMenu())
                                   : CreateEventA(nullptr, FALSE, FALSE, nullptr);
        made.push_back(h);
        unsigned index = IndexOf(h);
        if (index > highest)
            highest = index;
        if (index > above)
            ++*beyond;
    }
    for (HANDLE h : made) {
        if (kind_ == GDI)
            DeleteObject(h);
        else if (kind_ == USER)
            DestroyMenu(HMENU(h));
        else
            CloseHandle(h);
    }
    return highest;
}

LeakProbe::LeakProbe(Kind kind) : kind_(kind) {
    int unused;
    highest_ = Batch(0, &unused);
}

int LeakProbe::Leaked() const {
    int beyond = 0;
    Batch(highest_, &beyond);
    return beyond;
}

DWORD LeakProbe::GuiResources(Kind kind) {
    return GetGuiResources(GetCurrentProcess(), kind == GDI ? GR_GDIOBJECTS : GR_USEROBJECTS);
}
