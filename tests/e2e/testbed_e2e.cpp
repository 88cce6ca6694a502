// The environment the tests run in.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "tests/support/velmorant_process.h"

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

}  // namespace
