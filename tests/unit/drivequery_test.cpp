// The drives' questions, each on the drive's own long-lived thread: asking
// never holds up the caller, a question not answered within half a second
// fails like any failed query without anybody waiting for it, a drive
// whose question is still out is not asked again, its late answer brings
// it back, a drive that failed is asked again at every refresh, passes
// start no new threads, and every query thread and its handle are
// accounted for.
#include <gtest/gtest.h>
#include "app/app.h"
#include "app/settings.h"
#include "drives/drives.h"
#include "tray/tray.h"
#include "tests/support/drive_rows.h"
#include "tests/support/fake_platform.h"
#include "tests/support/leak_probe.h"
#include "tests/support/main_window_test.h"
#include "tests/support/pixels.h"
#include "tests/support/program_state.h"
#include "tests/support/settings_registry.h"
#include "tests/support/test_window.h"
#include "tests/support/thread_starts.h"
#include <string>

namespace {

// What asking may take: the threads' start, never a wait for an answer
// (the deadline is twice as long).
const DWORD ASK_BOUND = 250;
// Well above the deadline of half a second, well below the time the
// questions would take one after the other.
const DWORD PASS_BOUND = 900;

class DriveQueries : public ::testing::Test {
protected:
    enum Pass { SCAN, REFRESH, TRAY };

    void SetUp() override {
        ResetProgramState();
        savedMain = mainWindow;
        mainWindow = window.handle();
        AppSettings.ExFree = 0;
        AppSettings.TipDrive = 'C' - 'A';
    }
    void TearDown() override {
        Unstick();
        KillTimer(window.handle(), TIMER_BLINK);
        mainWindow = savedMain;
        // A main window made by a test saved its place when it ended.
        DeleteSettingsKey();
    }
    // Lets every delayed query answer and waits for its thread.
    void Unstick() {
        fake.Release();
        EXPECT_TRUE(fake.WaitForQueryThreads(10000));
        fake.Hold();
    }
    // Both questions of the drives answer after the delay, as under Wine,
    // where the drive type comes from the same statfs as the free space.
    void SetDelays(const char* letters, DWORD delayMs) {
        for (const char* l = letters; *l; ++l) {
            fake.drives[*l - 'A'].delayMs = delayMs;
            fake.drives[*l - 'A'].typeDelayMs = delayMs;
        }
    }
    // Two drives that answer and a CD-ROM drive that fails.
    void SetAnsweringAndFailingDrives() {
        fake.SetDrive('C', DRIVE_FIXED, 100 * MB, 60 * MB);
        fake.SetDrive('D', DRIVE_FIXED, 200 * MB, 10 * MB);
        fake.SetDrive('E', DRIVE_CDROM, 0, 0);
        fake.drives['E' - 'A'].answers = false;
    }
    // The questions of a pass, without their answers.
    void Ask(Pass pass) {
        inTray = pass == TRAY;
        if (pass == SCAN)
            ScanDrives(window.handle());
        else
            RefreshDrives(window.handle());
    }
    void Run(Pass pass) {
        Ask(pass);
        SettleDrives(window.handle());
    }
    // The scan's, the shown refresh's and the tray refresh's pass.
    void RunEveryPass() {
        Run(SCAN);
        Run(REFRESH);
        Run(TRAY);
        inTray = 0;
    }
    int Scan() {
        Run(SCAN);
        return CountedRows();
    }
    static const char* Name(Pass pass) { return pass == SCAN ? "scan" : pass == REFRESH ? "refresh" : "tray refresh"; }
    static DWORD Status(char letter) { return driveStatus[letter - 'A']; }

    FakePlatform fake;
    TestWindow window;
    HWND savedMain = nullptr;
};

// For each of the three passes: asking returns at once, however the
// drives answer; drives that answer late but within the deadline are read
// (they are asked side by side), drives that do not answer fail, and
// however many fail they fail together, half a second after they were
// asked.
TEST_F(DriveQueries, AskingNeverWaitsAndAQuestionUnansweredInHalfASecondFails) {
    struct Case {
        const char* name;
        DWORD delayC, delayDEF;
        bool readyC, readyDEF;
    } cases[] = {
        // One after the other the fourth would answer at 600 ms.
        {"four drives answering after 150 ms", 150, 150, true, true},
        {"four drives that do not answer", INFINITE, INFINITE, false, false},
        {"one drive that does not answer", INFINITE, 0, false, true},
    };
    for (Pass pass : {SCAN, REFRESH, TRAY}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << Name(pass) << ": " << c.name);
            ResetProgramState();
            AppSettings.ExFree = 0;
            AppSettings.TipDrive = 'C' - 'A';
            for (char l : {'C', 'D', 'E', 'F'})
                fake.SetDrive(l, DRIVE_FIXED, 100 * MB, 60 * MB);
            if (pass != SCAN)
                Run(SCAN);  // all ready, as the last rescan left them
            fake.ResetCounts();
            SetDelays("C", c.delayC);
            SetDelays("DEF", c.delayDEF);

            DWORD start = GetTickCount();
            Ask(pass);
            EXPECT_LE(GetTickCount() - start, ASK_BOUND);
            SettleDrives(window.handle());
            EXPECT_LE(GetTickCount() - start, PASS_BOUND);

            EXPECT_EQ(Status('C'), c.readyC ? DRIVE_READY : DRIVE_NOT_READY);
            for (char l : {'D', 'E', 'F'})
                EXPECT_EQ(Status(l), c.readyDEF ? DRIVE_READY : DRIVE_NOT_READY) << l;
            // Asked once each; a scan's question that hangs in the type
            // query has not come to the free space yet.
            for (char l : {'D', 'E', 'F'})
                EXPECT_EQ(pass == SCAN ? fake.typeQueries[l - 'A'] : fake.queries[l - 'A'], 1) << l;
            // A drive that has not answered fails as any failed query does:
            // the refreshes ask for a rescan; the scan is one.
            bool failed = !c.readyC || !c.readyDEF;
            EXPECT_EQ(rescanPending, pass != SCAN && failed ? 1 : 0);
            if (pass == TRAY) {
                EXPECT_EQ(trayData.szTip, c.readyC ? std::string("C:    60MB/  100MB") : NotReadyText('C'));
            }
            Unstick();
            SetDelays("CDEF", 0);
        }
    }
}

// A drive stuck in its question is asked once: later passes skip it, so it
// keeps one thread however often the program asks. When the question
// finally returns, its answer is taken at once: the drive is ready again
// with its type and figures, without a rescan, and the next refresh asks
// it as any other.
TEST_F(DriveQueries, AStuckDriveIsNotAskedAgainAndItsLateAnswerBringsItBack) {
    fake.SetDrive('C', DRIVE_FIXED, 100 * MB, 60 * MB);
    fake.SetDrive('D', DRIVE_FIXED, 200 * MB, 10 * MB);
    SetDelays("C", INFINITE);
    Run(SCAN);
    EXPECT_EQ(Status('C'), DRIVE_NOT_READY);
    EXPECT_EQ(Status('D'), DRIVE_READY);
    EXPECT_EQ(RunningDriveQueries(), 1);

    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        RunEveryPass();
        EXPECT_EQ(Status('C'), DRIVE_NOT_READY);
        EXPECT_EQ(Status('D'), DRIVE_READY);
        EXPECT_EQ(fake.typeQueries['C' - 'A'], 1);
        EXPECT_EQ(fake.queries['C' - 'A'], 0);  // still in the type query
        EXPECT_EQ(driveTypeBits['C' - 'A'], 1u << DRIVE_UNKNOWN);
        EXPECT_EQ(fake.queries['D' - 'A'], 1 + 3 * (round + 1));  // each scan, refresh and tray refresh
        EXPECT_EQ(RunningDriveQueries(), 1);
    }

    // The question returns with a type and figures: the window takes them.
    rescanPending = 0;
    fake.Release();
    ASSERT_TRUE(fake.WaitForQueryThreads(10000));
    fake.Hold();
    SettleDrives(window.handle());
    EXPECT_EQ(Status('C'), DRIVE_READY);
    EXPECT_EQ(driveTypeBits['C' - 'A'], 1u << DRIVE_FIXED);
    EXPECT_EQ(driveTotal['C' - 'A'], 100 * MB);
    EXPECT_EQ(driveFree['C' - 'A'], 60 * MB);
    EXPECT_EQ(rescanPending, 0);
    EXPECT_EQ(fake.typeQueries['C' - 'A'], 1);
    EXPECT_EQ(fake.queries['C' - 'A'], 1);

    SetDelays("C", 0);
    Run(REFRESH);
    EXPECT_EQ(fake.queries['C' - 'A'], 2);
    EXPECT_EQ(Status('C'), DRIVE_READY);
}

// The drive scan asks for the type on the query thread too: a drive that
// tells its type but not its free space is listed by its type; one that
// tells nothing keeps the type it had, and a letter seen for the first
// time counts as of unknown type.
TEST_F(DriveQueries, TheScanTakesTheTypesFromTheQueryThreads) {
    struct Case {
        const char* name;
        bool seenBefore;
        DWORD typeDelay;
        DWORD typeBits;
    } cases[] = {
        {"type told, free space not", false, 0, 1u << DRIVE_REMOTE},
        {"nothing told, first seen", false, INFINITE, 1u << DRIVE_UNKNOWN},
        {"nothing told, known before", true, INFINITE, 1u << DRIVE_REMOTE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        fake.SetDrive('C', DRIVE_FIXED, 100 * MB, 60 * MB);
        fake.SetDrive('N', DRIVE_REMOTE, 100 * MB, 60 * MB);
        if (c.seenBefore)
            Run(SCAN);
        fake.ResetCounts();
        fake.drives['N' - 'A'].delayMs = INFINITE;
        fake.drives['N' - 'A'].typeDelayMs = c.typeDelay;
        DWORD start = GetTickCount();
        EXPECT_EQ(Scan(), 2);  // ShowFlag 0x7F lists both
        EXPECT_LE(GetTickCount() - start, PASS_BOUND);
        EXPECT_EQ(driveTypeBits['N' - 'A'], c.typeBits);
        EXPECT_EQ(driveStatus['N' - 'A'], DRIVE_NOT_READY);
        EXPECT_EQ(driveTypeBits['C' - 'A'], 1u << DRIVE_FIXED);
        EXPECT_EQ(driveStatus['C' - 'A'], DRIVE_READY);
        EXPECT_EQ(fake.typeQueries['N' - 'A'], 1);
        Unstick();
        fake.drives['N' - 'A'].delayMs = fake.drives['N' - 'A'].typeDelayMs = 0;
    }
}

// Every drive stuck at once: one thread each and no more, however many
// passes ask.
TEST_F(DriveQueries, LiveQueryThreadsNeverExceedOnePerDrive) {
    for (char l = 'A'; l <= 'Z'; ++l) {
        fake.SetDrive(l, DRIVE_FIXED, 100 * MB, 60 * MB);
        fake.drives[l - 'A'].delayMs = INFINITE;
    }
    for (int round = 0; round < 4; ++round) {
        Run(round % 2 ? REFRESH : SCAN);
        EXPECT_EQ(RunningDriveQueries(), DRIVE_COUNT);
    }
    for (int i = 0; i < DRIVE_COUNT; ++i)
        EXPECT_EQ(fake.queries[i], 1) << char('A' + i);  // the types answer, the free space hangs
    EXPECT_TRUE(PumpUntil([&] { return fake.QueriesInside() == DRIVE_COUNT; }, 5000));
    Unstick();
    EXPECT_EQ(RunningDriveQueries(), 0);
    EXPECT_EQ(fake.QueriesInside(), 0);
}

// Passes over answering, failing and stuck drives leave no thread handle
// open once their threads have ended.
TEST_F(DriveQueries, QueryThreadsLeaveNoHandleBehind) {
    SetAnsweringAndFailingDrives();
    RunEveryPass();  // whatever the first use of threads takes for good
    LeakProbe probe(LeakProbe::KERNEL);
    for (int round = 0; round < 30; ++round) {
        SetDelays("D", round % 10 == 3 ? INFINITE : 0);
        RunEveryPass();
        if (round % 10 == 6)
            Unstick();
    }
    Unstick();
    EXPECT_EQ(probe.Leaked(), 0);
}

// Each thread start and end costs the system more than a wake-up, so a
// drive's questions run on one thread that waits between them: once each
// drive has been asked, passes over answering, failing, slow and stuck
// drives start no thread at all.
TEST_F(DriveQueries, RepeatedPassesStartNoNewThreads) {
    SetAnsweringAndFailingDrives();
    LONG before = ThreadStarts();
    RunEveryPass();
    EXPECT_LE(ThreadStarts() - before, 3);  // one per drive at most, if not asked before

    LONG started = ThreadStarts();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        SetDelays("D", round % 10 == 3 ? INFINITE : round % 10 == 8 ? 100 : 0);
        RunEveryPass();
        if (round % 10 == 6)
            Unstick();
        EXPECT_EQ(ThreadStarts() - started, 0);
    }
    Unstick();
    Run(REFRESH);
    EXPECT_EQ(Status('C'), DRIVE_READY);
    EXPECT_EQ(Status('D'), DRIVE_READY);
    EXPECT_EQ(ThreadStarts() - started, 0);
}

// A drive that failed (its query failed, or it did not answer in time)
// is asked again at every refresh, shown and in the tray, also while bit
// 7 hides it; the first refresh it answers brings it back into the table
// (and the list), without a rescan.
TEST_F(DriveQueries, ADriveThatFailedIsAskedAtEveryRefreshAndComesBackWhenItAnswers) {
    struct Case {
        const char* name;
        Pass pass;
        DWORD showFlag;
        bool stuck;  // else its query fails at once
    } cases[] = {
        {"shown, failing", REFRESH, 0x7F, false},
        {"shown, hidden by bit 7, failing", REFRESH, 0xFF, false},
        {"shown, not answering", REFRESH, 0x7F, true},
        {"in the tray, hidden by bit 7, failing", TRAY, 0xFF, false},
        {"in the tray, not answering", TRAY, 0x7F, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetProgramState();
        AppSettings.ExFree = 0;
        AppSettings.ShowFlag = c.showFlag;
        AppSettings.TipDrive = 'D' - 'A';
        fake.SetDrive('C', DRIVE_FIXED, 100 * MB, 60 * MB);
        fake.SetDrive('D', DRIVE_REMOTE, 300 * MB, 30 * MB);
        Run(SCAN);
        ASSERT_EQ(CountedRows(), 2);
        fake.drives['D' - 'A'].answers = c.stuck;
        SetDelays("D", c.stuck ? INFINITE : 0);
        Run(c.pass);
        EXPECT_EQ(Status('D'), DRIVE_NOT_READY);
        EXPECT_EQ(rescanPending, 1);
        EXPECT_EQ(IsDriveListed('D' - 'A'), c.showFlag == 0x7F);
        fake.ResetCounts();
        if (!c.stuck) {
            for (int round = 1; round <= 3; ++round) {
                Run(c.pass);
                EXPECT_EQ(fake.queries['D' - 'A'], round);
                EXPECT_EQ(Status('D'), DRIVE_NOT_READY);
            }
        }
        // It answers again: the next refresh's answer (or the stuck
        // question's own) brings it back.
        fake.drives['D' - 'A'].answers = true;
        Unstick();
        SetDelays("D", 0);
        rescanPending = 0;
        Run(c.pass);
        EXPECT_EQ(Status('D'), DRIVE_READY);
        EXPECT_EQ(driveFree['D' - 'A'], 30 * MB);
        EXPECT_TRUE(IsDriveListed('D' - 'A'));
        EXPECT_EQ(CountedRows(), 2);
        EXPECT_GE(fake.queries['D' - 'A'], 1);
        if (c.pass == TRAY) {
            EXPECT_STREQ(trayData.szTip, "D:    30MB/  300MB");
            // The window is laid out again when it is shown.
            EXPECT_EQ(rescanPending, c.showFlag == 0xFF ? 1 : 0);
        }
        inTray = 0;
    }
}

// Pumps the test's messages until the window's client shows the rows (read
// from the window, whatever stands over it on the screen); "" or the last
// difference.
std::string ClientShowsRows(HWND w, const std::vector<Row>& rows) {
    Picture expected = ExpectedRows(rows, -1, GetSysColor(COLOR_MENU), int(rows.size()) * ROW_HEIGHT);
    std::string difference;
    PumpUntil([&] {
        difference = ComparePictures(CaptureClient(w), 0, 0, expected, 0, 0, CLIENT_WIDTH, expected.height);
        return difference.empty();
    }, 3000);
    return difference;
}

// The real window: a refresh returns at once while a drive hangs, the
// window's own timer marks the drive not ready half a second after it was
// asked, and its late answer shows its row again, all with nothing but
// the message loop running.
TEST_F(MainWindowTest, TheWindowsTimerFailsAnUnansweredDriveAndItsAnswerBringsItBack) {
    fake.SetDrive('D', DRIVE_FIXED, 200 * MB, 100 * MB);
    MainWindowFixture app(MainWindowFixture::FIRST_PAINT);
    ASSERT_TRUE(app.started());
    ASSERT_EQ(driveStatus['D' - 'A'], DRIVE_READY);
    fake.drives['D' - 'A'].delayMs = INFINITE;
    DWORD start = GetTickCount();
    SendMessageA(app.window(), WM_COMMAND, IDM_REFRESH_NOW, 0);
    EXPECT_LE(GetTickCount() - start, ASK_BOUND);
    EXPECT_TRUE(PumpUntil([] { return driveStatus['D' - 'A'] == DRIVE_NOT_READY; }, 3000));
    EXPECT_GE(GetTickCount() - start, DRIVE_ANSWER_WAIT);
    EXPECT_EQ(rescanPending, 1);
    EXPECT_EQ(ClientShowsRows(app.window(), {Ready("Drive C  Total=  100MB  Free=   60MB    ", 138, " 60% Free"),
                                             NotReady('D')}), "");
    fake.Release();
    EXPECT_TRUE(PumpUntil([] { return driveStatus['D' - 'A'] == DRIVE_READY; }, 3000));
    EXPECT_EQ(ClientShowsRows(app.window(), {Ready("Drive C  Total=  100MB  Free=   60MB    ", 138, " 60% Free"),
                                             Ready("Drive D  Total=  200MB  Free=  100MB    ", 115, " 50% Free")}),
              "");
}

// The first showing waits for the scan's answers at most 200 ms in all: a
// drive that hangs does not hold it longer, shows as not ready at once and
// comes back when it answers.
TEST_F(MainWindowTest, TheFirstShowingWaitsAtMostAFifthOfASecond) {
    fake.SetDrive('D', DRIVE_FIXED, 200 * MB, 10 * MB);
    fake.drives['D' - 'A'].delayMs = INFINITE;
    fake.drives['D' - 'A'].typeDelayMs = INFINITE;
    DWORD start = GetTickCount();
    MainWindowFixture app(MainWindowFixture::FIRST_PAINT);
    DWORD elapsed = GetTickCount() - start;
    ASSERT_TRUE(app.started());
    EXPECT_GE(elapsed, FIRST_SHOW_WAIT);
    EXPECT_LT(elapsed, DRIVE_ANSWER_WAIT);
    EXPECT_EQ(driveStatus['C' - 'A'], DRIVE_READY);
    EXPECT_EQ(driveStatus['D' - 'A'], DRIVE_NOT_READY);
    fake.Release();
    EXPECT_TRUE(PumpUntil([] { return driveStatus['D' - 'A'] == DRIVE_READY; }, 3000));
    EXPECT_EQ(driveTypeBits['D' - 'A'], 1u << DRIVE_FIXED);
}

}  // namespace
