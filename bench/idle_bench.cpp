// Helpers of the idle benchmark (bench/idle_bench.sh), and the cost of
// the tray tip in one refresh:
//   velmorant_bench_idle define N     defines drive letters until N are
//                                     present (for 26, three not ready);
//                                     prints the letters it defined
//   velmorant_bench_idle remove LETTERS
//   velmorant_bench_idle hide         hides the running program's window
//                                     into the tray
//   velmorant_bench_idle tipcost RUNS one refresh of the present drives,
//                                     shown and in the tray, in this
//                                     process against the real shell,
//                                     with the tip sent only when changed
//                                     and sent every time (median us)
#include <windows.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "app/app.h"
#include "drives/drives.h"
#include "tray/tray.h"
#include "tests/support/program_state.h"
#include "tests/support/settings_registry.h"
#include "tests/support/wine_drives.h"

namespace {

int PresentDrives() {
    DWORD mask = GetLogicalDrives();
    int n = 0;
    for (int i = 0; i < 26; ++i)
        n += (mask >> i) & 1;
    return n;
}

// Ready drives go to the sized folders in turn (not to the slow drive,
// whose every call passes through a user-space file system); for 26 the
// last three point at folders that do not exist.
int Define(int wanted) {
    std::vector<std::string> targets;
    for (char name : std::string("abcdef"))
        targets.push_back(SizedDrive(name));
    DWORD mask = GetLogicalDrives();
    int present = PresentDrives(), defined = 0;
    std::string letters;
    for (int i = 0; i < 26 && present < wanted; ++i) {
        if (mask & (1u << i))
            continue;
        char letter = char('A' + i);
        bool notReady = wanted == 26 && present >= wanted - 3;
        std::string target = notReady ? TestEnvDir() + "/mnt/missing-" + letter : targets[defined % targets.size()];
        if (!DefineDrive(letter, target, DRIVE_FIXED)) {
            fprintf(stderr, "the mount manager refused %c:\n", letter);
            continue;
        }
        letters += letter;
        ++defined;
        ++present;
    }
    printf("%s\n", letters.c_str());
    return present == wanted ? 0 : 1;
}

int Remove(const char* letters) {
    for (const char* p = letters; *p; ++p)
        RemoveDrive(*p);
    return 0;
}

int Hide() {
    HWND window = FindWindowA("Velmorant", "Velmorant");
    if (!window)
        return 1;
    PostMessageA(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    for (int i = 0; i < 200; ++i) {
        if (!IsWindowVisible(window))
            return 0;
        Sleep(25);
    }
    return 1;
}

double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return double(counter.QuadPart) * 1e6 / double(frequency.QuadPart);
}

double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The shell does part of its work for a tip after the call has returned
// (most of it while the window is shown); on the shared CPU that work
// would run inside the next refresh timed, always one with the tip sent
// only when changed, and charge the tip to it. Each refresh is timed once
// the shell has had this long to finish, as at the program's own interval.
const DWORD SHELL_SETTLE_MS = 20;

// The same refresh in turns: with the tip sent only when it changed, and
// with the shell's last state forgotten first, which sends it every time
// as the program did before. The refresh times itself and returns the
// microseconds.
template <class Refresh>
void CompareTip(const char* what, const char* mode, int runs, Refresh refresh) {
    std::vector<double> changed, always;
    refresh();
    for (int i = 0; i < 2 * runs; ++i) {
        bool forget = i % 2 == 1;
        if (forget)
            ForgetTraySent();
        PumpMessages();
        Sleep(SHELL_SETTLE_MS);
        (forget ? always : changed).push_back(refresh());
    }
    double a = Median(changed), b = Median(always);
    printf("idle: %s of %d drives, %-5s  tip when changed %7.0f us, tip every time %7.0f us, ratio %.2f "
           "(median of %d)\n",
           what, PresentDrives(), mode, a, b, a / b, runs);
}

// The whole refresh: the questions, the drives' answers on their threads
// and what the window does with them.
double TimeRefresh(HWND window) {
    double start = Now();
    RefreshAndSettle(window);
    return Now() - start;
}

// Only what the window does with the answers, which is where the tip is
// sent: the questions and the drives' own work are not counted. Under
// Wine each drive's answer is an open, a query and a close through the
// wineserver, which a refresh on Windows does not pay.
double TimeAnswers(HWND window) {
    RefreshDrives(window);
    WaitForDriveAnswers(DRIVE_ANSWER_WAIT);
    double start = Now();
    OnDriveAnswers(window);
    if (IsWindowVisible(window))
        UpdateWindow(window);
    return Now() - start;
}

int TipCost(int runs) {
    DeleteSettingsKey();
    WriteDwordSetting("ShowTime", 600000);  // no timed refresh in between
    WriteDwordSetting("ExFree", 0);         // idle: no alert blinks
    ResetProgramState();
    int status = 0;
    {
        MainWindowFixture app;
        HWND w = app.window();
        PumpMessages();
        if (!app.started() || !trayIconAdded) {
            fprintf(stderr, "the main window or its tray icon did not come up: the tip cost cannot be measured\n");
            status = 1;
        } else {
            for (bool tray : {false, true}) {
                if (tray)
                    SendMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
                const char* mode = tray ? "tray" : "shown";
                CompareTip("one refresh", mode, runs, [&] { return TimeRefresh(w); });
                CompareTip("the answers", mode, runs, [&] { return TimeAnswers(w); });
            }
        }
    }
    DeleteSettingsKey();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "define") == 0)
        return Define(atoi(argv[2]));
    if (argc == 3 && strcmp(argv[1], "remove") == 0)
        return Remove(argv[2]);
    if (argc == 2 && strcmp(argv[1], "hide") == 0)
        return Hide();
    if (argc == 3 && strcmp(argv[1], "tipcost") == 0)
        return TipCost(atoi(argv[2]));
    fprintf(stderr, "usage: velmorant_bench_idle define N | remove LETTERS | hide | tipcost RUNS\n");
    return 2;
}
