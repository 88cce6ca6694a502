/*
 * Measures wrapped text in two stages. WrappedTextExtent splits the text at its line feeds,
 * converts each paragraph to UTF-16, and asks GDI for running widths and Uniscribe for the break
 * places. LineWidths then works on those arrays alone, without a device context, and its line
 * widths are folded into one size.
 */
#include "tests/support/text_lines.h"
#include <usp10.h>
#include <algorithm>

std::vector<int> LineWidths(const std::vector<int>& ends, const std::vector<bool>& breakBefore,
                            const std::vector<bool>& space, int width) {
    const int count = int(ends.size());
    // With ends {5, 10, 15}, from 1 and to 3 give 15 - 5 = 10; if character 2 is a space, to drops
    // to 2 and the width is 5.
    auto extent = [&](int from, int to) {  // of the characters from..to-1
        while (to > from && space[to - 1])
            --to;
        return to > from ? ends[to - 1] - (from > 0 ? ends[from - 1] : 0) : 0;
    };
    std::vector<int> lines;
    int start = 0;
    while (start < count) {
        int over = start;  // the first character that does not fit
        while (over < count && extent(start, over + 1) <= width)
            ++over;
        if (over == count) {
            lines.push_back(extent(start, count));
            break;
        }
        int next = over;
        while (next > start && !breakBefore[next])
            --next;
        if (next == start) {
            // No place to break before it: the word runs on to the next.
            next = over + 1;
            while (next < count && !breakBefore[next])
                ++next;
        }
        lines.push_back(extent(start, next));
        start = next;
    }
    return lines;
}

SIZE WrappedTextExtent(HDC dc, const std::string& text, int width) {
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    SIZE size = {0, 0};
    // Each paragraph (the text's own line ends) on lines of its own.
    size_t from = 0;
    for (;;) {
        size_t to = text.find('\n', from);
        std::string paragraph = text.substr(from, to == std::string::npos ? std::string::npos : to - from);
        if (!paragraph.empty() && paragraph.back() == '\r')
            paragraph.pop_back();
        int length = MultiByteToWideChar(932, 0, paragraph.data(), int(paragraph.size()), nullptr, 0);
        std::wstring wide(size_t(length), L'\0');
        MultiByteToWideChar(932, 0, paragraph.data(), int(paragraph.size()), &wide[0], length);
        // An empty paragraph keeps this one line of width 0, so a blank line still adds its
        // height.
        std::vector<int> lines(1, 0);
        if (length > 0) {
            const size_t n = size_t(length);
            std::vector<int> ends(n, 0);
            SIZE all;
            // With no fit count asked for, the extent limit of 0 is ignored and ends is filled for
            // the whole paragraph.
            GetTextExtentExPointW(dc, wide.c_str(), length, 0, nullptr, ends.data(), &all);
            std::vector<SCRIPT_LOGATTR> attributes(n);
            SCRIPT_ANALYSIS analysis = {};
            ScriptBreak(wide.c_str(), length, &analysis, attributes.data());
            std::vector<bool> breakBefore(n), space(n);
            for (size_t i = 0; i < n; ++i) {
                breakBefore[i] = attributes[i].fSoftBreak;
                space[i] = attributes[i].fWhiteSpace;
            }
            lines = LineWidths(ends, breakBefore, space, width);
        }
        for (int line : lines)
            size.cx = std::max(size.cx, LONG(line));
        size.cy += LONG(lines.size()) * metrics.tmHeight;
        if (to == std::string::npos)
            break;
        from = to + 1;
    }
    return size;
}
