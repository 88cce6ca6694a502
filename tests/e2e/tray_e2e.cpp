// The real program's tray icon in the Wine desktop's notification area:
// it blinks between the application icon and the warning icon while a
// real drive is low, and settles on the application icon once space is
// freed.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <algorithm>
#include <string>
#include <vector>
#include "tests/support/screen_capture.h"
#include "tests/support/tray_tips.h"
#include "tests/support/settings_registry.h"
#include "tests/support/velmorant_process.h"
#include "tests/support/wine_drives.h"

namespace {

const char LETTER = 'M';
const ULONGLONG MIB = 1048576;

class TrayBlink : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SizedDrivesAvailable())
            GTEST_SKIP() << "the sized tmpfs drives are not mounted (needs root or a user namespace)";
        DeleteSettingsKey();
        folder = SizedDrive('a');  // 64 MiB
        ASSERT_TRUE(DefineDrive(LETTER, folder, DRIVE_FIXED));
        defined = true;
        ASSERT_TRUE(SetDriveFree(folder, 60 * MIB));  // above the 50 MB threshold
        WriteDwordSetting("ShowTime", 1000);
        WriteDwordSetting("ExFree", 50);
        WriteDwordSetting("ExFlag", 0);
        WriteDwordSetting("TipDrive", LETTER - 'A');
    }
    void TearDown() override {
        if (defined) {
            ClearDrive(folder);
            RemoveDrive(LETTER);
        }
        DeleteSettingsKey();
    }
    std::string folder;
    bool defined = false;
};

// Colour classes that tell the two images apart: the warning triangle is
// orange and yellow, the application icon's magnifying glass cyan.
bool Warm(COLORREF c) { return GetRValue(c) >= 180 && GetGValue(c) >= 60 && GetBValue(c) <= 100; }
bool Cyan(COLORREF c) { return GetRValue(c) <= 120 && GetGValue(c) >= 150 && GetBValue(c) >= 150; }

struct Colours {
    int warm = 0, cyan = 0;
};
Colours Count(const ScreenImage& image) {
    Colours n;
    for (COLORREF c : image.pixels) {
        n.warm += Warm(c);
        n.cyan += Cyan(c);
    }
    return n;
}

// The icon as the test process draws it at the tray's icon size over a
// plain background.
Colours DrawnColours(HICON icon) {
    int size = GetSystemMetrics(SM_CXSMICON);
    ScreenImage plain;
    plain.area = {0, 0, size, size};
    plain.width = plain.height = size;
    plain.pixels.assign(size_t(size) * size, RGB(255, 255, 255));
    return Count(DrawIconOver(plain, icon, plain.area));
}

std::string Describe(const RECT& r) {
    char text[64];
    snprintf(text, sizeof text, "(%ld,%ld)-(%ld,%ld)", r.left, r.top, r.right, r.bottom);
    return text;
}

TEST_F(TrayBlink, LowDriveBlinksTheTrayIconUntilSpaceIsFreed) {
    // The system warning icon and the program's icon, as this process
    // draws them, show the colour classes apart.
    HMODULE exe = LoadLibraryExA(VelmorantExePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(exe, nullptr);
    HICON programIcon = LoadIconA(exe, MAKEINTRESOURCEA(101));
    ASSERT_NE(programIcon, nullptr);
    Colours warningDrawn = DrawnColours(LoadIconA(nullptr, IDI_WARNING));
    Colours programDrawn = DrawnColours(programIcon);
    DestroyIcon(programIcon);
    FreeLibrary(exe);
    EXPECT_GT(warningDrawn.warm, 10);
    EXPECT_EQ(warningDrawn.cyan, 0);
    EXPECT_GT(programDrawn.cyan, 4);
    EXPECT_EQ(programDrawn.warm, 0);

    const RECT bar = TaskbarArea();
    const ScreenImage without = CaptureTray(bar);
    VelmorantProcess app;
    ASSERT_TRUE(app.Start());
    // Hidden in the tray the window uncovers the notification area.
    PostMessageA(app.window(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(app.window()); }, 5000));
    RECT box = {0, 0, 0, 0};
    ScreenImage shown;
    WaitUntil([&] {
        shown = CaptureTray(bar);
        box = TrayIconBox(shown);
        return !IsRectEmpty(&box) && Count(shown.Part(box)).cyan > 4;
    }, 5000);
    ASSERT_FALSE(IsRectEmpty(&box)) << "no tray icon in the notification area";
    EXPECT_LE(box.right - box.left, 32) << Describe(box);
    EXPECT_LE(box.bottom - box.top, 32) << Describe(box);
    EXPECT_FALSE(SameImage(without.Part(box), shown.Part(box))) << "the icon is there only with the program";
    const ScreenImage appImage = shown.Part(box);
    Colours appColours = Count(appImage);
    EXPECT_GT(appColours.cyan, 4) << "the application icon at " << Describe(box);
    EXPECT_EQ(appColours.warm, 0);
    auto showsApp = [&] { return SameImage(CaptureTray(box), appImage); };
    // The application icon, or what the capture shows instead.
    auto appIconShown = [&] {
        ScreenImage now = CaptureTray(box);
        if (SameImage(now, appImage))
            return testing::AssertionSuccess();
        Colours c = Count(now);
        return testing::AssertionFailure() << "the icon at " << Describe(box) << " has " << c.warm
                                           << " warm and " << c.cyan << " cyan pixels";
    };
    auto showsWarning = [&] {
        Colours c = Count(CaptureTray(box));
        return c.warm > 4 && c.cyan == 0;
    };
    // Stable while no drive is low: two refreshes of 300 ms and more.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "capture " << i << " before the alert");
        EXPECT_TRUE(appIconShown());
        Sleep(200);
    }

    // Below the threshold: the next refresh starts the alert, whose blinks
    // show the warning icon and the application icon by turns.
    ASSERT_TRUE(SetDriveFree(folder, 16 * MIB));
    EXPECT_TRUE(WaitUntil(showsWarning, 5000)) << "the warning icon did not show";
    EXPECT_TRUE(WaitUntil(showsApp, 3000)) << "the application icon did not come back between blinks";
    EXPECT_TRUE(WaitUntil(showsWarning, 3000)) << "the warning icon did not show again";

    // Space freed: the next refresh ends the alert on the application icon,
    // which then stays longer than a blink lasts.
    ASSERT_TRUE(SetDriveFree(folder, 60 * MIB));
    auto staysApp = [&] {
        DWORD start = GetTickCount();
        while (GetTickCount() - start < 800)
            if (!showsApp())
                return false;
        return true;
    };
    EXPECT_TRUE(WaitUntil(staysApp, 5000)) << "the alert did not end on the application icon";
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(testing::Message() << "capture " << i << " after the alert");
        EXPECT_TRUE(appIconShown());
        Sleep(250);
    }

    EXPECT_EQ(app.Close(), 0);
    // The icon leaves with the program.
    EXPECT_TRUE(WaitUntil([&] { return !showsApp(); }, 3000)) << "the icon stayed after the program ended";
}

// The settings dialog's warning page: the page with the alert box.
BOOL CALLBACK FindWarningPage(HWND child, LPARAM found) {
    if (GetDlgItem(child, 1017))
        *reinterpret_cast<HWND*>(found) = child;
    return TRUE;
}

// Switching the alert off in the settings dialog during an alert ends it
// at once: the blinking stops on the application icon although the next
// refresh is a minute away.
TEST_F(TrayBlink, AlertSwitchedOffInTheSettingsStopsBlinkingAtOnce) {
    WriteDwordSetting("ShowTime", 60000);
    ASSERT_TRUE(SetDriveFree(folder, 16 * MIB));  // low from the first paint
    const RECT bar = TaskbarArea();
    VelmorantProcess app;
    ASSERT_TRUE(app.Start());
    PostMessageA(app.window(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(app.window()); }, 5000));
    RECT box = {0, 0, 0, 0};
    ASSERT_TRUE(WaitUntil([&] { return box = TrayIconBox(CaptureTray(bar)), !IsRectEmpty(&box); }, 5000))
        << "no tray icon in the notification area";
    auto Warning = [&] { return Count(CaptureTray(box)).warm > 4; };
    ASSERT_TRUE(WaitUntil(Warning, 3000)) << "the alert does not blink at " << Describe(box);

    PostMessageA(app.window(), WM_COMMAND, 2001, 0);  // the settings command
    HWND dialog = WaitForProcessWindow(app.processId(), "#32770", "\x90\xDD\x92\xE8", 10000);  // 設定
    ASSERT_TRUE(dialog);
    HWND warningPage = nullptr;
    EnumChildWindows(dialog, FindWarningPage, reinterpret_cast<LPARAM>(&warningPage));
    ASSERT_TRUE(warningPage);
    SendMessageA(GetDlgItem(warningPage, 1017), BM_SETCHECK, BST_UNCHECKED, 0);
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 5000));

    // Four blink periods: the warning image never comes back.
    bool warningSeen = false, applicationIcon = true;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 2000) {
        Colours c = Count(CaptureTray(box));
        warningSeen = warningSeen || c.warm > 4;
        applicationIcon = applicationIcon && c.cyan > 4;
        Sleep(50);
    }
    EXPECT_FALSE(warningSeen) << "the icon still blinks after the OK";
    EXPECT_TRUE(applicationIcon) << "the application icon is not back";
    EXPECT_EQ(app.Close(), 0);
}

// The tip a user sees on pointing at the icon, read from the shell's own
// tooltips: the product name while the window is shown, the tray drive's
// figures while hidden, new figures after a change, and the figures again
// after the icon was added anew (the new icon carries the product name,
// so the next refresh must send the tip although it has not changed),
// and the product name again once the window is back.
class TrayTip : public TrayBlink {};

TEST_F(TrayTip, NotificationAreaShowsTheTipTheProgramLastSet) {
    WriteDwordSetting("ExFree", 0);  // no alert: only the tip changes
    const std::vector<HWND> before = NotificationAreaTooltips();
    VelmorantProcess app;
    ASSERT_TRUE(app.Start());
    HWND tooltip = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (tooltip = NewTooltip(before)) != nullptr; }, 5000))
        << "no tooltip of a new icon in the notification area";
    auto Tip = [&] { return TipOf(tooltip); };
    auto Shows = [&](const std::string& tip) { return WaitUntil([&] { return Tip() == tip; }, 5000); };
    EXPECT_TRUE(Shows("Velmorant")) << Tip();

    const std::string figures60 = std::string(1, LETTER) + ":    60MB/   64MB";
    const std::string figures20 = std::string(1, LETTER) + ":    20MB/   64MB";
    PostMessageA(app.window(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(app.window()); }, 5000));
    EXPECT_TRUE(Shows(figures60)) << Tip();

    ASSERT_TRUE(SetDriveFree(folder, 20 * MIB));
    EXPECT_TRUE(Shows(figures20)) << Tip();

    // The notification area asks for the icons again: the icon gets the
    // product name back, and the next refresh puts the figures there
    // again although they are the ones sent before.
    const UINT taskbarCreated = RegisterWindowMessageA("TaskbarCreated");
    for (UINT message : {taskbarCreated, UINT(0xCD3E)}) {
        SCOPED_TRACE(testing::Message() << "message 0x" << std::hex << message);
        DWORD_PTR result = 0;
        ASSERT_NE(SendMessageTimeoutA(app.window(), message, 0, 0, SMTO_NORMAL, 5000, &result), 0);
        EXPECT_TRUE(Shows(figures20)) << Tip();
    }

    // Back on screen the tip reads the product name again, brought back
    // from the icon and by a second start of the program alike.
    auto Visible = [&](bool visible) {
        return WaitUntil([&] { return (IsWindowVisible(app.window()) != FALSE) == visible; }, 5000);
    };
    PostMessageA(app.window(), 0x8064, 1, WM_LBUTTONDBLCLK);
    ASSERT_TRUE(Visible(true));
    EXPECT_TRUE(Shows("Velmorant")) << Tip();

    PostMessageA(app.window(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(Visible(false));
    EXPECT_TRUE(Shows(figures20)) << Tip();
    VelmorantProcess second;
    ASSERT_TRUE(second.Launch());
    EXPECT_EQ(second.WaitForExit(20000), 0);
    ASSERT_TRUE(Visible(true));
    EXPECT_TRUE(Shows("Velmorant")) << "after a second start: " << Tip();
    EXPECT_EQ(app.Close(), 0);
}

// A drive made low while the program is in the tray: the shell shows one
// notice naming it with its free space, none while the alert lasts, and
// one again once the alert has ended and starts anew.
TEST_F(TrayBlink, LowDriveInTheTrayGetsOneNoticeAtEachStartOfTheAlert) {
    if (!NotificationAreaShowsBalloons())
        GTEST_SKIP() << "this notification area shows no balloon notice at all (a notice of the test's own "
                        "never came up): the notice on the screen cannot be seen here; the records the shell "
                        "receives are checked in-process (LowSpaceNoticeWindow.*)";
    VelmorantProcess app;
    ASSERT_TRUE(app.Start());
    PostMessageA(app.window(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(app.window()); }, 5000));
    // Several refreshes without a low drive: no notice.
    Sleep(1000);
    EXPECT_TRUE(ShownBalloons().empty());
    // "Mドライブの空き容量が少なくなっています（残り 10MB）"
    const std::string want = "M\x83\x68\x83\x89\x83\x43\x83\x75\x82\xcc\x8b\xf3\x82\xab\x97\x65\x97\xca\x82\xaa"
                             "\x8f\xad\x82\xc8\x82\xad\x82\xc8\x82\xc1\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x69\x8e"
                             "\x63\x82\xe8 10MB\x81\x6a";
    std::vector<HWND> seen;
    // Every notice shown until the deadline, each once.
    auto watch = [&](DWORD ms) {
        DWORD start = GetTickCount();
        while (GetTickCount() - start < ms) {
            for (HWND b : ShownBalloons())
                if (std::find(seen.begin(), seen.end(), b) == seen.end()) {
                    seen.push_back(b);
                    std::vector<std::string> texts = TooltipTexts(b);
                    EXPECT_EQ(texts, std::vector<std::string>{want});
                }
            Sleep(20);
        }
    };
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(testing::Message() << "alert start " << start);
        ASSERT_TRUE(SetDriveFree(folder, 10 * MIB));
        ASSERT_TRUE(WaitUntil([&] { return !ShownBalloons().empty(); }, 5000)) << "no notice";
        // Through several refreshes of the low drive.
        watch(2000);
        EXPECT_EQ(seen.size(), size_t(start));
        // The alert ends; the notice goes with its time or stays, but no
        // other comes.
        ASSERT_TRUE(SetDriveFree(folder, 60 * MIB));
        watch(1500);
        EXPECT_EQ(seen.size(), size_t(start));
        // A notice still shown must not be taken for the next one.
        ASSERT_TRUE(WaitUntil([&] { return ShownBalloons().empty(); }, 30000)) << "the notice never went";
    }
    EXPECT_EQ(app.Close(), 0);
}

}  // namespace
