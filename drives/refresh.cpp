#include "drives/drives.h"
#include "app/app.h"
#include "app/settings.h"
#include "tray/tray.h"

namespace {

// The pictures of the listed rows, in row order; the count of rows.
int DescribeRows(RowPicture rows[DRIVE_COUNT], DWORD listed) {
    int count = 0;
    for (int i = 0; i < DRIVE_COUNT; ++i)
        if (listed & (1u << i))
            DescribeRow(i, &rows[count++]);
    return count;
}

// Only the rows whose picture changed are drawn again; the erase of the
// update region takes the old figures away.
void InvalidateChangedRows(HWND window, const RowPicture* before, const RowPicture* after, int count) {
    for (int k = 0; k < count; ++k) {
        if (SamePicture(before[k], after[k]))
            continue;
        const RowLayout& layout = rowLayout;
        RECT r = {0, k * layout.rowHeight, layout.clientWidth, (k + 1) * layout.rowHeight};
        InvalidateRect(window, &r, TRUE);
    }
}

// The timer wakes the user-interface thread when the next question falls
// overdue; nothing waits for the answer meanwhile.
void ScheduleDriveDeadline(HWND window) {
    DWORD next = NextDriveDeadline();
    if (next == INFINITE) {
        KillTimer(window, TIMER_DRIVE_DEADLINE);
        return;
    }
    SetTimer(window, TIMER_DRIVE_DEADLINE, next < USER_TIMER_MINIMUM ? USER_TIMER_MINIMUM : next, nullptr);
}

// The listed drives marked ready, tested for low space (the low ones are
// noted for the alert's notice); in the shown
// window a drive without a size is neither tested nor counted (its row
// shows no percentage).
int ListedLowCount() {
    int lowCount = 0;
    for (int i = 0; i < DRIVE_COUNT; ++i)
        if (IsDriveListed(i) && driveStatus[i] == DRIVE_READY && (inTray || driveTotal[i] != 0) &&
            IsDriveLow(driveTotal[i], driveFree[i], &lowCount, driveTypeBits[i]))
            NoteLowDrive(i, driveTotal[i], driveFree[i]);
    return lowCount;
}

// Writes the answers into the table; true when they changed which drives
// are listed.
bool ApplyAnswers(const DriveAnswer* answers, int n) {
    DWORD listed = ListedDrives();
    for (int k = 0; k < n; ++k)
        ApplyDriveAnswer(answers[k]);
    return ListedDrives() != listed;
}

}  // namespace

int FirstDriveScan(HWND window) {
    ScanDrives(window);
    // A normal start shows its figures at once; a drive that has not
    // answered by then is shown not ready until its answer comes.
    WaitForDriveAnswers(FIRST_SHOW_WAIT);
    DriveAnswer answers[DRIVE_COUNT];
    ApplyAnswers(answers, TakeDriveAnswers(answers, true));
    return CountedRows();
}

void RefreshDrives(HWND window) {
    DWORD asked = AskedByRefresh();
    // Hidden, the tray drive is asked whether or not it is listed.
    unsigned t = AppSettings.TipDrive & 0xFFFF;
    if (inTray && t < unsigned(DRIVE_COUNT) && (driveMask & (1u << t)))
        asked |= 1u << t;
    bool any = false;
    // A drive that is not ready is asked for its type too: the type it
    // told while failing may not be its own.
    for (int i = 0; i < DRIVE_COUNT; ++i)
        if (asked & (1u << i))
            any |= AskDrive(i, driveStatus[i] == DRIVE_READY ? ASK_SPACE : ASK_AGAIN, window);
    ScheduleDriveDeadline(window);
    // With no drive to ask the alert still ends and the tip is still set;
    // otherwise the answers update them.
    if (!any)
        UpdateAlertAndTip(window);
}

void OnDriveAnswers(HWND window) {
    DriveAnswer answers[DRIVE_COUNT];
    int n = TakeDriveAnswers(answers, false);
    ScheduleDriveDeadline(window);
    if (n == 0)
        return;
    RowPicture before[DRIVE_COUNT], after[DRIVE_COUNT];
    int count = DescribeRows(before, ListedDrives());
    bool rowsChanged = ApplyAnswers(answers, n);
    if (inTray) {
        // The window is laid out again when it is shown.
        if (rowsChanged)
            rescanPending = 1;
    } else if (rowsChanged) {
        LayOutRows(window);
    } else {
        DescribeRows(after, ListedDrives());
        InvalidateChangedRows(window, before, after, count);
    }
    UpdateAlertAndTip(window);
    // A drive that stopped answering while not-ready drives are hidden:
    // the rescan lists the drives as they answer now.
    if (!inTray && rescanPending == 1 && (AppSettings.ShowFlag & SHOW_HIDE_NOT_READY))
        SendMessageA(window, WM_COMMAND, IDM_RESCAN, 0);
}

void RescanDrives(HWND window) {
    ScanDrives(window);
    ScheduleDriveDeadline(window);
    // The rows as the table stands; the answers change them as they come.
    LayOutRows(window);
}

void LayOutRows(HWND window) {
    GetWindowRect(window, &windowRect);
    // The user may be typing in another program: the window is moved and
    // sized, but the keyboard stays where it is.
    PlaceMainWindow(window, CountedRows(), SWP_NOACTIVATE);
    InvalidateRect(window, nullptr, TRUE);
}

void UpdateAlertAndTip(HWND window) {
    int lowCount = ListedLowCount();
    if (!inTray) {
        UpdateAlert(window, lowCount);
        // While the window is shown the tip reads the product name.
        SetTrayTip(PRODUCT_NAME);
        return;
    }
    char tip[64];
    TrayTipText(tip, &lowCount);
    UpdateAlert(window, lowCount);
    SetTrayTip(tip);
}
