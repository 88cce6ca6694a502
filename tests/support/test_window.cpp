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
