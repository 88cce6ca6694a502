// The real velmorant.exe in a process of its own, for end-to-end tests.
#pragma once
#include <windows.h>
#include <string>

class VelmorantProcess {
public:
    VelmorantProcess() = default;
    // A copy of the exe at another Windows path.
    explicit VelmorantProcess(const std::string& exePath) : exePath_(exePath) {}
    ~VelmorantProcess();  // ends the program if a test left it running
    VelmorantProcess(const VelmorantProcess&) = delete;
    VelmorantProcess& operator=(const VelmorantProcess&) = delete;

    // Starts the exe given at build time and waits until its main window
    // is visible and painted; false when it does not come up.
    bool Start(DWORD timeoutMs = 20000);
    // Starts it with its Unix standard error going to the file, where Wine
    // writes what it reports of the process (a thread that overflows its
    // stack, say).
    bool StartLogged(const std::string& unixStderrPath, DWORD timeoutMs = 20000);
    // Only creates the process; WaitForMainWindow then waits for the window.
    bool Launch();
    bool WaitForMainWindow(DWORD timeoutMs = 20000);
    HWND window() const { return window_; }
    DWORD processId() const { return processId_; }
    HANDLE process() const { return process_; }
    // Sends WM_CLOSE the way the close box does and waits for the exit;
    // the exit code, or -1 when it did not end in time.
    long Close(DWORD timeoutMs = 15000);
    // Waits for the process to end; the exit code or -1.
    long WaitForExit(DWORD timeoutMs);
    bool running() const;

private:
    std::string exePath_;
    HANDLE process_ = nullptr;
    DWORD processId_ = 0;
    HWND window_ = nullptr;
};

// The Windows path of the program's exe of this build.
std::string VelmorantExePath();
// The Windows path of the tests' program that crashes at once.
std::string CrasherExePath();
// The Windows path of an exe the build gives by its Unix path.
std::string BuiltExePath(const char* built);

// Starts a Unix program (the command line names it by its Unix path) and
// returns at once; false when it cannot be started. Nothing of it can be
// waited for.
bool StartUnixCommand(const std::string& commandLine);

// The processes running an exe of that file name (any case), or -1 when
// the system's process list cannot be read.
int RunningProcesses(const char* exeName);

// The window of the given class owned by the process, or null.
HWND FindProcessWindow(DWORD processId, const char* className, const char* title = nullptr);
// Waits until such a window is visible.
HWND WaitForProcessWindow(DWORD processId, const char* className, const char* title, DWORD timeoutMs);
// Waits until the predicate holds, checking every 20 ms.
template <class Predicate>
bool WaitUntil(Predicate predicate, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        if (predicate())
            return true;
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(20);
    }
}

// A message box (dialog class #32770) of the process with the given title,
// once it is visible, or null after the timeout.
HWND WaitForMessageBox(DWORD processId, const char* title, DWORD timeoutMs);
// The text of a message box's message.
std::string MessageBoxText(HWND box);
// Presses the message box's OK button.
void DismissMessageBox(HWND box);

// The current directory of another process, as its process parameters
// hold it; "" when it cannot be read.
std::string ProcessCurrentDirectory(HANDLE process);

// A click on the client area at the point packed as WM_MOUSEMOVE packs it:
// the mouse moves there, the left button goes down and up again, posted as
// the system posts them. A release opens a drive's folders only over the
// bar the button went down on.
void PostClick(HWND window, LPARAM at);
// The move and the press alone, for a caller that times the release.
void PostPress(HWND window, LPARAM at);

// The client rectangle of a window in screen coordinates.
RECT ClientRectOnScreen(HWND window);
// The work area of the monitor the window is on (the screen without the
// taskbar), as far as it lies on that monitor.
RECT WorkAreaOf(HWND window);
