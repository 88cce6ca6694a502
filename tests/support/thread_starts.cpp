#include "tests/support/thread_starts.h"

namespace {

volatile LONG threadStarts = 0;

void NTAPI CountThreadStart(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH)
        InterlockedIncrement(&threadStarts);
}

}  // namespace

// The runtime's thread callback table runs from .CRT$XLA to .CRT$XLZ; an
// entry in between is called for every thread of the process.
extern "C" __attribute__((section(".CRT$XLF"), used))
const PIMAGE_TLS_CALLBACK velmorantCountThreadStart = CountThreadStart;

LONG ThreadStarts() {
    return InterlockedCompareExchange(&threadStarts, 0, 0);
}
