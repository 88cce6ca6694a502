// Drives a running Velmorant the way a long day of use would: refreshes,
// hover moves, menus, the dialogs, hiding and restoring, drives coming and
// going; and reads the figures that show whether anything piles up.
#pragma once
#include <windows.h>
#include <cstdio>
#include <string>
#include "tests/support/gdi_table.h"
#include "tests/support/leak_probe.h"

struct SoakTarget {
    HANDLE process;
    DWORD processId;
    HWND window;
};

struct SoakFigures {
    long gdiObjects;     // entries of the process's GDI handle table; -1 when unreadable
    long userKept;       // USER handle-table entries kept since the probe given (0 without one)
    long handles;        // kernel handles of the process
    long windows;        // top-level and child windows of the process
    SIZE_T privateBytes;
};

// USER objects (menus, windows, icons, cursors) live in one table shared by
// every process of the session, so a probe made by the caller before the
// soak sees what the program kept.
SoakFigures MeasureSoak(const SoakTarget& target, const LeakProbe* userSince = nullptr);
void PrintSoakFigures(FILE* out, const char* label, const SoakFigures& f);

struct SoakPlan {
    int refreshes;        // refresh commands in all
    int actionEvery;      // a round of menus, dialogs, tray and drives this often
    char driveLetter;     // a letter to add and remove ('\0' for none)
    const char* drivePath;  // the Unix folder it is defined at
};

// Runs the plan; returns the number of refreshes done (less than planned
// when the program stopped answering).
// The window hidden in the tray paints nothing: the GDI figures taken
// there hold no paint in progress.
void HideInTray(const SoakTarget& target);
void ShowFromTray(const SoakTarget& target);

int RunSoak(const SoakTarget& target, const SoakPlan& plan);
// One round of every action, also used as the warm-up before measuring.
bool SoakActions(const SoakTarget& target, const SoakPlan& plan, int round);

// A soak between two sets of figures, both taken with the window in the
// tray, where no paint holds its objects; the end's once what the last
// round drew is on its way out.
struct MeasuredSoak {
    SoakFigures start, end;  // the end's USER figure counts from the start
    std::string startTypes, endTypes;  // the GDI objects by type
    GdiGrowth growth;
    int refreshes;  // done
    DWORD seconds;
};
MeasuredSoak RunMeasuredSoak(const SoakTarget& target, const SoakPlan& plan);
// The figures at both ends and the GDI objects by type, to tell a
// program's leak from what the system keeps.
void PrintMeasuredSoak(FILE* out, const MeasuredSoak& soak);
