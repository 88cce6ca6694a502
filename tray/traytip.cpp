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
    for (int i = 0; i < DRIVE_COUNT; ++i) {
        if (!IsDriveListed(i) || driveStatus[i] != DRIVE_READY)
            continue;
        char root[4];
        DriveRoot(i, root);
        ULONGLONG total, free;
        if (QueryDriveSpace(root, &total, &free) == 1) {
            IsDriveLow(total, free, &lowCount, driveTypeBits[i]);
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
        char root[4];
        DriveRoot(int(t), root);
        ULONGLONG total, free;
        if (driveStatus[t] == DRIVE_NOT_READY) {
            FormatText(tip, sizeof tip, NOT_READY_FORMAT, drive);
        } else if (QueryDriveSpace(root, &total, &free) == 1) {
            FormatText(tip, sizeof tip, TIP_FORMAT, drive, free / MEGABYTE, total / MEGABYTE);
            IsDriveLow(total, free, &lowCount, driveTypeBits[t]);
        } else {
            driveStatus[t] = DRIVE_NOT_READY;
            rescanPending = 1;
            FormatText(tip, sizeof tip, NOT_READY_FORMAT, drive);
        }
    }
    EndDrivePass();
    UpdateAlert(mainWindow, lowCount);
    SetTrayTip(tip);
}
