// Puts the program's process-wide state back to what it is at process
// start, and runs the real main window inside the test process.
#pragma once
#include <windows.h>

void ResetProgramState();

// Starts the program's main window the way start-up does (class, settings,
// window, menu, first paint); the destructor closes it and takes the quit
// request out of the queue again. The registry key should be prepared
// before construction.
class MainWindowFixture {
public:
    MainWindowFixture();
    ~MainWindowFixture();
    MainWindowFixture(const MainWindowFixture&) = delete;
    MainWindowFixture& operator=(const MainWindowFixture&) = delete;
    HWND window() const { return window_; }
    bool started() const { return window_ != nullptr; }
private:
    HWND window_ = nullptr;
};

// Dispatches the messages waiting for this thread.
void PumpMessages();
// Pumps for the given time.
void PumpFor(DWORD milliseconds);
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
