#include "drives/drives.h"
#include "app/app.h"
#include "app/platform.h"
#include "app/settings.h"

DWORD driveMask = 0;
DWORD driveTypeBits[DRIVE_COUNT] = {};
DWORD driveStatus[DRIVE_COUNT] = {};
ULONGLONG driveTotal[DRIVE_COUNT] = {};
ULONGLONG driveFree[DRIVE_COUNT] = {};

const char NOT_READY_FORMAT[] = "Drive %s  デバイスの準備ができていません";

void DriveRoot(int index, char root[4]) {
    root[0] = char('A' + index);
    root[1] = ':';
    root[2] = '\\';
    root[3] = '\0';
}

bool IsDriveListed(int index) {
    return (AppSettings.ShowFlag & driveTypeBits[index]) != 0 &&
           (driveStatus[index] & AppSettings.ShowFlag) == 0;
}

DWORD ListedDrives() {
    DWORD mask = 0;
    for (int i = 0; i < DRIVE_COUNT; ++i)
        if (IsDriveListed(i))
            mask |= 1u << i;
    return mask;
}

int CountedRows() {
    int rows = 0;
    // A letter that has disappeared but keeps its old type bit is still
    // painted as a not-ready row, so it counts as a row too.
    for (int i = 0; i < DRIVE_COUNT; ++i)
        rows += IsDriveListed(i);
    return rows;
}

DWORD AskedByRefresh() {
    DWORD mask = 0;
    // Every existing drive of a listed type, and every existing drive that
    // is not ready whatever its type (a letter whose target is gone tells
    // no type of its own): a drive that failed comes back as soon as it
    // answers, also while bit 7 hides it.
    for (int i = 0; i < DRIVE_COUNT; ++i)
        if ((driveMask & (1u << i)) &&
            ((AppSettings.ShowFlag & driveTypeBits[i]) != 0 || driveStatus[i] == DRIVE_NOT_READY))
            mask |= 1u << i;
    return mask;
}

int ScanDrives(HWND window) {
    driveMask = platform.GetLogicalDrives();
    for (int i = 0; i < DRIVE_COUNT; ++i) {
        bool exists = (driveMask & (1u << i)) != 0;
        // A letter never heard of is not ready until it answers; the
        // others keep what their last answer said until the next one.
        if (!exists || driveTypeBits[i] == 0)
            driveStatus[i] = DRIVE_NOT_READY;
        // Every existing letter is asked, whether or not its type is
        // listed; a drive still busy with an earlier question is not
        // asked again and answers that one.
        if (exists)
            AskDrive(i, ASK_SCAN, window);
    }
    return CountedRows();
}

void ApplyDriveAnswer(const DriveAnswer& a) {
    int i = a.index;
    bool scan = a.question == ASK_SCAN;
    // Between scans a failing drive keeps its type and its row (a letter
    // whose target is gone tells no type of its own); the type it tells
    // when it answers again counts.
    if (a.typeKnown && (scan || (a.question == ASK_AGAIN && a.ready)))
        driveTypeBits[i] = 1u << (a.type & 31);
    else if (driveTypeBits[i] == 0 && scan)
        driveTypeBits[i] = 1u << DRIVE_UNKNOWN;  // a letter first seen that does not tell its type
    // The answer to a question asked before the letter went away tells
    // nothing of it now.
    if (a.ready && (driveMask & (1u << i))) {
        driveStatus[i] = DRIVE_READY;
        driveTotal[i] = a.total;
        driveFree[i] = a.free;
        return;
    }
    // A drive that stops answering between scans asks for a rescan; the
    // scan's own failures need none.
    if (driveStatus[i] == DRIVE_READY && !scan)
        rescanPending = 1;
    driveStatus[i] = DRIVE_NOT_READY;
}
