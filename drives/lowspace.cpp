#include "drives/drives.h"
#include "app/settings.h"
#include <climits>

ULONGLONG ScaleDown(ULONGLONG value, unsigned factor, ULONGLONG divisor) {
    // value = q * divisor + r; the fraction r * factor / divisor is summed
    // one r at a time so that no step needs more than 64 bits.
    ULONGLONG q = value / divisor, r = value % divisor;
    if (q > ULLONG_MAX / (factor ? factor : 1))
        return ULLONG_MAX;
    ULONGLONG result = q * factor, acc = 0, fraction = 0;
    for (unsigned k = 0; k < factor && r != 0; ++k) {
        if (acc >= divisor - r) {
            acc -= divisor - r;
            ++fraction;
        } else {
            acc += r;
        }
    }
    return result > ULLONG_MAX - fraction ? ULLONG_MAX : result + fraction;
}

int IsDriveLow(ULONGLONG total, ULONGLONG free, int* lowCount, DWORD typeBits) {
    if (AppSettings.ExShow != 0 && (typeBits & 0x18) == 0)
        return 0;
    ULONGLONG freeMegabytes = free / MEGABYTE;
    ULONGLONG threshold = ULONGLONG(LONGLONG(AppSettings.ExFree));
    bool low = freeMegabytes <= threshold && AppSettings.ExFlag == 0;
    if (!low && total != 0)
        low = ScaleDown(free, 100, total) <= threshold && AppSettings.ExFlag == 1;
    if (!low)
        return 0;
    ++*lowCount;
    return 1;
}
