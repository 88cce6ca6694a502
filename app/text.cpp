/*
 * Formats printf-style text into a caller's buffer, cutting what does not fit.
 */
#include "app/text.h"
#include <cstdarg>
#include <cstdio>

int FormatText(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int length = _vsnprintf(buffer, size, format, args);
    va_end(args);
    // _vsnprintf writes no zero when the text fills the buffer, and returns a negative length when
    // it is cut.
    if (size > 0)
        buffer[size - 1] = '\0';
    return length;
}
