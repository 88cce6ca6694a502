#include "tray/tray.h"
#include "app/app.h"
#include "app/settings.h"
#include "app/text.h"
#include "drives/drives.h"
#include <cstring>

int alertPhase = 0;
bool alertNoticeDue = false;

namespace {

const char NOTICE_FORMAT[] = "%cドライブの空き容量が少なくなっています（残り %I64d%s）";
// When a line for each drive would not fit the notice.
const char NOTICE_HEADER[] = "次のドライブの空き容量が少なくなっています";
const char NOTICE_ITEM_FORMAT[] = "%c（残り %I64d%s）";
const char NOTICE_SEPARATOR[] = "、";
const char NOTICE_MORE_FORMAT[] = "ほか %d ドライブ";

// The drives the refresh being made found low, by index.
DWORD lowMask = 0;
ULONGLONG lowTotal[DRIVE_COUNT], lowFree[DRIVE_COUNT];

// The figure the alert judges: free megabytes, or the free percentage.
ULONGLONG NoticeFigure(ULONGLONG total, ULONGLONG free, bool percent) {
    return percent ? (total ? ScaleDown(free, 100, total) : 0) : free / MEGABYTE;
}

bool Append(char* out, size_t* length, const char* text) {
    size_t n = strlen(text);
    if (*length + n >= size_t(NOTICE_SIZE))
        return false;
    memcpy(out + *length, text, n + 1);
    *length += n;
    return true;
}

// One line per drive in the notice's own words.
bool FormatLines(DWORD mask, const ULONGLONG total[], const ULONGLONG free[], bool percent, char* out) {
    size_t length = 0;
    out[0] = '\0';
    for (int i = 0; i < DRIVE_COUNT; ++i) {
        if (!(mask & (1u << i)))
            continue;
        char line[NOTICE_SIZE];
        FormatText(line, sizeof line, NOTICE_FORMAT, char('A' + i), NoticeFigure(total[i], free[i], percent),
                   percent ? "%" : "MB");
        if ((length && !Append(out, &length, "\n")) || !Append(out, &length, line))
            return false;
    }
    return true;
}

// The drives after a heading, as many as fit and then how many more.
void FormatList(DWORD mask, const ULONGLONG total[], const ULONGLONG free[], bool percent, char* out) {
    size_t length = 0;
    out[0] = '\0';
    Append(out, &length, NOTICE_HEADER);
    Append(out, &length, "\n");
    int listed = 0, left = 0;
    for (int i = 0; i < DRIVE_COUNT; ++i)
        left += (mask >> i) & 1;
    char more[32];
    for (int i = 0; i < DRIVE_COUNT; ++i) {
        if (!(mask & (1u << i)))
            continue;
        char item[64];
        FormatText(item, sizeof item, NOTICE_ITEM_FORMAT, char('A' + i), NoticeFigure(total[i], free[i], percent),
                   percent ? "%" : "MB");
        // Room is kept for the count of those that do not fit.
        FormatText(more, sizeof more, NOTICE_MORE_FORMAT, left);
        size_t needed = (listed ? strlen(NOTICE_SEPARATOR) : 0) + strlen(item) +
                        (left > 1 ? strlen(NOTICE_SEPARATOR) + strlen(more) : 0);
        if (length + needed >= size_t(NOTICE_SIZE))
            break;
        if (listed)
            Append(out, &length, NOTICE_SEPARATOR);
        Append(out, &length, item);
        ++listed;
        --left;
    }
    if (left > 0) {
        FormatText(more, sizeof more, NOTICE_MORE_FORMAT, left);
        if (listed)
            Append(out, &length, NOTICE_SEPARATOR);
        Append(out, &length, more);
    }
}

void PlayAlertSound() {
    PlaySoundSetting(AppSettings.Wav, AppSettings.WavLoop != 0);
}

void EndAlert(HWND window) {
    StopSound();
    alertNoticeDue = false;
    balloonPending = false;
    alertPhase = 0;
    KillTimer(window, TIMER_BLINK);
    SetTrayIcon(window, appIcon);
}

}  // namespace

void UpdateAlert(HWND window, int lowCount) {
    if (AppSettings.ExFree == 0) {
        if (alertPhase != 0)
            EndAlert(window);
        ForgetLowDrives();
        return;
    }
    if (alertPhase == 0 && lowCount > 0) {
        SetTimer(window, TIMER_BLINK, 500, nullptr);
        if (AppSettings.ExBeep != 0)
            PlayAlertSound();
        alertPhase = 1;
        alertNoticeDue = true;
    } else if (alertPhase != 0 && lowCount == 0) {
        EndAlert(window);
    }
    // The tip names the tray drive only, and the window may cover the
    // icon: the notice says which drives are low. A question still out
    // either answers or fails within its deadline, and comes here again.
    if (alertNoticeDue && NextDriveDeadline() == INFINITE) {
        alertNoticeDue = false;
        if (lowMask) {
            char notice[NOTICE_SIZE];
            FormatLowSpaceNotice(lowMask, lowTotal, lowFree, AppSettings.ExFlag == 1, notice);
            ShowTrayBalloon(window, notice);
        }
    }
    ForgetLowDrives();
}

void NoteLowDrive(int index, ULONGLONG total, ULONGLONG free) {
    if (index < 0 || index >= DRIVE_COUNT)
        return;
    lowMask |= 1u << index;
    lowTotal[index] = total;
    lowFree[index] = free;
}

void ForgetLowDrives() {
    lowMask = 0;
}

void FormatLowSpaceNotice(DWORD mask, const ULONGLONG total[], const ULONGLONG free[], bool percent,
                          char out[NOTICE_SIZE]) {
    if (!FormatLines(mask, total, free, percent, out))
        FormatList(mask, total, free, percent, out);
}

HICON TrayWarningIcon() {
    // The system's own copy at the notification area's size, looked up
    // once (a system icon is loaded shared).
    static HICON small = static_cast<HICON>(LoadImageA(nullptr, IDI_WARNING, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                       GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    return small ? small : LoadIconA(nullptr, IDI_WARNING);
}

void BlinkTrayIcon(HWND window) {
    // A tick left in the queue when the alert ended must not start a phase
    // that no timer drives.
    if (alertPhase == 0)
        return;
    HICON image = alertPhase == 1 ? TrayWarningIcon() : appIcon;
    SetTrayIcon(window, image);
    alertPhase = alertPhase == 1 ? 2 : 1;
}

void RestartAlertSound() {
    // The settings may have changed the sound or the loop; a running alert
    // goes on with the new one. The blinking is not touched.
    StopSound();
    if (AppSettings.ExBeep != 0 && alertPhase != 0)
        PlayAlertSound();
}

void AlertAfterSettings(HWND window, bool committed) {
    if (alertPhase != 0 && AppSettings.ExFree == 0) {
        // Switched off: waiting for the next refresh would let a looped
        // sound and the blinking go on for a whole interval.
        EndAlert(window);
        return;
    }
    // A preview played in the dialog may have held the sound channel, so
    // the alert's own sound did not start: it is started again.
    if (committed || (alertPhase != 0 && AppSettings.ExBeep != 0))
        RestartAlertSound();
}
