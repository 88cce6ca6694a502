// A plain top-level window of the test process that counts the timer ticks
// it receives, for code that starts and kills timers on a given window.
#pragma once
#include <windows.h>
#include <map>

class TestWindow {
public:
    TestWindow();   // created hidden
    ~TestWindow();  // destroyed with its timers
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    HWND handle() const { return window_; }
    // WM_TIMER messages dispatched to the window, by timer id.
    int ticks(UINT_PTR id) const;
    void ResetTicks() { ticks_.clear(); }
private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND window_ = nullptr;
    std::map<UINT_PTR, int> ticks_;
};

// A visible window of the test process standing for another program that
// the user is typing in: an edit control on its own.
class TypingWindow {
public:
    TypingWindow();
    ~TypingWindow();
    TypingWindow(const TypingWindow&) = delete;
    TypingWindow& operator=(const TypingWindow&) = delete;
    // Makes it the foreground window with the keyboard focus; whether it is.
    bool TakeTheKeyboard();
    bool HasTheKeyboard() const;
private:
    HWND window_ = nullptr;
};
