// Counts GDI or USER objects, or kernel handles, that a piece of code left
// behind. GetGuiResources and GetProcessHandleCount read 0 under Wine, so
// the probe reads the handle tables the way they fill: freed entries are
// reused before new ones are taken. It first takes a large batch of objects (exhausting
// every free entry) and frees it again; afterwards the same batch fits
// into freed entries exactly when nothing between kept an entry.
#pragma once
#include <windows.h>

class LeakProbe {
public:
    enum Kind { GDI, USER, KERNEL };
    explicit LeakProbe(Kind kind);
    // Objects kept since construction (0 when nothing leaked).
    int Leaked() const;
    // GetGuiResources for the kind, for systems that implement it.
    static DWORD GuiResources(Kind kind);
private:
    Kind kind_;
    unsigned highest_ = 0;
    unsigned Batch(unsigned above, int* beyond) const;
};
