// The environment the tests run in.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <vector>
#include "tests/support/folder_tree.h"
#include "tests/support/velmorant_process.h"
#include "tests/support/wine_drives.h"

namespace {

// A program that crashes ends at once with its exception code, and no
// debugger is left attached to anything: one that hung there would hold
// the run's output until its time ran out.
TEST(TestBed, ACrashingProgramEndsAtOnceWithoutADebugger) {
    std::string command = "\"" + CrasherExePath() + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        << command;
    CloseHandle(process.hThread);
    DWORD waited = WaitForSingleObject(process.hProcess, 30000);
    if (waited != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    ASSERT_EQ(waited, DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(code, DWORD(EXCEPTION_ACCESS_VIOLATION));
    EXPECT_EQ(RunningProcesses("winedbg.exe"), 0);
}

// Fills the stack below the caller's frame with the value, as the calls
// a test made before leave their handles there.
__attribute__((noinline)) void FillStackBelow(HANDLE value) {
    volatile HANDLE slots[16384];
    for (volatile HANDLE& slot : slots)
        slot = value;
}

// Wine creates no Windows process for a Unix program, and what its
// CreateProcess then leaves in the process information is whatever stood
// on its stack: handles of the test process, which the helpers that start
// Unix programs must not close. (Once that was the system's key of the
// display devices: the test process then saw no monitor, and none of its
// windows were on the screen.) Every handle stays open, whatever handle
// values lie on the stack.
TEST(TestBed, StartingUnixProgramsClosesNoHandleOfTheTestProcess) {
    if (TestEnvDir().empty())
        GTEST_SKIP() << "no test environment";
    struct Events {
        std::vector<HANDLE> handles;
        ~Events() {
            for (HANDLE h : handles)
                CloseHandle(h);
        }
    } owned;
    for (int i = 0; i < 8; ++i)
        owned.handles.push_back(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    const std::vector<HANDLE>& events = owned.handles;
    struct Start {
        const char* name;
        bool (*start)();
    } starts[] = {
        {"RunUnixShell", [] { return RunUnixShell("exit 0") == 0; }},
        {"StartUnixCommand", [] { return StartUnixCommand("/bin/sh -c true"); }},
    };
    for (const Start& start : starts) {
        for (HANDLE event : events) {
            // Wine ignores the two low bits of a handle value.
            for (ULONG_PTR tag : {0, 2}) {
                HANDLE value = HANDLE(ULONG_PTR(event) | tag);
                char trace[80];
                wsprintfA(trace, "%s with %p on the stack", start.name, value);
                SCOPED_TRACE(trace);
                FillStackBelow(value);
                ASSERT_TRUE(start.start());
                for (HANDLE each : events)
                    ASSERT_EQ(WaitForSingleObject(each, 0), DWORD(WAIT_TIMEOUT)) << "handle " << each << " was closed";
            }
        }
    }
}

}  // namespace
