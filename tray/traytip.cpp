#include "tray/tray.h"
#include "app/app.h"
#include "app/settings.h"
#include "drives/drives.h"
#include "app/text.h"

namespace {

const char TIP_FORMAT[] = "%s: %5I64dMB/%5I64dMB";

}  // namespace

void RefreshTrayTip() {
    int lowCount = 0;
    unsigned t = AppSettings.TipDrive & 0xFFFF;
    DWORD asked = ListedReadyDrives();
    if (t < unsigned(DRIVE_COUNT) && driveStatus[t] == DRIVE_READY)
        asked |= 1u << t;
    BeginDrivePass(asked, false);
    // The tray drive's figures when the pass over the listed drives has
    // them: each query is a round trip to the system, not made twice.
    bool tipFigures = false;
    ULONGLONG tipTotal = 0, tipFree = 0;
    for (int i = 0; i < DRIVE_COUNT; ++i) {
        if (!IsDriveListed(i) || driveStatus[i] != DRIVE_READY)
            continue;
        char root[4];
        DriveRoot(i, root);
        ULONGLONG total, free;
        if (QueryDriveSpace(root, &total, &free) == 1) {
            if (IsDriveLow(total, free, &lowCount, driveTypeBits[i]))
                NoteLowDrive(i, total, free);
            if (unsigned(i) == t) {
                tipFigures = true;
                tipTotal = total;
                tipFree = free;
            }
        } else {
            driveStatus[i] = DRIVE_NOT_READY;
            rescanPending = 1;
        }
    }

    char tip[64];
    if (t >= unsigned(DRIVE_COUNT)) {
        // Only outside editing can put the tray drive beyond Z:; it is
        // shown as not ready and never used as a table index.
        FormatText(tip, sizeof tip, NOT_READY_FORMAT, "?");
    } else {
        char drive[2] = {char('A' + t), '\0'};
        if (driveStatus[t] != DRIVE_NOT_READY && !tipFigures) {
            char root[4];
            DriveRoot(int(t), root);
            if (QueryDriveSpace(root, &tipTotal, &tipFree) == 1) {
                tipFigures = true;
                if (IsDriveLow(tipTotal, tipFree, &lowCount, driveTypeBits[t]))
                    NoteLowDrive(int(t), tipTotal, tipFree);
            } else {
                driveStatus[t] = DRIVE_NOT_READY;
                rescanPending = 1;
            }
        }
        if (tipFigures)
            FormatText(tip, sizeof tip, TIP_FORMAT, drive, tipFree / MEGABYTE, tipTotal / MEGABYTE);
        else
            FormatText(tip, sizeof tip, NOT_READY_FORMAT, drive);
    }
    EndDrivePass();
    UpdateAlert(mainWindow, lowCount);
    SetTrayTip(tip);
}
