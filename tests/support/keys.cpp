/*
 * Builds keyboard events and sends them as one batch, and looks up or moves the focus and
 * foreground that decide which window gets them.
 */
#include "tests/support/keys.h"
#include <vector>
#include "tests/support/velmorant_process.h"

namespace {

INPUT KeyInput(WORD key, bool up) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = WORD(MapVirtualKeyA(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    // The page keys and the arrows are extended keys of the keyboard.
    if (key == VK_NEXT || key == VK_PRIOR || (key >= VK_LEFT && key <= VK_DOWN))
        input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    return input;
}

}  // namespace

void PressKey(WORD key, std::initializer_list<WORD> held) {
    std::vector<INPUT> inputs;
    for (WORD h : held)
        inputs.push_back(KeyInput(h, false));
    inputs.push_back(KeyInput(key, false));
    inputs.push_back(KeyInput(key, true));
    // With Ctrl and Shift held for Tab, the six events run Ctrl down, Shift down, Tab down, Tab
    // up, Shift up, Ctrl up.
    for (auto h = held.end(); h != held.begin();)
        inputs.push_back(KeyInput(*--h, true));
    SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
}

HWND FocusOfThread(HWND window) {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info))
        return nullptr;
    return info.hwndFocus;
}

bool BringToFront(HWND window, DWORD timeoutMs) {
    return WaitUntil([&] {
        if (GetForegroundWindow() == window)
            return true;
        // The request can be refused or take effect late, so this try counts as failed and a later
        // one checks the foreground again.
        SetForegroundWindow(window);
        return false;
    }, timeoutMs);
}
