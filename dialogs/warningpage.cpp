// The warning page: the alert with its threshold and unit, and the sound
// with its preview and file choice.
#include "dialogs/dialogs.h"
#include "app/app.h"
#include "app/settings.h"
#include "app/text.h"
#include "tray/tray.h"
#include "res/resource.h"
#include "app/platform.h"

namespace {

// Loads the alert and sound settings into the page's controls, then answers the preview button,
// the browse button and the alert box. Preview plays the text now in the sound box, saved or not,
// and browsing only replaces that text. The settings dialog stores the controls on OK.
const char THRESHOLD_LABEL[] = "警告する容量";
// The order is part of the stored setting: ExFlag holds the list index, and ThresholdRefusal
// applies the limit of 100 to index 1.
const char* const units[] = {"MByte", "%"};
// Label and pattern each end in a null, and the list ends with one more, which the literal's own
// terminator supplies.
const char WAV_FILTER[] = "サウンド(*.wav)\0*.wav\0";
const char BROWSE_TITLE[] = "ファイルの参照 - 警告時のサウンドファイル";

// WM_DPICHANGED_AFTERPARENT (Windows 10): the dialog went to a monitor of
// another scale and has resized its controls.
const UINT DPI_CHANGED_AFTER_PARENT = 0x02E3;

// The controls that follow the alert box, in the order they change.
const int thresholdGroup[] = {IDX_EXCLUDE, IDX_BEEP, IDE_THRESHOLD_LABEL, IDE_THRESHOLD, IDC_UNIT};

void EnableThresholdGroup(HWND page, BOOL enable) {
    for (int id : thresholdGroup)
        EnableWindow(GetDlgItem(page, id), enable);
}

// The play icon at the size of the button's face (inside its raised edge):
// the small icon of the page's DPI, or smaller when the face is. Loaded
// once per size and kept for the run, as a shared icon would be: a button
// of a page made again and again then never holds an icon of its own.
HICON PlayIcon(int size) {
    static HICON icons[4];
    static int sizes[4];
    for (int i = 0; i < 4; ++i) {
        if (icons[i] && sizes[i] == size)
            return icons[i];
        if (!icons[i]) {
            icons[i] = static_cast<HICON>(LoadImageA(appInstance, MAKEINTRESOURCEA(IDI_PLAY), IMAGE_ICON, size, size, 0));
            sizes[i] = size;
            return icons[i];
        }
    }
    return LoadIconA(appInstance, MAKEINTRESOURCEA(IDI_PLAY));  // more scales than monitors
}

void SetPlayIcon(HWND page) {
    HWND button = GetDlgItem(page, IDB_PREVIEW);
    UINT dpi = WindowDpi(page);
    RECT face;
    GetClientRect(button, &face);
    int edges = 2 * SystemMetricForDpi(SM_CXEDGE, dpi);
    int size = FittedIconSize(SystemMetricForDpi(SM_CXSMICON, dpi), face.right - edges, face.bottom - edges);
    SendMessageA(button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(PlayIcon(size)));
}

void FillWarningPage(HWND page) {
    SetDlgItemTextA(page, IDE_THRESHOLD_LABEL, THRESHOLD_LABEL);
    CheckDlgButton(page, IDX_BEEP, AppSettings.ExBeep ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, IDX_EXCLUDE, AppSettings.ExShow ? BST_CHECKED : BST_UNCHECKED);
    for (const char* unit : units)
        SendDlgItemMessageA(page, IDC_UNIT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(unit));
    SendDlgItemMessageA(page, IDC_UNIT, CB_SETCURSEL, WPARAM(AppSettings.ExFlag), 0);
    if (AppSettings.ExFree != 0) {
        CheckDlgButton(page, IDX_ALERT, BST_CHECKED);
        char threshold[256];
        FormatText(threshold, sizeof threshold, "%d", int(AppSettings.ExFree));
        SetDlgItemTextA(page, IDE_THRESHOLD, threshold);
    } else {
        EnableThresholdGroup(page, FALSE);
    }
    SetPlayIcon(page);
    CheckDlgButton(page, IDX_LOOP, AppSettings.WavLoop ? BST_CHECKED : BST_UNCHECKED);
    for (const SoundName& name : soundNames)
        SendDlgItemMessageA(page, IDC_SOUND, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.display));
    SetDlgItemTextA(page, IDC_SOUND, AppSettings.Wav);
}

void PreviewSound(HWND page) {
    char sound[256] = "";
    GetDlgItemTextA(page, IDC_SOUND, sound, sizeof sound);
    PlaySoundSetting(sound, 0);
}

void BrowseSound(HWND page) {
    char file[256];
    // The file dialog also reads this buffer as the initial file name, so it must start out as an
    // empty string.
    file[0] = '\0';
    OPENFILENAMEA record = {};
    record.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    record.hwndOwner = page;
    record.lpstrFilter = WAV_FILTER;
    record.lpstrFile = file;
    record.nMaxFile = sizeof file;
    record.lpstrTitle = BROWSE_TITLE;
    // The chosen folder must not stay the current directory: that would
    // keep a USB stick or a CD from being ejected.
    record.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR;
    record.lpstrDefExt = "WAV";
    if (OpenFileDialog(&record))
        SetDlgItemTextA(page, IDC_SOUND, file);
}

}  // namespace

INT_PTR CALLBACK WarningPageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        FillWarningPage(page);
        return FALSE;
    case DPI_CHANGED_AFTER_PARENT:
        SetPlayIcon(page);
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDB_PREVIEW:
            PreviewSound(page);
            return FALSE;
        case IDB_BROWSE:
            BrowseSound(page);
            return FALSE;
        case IDX_ALERT:
            if (HIWORD(wParam) != BN_CLICKED)
                return FALSE;
            EnableThresholdGroup(page, IsDlgButtonChecked(page, IDX_ALERT));
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}
