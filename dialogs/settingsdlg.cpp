// The settings dialog: the tab control over the three pages, and OK, which
// checks, commits and saves what the pages hold.
#include "dialogs/dialogs.h"
#include "app/app.h"
#include "app/settings.h"
#include "tray/tray.h"
#include "res/resource.h"
#include <commctrl.h>
#include <uxtheme.h>
#include <climits>
#include <cstring>

HWND settingsPages[3];

int EditTextToInt(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // Collected as a negative number, whose range reaches INT_MIN.
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 - (*p - '0');
        if (value < INT_MIN)
            return negative ? INT_MIN : INT_MAX;
    }
    if (negative)
        return int(value);
    return value < -INT_MAX ? INT_MAX : int(-value);
}

bool IntervalFromText(const char* text, LONG* showTime) {
    int seconds = EditTextToInt(text);
    if (seconds < 1 || seconds > MAX_INTERVAL_SECONDS)
        return false;
    *showTime = LONG(seconds) * 1000;
    return true;
}

DWORD MergeDisplayTypes(DWORD stored, DWORD boxes) {
    return (stored & ~DISPLAY_PAGE_BITS) | (boxes & DISPLAY_PAGE_BITS);
}

namespace {
const char THRESHOLD_TOO_SMALL[] = "警告する容量は1以上にしてください";
const char THRESHOLD_ABOVE_100[] = "警告する容量は100以下にしてください";
}  // namespace

const char* ThresholdRefusal(int threshold, LONG unit) {
    if (threshold <= 0)
        return THRESHOLD_TOO_SMALL;
    if (unit == UNIT_PERCENT && threshold > 100)
        return THRESHOLD_ABOVE_100;
    return nullptr;
}

int PageStep(WPARAM key, bool control, bool shift) {
    if (!control)
        return 0;
    if (key == VK_TAB)
        return shift ? -1 : 1;
    if (key == VK_NEXT)
        return 1;
    if (key == VK_PRIOR)
        return -1;
    return 0;
}

namespace {

const char INTERVAL_ERROR[] = "更新間隔は1秒以上にしてください";
const char INPUT_ERROR_TITLE[] = "入力エラー";

struct Tab {
    const char* text;
    int page;  // index into settingsPages
};
const Tab tabs[] = {
    {"表示", 0},
    {"トレイ収納時", 1},
    {"警告", 2},
};

// The pages in the order they are created; the display page comes last
// and is the one shown.
struct Page {
    int index;
    int templateId;
    DLGPROC proc;
};
const Page pages[] = {
    {2, IDD_WARNING_PAGE, WarningPageProc},
    {1, IDD_TRAY_PAGE, TrayPageProc},
    {0, IDD_DISPLAY_PAGE, DisplayPageProc},
};

typedef HRESULT(WINAPI* EnableThemeDialogTextureProc)(HWND, DWORD);

// The function is missing from uxtheme.dll on systems without visual
// styles, so it is looked up once, from the system folder only.
EnableThemeDialogTextureProc FindEnableThemeDialogTexture() {
    char path[MAX_PATH];
    const char name[] = "\\uxtheme.dll";
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length + sizeof name > MAX_PATH)
        return nullptr;
    memcpy(path + length, name, sizeof name);
    HMODULE module = LoadLibraryA(path);
    if (!module)
        return nullptr;
    FARPROC found = GetProcAddress(module, "EnableThemeDialogTexture");
    if (!found) {
        FreeLibrary(module);
        return nullptr;
    }
    // The library stays loaded for the rest of the run.
    return reinterpret_cast<EnableThemeDialogTextureProc>(reinterpret_cast<void*>(found));
}

// Under visual styles a page takes the tab control's background instead
// of standing on it as a grey box.
void UseTabBackground(HWND page) {
    static const EnableThemeDialogTextureProc enable = FindEnableThemeDialogTexture();
    if (enable)
        enable(page, ETDT_ENABLETAB);
}

// The page keys act in the dialog's own modal loop before the dialog
// manager sees them, as in the system's property sheets: Tab with Ctrl
// would otherwise only move the focus.
HWND keyedDialog = nullptr;
HHOOK pageKeysHook = nullptr;

// The first control the Tab key stops at on the page, or null.
HWND FirstTabStop(HWND page) {
    for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if ((GetWindowLongA(c, GWL_STYLE) & WS_TABSTOP) && IsWindowVisible(c) && IsWindowEnabled(c))
            return c;
    return nullptr;
}

void ShowSelectedPage(HWND dialog, int show) {
    LRESULT selected = SendDlgItemMessageA(dialog, IDC_SETTINGS_TAB, TCM_GETCURSEL, 0, 0);
    if (selected >= 0 && selected < 3)
        ShowWindow(settingsPages[selected], show);
}

void SwitchPage(HWND dialog, int step) {
    LRESULT selected = SendDlgItemMessageA(dialog, IDC_SETTINGS_TAB, TCM_GETCURSEL, 0, 0);
    int next = int((selected + step + 3) % 3);
    ShowSelectedPage(dialog, SW_HIDE);
    SendDlgItemMessageA(dialog, IDC_SETTINGS_TAB, TCM_SETCURSEL, WPARAM(next), 0);
    ShowSelectedPage(dialog, SW_SHOW);
    // Through the dialog manager, so an edit's text is selected and the
    // default button follows, as Tab would leave them.
    if (HWND first = FirstTabStop(settingsPages[next]))
        SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
}

LRESULT CALLBACK PageKeysHook(int code, WPARAM wParam, LPARAM lParam) {
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == MSGF_DIALOGBOX && keyedDialog && msg->message == WM_KEYDOWN &&
        (msg->hwnd == keyedDialog || IsChild(keyedDialog, msg->hwnd))) {
        int step = PageStep(msg->wParam, GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_SHIFT) < 0);
        if (step != 0) {
            SwitchPage(keyedDialog, step);
            return TRUE;
        }
    }
    return CallNextHookEx(pageKeysHook, code, wParam, lParam);
}

void OnInitDialog(HWND dialog) {
    keyedDialog = dialog;
    pageKeysHook = SetWindowsHookExA(WH_MSGFILTER, PageKeysHook, nullptr, GetCurrentThreadId());
    HWND tab = GetDlgItem(dialog, IDC_SETTINGS_TAB);
    for (int i = 0; i < 3; ++i) {
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<char*>(tabs[i].text);
        SendMessageA(tab, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
    }
    for (const Page& page : pages) {
        settingsPages[page.index] =
            CreateDialogParamA(appInstance, MAKEINTRESOURCEA(page.templateId), dialog, page.proc, 0);
        UseTabBackground(settingsPages[page.index]);
        ShowWindow(settingsPages[page.index], page.index == 0 ? SW_SHOW : SW_HIDE);
    }
}

void OnDestroy() {
    if (pageKeysHook)
        UnhookWindowsHookEx(pageKeysHook);
    pageKeysHook = nullptr;
    keyedDialog = nullptr;
}

void RefuseInput(HWND dialog, const char* text) {
    MessageBoxA(dialog, text, INPUT_ERROR_TITLE, MB_ICONERROR | MB_OK);
}

int EditNumber(HWND page, int id) {
    char text[256] = "";
    GetDlgItemTextA(page, id, text, sizeof text);
    return EditTextToInt(text);
}

void ReadWarningPage(HWND page, LONG threshold) {
    AppSettings.ExBeep = IsDlgButtonChecked(page, IDX_BEEP);
    AppSettings.ExFree = threshold;
    AppSettings.ExFlag = LONG(SendDlgItemMessageA(page, IDC_UNIT, CB_GETCURSEL, 0, 0));
    AppSettings.ExShow = IsDlgButtonChecked(page, IDX_EXCLUDE);
    GetDlgItemTextA(page, IDC_SOUND, AppSettings.Wav, sizeof AppSettings.Wav);
    AppSettings.WavLoop = IsDlgButtonChecked(page, IDX_LOOP) == BST_CHECKED ? 1 : 0;
}

void ReadTrayPage(HWND page) {
    if (IsDlgButtonChecked(page, IDX_FOLLOW_WINDOWS) == BST_CHECKED) {
        ResolveTipDrive();
        return;
    }
    LRESULT selected = SendDlgItemMessageA(page, IDC_TRAY_DRIVE, CB_GETCURSEL, 0, 0);
    if (selected == CB_ERR)
        return;  // no letter chosen: the tray drive stays as it was
    char letter[256] = "";
    SendDlgItemMessageA(page, IDC_TRAY_DRIVE, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(letter));
    AppSettings.TipDrive = DWORD(static_cast<signed char>(letter[0]) - 'A');
}

// The bits of ShowFlag that the page's boxes hold.
DWORD ReadDisplayTypes(HWND page) {
    DWORD flags = 0;
    for (int n = 2; n <= 5; ++n)
        if (IsDlgButtonChecked(page, 1000 + n) == BST_CHECKED)
            flags += 1u << n;
    if (IsDlgButtonChecked(page, IDX_HIDE_NOT_READY) == BST_CHECKED)
        flags += SHOW_HIDE_NOT_READY;
    return flags;
}

void OnOk(HWND dialog) {
    HWND display = settingsPages[0], tray = settingsPages[1], warning = settingsPages[2];
    char interval[256] = "";
    GetDlgItemTextA(display, IDE_INTERVAL, interval, sizeof interval);
    LONG showTime;
    if (!IntervalFromText(interval, &showTime)) {
        RefuseInput(dialog, INTERVAL_ERROR);
        return;
    }
    // An unchecked alert box only switches the alert off; what was set
    // beside it on the warning page is kept.
    LONG threshold = 0;
    if (IsDlgButtonChecked(warning, IDX_ALERT) == BST_CHECKED) {
        threshold = EditNumber(warning, IDE_THRESHOLD);
        LONG unit = LONG(SendDlgItemMessageA(warning, IDC_UNIT, CB_GETCURSEL, 0, 0));
        if (const char* refusal = ThresholdRefusal(threshold, unit)) {
            RefuseInput(dialog, refusal);
            return;
        }
    }
    ReadWarningPage(warning, threshold);
    AppSettings.ShowTime = showTime;
    ReadTrayPage(tray);
    AppSettings.ShowFlag = MergeDisplayTypes(AppSettings.ShowFlag, ReadDisplayTypes(display));
    SaveSettings(dialog);
    AlertAfterSettings(mainWindow, true);
    KillTimer(mainWindow, TIMER_REFRESH);
    SetTimer(mainWindow, TIMER_REFRESH, UINT(AppSettings.ShowTime), nullptr);
    EndDialog(dialog, 1);
}

}  // namespace

INT_PTR CALLBACK SettingsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(dialog);
        return TRUE;
    case WM_DESTROY:
        OnDestroy();
        return FALSE;
    case WM_NOTIFY: {
        UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
        if (code == UINT(TCN_SELCHANGING))
            ShowSelectedPage(dialog, SW_HIDE);
        else if (code == UINT(TCN_SELCHANGE))
            ShowSelectedPage(dialog, SW_SHOW);
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            OnOk(dialog);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            AlertAfterSettings(mainWindow, false);
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}
