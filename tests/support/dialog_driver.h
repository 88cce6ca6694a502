// Driving the program's modal dialogs from a test: the dialog runs its own
// modal loop as in the program, and the test's code runs inside it.
#pragma once
#include <windows.h>
#include <functional>
#include <string>
#include <thread>

// Opens the dialog template with DialogBoxParamA, calls drive(dialog) once
// the dialog is up, and returns the dialog's end value. When drive leaves
// the dialog open, it is cancelled (WM_COMMAND IDCANCEL) afterwards.
INT_PTR RunModalDialog(HWND owner, int templateId, DLGPROC proc, const std::function<void(HWND)>& drive);

// For a WH_CBT hook's HCBT_CREATEWND: whether the window being created is
// a dialog (class #32770) owned by the given window.
bool CreatesDialogOwnedBy(LPARAM cbtCreateWnd, HWND owner);

// A visible top-level window of this process with the given caption, or
// null.
HWND FindOwnWindow(const char* caption);

// What a message box showed.
struct SeenMessageBox {
    bool seen = false;
    std::string title, text;
    HWND owner = nullptr;
    HICON icon = nullptr;  // the image of its icon control
};

// Watches from another thread for a window with the given caption while
// the test's thread is busy in a modal loop; when it appears, look() runs
// on the watcher thread, then the window is dismissed by posting the
// given command to it.
class WindowWatcher {
public:
    WindowWatcher(const char* caption, std::function<void(HWND)> look, WPARAM dismissCommand = IDOK,
                  DWORD timeoutMs = 10000);
    ~WindowWatcher();  // joins the thread
    WindowWatcher(const WindowWatcher&) = delete;
    WindowWatcher& operator=(const WindowWatcher&) = delete;
    bool seen() const { return seen_; }

private:
    std::thread thread_;
    volatile bool seen_ = false;
    volatile bool stop_ = false;
};

// Reads a message box's title, text, owner and icon.
SeenMessageBox ReadMessageBox(HWND box);
