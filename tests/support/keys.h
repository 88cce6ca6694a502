// Real key presses, as the keyboard gives them: they go through the
// system's input queue to the foreground window's thread, in whatever
// process it runs.
#pragma once
#include <windows.h>
#include <initializer_list>

// Presses the key with the modifiers held (VK_CONTROL, VK_SHIFT, ...),
// releasing everything again in reverse order.
void PressKey(WORD key, std::initializer_list<WORD> held = {});
// The window with the keyboard focus in the thread of the given window, or
// null.
HWND FocusOfThread(HWND window);
// Makes the window the foreground window; whether it is within the time.
bool BringToFront(HWND window, DWORD timeoutMs);
