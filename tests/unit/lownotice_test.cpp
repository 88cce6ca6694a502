// The balloon notice that names the low drives when an alert starts: its
// text, and the records the shell receives from the real window as drives
// become low and recover, shown and in the tray.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "app/app.h"
#include "drives/drives.h"
#include "app/settings.h"
#include "tray/tray.h"
#include "tests/support/fake_platform.h"
#include "tests/support/program_state.h"
#include "tests/support/main_window_test.h"
#include "tests/support/settings_registry.h"

namespace {

std::string Notice(DWORD mask, const std::vector<std::pair<ULONGLONG, ULONGLONG>>& figures, bool percent) {
    ULONGLONG total[26] = {}, free[26] = {};
    size_t k = 0;
    for (int i = 0; i < 26 && k < figures.size(); ++i) {
        if (mask & (1u << i)) {
            total[i] = figures[k].first;
            free[i] = figures[k].second;
            ++k;
        }
    }
    char out[NOTICE_SIZE];
    memset(out, 'x', sizeof out);
    FormatLowSpaceNotice(mask, total, free, percent, out);
    EXPECT_LT(strlen(out), size_t(NOTICE_SIZE));
    return out;
}

const DWORD F = 1u << 5, G = 1u << 6;

TEST(LowSpaceNotice, NamesEachDriveWithTheFigureTheAlertJudges) {
    struct Row {
        const char* name;
        DWORD mask;
        std::vector<std::pair<ULONGLONG, ULONGLONG>> figures;  // total, free in bytes
        bool percent;
        std::string want;
    } rows[] = {
        {"one drive in megabytes", F, {{1000 * MB, 12 * MB + MB / 2}}, false,
         "Fドライブの空き容量が少なくなっています（残り 12MB）"},
        // "Fドライブの空き容量が少なくなっています（残り 12MB）" byte by byte.
        {"the same in code page 932", F, {{1000 * MB, 12 * MB}}, false,
         "F\x83\x68\x83\x89\x83\x43\x83\x75\x82\xcc\x8b\xf3\x82\xab\x97\x65\x97\xca\x82\xaa\x8f\xad\x82\xc8\x82\xad"
         "\x82\xc8\x82\xc1\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x69\x8e\x63\x82\xe8 12MB\x81\x6a"},
        {"one drive in percent", F, {{1000 * MB, 59 * MB}}, true,
         "Fドライブの空き容量が少なくなっています（残り 5%）"},
        {"nothing free", 1u << 25, {{1000 * MB, 0}}, false,
         "Zドライブの空き容量が少なくなっています（残り 0MB）"},
        {"percent of an empty drive", F, {{0, 0}}, true, "Fドライブの空き容量が少なくなっています（残り 0%）"},
        {"two drives, a line each", F | G, {{1000 * MB, 12 * MB}, {4000 * MB, 3 * MB}}, false,
         "Fドライブの空き容量が少なくなっています（残り 12MB）\n"
         "Gドライブの空き容量が少なくなっています（残り 3MB）"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Notice(r.mask, r.figures, r.percent), r.want);
    }
}

TEST(LowSpaceNotice, ManyDrivesAreListedAfterAHeadingAsFarAsTheyFit) {
    // Six drives fit as a list; the lines for them would not.
    DWORD six = 0x3F << 3;  // D: to I:
    std::vector<std::pair<ULONGLONG, ULONGLONG>> small(6, {1000 * MB, 7 * MB});
    EXPECT_EQ(Notice(six, small, false),
              "次のドライブの空き容量が少なくなっています\n"
              "D（残り 7MB）、E（残り 7MB）、F（残り 7MB）、G（残り 7MB）、H（残り 7MB）、I（残り 7MB）");
    // All 26 with the widest figures: those that fit, then how many more.
    std::vector<std::pair<ULONGLONG, ULONGLONG>> wide(26, {~0ull, ~0ull - 1});
    std::string all = Notice(0x3FFFFFF, wide, false);
    const std::string item = "（残り 17592186044415MB）";
    EXPECT_EQ(all.rfind("次のドライブの空き容量が少なくなっています\nA" + item + "、B" + item, 0), 0u) << all;
    size_t listed = 0;
    for (size_t at = all.find(item); at != std::string::npos; at = all.find(item, at + 1))
        ++listed;
    EXPECT_GE(listed, 5u);
    EXPECT_EQ(all.substr(all.size() - std::string("、ほか 19 ドライブ").size()), "、ほか " +
              std::to_string(26 - listed) + " ドライブ");
    EXPECT_EQ(listed, 7u);
}

class LowSpaceNoticeWindow : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        WriteDwordSetting("ExFree", 50);
        WriteDwordSetting("ExBeep", 0);
    }
    // The balloon notices the shell received since the last reset.
    std::vector<BalloonRecord> Balloons() const {
        std::vector<BalloonRecord> balloons;
        for (const TrayCall& call : fake.trayCalls) {
            if (call.record.uFlags & NIF_INFO) {
                EXPECT_EQ(call.request, DWORD(NIM_MODIFY));
                EXPECT_EQ(call.balloon.cbSize, 488u) << "a notice needs the record's larger form";
                balloons.push_back(call.balloon);
            }
        }
        return balloons;
    }
    static void Refresh() {
        SendMessageA(mainWindow, WM_COMMAND, IDM_REFRESH_NOW, 0);
        SettleDrives(mainWindow);  // the refresh's answers
    }
    static void ExpectNotice(const BalloonRecord& b, const std::string& text) {
        EXPECT_EQ(b.hWnd, mainWindow);
        EXPECT_EQ(b.uID, 1u);
        EXPECT_EQ(b.uFlags, UINT(NIF_INFO)) << "the notice changes neither the image nor the tip";
        EXPECT_EQ(std::string(b.szInfo), text);
        EXPECT_STREQ(b.szInfoTitle, "Velmorant");
        EXPECT_EQ(b.dwInfoFlags, DWORD(NIIF_WARNING | NIIF_NOSOUND));
    }
};

// One notice at each start of an alert, none while it lasts, shown and in
// the tray; a click on it brings the window back.
TEST_F(LowSpaceNoticeWindow, OneNoticeAtEachStartNamingTheLowDrives) {
    for (bool tray : {true, false}) {
        SCOPED_TRACE(tray ? "in the tray" : "shown");
        ResetProgramState();
        fake.SetDrive('F', DRIVE_FIXED, 1000 * MB, 500 * MB);
        fake.SetDrive('G', DRIVE_FIXED, 4000 * MB, 900 * MB);
        MainWindowFixture app;
        ASSERT_TRUE(app.started());
        if (tray)
            SendMessageA(mainWindow, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        ASSERT_EQ(inTray, tray ? 1 : 0);
        Refresh();
        ASSERT_EQ(alertPhase, 0);
        fake.ResetCounts();

        fake.drives['F' - 'A'].free = 12 * MB + 5;
        Refresh();
        ASSERT_NE(alertPhase, 0);
        std::vector<BalloonRecord> balloons = Balloons();
        ASSERT_EQ(balloons.size(), 1u);
        ExpectNotice(balloons[0], "Fドライブの空き容量が少なくなっています（残り 12MB）");
        // Still low, and a second drive low too: no further notice.
        fake.drives['G' - 'A'].free = 2 * MB;
        for (int k = 0; k < 3; ++k)
            Refresh();
        EXPECT_EQ(Balloons().size(), 1u);

        // Both recover: the alert ends; both low again: a new notice names
        // each.
        fake.drives['F' - 'A'].free = 500 * MB;
        fake.drives['G' - 'A'].free = 900 * MB;
        Refresh();
        ASSERT_EQ(alertPhase, 0);
        fake.drives['F' - 'A'].free = 40 * MB;
        fake.drives['G' - 'A'].free = 3 * MB;
        fake.ResetCounts();
        Refresh();
        balloons = Balloons();
        ASSERT_EQ(balloons.size(), 1u);
        ExpectNotice(balloons[0], "Fドライブの空き容量が少なくなっています（残り 40MB）\n"
                                  "Gドライブの空き容量が少なくなっています（残り 3MB）");
        Refresh();
        EXPECT_EQ(Balloons().size(), 1u);

        SendMessageA(mainWindow, WM_TRAYICON, 1, NIN_BALLOONUSERCLICK);
        PumpMessages();
        EXPECT_TRUE(IsWindowVisible(mainWindow) && !IsIconic(mainWindow));
        EXPECT_EQ(inTray, 0);
    }
}

// Drives answer one by one: the alert starts with the first low answer,
// and its notice waits for the drives still to answer, so it names every
// drive the refresh finds low.
TEST_F(LowSpaceNoticeWindow, TheNoticeWaitsForTheDrivesStillToAnswer) {
    fake.SetDrive('F', DRIVE_FIXED, 1000 * MB, 500 * MB);
    fake.SetDrive('G', DRIVE_FIXED, 4000 * MB, 900 * MB);
    MainWindowFixture app;
    ASSERT_TRUE(app.started());
    Refresh();
    ASSERT_EQ(alertPhase, 0);
    // A machine too busy to take G's answer within F's half-second
    // deadline fails F and proves nothing: that round is made again.
    bool shown = false;
    for (int round = 0; round < 3 && !shown; ++round) {
        fake.drives['F' - 'A'].free = 500 * MB;
        fake.drives['G' - 'A'].free = 900 * MB;
        Refresh();
        ASSERT_EQ(alertPhase, 0);
        fake.ResetCounts();
        fake.Hold();
        fake.drives['F' - 'A'].delayMs = INFINITE;
        fake.drives['F' - 'A'].free = 40 * MB;
        fake.drives['G' - 'A'].free = 3 * MB;
        SendMessageA(mainWindow, WM_COMMAND, IDM_REFRESH_NOW, 0);
        // G's answer alone, taken as the window takes it.
        DWORD start = GetTickCount();
        while (RunningDriveQueries() > 1 && GetTickCount() - start < 5000)
            Sleep(1);
        OnDriveAnswers(mainWindow);
        bool fFailed = driveStatus['F' - 'A'] != DRIVE_READY;
        EXPECT_NE(alertPhase, 0) << "G is low";
        if (!fFailed) {
            EXPECT_TRUE(Balloons().empty()) << "the notice came before F had answered";
        }
        fake.drives['F' - 'A'].delayMs = 0;
        fake.Release();
        SettleDrives(mainWindow);
        if (fFailed)
            continue;
        std::vector<BalloonRecord> balloons = Balloons();
        ASSERT_EQ(balloons.size(), 1u);
        ExpectNotice(balloons[0], "Fドライブの空き容量が少なくなっています（残り 40MB）\n"
                                  "Gドライブの空き容量が少なくなっています（残り 3MB）");
        shown = true;
    }
    EXPECT_TRUE(shown) << "F fell overdue before G's answer was taken in every round";
}

// In percent the notice gives the free percentage; a drive low when the
// program starts is named once the icon stands.
TEST_F(LowSpaceNoticeWindow, AnAlertBeforeTheIconGetsItsNoticeWhenTheIconIsAdded) {
    WriteDwordSetting("ExFlag", 1);
    WriteDwordSetting("ExFree", 10);
    fake.SetDrive('F', DRIVE_FIXED, 1000 * MB, 59 * MB);
    MainWindowFixture app(MainWindowFixture::FIRST_PAINT);
    ASSERT_TRUE(app.started());
    EXPECT_NE(alertPhase, 0);
    EXPECT_TRUE(fake.trayCalls.empty());
    ASSERT_TRUE(PumpUntil([&] { return !fake.trayCalls.empty(); }, 5000)) << "the icon never came";
    ASSERT_EQ(fake.trayCalls[0].request, DWORD(NIM_ADD));
    std::vector<BalloonRecord> balloons = Balloons();
    ASSERT_EQ(balloons.size(), 1u);
    ExpectNotice(balloons[0], "Fドライブの空き容量が少なくなっています（残り 5%）");
    fake.ResetCounts();
    SendMessageA(mainWindow, WM_COMMAND, IDM_REFRESH_NOW, 0);
    PumpMessages();
    EXPECT_TRUE(Balloons().empty());
}

}  // namespace
