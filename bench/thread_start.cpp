// What starting the query threads of N drives costs a bare program, for
// the start with many drive letters: thread_start RUNS N
// Each run starts N threads with the stack the drive queries reserve and
// times it until every one of them has run its first instruction; then
// the threads end and are joined. Prints the median, lowest and highest.
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "drives/drives.h"

namespace {

const int MAX_THREADS = 64;

LONG started = 0;
LONG wanted = 0;
HANDLE allStarted = nullptr;
HANDLE release = nullptr;

DWORD WINAPI ParkedThread(void*) {
    if (InterlockedIncrement(&started) == wanted)
        SetEvent(allStarted);
    WaitForSingleObject(release, INFINITE);
    return 0;
}

// Milliseconds until N new threads have all run; below 0 when one could
// not be started.
double TimeThreadStarts(int n) {
    started = 0;
    wanted = n;
    ResetEvent(allStarted);
    ResetEvent(release);
    HANDLE threads[MAX_THREADS];
    LARGE_INTEGER from, to, frequency;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&from);
    int made = 0;
    for (; made < n; ++made) {
        threads[made] = CreateThread(nullptr, QUERY_STACK, ParkedThread, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                     nullptr);
        if (!threads[made])
            break;
    }
    bool all = made == n && WaitForSingleObject(allStarted, 10000) == WAIT_OBJECT_0;
    QueryPerformanceCounter(&to);
    SetEvent(release);
    WaitForMultipleObjects(DWORD(made), threads, TRUE, INFINITE);
    for (int i = 0; i < made; ++i)
        CloseHandle(threads[i]);
    return all ? double(to.QuadPart - from.QuadPart) * 1e3 / double(frequency.QuadPart) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: thread_start RUNS N\n");
        return 2;
    }
    int runs = std::max(1, atoi(argv[1]));
    int n = std::min(MAX_THREADS, std::max(1, atoi(argv[2])));
    allStarted = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        double ms = TimeThreadStarts(n);
        if (ms < 0) {
            fprintf(stderr, "thread_start: a thread did not start\n");
            return 1;
        }
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    printf("%.1f %.1f %.1f\n", times[times.size() / 2], times.front(), times.back());
    return 0;
}
