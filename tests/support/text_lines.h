// Text laid out in lines as a control with DT_WORDBREAK draws it on
// Windows: each line filled as far as it fits and broken at the last
// place before the first character that does not fit where a line may
// break. Japanese text breaks between its characters, except before the
// marks that may not begin a line (ー, ィ, ・, 、 and the like); Latin
// text at spaces and after hyphens.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

// The widths of the lines. ends[i] is the extent of the characters 0..i
// on one line; breakBefore[i] whether a line may begin at character i;
// space[i] whether it is white space, which a line's width leaves out at
// its end. A word wider than the line keeps its width, up to the next
// place where a line may break.
std::vector<int> LineWidths(const std::vector<int>& ends, const std::vector<bool>& breakBefore,
                            const std::vector<bool>& space, int width);

// The extent of the text (code page 932) in the device context's font,
// in lines no wider than width: the widest line by the lines' count
// times the font's height. The places where a line may break are the
// system's script breaker's (ScriptBreak).
SIZE WrappedTextExtent(HDC dc, const std::string& text, int width);
