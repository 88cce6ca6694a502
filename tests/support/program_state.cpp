/*
 * Sets the program's global variables for a test and drives its real window without the program's
 * own message loop. A test resets the state before it creates the fixture, then lets messages and
 * timers through with the pump functions. Scans and refreshes end in the settle step, which waits
 * for the drives' answers, hands them to the window and then paints. The pumping has to happen on
 * the window's own thread, as it reads that thread's queue.
 */
#include "tests/support/program_state.h"
#include "app/app.h"
#include "app/settings.h"
#include "drives/drives.h"
#include "tray/tray.h"
#include <cstring>

void ResetProgramState() {
    AppSettings = defaultSettings;
    windowRect.left = windowRect.top = windowRect.right = windowRect.bottom = RECT_SENTINEL;
    driveMask = 0;
    memset(driveTypeBits, 0, sizeof driveTypeBits);
    memset(driveStatus, 0, sizeof driveStatus);
    inTray = 0;
    rescanPending = 0;
    // WaitForLateStart returns at once in this state, as it waits only while the start is due.
    lateStart = LATE_START_DONE;
    hoverIndex = -1;
    pressedIndex = -1;
    alertPhase = 0;
    alertNoticeDue = false;
    memset(&trayData, 0, sizeof trayData);
    trayIconAdded = 0;
    ForgetTraySent();
    memset(&balloonData, 0, sizeof balloonData);
    balloonPending = false;
    ForgetLowDrives();
    openDialog = nullptr;
    SetRowDpi(BASE_DPI);
    memset(driveTotal, 0, sizeof driveTotal);
    memset(driveFree, 0, sizeof driveFree);
    // Answers to an earlier test's questions are not this test's.
    DriveAnswer stale[DRIVE_COUNT];
    TakeDriveAnswers(stale, true);
}

void SettleDrives(HWND window) {
    WaitForDriveAnswers(DRIVE_ANSWER_WAIT);
    OnDriveAnswers(window);
    if (IsWindowVisible(window))
        UpdateWindow(window);
}

void ScanAndSettle(HWND window) {
    ScanDrives(window);
    SettleDrives(window);
}

void RescanAndSettle(HWND window) {
    SendMessageA(window, WM_COMMAND, IDM_RESCAN, 0);
    SettleDrives(window);
}

void RefreshAndSettle(HWND window) {
    RefreshDrives(window);
    SettleDrives(window);
}

void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void PumpFor(DWORD milliseconds) {
    // The unsigned difference below stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
    // it gives 32.
    DWORD start = GetTickCount();
    do {
        PumpMessages();
        Sleep(5);
    } while (GetTickCount() - start < milliseconds);
}

namespace {
volatile bool markerFired = false;

void CALLBACK MarkerProc(HWND, UINT, UINT_PTR id, DWORD) {
    // A timer repeats until it is killed; this one has to come once.
    KillTimer(nullptr, id);
    markerFired = true;
}
}  // namespace

bool PumpPastTimer(DWORD milliseconds, DWORD timeoutMs) {
    markerFired = false;
    UINT_PTR marker = SetTimer(nullptr, 0, milliseconds, MarkerProc);
    if (!marker)
        return false;
    bool fired = PumpUntil([] { return markerFired; }, timeoutMs);
    // Left alive, the timer could set the flag during a later wait.
    if (!fired)
        KillTimer(nullptr, marker);
    return fired;
}

bool WaitForLateStart(DWORD timeoutMs) {
    DWORD start = GetTickCount();
    MSG msg;
    while (lateStart == LATE_START_DUE) {
        if (PeekMessageA(&msg, mainWindow, WM_TIMER, WM_TIMER, PM_REMOVE)) {
            DispatchMessageA(&msg);
            continue;
        }
        // Reached only with no timer message waiting; after 1200 of 5000 ms the wait below lasts
        // 3800 at most.
        DWORD waited = GetTickCount() - start;
        if (waited >= timeoutMs)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - waited, QS_TIMER);
    }
    return true;
}

MainWindowFixture::MainWindowFixture(Until until) {
    if (!StartVelmorant(GetModuleHandleA(nullptr)))
        return;
    window_ = mainWindow;
    ready_ = until == FIRST_PAINT || WaitForLateStart(5000);
}

MainWindowFixture::~MainWindowFixture() {
    if (window_ && IsWindow(window_))
        DestroyWindow(window_);
    PumpMessages();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    // A class can be unregistered only once its windows are gone, so this follows DestroyWindow.
    UnregisterClassA(PRODUCT_NAME, GetModuleHandleA(nullptr));
    mainWindow = nullptr;
}
