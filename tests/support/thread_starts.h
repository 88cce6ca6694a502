// Counts the threads started in the test process, whoever starts them:
// the system calls every module's thread callbacks at each thread's start.
#pragma once
#include <windows.h>

// Threads started in this process since it began (the main thread not
// counted).
LONG ThreadStarts();
