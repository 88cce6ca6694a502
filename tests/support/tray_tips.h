// The tips the desktop's notification area holds for its icons, read from
// the shell's own tooltip controls (the text a user sees when pointing at
// an icon), in code page 932.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

// The shell's tooltip controls; each icon of the notification area has
// its own, so the one of a new icon is the one that was not there before.
std::vector<HWND> NotificationAreaTooltips();
// The tool texts of one of them; empty when it cannot be read.
std::vector<std::string> TooltipTexts(HWND tooltip);
// The tooltip of the program's icon: the one shell tooltip that was not
// there before the program started (null while there is none, or more).
HWND NewTooltip(const std::vector<HWND>& before);
// Its one tool's text, or a note of how many tools it has.
std::string TipOf(HWND tooltip);
// The shell's balloon notices on the screen: its tooltip controls in
// balloon form that are shown, each with the notice as its tool's text.
std::vector<HWND> ShownBalloons();
// Whether the notification area shows balloon notices at all. Found out
// once, with an icon and a notice of this process's own in the fullest
// record form every shell of balloons takes; both are gone again when it
// returns. Wine 10's taskbar, for one, keeps every notice off the screen.
bool NotificationAreaShowsBalloons();
