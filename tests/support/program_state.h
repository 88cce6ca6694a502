// Puts the program's process-wide state back to what it is at process
// start, and runs the real main window inside the test process.
#pragma once
#include <windows.h>

void ResetProgramState();

// The drives' answers as the window gets them: waits until every question
// out has been answered or has failed by the program's deadline, then
// hands them to the window (the table, the rows to draw again, the alert
// and the tip follow) and draws what they changed.
void SettleDrives(HWND window);
// A drive scan, a rescan of the shown window, or a refresh, each
// followed by SettleDrives.
void ScanAndSettle(HWND window);
void RescanAndSettle(HWND window);
void RefreshAndSettle(HWND window);

// Starts the program's main window the way start-up does (class, settings,
// window, menu, first paint) and, unless asked to stop after the first
// paint, runs the window's timers until the late steps of the start (the
// tray icon among them) are done; the destructor closes it and takes the
// quit request out of the queue again. The registry key should be
// prepared before construction.
class MainWindowFixture {
public:
    enum Until { LATE_START_DONE, FIRST_PAINT };
    explicit MainWindowFixture(Until until = LATE_START_DONE);
    ~MainWindowFixture();
    MainWindowFixture(const MainWindowFixture&) = delete;
    MainWindowFixture& operator=(const MainWindowFixture&) = delete;
    HWND window() const { return window_; }
    // The window is up and, unless FIRST_PAINT, its late start came in time.
    bool started() const { return window_ != nullptr && ready_; }
private:
    HWND window_ = nullptr;
    bool ready_ = false;
};

// Dispatches the main window's timers as they come until the late steps
// of the start have run; false when they have not after the timeout.
bool WaitForLateStart(DWORD timeoutMs);

// Dispatches the messages waiting for this thread.
void PumpMessages();
// Pumps for the given time.
void PumpFor(DWORD milliseconds);
// Pumps until a timer of this thread, set now for the given time, has
// fired: every timer of the thread that was due before it has come by
// then, however slowly the machine runs. False when it has not fired
// after the timeout.
bool PumpPastTimer(DWORD milliseconds, DWORD timeoutMs);
// Pumps until the predicate holds; false when it still does not after the
// timeout.
template <class Predicate>
bool PumpUntil(Predicate predicate, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        PumpMessages();
        if (predicate())
            return true;
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(5);
    }
}
