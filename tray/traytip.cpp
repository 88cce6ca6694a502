#include "tray/tray.h"
#include "app/settings.h"
#include "drives/drives.h"
#include "app/text.h"

namespace {

const char TIP_FORMAT[] = "%s: %5I64dMB/%5I64dMB";

}  // namespace

void TrayTipText(char tip[64], int* lowCount) {
    unsigned t = AppSettings.TipDrive & 0xFFFF;
    if (t >= unsigned(DRIVE_COUNT)) {
        // Only outside editing can put the tray drive beyond Z:; it is
        // shown as not ready and never used as a table index.
        FormatText(tip, 64, NOT_READY_FORMAT, "?");
        return;
    }
    char drive[2] = {char('A' + t), '\0'};
    if (driveStatus[t] != DRIVE_READY) {
        FormatText(tip, 64, NOT_READY_FORMAT, drive);
        return;
    }
    // Tested whether or not the tray drive is listed, and also when the
    // listed drives' count has it already.
    if (IsDriveLow(driveTotal[t], driveFree[t], lowCount, driveTypeBits[t]))
        NoteLowDrive(int(t), driveTotal[t], driveFree[t]);
    FormatText(tip, 64, TIP_FORMAT, drive, driveFree[t] / MEGABYTE, driveTotal[t] / MEGABYTE);
}
