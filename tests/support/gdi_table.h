// Counts the GDI objects a process holds by reading its GDI handle table,
// the table of 65,536 entries that the system maps into every process and
// whose entries carry the object's type (0 for a free entry). It works for
// another process too (through ReadProcessMemory), which the import-table
// counters of gdi_counter.h cannot do, and it also sees objects made on the
// program's behalf inside the system's DLLs.
#pragma once
#include <windows.h>
#include <string>

// Live GDI objects (device contexts included) of the process, or -1 when its
// table cannot be found or read.
long GdiTableObjects(HANDLE process);
// The type codes of device contexts, regions and of the object that comes
// with each device context under Wine 8, in the table's entries.
const int GDI_TYPE_DC = 1, GDI_TYPE_REGION = 4, GDI_TYPE_SURFACE = 5;
// The process's objects by the type their entries carry: count[type]; all
// zero when the table cannot be read.
void GdiTableCounts(HANDLE process, long counts[256]);
// Those counts as "type:count" pairs in the order of the types ("" when
// the table could not be read).
std::string GdiTableTypes(const long counts[256]);

// What a process's objects grew by between two counts. The system keeps a
// cache of device contexts that grows, now and then, with how many were in
// use at once; each such context comes with its region and, under Wine 8,
// an object of type 5. So the contexts are counted apart, and of the
// regions and type-5 objects only those beyond one each per added context
// count as others.
// Each type is counted on its own: fewer of one kind hides no more of
// another.
struct GdiGrowth {
    long deviceContexts;
    long others;
};
GdiGrowth GdiTableGrowth(const long start[256], const long end[256]);
