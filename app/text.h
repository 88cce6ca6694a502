// Formatting of the program's texts. The formats use the system C
// library's conventions ("%I64d" for 64-bit figures).
#pragma once
#include <cstddef>

// Like snprintf, always terminated.
int FormatText(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(ms_printf, 3, 4)));
