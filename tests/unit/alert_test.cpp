// The low-space alert: its state table, the blink images, the blink timer
// on a real window, and the sound restart after the settings dialog.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "app/app.h"
#include "app/settings.h"
#include "res/resource.h"
#include "tray/tray.h"
#include "tests/support/fake_platform.h"
#include "tests/support/program_state.h"
#include "tests/support/main_window_test.h"
#include "tests/support/test_window.h"

namespace {

struct Sound {
    const char* text;  // null for the stop request
    DWORD flags;
};
const Sound STOP = {nullptr, 0x40};
const char EXCLAMATION[] = "SystemExclamation";

void ExpectSounds(const std::vector<SoundCall>& got, const std::vector<Sound>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "sound call " << i);
        EXPECT_EQ(got[i].null, want[i].text == nullptr);
        if (want[i].text) {
            EXPECT_EQ(got[i].sound, want[i].text);
        }
        EXPECT_EQ(got[i].flags, want[i].flags);
    }
}

HICON WarningIcon() { return TrayWarningIcon(); }

class AlertTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        savedIcon = appIcon;
        appIcon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_APP));
        ASSERT_NE(appIcon, nullptr);
        ASSERT_NE(WarningIcon(), nullptr);
        ASSERT_NE(WarningIcon(), appIcon);
    }
    void TearDown() override {
        KillTimer(w(), TIMER_BLINK);
        appIcon = savedIcon;
    }
    HWND w() const { return window.handle(); }
    // The alert state a case starts from, with the blink timer a running
    // alert has.
    void StartFrom(int phase, LONG exFree, DWORD exBeep, DWORD wavLoop) {
        ResetProgramState();
        KillTimer(w(), TIMER_BLINK);
        AppSettings.ExFree = exFree;
        AppSettings.ExBeep = exBeep;
        AppSettings.WavLoop = wavLoop;
        alertPhase = phase;
        if (phase != 0)
            SetTimer(w(), TIMER_BLINK, 500, nullptr);
    }
    // The icons handed to the shell since the last reset; every one must
    // be an image change only.
    std::vector<HICON> Images() const {
        std::vector<HICON> images;
        for (const TrayCall& call : fake.trayCalls) {
            EXPECT_EQ(call.request, DWORD(NIM_MODIFY));
            EXPECT_EQ(call.record.uFlags, UINT(NIF_ICON));
            EXPECT_EQ(call.record.hWnd, w());
            images.push_back(call.record.hIcon);
        }
        return images;
    }
    FakePlatform fake;
    TestWindow window;
    HICON savedIcon = nullptr;
};

TEST_F(AlertTest, UpdateAlertFollowsTheStateTable) {
    enum Image { NONE, APP };
    struct Row {
        int phase;
        LONG exFree;
        int lowCount;
        DWORD exBeep, wavLoop;
        std::vector<Sound> sounds;
        Image image;   // the icon set, if any
        bool timer;    // TIMER_BLINK runs afterwards
        int next;
    } rows[] = {
        // No alert: a low drive starts one, sound first, image unchanged.
        {0, 50, 1, 1, 0, {{EXCLAMATION, 0x12011}}, NONE, true, 1},
        {0, 50, 3, 1, 1, {{EXCLAMATION, 0x12019}}, NONE, true, 1},
        {0, 50, 1, 0, 1, {}, NONE, true, 1},
        {0, 50, 0, 1, 0, {}, NONE, false, 0},
        {0, 0, 1, 1, 0, {}, NONE, false, 0},
        {0, 0, 0, 1, 0, {}, NONE, false, 0},
        // Switched off: the alert ends whatever the count.
        {1, 0, 1, 1, 0, {STOP}, APP, false, 0},
        {2, 0, 0, 1, 1, {STOP}, APP, false, 0},
        {2, 0, 4, 0, 0, {STOP}, APP, false, 0},
        // The last low drive recovered.
        {1, 50, 0, 1, 0, {STOP}, APP, false, 0},
        {2, 50, 0, 0, 1, {STOP}, APP, false, 0},
        // Still low: nothing changes, the sound is not started again.
        {1, 50, 1, 1, 0, {}, NONE, true, 1},
        {2, 50, 5, 1, 1, {}, NONE, true, 2},
        {1, 1, 2, 0, 0, {}, NONE, true, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "phase " << r.phase << ", ExFree " << r.exFree << ", lowCount "
                                        << r.lowCount << ", ExBeep " << r.exBeep << ", WavLoop " << r.wavLoop);
        StartFrom(r.phase, r.exFree, r.exBeep, r.wavLoop);
        fake.ResetCounts();

        UpdateAlert(w(), r.lowCount);

        ASSERT_NO_FATAL_FAILURE(ExpectSounds(fake.soundCalls, r.sounds));
        std::vector<HICON> images = Images();
        EXPECT_EQ(images, r.image == APP ? std::vector<HICON>{appIcon} : std::vector<HICON>{});
        // KillTimer succeeds only for a timer that exists.
        EXPECT_EQ(KillTimer(w(), TIMER_BLINK) != 0, r.timer);
        EXPECT_EQ(alertPhase, r.next);
    }
}

TEST_F(AlertTest, BlinkAlternatesWarningFirstAndAStaleTickDoesNothing) {
    struct Row {
        int phase;
        bool warning;  // else the application icon; ignored without image
        bool image;
        int next;
    } rows[] = {{1, true, true, 2}, {2, false, true, 1}, {0, false, false, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "phase " << r.phase);
        alertPhase = r.phase;
        fake.ResetCounts();
        BlinkTrayIcon(w());
        std::vector<HICON> want;
        if (r.image)
            want.push_back(r.warning ? WarningIcon() : appIcon);
        EXPECT_EQ(Images(), want);
        EXPECT_EQ(alertPhase, r.next);
        EXPECT_TRUE(fake.soundCalls.empty());
    }
    // After a stale tick the next refresh without a low drive finds no
    // alert to end.
    fake.ResetCounts();
    UpdateAlert(w(), 0);
    EXPECT_TRUE(fake.soundCalls.empty());
    EXPECT_TRUE(fake.trayCalls.empty());
}

TEST_F(AlertTest, BlinkTimerTicksOnTheWindowOnlyWhileTheAlertRuns) {
    UpdateAlert(w(), 1);
    PumpFor(1200);
    int ticks = window.ticks(TIMER_BLINK);
    EXPECT_GE(ticks, 1);
    EXPECT_LE(ticks, 3);
    UpdateAlert(w(), 0);
    window.ResetTicks();
    PumpFor(1100);
    EXPECT_EQ(window.ticks(TIMER_BLINK), 0);
}

TEST_F(AlertTest, RestartAfterSettingsStopsAndPlaysOnlyForARunningAlertWithSound) {
    struct Row {
        int phase;
        DWORD exBeep, wavLoop;
        const char* wav;
        std::vector<Sound> sounds;
    } rows[] = {
        {0, 1, 1, nullptr, {STOP}},
        {1, 1, 0, nullptr, {STOP, {EXCLAMATION, 0x12011}}},
        {2, 1, 1, "C:\\sounds\\alarm.wav", {STOP, {"C:\\sounds\\alarm.wav", 0x22019}}},
        {1, 0, 1, nullptr, {STOP}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "phase " << r.phase << ", ExBeep " << r.exBeep);
        StartFrom(r.phase, defaultSettings.ExFree, r.exBeep, r.wavLoop);
        if (r.wav)
            strcpy(AppSettings.Wav, r.wav);
        fake.ResetCounts();
        RestartAlertSound();
        ASSERT_NO_FATAL_FAILURE(ExpectSounds(fake.soundCalls, r.sounds));
        // Neither the phase, the icon nor the timer is touched.
        EXPECT_EQ(alertPhase, r.phase);
        EXPECT_TRUE(fake.trayCalls.empty());
        EXPECT_EQ(KillTimer(w(), TIMER_BLINK) != 0, r.phase != 0);
    }
}

// The end of the settings dialog: an alert switched off by OK ends at
// once; one that stays on gets its sound again after OK and after
// Cancel alike, since a preview may have held the sound channel.
TEST_F(AlertTest, SettingsDialogEndEndsASwitchedOffAlertOrStartsItsSoundAgain) {
    const Sound ONCE = {EXCLAMATION, 0x12011}, LOOPED = {EXCLAMATION, 0x12019};
    struct Row {
        const char* name;
        int phase;
        LONG exFree;
        DWORD exBeep, wavLoop;
        bool committed;
        std::vector<Sound> sounds;
        bool appImage, timer;
        int next;
    } rows[] = {
        {"OK switches a looped alert off", 1, 0, 1, 1, true, {STOP}, true, false, 0},
        {"OK switches a silent alert off", 2, 0, 0, 0, true, {STOP}, true, false, 0},
        {"OK keeps the alert", 1, 50, 1, 0, true, {STOP, ONCE}, false, true, 1},
        {"OK keeps the alert, looped", 2, 50, 1, 1, true, {STOP, LOOPED}, false, true, 2},
        {"OK keeps a silent alert", 2, 50, 0, 0, true, {STOP}, false, true, 2},
        {"OK without an alert", 0, 0, 1, 0, true, {STOP}, false, false, 0},
        {"Cancel during an alert", 1, 50, 1, 0, false, {STOP, ONCE}, false, true, 1},
        {"Cancel during a looped alert", 2, 50, 1, 1, false, {STOP, LOOPED}, false, true, 2},
        {"Cancel during a silent alert", 1, 50, 0, 1, false, {}, false, true, 1},
        {"Cancel without an alert", 0, 50, 1, 1, false, {}, false, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        StartFrom(r.phase, r.exFree, r.exBeep, r.wavLoop);
        SetTrayIcon(w(), WarningIcon());  // the warning shows when the dialog ends
        fake.ResetCounts();
        AlertAfterSettings(w(), r.committed);
        ASSERT_NO_FATAL_FAILURE(ExpectSounds(fake.soundCalls, r.sounds));
        EXPECT_EQ(Images(), r.appImage ? std::vector<HICON>{appIcon} : std::vector<HICON>{});
        EXPECT_EQ(KillTimer(w(), TIMER_BLINK) != 0, r.timer);
        EXPECT_EQ(alertPhase, r.next);
    }
}

// The real main window: a low drive found by its first paint starts the
// alert, the blink timer drives the images in turn, warning icon first,
// and the paint after the drive recovered stops them.
class AlertWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        fake.drives['C' - 'A'].free = 10 * MB;
    }
    // The image changes handed to the shell; tip updates of the paints
    // are left out.
    std::vector<TrayRecord> ImageCalls() const {
        std::vector<TrayRecord> calls;
        for (const TrayCall& call : fake.trayCalls)
            if (call.record.uFlags == NIF_ICON)
                calls.push_back(call.record);
        return calls;
    }
};

TEST_F(AlertWindowTest, MainWindowBlinksWarningFirstThenStopsOnTheApplicationIcon) {
    MainWindowFixture app;
    ASSERT_TRUE(app.started());
    EXPECT_EQ(alertPhase, 1);
    ASSERT_NO_FATAL_FAILURE(ExpectSounds(fake.soundCalls, {{EXCLAMATION, 0x12011}}));
    EXPECT_TRUE(ImageCalls().empty()) << "the image waits for the first blink";
    PumpFor(250);
    EXPECT_TRUE(ImageCalls().empty()) << "the first blink comes 500 ms after the start";
    DWORD start = GetTickCount();
    while (ImageCalls().size() < 4 && GetTickCount() - start < 4000)
        PumpFor(20);
    std::vector<TrayRecord> blinks = ImageCalls();
    ASSERT_GE(blinks.size(), 4u);
    EXPECT_GE(GetTickCount() - start, 1200u) << "four blinks take at least 1.5 s from the start";
    HICON warning = TrayWarningIcon();
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "blink " << i);
        EXPECT_EQ(blinks[i].hIcon, i % 2 == 0 ? warning : appIcon);
        EXPECT_EQ(blinks[i].hWnd, mainWindow);
        EXPECT_EQ(blinks[i].uID, 1u);
        EXPECT_STREQ(blinks[i].szTip, "Velmorant");
    }
    EXPECT_EQ(fake.soundCalls.size(), 1u) << "the sound is not started again";

    // The end has an image to change only while the warning shows.
    if (ImageCalls().back().hIcon != warning)
        SendMessageA(mainWindow, WM_TIMER, TIMER_BLINK, 0);
    ASSERT_EQ(ImageCalls().back().hIcon, warning);
    fake.drives['C' - 'A'].free = 60 * MB;
    fake.ResetCounts();
    SendMessageA(mainWindow, WM_COMMAND, IDM_REFRESH_NOW, 0);
    SettleDrives(mainWindow);  // the refresh's answers
    EXPECT_EQ(alertPhase, 0);
    ASSERT_NO_FATAL_FAILURE(ExpectSounds(fake.soundCalls, {STOP}));
    ASSERT_EQ(ImageCalls().size(), 1u);
    EXPECT_EQ(ImageCalls()[0].hIcon, appIcon);
    PumpFor(1100);
    EXPECT_EQ(ImageCalls().size(), 1u) << "no blink after the end";
    // A tick that was still queued changes nothing.
    SendMessageA(mainWindow, WM_TIMER, TIMER_BLINK, 0);
    EXPECT_EQ(ImageCalls().size(), 1u);
    EXPECT_EQ(alertPhase, 0);
}

}  // namespace
