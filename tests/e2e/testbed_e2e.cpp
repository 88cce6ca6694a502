// The environment the tests run in.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>
#include <string>
#include "tests/support/velmorant_process.h"

namespace {

bool ProcessRuns(const char* name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    PROCESSENTRY32 process = {};
    process.dwSize = sizeof process;
    for (BOOL more = Process32First(snapshot, &process); more && !found; more = Process32Next(snapshot, &process))
        found = lstrcmpiA(process.szExeFile, name) == 0;
    CloseHandle(snapshot);
    return found;
}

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
    EXPECT_FALSE(ProcessRuns("winedbg.exe"));
}

}  // namespace
