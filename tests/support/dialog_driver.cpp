/*
 * Runs a test's code inside a dialog's own modal loop and finds, reads or dismisses windows of
 * this process. RunModalDialog leaves the procedure and the action in file-level state, and
 * DrivenDialogProc, standing in front of the real procedure, posts itself a message that runs the
 * action. WindowWatcher serves the case where the test's thread is blocked: its own thread polls
 * FindOwnWindow until the caption appears.
 */
#include "tests/support/dialog_driver.h"

namespace {

const UINT WM_DRIVE = WM_APP + 77;
DLGPROC drivenProc = nullptr;
// Points at the caller's object without copying it; it stays valid because RunModalDialog returns
// only after the dialog has ended.
const std::function<void(HWND)>* drivenAction = nullptr;

INT_PTR CALLBACK DrivenDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DRIVE) {
        if (drivenAction) {
            const std::function<void(HWND)>* action = drivenAction;
            // Cleared before the action runs, so a further WM_DRIVE cannot start it twice.
            drivenAction = nullptr;
            // The modal loop shows the dialog only once its queue is empty;
            // a user sees it before doing anything.
            ShowWindow(dialog, SW_SHOW);
            UpdateWindow(dialog);
            (*action)(dialog);
            // EndDialog hides the dialog at once, but it is destroyed only after this message
            // returns, so a visible dialog is one the action left open.
            if (IsWindowVisible(dialog))
                SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        }
        return TRUE;
    }
    INT_PTR result = drivenProc(dialog, message, wParam, lParam);
    // Posted rather than sent, so the action starts from the modal loop, after the real procedure
    // has finished its initialisation.
    if (message == WM_INITDIALOG)
        PostMessageA(dialog, WM_DRIVE, 0, 0);
    return result;
}

struct Search {
    WCHAR caption[256];
    HWND found;
};

BOOL CALLBACK MatchOwnWindow(HWND window, LPARAM lParam) {
    Search* search = reinterpret_cast<Search*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(window))
        return TRUE;
    // Read without a message: the window's thread may be busy, as when a
    // watcher runs while the test's thread waits for it.
    WCHAR caption[256] = L"";
    InternalGetWindowText(window, caption, 256);
    if (lstrcmpW(caption, search->caption) != 0)
        return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

bool CreatesDialogOwnedBy(LPARAM cbtCreateWnd, HWND owner) {
    const CBT_CREATEWNDA* create = reinterpret_cast<const CBT_CREATEWNDA*>(cbtCreateWnd);
    LPCSTR name = create->lpcs->lpszClass;
    // A class may be given as an atom instead of a string pointer; 32770 is the dialog class's
    // atom, and "#32770" its name.
    bool dialog = IS_INTRESOURCE(name) ? LOWORD(reinterpret_cast<UINT_PTR>(name)) == 32770
                                       : lstrcmpA(name, "#32770") == 0;
    return dialog && create->lpcs->hwndParent == owner;
}

INT_PTR RunModalDialog(HWND owner, int templateId, DLGPROC proc, const std::function<void(HWND)>& drive) {
    drivenProc = proc;
    drivenAction = &drive;
    INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(templateId), owner,
                                     DrivenDialogProc, 0);
    drivenAction = nullptr;
    return result;
}

HWND FindOwnWindow(const char* caption) {
    Search search = {{0}, nullptr};
    MultiByteToWideChar(932, 0, caption, -1, search.caption, 256);
    EnumWindows(MatchOwnWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

namespace {

BOOL CALLBACK ReadStatic(HWND window, LPARAM lParam) {
    SeenMessageBox* box = reinterpret_cast<SeenMessageBox*>(lParam);
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    if (lstrcmpiA(name, "Static") != 0)
        return TRUE;
    if ((GetWindowLongA(window, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        box->icon = reinterpret_cast<HICON>(SendMessageA(window, STM_GETICON, 0, 0));
        return TRUE;
    }
    char text[1024] = "";
    GetWindowTextA(window, text, sizeof text);
    // An empty static control leaves the text alone; of several with text, the last one enumerated
    // wins.
    if (text[0])
        box->text = text;
    return TRUE;
}

}  // namespace

SeenMessageBox ReadMessageBox(HWND window) {
    SeenMessageBox box;
    box.seen = true;
    char title[256] = "";
    GetWindowTextA(window, title, sizeof title);
    box.title = title;
    box.owner = GetWindow(window, GW_OWNER);
    EnumChildWindows(window, ReadStatic, reinterpret_cast<LPARAM>(&box));
    return box;
}

WindowWatcher::WindowWatcher(const char* caption, std::function<void(HWND)> look, WPARAM dismissCommand,
                             DWORD timeoutMs) {
    // Copied because the thread may still be polling after the caller's caption buffer is gone.
    std::string wanted = caption;
    thread_ = std::thread([this, wanted, look, dismissCommand, timeoutMs] {
        DWORD start = GetTickCount();
        // The unsigned difference survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 it
        // gives 32.
        while (!stop_ && GetTickCount() - start < timeoutMs) {
            HWND window = FindOwnWindow(wanted.c_str());
            if (window) {
                Sleep(100);  // let it finish its first paint and focus
                if (look)
                    look(window);
                seen_ = true;
                PostMessageA(window, WM_COMMAND, dismissCommand, 0);
                return;
            }
            Sleep(20);
        }
    });
}

WindowWatcher::~WindowWatcher() {
    // Ends the polling at its next turn; a look() already running is waited for.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}
