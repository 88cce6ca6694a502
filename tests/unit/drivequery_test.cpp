// Free-space queries on one long-lived thread per drive: one pass asks its
// drives at once and waits at most half a second in all, a drive that has
// not answered by then fails like any failed query, a drive whose query
// still runs is not asked again, its late answer changes nothing, passes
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
#include "tests/support/program_state.h"
#include "tests/support/settings_registry.h"
#include "tests/support/test_window.h"
#include "tests/support/thread_starts.h"
#include <dbt.h>
#include <string>
#include <vector>

namespace {

// Well above one pass's wait, well below the time the queries would take
// one after the other.
const DWORD PASS_BOUND = 900;

class DriveQueries : public ::testing::Test {
protected:
    enum Pass { SCAN, PAINT, TRAY };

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
    // Both queries of the drives answer after the delay, as under Wine,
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
    // The scan's, the paint's and the tray refresh's pass, one after another.
    void RunEveryPass() {
        ScanDrives();
        PaintDriveList(window.handle(), 0);
        RefreshTrayTip();
    }
    void Run(Pass pass) {
        switch (pass) {
        case SCAN:
            ScanDrives();
            break;
        case PAINT:
            PaintDriveList(window.handle(), 0);
            break;
        case TRAY:
            RefreshTrayTip();
            break;
        }
    }
    static const char* Name(Pass pass) { return pass == SCAN ? "scan" : pass == PAINT ? "paint" : "tray refresh"; }
    static DWORD Status(char letter) { return driveStatus[letter - 'A']; }

    FakePlatform fake;
    TestWindow window;
    HWND savedMain = nullptr;
};

// For each of the three passes: drives that answer late but within the
// pass are read (they are asked side by side), drives that do not answer
// fail, and however many fail the pass waits one deadline, not one each.
TEST_F(DriveQueries, APassAsksItsDrivesAtOnceAndWaitsHalfASecondInAll) {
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
    for (Pass pass : {SCAN, PAINT, TRAY}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << Name(pass) << ": " << c.name);
            ResetProgramState();
            AppSettings.ExFree = 0;
            AppSettings.TipDrive = 'C' - 'A';
            for (char l : {'C', 'D', 'E', 'F'})
                fake.SetDrive(l, DRIVE_FIXED, 100 * MB, 60 * MB);
            if (pass != SCAN)
                ScanDrives();  // all ready, as the last rescan left them
            fake.ResetCounts();
            SetDelays("C", c.delayC);
            SetDelays("DEF", c.delayDEF);

            DWORD start = GetTickCount();
            Run(pass);
            DWORD elapsed = GetTickCount() - start;

            EXPECT_LE(elapsed, PASS_BOUND);
            EXPECT_EQ(Status('C'), c.readyC ? DRIVE_READY : DRIVE_NOT_READY);
            for (char l : {'D', 'E', 'F'})
                EXPECT_EQ(Status(l), c.readyDEF ? DRIVE_READY : DRIVE_NOT_READY) << l;
            // Asked once each; a scan's query that hangs in the type query
            // has not come to the free space yet.
            for (char l : {'D', 'E', 'F'})
                EXPECT_EQ(pass == SCAN ? fake.typeQueries[l - 'A'] : fake.queries[l - 'A'], 1) << l;
            // A drive that has not answered fails as any failed query does:
            // the paint and the tray refresh ask for a rescan; the scan is one.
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

// A fixed drive's thread opens its root after handing over the scan's
// answer, so a query thread may still be busy just after a scan: true once
// none is, within a deadline.
bool NoQueryRunsSoon() {
    return PumpUntil([] { return RunningDriveQueries() == 0; }, 5000);
}

// A drive stuck in its query is asked once: later passes and queries fail
// for it at once, so it keeps one thread however often the program asks.
// When the query finally returns, its answer changes nothing; the next
// rescan asks the drive again.
TEST_F(DriveQueries, AStuckDriveIsNotAskedAgainAndItsLateAnswerChangesNothing) {
    fake.SetDrive('C', DRIVE_FIXED, 100 * MB, 60 * MB);
    fake.SetDrive('D', DRIVE_FIXED, 200 * MB, 10 * MB);
    SetDelays("C", INFINITE);
    ScanDrives();
    EXPECT_EQ(Status('C'), DRIVE_NOT_READY);
    EXPECT_EQ(Status('D'), DRIVE_READY);
    EXPECT_EQ(RunningDriveQueries(), 1);

    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        RunEveryPass();
        ULONGLONG total = 1, free = 1;
        EXPECT_FALSE(QueryDriveSpace("C:\\", &total, &free));
        EXPECT_EQ(total, 1u);
        EXPECT_EQ(Status('C'), DRIVE_NOT_READY);
        EXPECT_EQ(Status('D'), DRIVE_READY);
        EXPECT_EQ(fake.typeQueries['C' - 'A'], 1);
        EXPECT_EQ(fake.queries['C' - 'A'], 0);  // still in the type query
        EXPECT_EQ(driveTypeBits['C' - 'A'], 1u << DRIVE_UNKNOWN);
        EXPECT_EQ(fake.queries['D' - 'A'], 1 + 3 * (round + 1));  // each scan, paint and tray refresh
        EXPECT_EQ(RunningDriveQueries(), 1);
    }

    // The query returns with a type and figures: nothing takes them.
    rescanPending = 0;
    fake.Release();
    ASSERT_TRUE(fake.WaitForQueryThreads(10000));
    EXPECT_EQ(Status('C'), DRIVE_NOT_READY);
    EXPECT_EQ(driveTypeBits['C' - 'A'], 1u << DRIVE_UNKNOWN);
    EXPECT_EQ(rescanPending, 0);
    EXPECT_EQ(fake.typeQueries['C' - 'A'], 1);
    EXPECT_EQ(fake.queries['C' - 'A'], 1);

    ScanDrives();
    EXPECT_EQ(fake.typeQueries['C' - 'A'], 2);
    EXPECT_EQ(fake.queries['C' - 'A'], 2);
    EXPECT_EQ(Status('C'), DRIVE_READY);
    EXPECT_EQ(driveTypeBits['C' - 'A'], 1u << DRIVE_FIXED);
    EXPECT_TRUE(NoQueryRunsSoon());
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
            ScanDrives();
        fake.ResetCounts();
        fake.drives['N' - 'A'].delayMs = INFINITE;
        fake.drives['N' - 'A'].typeDelayMs = c.typeDelay;
        DWORD start = GetTickCount();
        EXPECT_EQ(ScanDrives(), 2);  // ShowFlag 0x7F lists both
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
        ScanDrives();
        EXPECT_EQ(RunningDriveQueries(), DRIVE_COUNT);
    }
    for (int i = 0; i < DRIVE_COUNT; ++i)
        EXPECT_EQ(fake.queries[i], 1) << char('A' + i);  // the types answer, the free space hangs
    EXPECT_TRUE(PumpUntil([&] { return fake.QueriesInside() == DRIVE_COUNT; }, 5000));
    Unstick();
    EXPECT_TRUE(NoQueryRunsSoon());
    EXPECT_EQ(fake.QueriesInside(), 0);
}

// Passes over answering, failing and stuck drives leave no thread handle
// open once their threads have ended.
TEST_F(DriveQueries, QueryThreadsLeaveNoHandleBehind) {
    SetAnsweringAndFailingDrives();
    ScanDrives();  // whatever the first use of threads takes for good
    PaintDriveList(window.handle(), 0);
    LeakProbe probe(LeakProbe::KERNEL);
    for (int round = 0; round < 30; ++round) {
        SetDelays("D", round % 10 == 3 ? INFINITE : 0);
        RunEveryPass();
        if (round % 10 == 6)
            Unstick();
    }
    Unstick();
    EXPECT_TRUE(NoQueryRunsSoon());
    EXPECT_EQ(probe.Leaked(), 0);
}

// Under Wine each thread start and end costs the wineserver several round
// trips, so a drive's queries run on one thread that waits between passes:
// once each drive has been asked, passes over answering, failing, slow and
// stuck drives start no thread at all.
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
    EXPECT_EQ(Status('C'), DRIVE_READY);
    EXPECT_EQ(Status('D'), DRIVE_READY);
    EXPECT_EQ(ThreadStarts() - started, 0);
    EXPECT_TRUE(NoQueryRunsSoon());
}

// The roots of fixed and RAM drives kept open between passes and asked by
// handle, for the window that gets their removal notices.
class KeptRoots : public DriveQueries {
protected:
    void SetUp() override {
        DriveQueries::SetUp();
        KeepDriveRoots(window.handle());
    }
    void TearDown() override {
        CloseDriveRoots();
        DriveQueries::TearDown();
    }
    // The scan, and the opening of the roots that follows its answers.
    void Scan() {
        ScanDrives();
        EXPECT_TRUE(fake.WaitForQueryThreads(5000));
    }
    // The scan's, the paint's and the tray refresh's pass.
    void Passes() {
        Scan();
        PaintDriveList(window.handle(), 0);
        RefreshTrayTip();
    }
    // What the main window answers to a notice about the drive's root.
    LRESULT Notice(char letter, WPARAM event, const GUID& guid = GUID()) {
        DEV_BROADCAST_HANDLE record = {};
        record.dbch_size = sizeof record;
        record.dbch_devicetype = DBT_DEVTYP_HANDLE;
        record.dbch_handle = fake.RootHandle(letter);
        record.dbch_eventguid = guid;
        LRESULT answer = MainWndProc(window.handle(), WM_DEVICECHANGE, event, LPARAM(&record));
        KillTimer(window.handle(), TIMER_DEVICE_CHANGE);
        return answer;
    }
    std::vector<std::string> EventsOf(char letter) {
        std::vector<std::string> of;
        for (const std::string& e : fake.RootEvents())
            if (e.back() == letter || e.back() == '?')
                of.push_back(e);
        return of;
    }
    static std::vector<std::string> Kept(char l) {
        return {std::string("open ") + l, std::string("register ") + l};
    }
    static std::vector<std::string> KeptAndClosed(char l) {
        return {std::string("open ") + l, std::string("register ") + l, std::string("unregister ") + l,
                std::string("close ") + l};
    }
};

// Fixed and RAM drives are asked by their kept root at every pass after
// the scan; removable, CD-ROM and network drives keep their path query
// and nothing of theirs is held open. The figures are the drives' own.
TEST_F(KeptRoots, OnlyFixedAndRamDrivesKeepTheirRootAndAreAskedByIt) {
    struct Case {
        char letter;
        UINT type;
        bool kept;
    } cases[] = {
        {'C', DRIVE_FIXED, true},      {'D', DRIVE_RAMDISK, true}, {'E', DRIVE_REMOVABLE, false},
        {'F', DRIVE_CDROM, false},     {'G', DRIVE_REMOTE, false},
    };
    for (const Case& c : cases)
        fake.SetDrive(c.letter, c.type, (100 + c.letter) * MB, (10 + c.letter) * MB);
    AppSettings.ShowFlag = 0x7F;
    Passes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        int i = c.letter - 'A';
        EXPECT_EQ(Status(c.letter), DRIVE_READY);
        EXPECT_EQ(EventsOf(c.letter), c.kept ? Kept(c.letter) : std::vector<std::string>());
        // The scan asks by path, the paint and the tray refresh by root.
        EXPECT_EQ(fake.handleQueries[i], c.kept ? 2 : 0);
        EXPECT_EQ(fake.pathQueries[i], c.kept ? 1 : 3);
        char root[4];
        DriveRoot(i, root);
        ULONGLONG total = 0, free = 0;
        EXPECT_EQ(QueryDriveSpace(root, &total, &free), 1);
        EXPECT_EQ(total, ULONGLONG(100 + c.letter) * MB);
        EXPECT_EQ(free, ULONGLONG(10 + c.letter) * MB);
    }
    EXPECT_EQ(KeptDriveRoots(), 2);
    // Without a window for the notices nothing is kept.
    CloseDriveRoots();
    fake.ResetCounts();
    Passes();
    EXPECT_EQ(fake.OpenRoots(), 0);
    EXPECT_EQ(fake.handleQueries['C' - 'A'], 0);
    EXPECT_EQ(fake.pathQueries['C' - 'A'], 3);
}

// The system asks whether a device may go (a USB disk counts as fixed):
// the root is unregistered and closed before the answer, whatever the
// notice; it stays closed (the drive asked by path) until the next scan
// opens it again.
TEST_F(KeptRoots, ARemovalNoticeClosesTheRootBeforeTheAnswer) {
    const GUID VOLUME_LOCK = {0x50708874, 0xc9af, 0x11d1, {0x8f, 0xef, 0x00, 0xa0, 0xc9, 0xa0, 0x6d, 0x32}};
    struct Case {
        const char* name;
        WPARAM event;
        GUID guid;
    } cases[] = {
        {"query remove", DBT_DEVICEQUERYREMOVE, GUID()},
        {"remove pending", DBT_DEVICEREMOVEPENDING, GUID()},
        {"remove complete", DBT_DEVICEREMOVECOMPLETE, GUID()},
        {"volume lock", DBT_CUSTOMEVENT, VOLUME_LOCK},
    };
    fake.SetDrive('C', DRIVE_FIXED, 100 * MB, 60 * MB);
    fake.SetDrive('D', DRIVE_FIXED, 200 * MB, 10 * MB);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scan();
        fake.ResetCounts();
        EXPECT_EQ(Notice('C', c.event, c.guid), TRUE);  // never a refusal
        EXPECT_EQ(EventsOf('C'), std::vector<std::string>({"unregister C", "close C"}));
        EXPECT_EQ(fake.OpenRoots('C'), 0);
        EXPECT_EQ(fake.OpenRoots('D'), 1);
        PaintDriveList(window.handle(), 0);
        RefreshTrayTip();
        EXPECT_EQ(Status('C'), DRIVE_READY);
        EXPECT_EQ(fake.pathQueries['C' - 'A'], 2);
        EXPECT_EQ(fake.handleQueries['D' - 'A'], 2);
        EXPECT_EQ(fake.OpenRoots('C'), 0);
        EXPECT_EQ(fake.unknownHandleQueries, 0);
    }
    Scan();
    EXPECT_EQ(fake.OpenRoots('C'), 1);
    EXPECT_EQ(fake.OpenRoots('D'), 1);
}

// Each scan closes every kept root and opens it afresh (the letter may
// name another volume now); the end of the run leaves none open; a drive
// whose query fails on its root has it closed and is asked by path in the
// same pass, so it shows as not ready exactly as before.
TEST_F(KeptRoots, ScansReopenTheRootsTheEndClosesThemAndAFailedQueryFallsBackToThePath) {
    SetAnsweringAndFailingDrives();
    Scan();
    Scan();
    EXPECT_EQ(EventsOf('C'), std::vector<std::string>({"open C", "register C", "unregister C", "close C", "open C",
                                                        "register C"}));
    EXPECT_EQ(EventsOf('E'), std::vector<std::string>());  // a CD-ROM drive
    EXPECT_EQ(fake.OpenRoots(), 2);

    fake.ResetCounts();
    fake.drives['D' - 'A'].answers = false;
    PaintDriveList(window.handle(), 0);
    EXPECT_EQ(Status('D'), DRIVE_NOT_READY);
    EXPECT_EQ(rescanPending, 1);
    EXPECT_EQ(EventsOf('D'), std::vector<std::string>({"unregister D", "close D"}));
    EXPECT_EQ(fake.handleQueries['D' - 'A'], 1);
    EXPECT_EQ(fake.pathQueries['D' - 'A'], 1);

    fake.ResetCounts();
    CloseDriveRoots();
    EXPECT_EQ(fake.OpenRoots(), 0);
    EXPECT_EQ(EventsOf('C'), std::vector<std::string>({"unregister C", "close C"}));
    Scan();  // a scan after the end of the run keeps nothing
    EXPECT_EQ(fake.OpenRoots(), 0);
    EXPECT_EQ(fake.unknownHandleQueries, 0);
}

// A root closed while its query hangs (the end of the run, a removal
// notice) is never asked again, and the answer it gives late is not used:
// the drive is asked by path instead.
TEST_F(KeptRoots, ARootClosedDuringItsQueryIsNeverUsedAgain) {
    fake.SetDrive('C', DRIVE_FIXED, 100 * MB, 60 * MB);
    Scan();
    fake.ResetCounts();
    SetDelays("C", INFINITE);
    PaintDriveList(window.handle(), 0);
    EXPECT_TRUE(PumpUntil([&] { return fake.QueriesInside() == 1; }, 5000));
    EXPECT_EQ(Notice('C', DBT_DEVICEQUERYREMOVE), TRUE);  // while the query hangs
    EXPECT_EQ(fake.OpenRoots(), 0);
    Unstick();
    EXPECT_EQ(fake.handleQueries['C' - 'A'], 1);
    EXPECT_EQ(fake.pathQueries['C' - 'A'], 1);
    EXPECT_EQ(fake.unknownHandleQueries, 0);
    SetDelays("C", 0);
    Scan();
    EXPECT_EQ(fake.OpenRoots('C'), 1);
    EXPECT_EQ(fake.handleQueries['C' - 'A'], 1);
    EXPECT_EQ(fake.pathQueries['C' - 'A'], 2);
}

// The main window keeps the roots from its creation on and leaves none
// open when it goes.
TEST_F(KeptRoots, TheMainWindowKeepsRootsUntilItsEnd) {
    fake.SetDrive('C', DRIVE_FIXED, 100 * MB, 60 * MB);
    fake.SetDrive('E', DRIVE_REMOVABLE, 100 * MB, 60 * MB);
    {
        MainWindowFixture app(MainWindowFixture::FIRST_PAINT);
        ASSERT_TRUE(app.started());
        EXPECT_TRUE(fake.WaitForQueryThreads(5000));
        EXPECT_EQ(fake.OpenRoots('C'), 1);
        EXPECT_EQ(fake.OpenRoots('E'), 0);
    }
    EXPECT_EQ(fake.OpenRoots(), 0);
    EXPECT_EQ(EventsOf('C'), KeptAndClosed('C'));
}

// A root whose removal the program could not hear of is not kept.
TEST_F(KeptRoots, ARootWithoutRemovalNoticesIsNotKept) {
    fake.SetDrive('C', DRIVE_FIXED, 100 * MB, 60 * MB);
    fake.refuseNotices = true;
    Passes();
    EXPECT_EQ(EventsOf('C'), std::vector<std::string>({"open C", "close C"}));
    EXPECT_EQ(fake.pathQueries['C' - 'A'], 3);
    EXPECT_EQ(fake.handleQueries['C' - 'A'], 0);
}

// Where a quota sets the caller's share apart from the volume's free
// space, the free figure is the one the path query reports: the first
// query by root asks the path as well and learns which figure it is.
TEST_F(KeptRoots, UnderAQuotaTheFreeFigureIsThePathQuerys) {
    fake.SetDrive('C', DRIVE_FIXED, 4000 * MB, 1234 * MB);
    fake.drives['C' - 'A'].callerFree = 600 * MB;
    Passes();
    EXPECT_EQ(fake.handleQueries['C' - 'A'], 2);
    EXPECT_EQ(fake.pathQueries['C' - 'A'], 2);  // the scan's, and the paint's beside its root
    ULONGLONG total = 0, free = 0;
    EXPECT_EQ(QueryDriveSpace("C:\\", &total, &free), 1);
    EXPECT_EQ(total, 4000 * MB);
    EXPECT_EQ(free, 1234 * MB);
    EXPECT_EQ(fake.handleQueries['C' - 'A'], 3);
    EXPECT_EQ(fake.pathQueries['C' - 'A'], 2);
}

}  // namespace
