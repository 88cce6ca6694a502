// Drives a running Velmorant the way a long day of use would: refreshes,
// hover moves, menus, the dialogs, hiding and restoring, drives coming and
// going; and reads the figures that show whether anything piles up.
#pragma once
#include <windows.h>
#include <cstdio>

struct SoakTarget {
    HANDLE process;
    DWORD processId;
    HWND window;
};

struct SoakFigures {
    long gdiObjects;     // GetGuiResources; 0 where the system does not count them
    long userObjects;
    long handles;        // kernel handles of the process
    long windows;        // top-level and child windows of the process
    SIZE_T privateBytes;
};

SoakFigures MeasureSoak(const SoakTarget& target);
void PrintSoakFigures(FILE* out, const char* label, const SoakFigures& f);

struct SoakPlan {
    int refreshes;        // refresh commands in all
    int actionEvery;      // a round of menus, dialogs, tray and drives this often
    char driveLetter;     // a letter to add and remove ('\0' for none)
    const char* drivePath;  // the Unix folder it is defined at
};

// Runs the plan; returns the number of refreshes done (less than planned
// when the program stopped answering).
int RunSoak(const SoakTarget& target, const SoakPlan& plan);
// One round of every action, also used as the warm-up before measuring.
bool SoakActions(const SoakTarget& target, const SoakPlan& plan, int round);
