// Counts GDI or USER objects that a piece of code left behind.
// GetGuiResources is not implemented by Wine, so the probe reads the
// handle tables the way they fill: freed entries are reused before new
// ones are taken, and new ones come in rising order at the table's end.
// It first takes objects until it has taken every free entry and a run of
// new ones, and frees them again; afterwards the same number fits into
// freed entries exactly when nothing between kept an entry. The USER
// table is shared by every process of the session, so a probe also sees
// what another process kept.
#pragma once
#include <windows.h>

class LeakProbe {
public:
    enum Kind { GDI, USER };
    explicit LeakProbe(Kind kind);
    // Objects kept since construction (0 when nothing leaked); -1 when the
    // probe could not reach the end of the table.
    int Leaked() const;
private:
    Kind kind_;
    int taken_ = 0;        // objects the first batch needed
    unsigned highest_ = 0;  // the highest entry index it reached
};
