#include "app/app.h"
#include "app/settings.h"
#include "drives/drives.h"
#include "tray/tray.h"
#include "res/resource.h"

HINSTANCE appInstance = nullptr;
HWND mainWindow = nullptr;
HICON appIcon = nullptr;
HMENU popupMenu = nullptr;

const char PRODUCT_NAME[] = "Velmorant";
const char ERROR_TITLE[] = "エラー";

void SetLinkCursor(bool onLink) {
    static HCURSOR link, arrow;
    if (!link)
        link = LoadCursorA(appInstance, MAKEINTRESOURCEA(IDC_LINK));
    if (!arrow)
        arrow = LoadCursorA(nullptr, IDC_ARROW);
    SetCursor(onLink ? link : arrow);
}

namespace {

// In the session's own namespace: another user's session keeps its own copy.
const char SESSION_MUTEX[] = "Local\\Orvitane.Velmorant";
// How long a second start waits for the running copy's window, which that
// copy may still be creating.
const DWORD WINDOW_WAIT = 10000;
HANDLE sessionMutex = nullptr;

// A process may take the foreground only while the user works with it:
// the copy just started may, so it hands that right to the running one.
// False when the window has gone meanwhile.
bool BringForward(HWND running) {
    DWORD processId = 0;
    GetWindowThreadProcessId(running, &processId);
    AllowSetForegroundWindow(processId);
    return PostMessageA(running, WM_ANOTHER_START, 0, 0) != FALSE;
}

}  // namespace

bool ClaimSession() {
    sessionMutex = CreateMutexA(nullptr, FALSE, SESSION_MUTEX);
    // Not even opened (another user's copy in this session, started with
    // other credentials): this one runs for its own user.
    if (!sessionMutex)
        return true;
    const DWORD start = GetTickCount();
    DWORD wait = 0;
    for (;;) {
        // Free, or left by a copy that ended without releasing it; the wait
        // ends at once when the running copy ends.
        DWORD result = WaitForSingleObject(sessionMutex, wait);
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED)
            return true;
        HWND running = FindWindowA(PRODUCT_NAME, nullptr);
        if ((running && BringForward(running)) || GetTickCount() - start >= WINDOW_WAIT)
            break;
        wait = 50;
    }
    CloseHandle(sessionMutex);
    sessionMutex = nullptr;
    return false;
}

void ReleaseSession() {
    if (!sessionMutex)
        return;
    ReleaseMutex(sessionMutex);
    CloseHandle(sessionMutex);
    sessionMutex = nullptr;
}

bool StartVelmorant(HINSTANCE instance) {
    WNDCLASSEXA wc;
    wc.cbSize = sizeof wc;
    wc.style = 0;
    wc.lpfnWndProc = MainWndProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_APP));
    wc.hCursor = nullptr;  // the hover test sets the cursor on every move
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_MENU + 1);
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = PRODUCT_NAME;
    // The caption's and the notification area's icon: drawn small at the
    // system's scale, so loaded at that size rather than shrunk.
    wc.hIconSm = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    appIcon = wc.hIconSm ? wc.hIconSm : wc.hIcon;
    if (!RegisterClassExA(&wc))
        return false;

    windowRect.left = windowRect.top = windowRect.right = windowRect.bottom = RECT_SENTINEL;
    LoadSettings();
    SetErrorMode(SEM_FAILCRITICALERRORS);
    // Explorer broadcasts this after the notification area was rebuilt.
    taskbarCreatedMessage = RegisterWindowMessageA("TaskbarCreated");

    mainWindow = CreateDialogParamA(instance, "STARTDB", nullptr, nullptr, 0);
    if (!mainWindow)
        return false;  // no window: nothing could ever end the message loop
    appInstance = instance;
    popupMenu = GetSubMenu(LoadMenuA(appInstance, MAKEINTRESOURCEA(IDR_POPUP)), 0);
    // The rows are drawn now, from what the drive scan has heard so far.
    UpdateWindow(mainWindow);
    // The rest waits until the window is up: the timer comes once the
    // program has first waited for input, so loading the shell and the
    // common controls does not hold back the first sight of the rows.
    SetTimer(mainWindow, TIMER_LATE_START, USER_TIMER_MINIMUM, nullptr);
    return true;
}

int RunMessageLoop() {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        if (IsDialogMessageA(mainWindow, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return int(msg.wParam);
}
