// The tray page: a fixed tray drive from the list of existing letters, or
// the drive of the Windows directory.
#include "dialogs/dialogs.h"
#include "app/settings.h"
#include "drives/drives.h"
#include "res/resource.h"

namespace {

// Loads the stored tray drive into the page's controls, then keeps the letter list enabled only
// while the follow box is unchecked. Changes stay in the controls until the settings dialog reads
// them back on OK.
void FillTrayPage(HWND page) {
    if ((AppSettings.TipDrive >> 16) == 1) {
        CheckDlgButton(page, IDX_FOLLOW_WINDOWS, BST_CHECKED);
        EnableWindow(GetDlgItem(page, IDC_TRAY_DRIVE), FALSE);
    }
    for (int i = 0; i < DRIVE_COUNT; ++i) {
        if (!(driveMask & (1u << i)))
            continue;
        char letter[2] = {char('A' + i), '\0'};
        SendDlgItemMessageA(page, IDC_TRAY_DRIVE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(letter));
    }
    // The low word of TipDrive is the drive index, the high word the follow flag: 0x00010002
    // checks the box and still looks for C. If the letter is not listed, nothing gets selected.
    char tip[2] = {char('A' + (AppSettings.TipDrive & 0xFFFF)), '\0'};
    SendDlgItemMessageA(page, IDC_TRAY_DRIVE, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(tip));
}

}  // namespace

INT_PTR CALLBACK TrayPageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        FillTrayPage(page);
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) != IDX_FOLLOW_WINDOWS || HIWORD(wParam) != BN_CLICKED)
            return FALSE;
        EnableWindow(GetDlgItem(page, IDC_TRAY_DRIVE),
                     IsDlgButtonChecked(page, IDX_FOLLOW_WINDOWS) != BST_CHECKED);
        return TRUE;
    default:
        return FALSE;
    }
}
