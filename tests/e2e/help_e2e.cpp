// The help command of the real program: the page beside the program that
// no program can show, and a program copied where no page lies beside it.
#include <gtest/gtest.h>
#include <string>
#include "tests/support/folder_tree.h"
#include "tests/support/page_association.h"
#include "tests/support/screen_capture.h"
#include "tests/support/settings_registry.h"
#include "tests/support/velmorant_process.h"
#include "tests/support/wine_drives.h"

namespace {

const int IDM_HELP = 2007;

// The message box's icon as the user sees it, against the system icon
// drawn here over the box's own background.
double IconDistance(HWND box, LPCSTR systemIcon) {
    HWND shown = GetDlgItem(box, 0x440);
    RECT place;
    if (!shown || !GetWindowRect(shown, &place))
        return 1e9;
    ScreenImage seen = CaptureScreen(place);
    ScreenImage plain = seen;
    plain.pixels.assign(plain.pixels.size(), seen.at(0, 0));
    return ImageDistance(seen, DrawIconOver(plain, LoadIconA(nullptr, systemIcon), place));
}

class Help : public ::testing::Test {
protected:
    void SetUp() override {
        DeleteSettingsKey();
        WriteDwordSetting("ShowFlag", 0);  // no rows: the window is small and stays out of the way
    }
    void TearDown() override { DeleteSettingsKey(); }
    // Asks the program for help and waits for its message box.
    static HWND AskForHelp(const VelmorantProcess& app, const char* title) {
        PostMessageA(app.window(), WM_COMMAND, IDM_HELP, 0);
        return WaitForMessageBox(app.processId(), title, 15000);
    }
    static void ExpectIcon(HWND box, LPCSTR icon, LPCSTR other) {
        // The box may still be painting when it first shows.
        double toIcon = 1e9;
        WaitUntil([&] { return (toIcon = IconDistance(box, icon)) < 2.0; }, 3000);
        double toOther = IconDistance(box, other);
        EXPECT_LT(toIcon, 2.0);
        EXPECT_LT(toIcon, toOther);
    }
};

TEST_F(Help, PageBesideTheProgramThatNothingOpensIsReportedAsNotOpened) {
    std::string page = VelmorantExePath();
    page = page.substr(0, page.rfind('\\') + 1) + "readme.html";
    ASSERT_NE(GetFileAttributesA(page.c_str()), INVALID_FILE_ATTRIBUTES) << "the build puts " << page;
    NoProgramForPages noProgram;
    ASSERT_TRUE(noProgram.ok());
    VelmorantProcess app;
    ASSERT_TRUE(app.Start());
    HWND box = AskForHelp(app, "\x83\x47\x83\x89\x81\x5B");  // エラー
    ASSERT_TRUE(box) << "no error message";
    EXPECT_EQ(MessageBoxText(box), "readme.html を開けませんでした。");
    EXPECT_EQ(GetWindow(box, GW_OWNER), app.window());
    ExpectIcon(box, IDI_ERROR, IDI_INFORMATION);
    DismissMessageBox(box);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box); }, 5000));
    EXPECT_EQ(FindProcessWindow(app.processId(), "#32770"), nullptr);
    EXPECT_EQ(app.Close(), 0);
}

TEST_F(Help, ProgramWithoutThePageBesideItSaysWhereThePageMustBe) {
    if (TestEnvDir().empty())
        GTEST_SKIP() << "no test environment";
    const std::string folder = TestEnvDir() + "/work/nohelp";
    struct RemovedAfterwards {
        std::string folder;
        ~RemovedAfterwards() { RunUnixShell("rm -rf '" + folder + "'"); }
    } removed{folder};
    ASSERT_EQ(RunUnixShell("rm -rf '" + folder + "'; mkdir -p '" + folder + "'"), 0);
    const std::string exe = WindowsPath(folder + "/velmorant.exe");
    ASSERT_TRUE(CopyFileA(VelmorantExePath().c_str(), exe.c_str(), FALSE));
    VelmorantProcess app(exe);
    ASSERT_TRUE(app.Start());
    HWND box = AskForHelp(app, "\x83\x77\x83\x8B\x83\x76");  // ヘルプ
    ASSERT_TRUE(box) << "no help message";
    EXPECT_EQ(MessageBoxText(box),
              "ファイル readme.html が見つかりません。\nこのプログラムと同じフォルダになければなりません。");
    EXPECT_EQ(GetWindow(box, GW_OWNER), app.window());
    ExpectIcon(box, IDI_INFORMATION, IDI_ERROR);
    DismissMessageBox(box);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box); }, 5000));
    EXPECT_EQ(app.Close(), 0);
}

}  // namespace
