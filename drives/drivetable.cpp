#include "drives/drives.h"
#include "app/platform.h"
#include "app/settings.h"

DWORD driveMask = 0;
DWORD driveTypeBits[DRIVE_COUNT] = {};
DWORD driveStatus[DRIVE_COUNT] = {};

const char NOT_READY_FORMAT[] = "Drive %s  デバイスの準備ができていません";

void DriveRoot(int index, char root[4]) {
    root[0] = char('A' + index);
    root[1] = ':';
    root[2] = '\\';
    root[3] = '\0';
}

BOOL QueryDriveSpace(const char* root, ULONGLONG* total, ULONGLONG* free) {
    ULARGE_INTEGER available, totalBytes, freeBytes;
    BOOL result = platform.GetDiskFreeSpaceExA(root, &available, &totalBytes, &freeBytes);
    if (result) {
        *total = totalBytes.QuadPart;
        *free = freeBytes.QuadPart;
    }
    return result;
}

bool IsDriveListed(int index) {
    return (AppSettings.ShowFlag & driveTypeBits[index]) != 0 &&
           (driveStatus[index] & AppSettings.ShowFlag) == 0;
}

int ScanDrives() {
    for (int i = 0; i < DRIVE_COUNT; ++i)
        driveStatus[i] = DRIVE_READY;
    driveMask = platform.GetLogicalDrives();
    int rows = 0;
    for (int i = 0; i < DRIVE_COUNT; ++i) {
        if (driveMask & (1u << i)) {
            char root[4];
            DriveRoot(i, root);
            driveTypeBits[i] = 1u << (platform.GetDriveTypeA(root) & 31);
            ULONGLONG total, free;
            driveStatus[i] = QueryDriveSpace(root, &total, &free) == 1 ? DRIVE_READY : DRIVE_NOT_READY;
        } else {
            driveStatus[i] = DRIVE_NOT_READY;
        }
        // A letter that has disappeared but keeps its old type bit is still
        // painted as a not-ready row, so it counts as a row here too.
        if (IsDriveListed(i))
            ++rows;
    }
    return rows;
}
