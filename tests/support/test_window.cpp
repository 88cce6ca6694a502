/*
 * Provides a window that counts timer ticks and an edit control that can take the keyboard. Both
 * need their creating thread to dispatch messages: ticks are counted in Proc, so a test must pump
 * them itself, while TakeTheKeyboard runs its own loop as it waits.
 */
#include "tests/support/test_window.h"

namespace {
const char CLASS_NAME[] = "VelmorantTestWindow";
}

TestWindow::TestWindow() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = CLASS_NAME;
    RegisterClassA(&wc);  // fails harmlessly when already registered
    window_ = CreateWindowA(CLASS_NAME, "test", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
    // Messages sent during CreateWindowA arrive before this pointer is stored, so Proc has to
    // check it for null. The window keeps the address, so the object must not move.
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TestWindow::~TestWindow() {
    if (window_)
        DestroyWindow(window_);  // its timers end with it
}

int TestWindow::ticks(UINT_PTR id) const {
    auto found = ticks_.find(id);
    return found == ticks_.end() ? 0 : found->second;
}

LRESULT CALLBACK TestWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER) {
        TestWindow* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (self)
            ++self->ticks_[wParam];
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

TypingWindow::TypingWindow() {
    window_ = CreateWindowExA(0, "EDIT", "typing", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 200, 200, 100, nullptr,
                              nullptr, nullptr, nullptr);
}

TypingWindow::~TypingWindow() {
    DestroyWindow(window_);
}

bool TypingWindow::TakeTheKeyboard() {
    SetForegroundWindow(window_);
    SetFocus(window_);
    DWORD start = GetTickCount();
    MSG msg;
    // The unsigned difference stays right even when the tick count wraps to 0.
    while (!HasTheKeyboard() && GetTickCount() - start < 3000) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(10);
    }
    return HasTheKeyboard();
}

bool TypingWindow::HasTheKeyboard() const {
    // The active window and the focus belong to the calling thread, so this holds only on the
    // thread that created the window.
    return GetForegroundWindow() == window_ && GetActiveWindow() == window_ && GetFocus() == window_;
}
