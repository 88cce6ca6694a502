// The start of the program against a minimal one-window program, in
// interleaved runs: start_bench RUNS PROGRAM.EXE MINIMAL.EXE
// Each run starts the exe and times it until its first wait for input:
// the program paints its rows before it first waits, as the minimal one
// paints its bar in UpdateWindow, so that is when the window is shown
// with its rows drawn. Prints the median, lowest and highest of each and
// the ratio of the medians.
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "tests/support/settings_registry.h"
#include "tests/support/velmorant_process.h"

namespace {

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) * 1e3 / double(frequency.QuadPart);
}

struct VisibleWindow {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK CheckVisible(HWND window, LPARAM data) {
    VisibleWindow* s = reinterpret_cast<VisibleWindow*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != s->processId || !IsWindowVisible(window))
        return TRUE;
    s->found = window;
    return FALSE;
}

// Milliseconds from the creation of the process until it first waits
// for input with its window visible; below 0 when it did not come up.
double TimeStart(const std::string& exe) {
    DeleteSettingsKey();
    std::string commandLine = "\"" + exe + "\"";
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    LARGE_INTEGER start, shown;
    QueryPerformanceCounter(&start);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return -1;
    DWORD idle = WaitForInputIdle(info.hProcess, 20000);
    QueryPerformanceCounter(&shown);
    VisibleWindow s = {info.dwProcessId, nullptr};
    EnumWindows(CheckVisible, reinterpret_cast<LPARAM>(&s));
    double ms = idle == 0 && s.found ? Milliseconds(start, shown) : -1;
    if (s.found)
        PostMessageA(s.found, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(info.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess(info.hProcess, 99);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    DeleteSettingsKey();
    return ms;
}

struct Figures {
    double median, low, high;
};

Figures Summary(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return Figures{times[times.size() / 2], times.front(), times.back()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: start_bench RUNS PROGRAM.EXE MINIMAL.EXE [DRIVES]\n");
        return 2;
    }
    int runs = std::max(1, atoi(argv[1]));
    std::vector<double> program, minimal;
    TimeStart(argv[2]);  // the first start of each maps the DLLs into the cache
    TimeStart(argv[3]);
    for (int i = 0; i < runs; ++i) {
        double p = TimeStart(argv[2]);
        double m = TimeStart(argv[3]);
        if (p < 0 || m < 0) {
            fprintf(stderr, "start: a program did not come up\n");
            return 1;
        }
        program.push_back(p);
        minimal.push_back(m);
    }
    Figures p = Summary(program), m = Summary(minimal);
    // Which drives the prefix had during the runs.
    const char* drives = argc > 4 ? argv[4] : "own drives";
    printf("start (%s): velmorant.exe until its rows are drawn %6.1f ms median (%.1f to %.1f)\n", drives, p.median,
           p.low, p.high);
    printf("start (%s): a minimal one-window program           %6.1f ms median (%.1f to %.1f)\n", drives, m.median,
           m.low, m.high);
    printf("start (%s): ratio of the medians  %.2f (goal: at most 1.20), %d interleaved runs\n", drives,
           p.median / m.median, runs);
    return 0;
}
