// The tips the desktop's notification area holds for its icons, read from
// the shell's own tooltip controls (the text a user sees when pointing at
// an icon), in code page 932.
#pragma once
#include <string>
#include <vector>

// Every tool text of the tooltip controls that the shell's processes own;
// empty when the shell cannot be read.
std::vector<std::string> NotificationAreaTips();
