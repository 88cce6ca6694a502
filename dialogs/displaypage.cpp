// The display page: the interval in whole seconds and the listed drive
// types. The settings dialog reads it back on OK.
#include "dialogs/dialogs.h"
#include "app/settings.h"
#include "app/text.h"
#include "res/resource.h"

namespace {

void FillDisplayPage(HWND page) {
    char interval[256];
    FormatText(interval, sizeof interval, "%d", int(AppSettings.ShowTime / 1000));
    SetDlgItemTextA(page, IDE_INTERVAL, interval);
    for (int n = 2; n <= 5; ++n)
        CheckDlgButton(page, 1000 + n, (AppSettings.ShowFlag & (1u << n)) ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, IDX_HIDE_NOT_READY,
                   (AppSettings.ShowFlag & SHOW_HIDE_NOT_READY) ? BST_CHECKED : BST_UNCHECKED);
}

}  // namespace

INT_PTR CALLBACK DisplayPageProc(HWND page, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG)
        FillDisplayPage(page);
    return FALSE;
}
