// The folder usage dialog of the real program, opened by a click on a
// drive's bar and read through its tree control.
#include <gtest/gtest.h>
#include "tests/support/folder_tree.h"
#include "tests/support/screen_capture.h"
#include "tests/support/settings_registry.h"
#include "tests/support/velmorant_process.h"
#include "tests/support/wine_drives.h"

namespace {

const char PROGRESS_MARK[] = "\x28\x8c\x9f\x8d\xf5\x92\x86\x2e\x2e\x2e\x29";  // "(検索中...)"

class FolderDialogE2e : public ::testing::Test {
protected:
    void SetUp() override {
        DeleteSettingsKey();
        if (TestEnvDir().empty())
            GTEST_SKIP() << "no test environment";
        letter = FreeDriveLetter();
        ASSERT_TRUE(letter);
        root = TestEnvDir() + "/work/e2efolders";
        ASSERT_EQ(RunUnixShell("rm -rf '" + root + "'; mkdir -p '" + root + "'; cd '" + root +
                               "'\nmkdir -p Beta/inner Alpha gamma\ntruncate -s 3145728 Beta/inner/f\n"
                               "truncate -s 1048576 Alpha/f\n"),
                  0);
        ASSERT_TRUE(defined = DefineDrive(letter, root, DRIVE_FIXED));
        ASSERT_TRUE(app.Start());
    }
    void TearDown() override {
        if (app.running())
            app.Close();
        if (defined)
            RemoveDrive(letter);
        if (!root.empty())
            RunUnixShell("rm -rf '" + root + "'");
        DeleteSettingsKey();
    }
    HWND Dialog() { return FindProcessWindow(app.processId(), "#32770"); }
    HWND OpenFor(char drive) { return OpenFolderDialog(app, drive); }
    static bool Finished(TreeReader& reader, size_t top) {
        std::vector<std::string> labels = reader.AllLabels();
        return labels.size() >= top && CountInProgress(labels) == 0;
    }
    char letter = 0;
    bool defined = false;
    std::string root;
    VelmorantProcess app;
};

TEST_F(FolderDialogE2e, ClickOnABarScansThatDriveAndClosesAtOnce) {
    HWND dialog = OpenFor(letter);
    ASSERT_TRUE(dialog);
    char caption[128] = "";
    GetWindowTextA(dialog, caption, sizeof caption);
    EXPECT_STREQ(caption + 1, "ドライブのフォルダ別使用容量");
    HWND tree = GetDlgItem(dialog, 1024);
    TreeReader reader(tree, app.processId());
    ASSERT_TRUE(reader.ok());
    ASSERT_TRUE(WaitUntil([&] { return Finished(reader, 4); }, 10000));
    std::vector<TreeReader::Item> top = reader.Children(TVI_ROOT);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].label, "Alpha..............................[    1MB]");
    EXPECT_EQ(top[1].label, "Beta...............................[    3MB]");
    EXPECT_EQ(top[2].label, "gamma..............................[    0MB]");

    // Expanding shows the open folder, collapsing the closed one again.
    IconSteps steps = ExpandAndCollapse(reader, tree, top[1].handle);
    EXPECT_EQ(steps.expanded, 1);
    EXPECT_EQ(steps.expandedSelected, 1);
    EXPECT_EQ(steps.collapsed, 0);
    EXPECT_EQ(steps.collapsedSelected, 0);

    DWORD start = GetTickCount();
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 2000));
    EXPECT_LT(GetTickCount() - start, 200u);
    EXPECT_EQ(app.Close(), 0);
}

// A name cut at the size column inside a double-byte character, and the
// selection that stays in sight when the tree does not have the focus.
TEST_F(FolderDialogE2e, CutNamesKeepTheirBracketAndTheSelectionStaysShown) {
    // 34 letters then 表 (95 5C in code page 932) across the 35th byte.
    ASSERT_EQ(RunUnixShell("cd '" + root + "' && mkdir abcdefghijklmnopqrstuvwxyz01234567\xe8\xa1\xa8xyz"), 0);
    HWND dialog = OpenFor(letter);
    ASSERT_TRUE(dialog);
    HWND tree = GetDlgItem(dialog, 1024);
    LONG style = GetWindowLongA(tree, GWL_STYLE);
    // The template's 0x50810037; the control trades its WS_BORDER for a
    // client edge when it is created.
    EXPECT_EQ(DWORD(style) & ~DWORD(WS_CLIPSIBLINGS), 0x50810037u & ~DWORD(WS_BORDER)) << std::hex << style;
    EXPECT_TRUE(GetWindowLongA(tree, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    TreeReader reader(tree, app.processId());
    ASSERT_TRUE(reader.ok());
    ASSERT_TRUE(WaitUntil([&] { return Finished(reader, 5); }, 10000));  // with Beta's inner
    std::vector<TreeReader::Item> top = reader.Children(TVI_ROOT);
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[0].label, "abcdefghijklmnopqrstuvwxyz01234567.[    0MB]");
    EXPECT_EQ(top[1].label, "Alpha..............................[    1MB]");

    // The close button has the focus; the selected folder keeps its
    // highlight, in the colour of a selection without the focus.
    HWND close = GetDlgItem(dialog, IDOK);
    PostMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(close), TRUE);
    SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(top[2].handle));
    RECT label = {};
    ASSERT_TRUE(reader.LabelRect(top[2].handle, &label));
    MapWindowPoints(tree, nullptr, reinterpret_cast<POINT*>(&label), 2);
    COLORREF unfocused = GetSysColor(COLOR_BTNFACE);
    ASSERT_NE(unfocused, GetSysColor(COLOR_WINDOW));
    auto shaded = [&] {
        ScreenImage shot = CaptureScreen(label);
        size_t n = 0;
        for (COLORREF pixel : shot.pixels)
            n += pixel == unfocused;
        return n >= shot.pixels.size() / 2;
    };
    EXPECT_TRUE(WaitUntil([&] {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info);
        return info.hwndFocus == close && shaded();
    }, 5000));
    EXPECT_EQ(app.Close(), 0);
}

// Drive Z: is the whole Unix tree: a scan that takes far longer than the
// test.
TEST_F(FolderDialogE2e, ClosingDuringALargeScanIsPromptAndEndsTheWorker) {
    int threadsBefore = ProcessThreadCount(app.processId());
    HWND dialog = OpenFor('Z');
    ASSERT_TRUE(dialog);
    HWND tree = GetDlgItem(dialog, 1024);
    TreeReader reader(tree, app.processId());
    ASSERT_TRUE(reader.ok());
    // Folders appear with the mark while they are scanned.
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (const TreeReader::Item& item : reader.Children(TVI_ROOT))
                if (item.label.find(PROGRESS_MARK) != std::string::npos)
                    return true;
            return false;
        },
        10000));
    Sleep(500);
    DWORD start = GetTickCount();
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 5000));
    EXPECT_LT(GetTickCount() - start, 200u);
    EXPECT_TRUE(WaitUntil([&] { return ProcessThreadCount(app.processId()) <= threadsBefore; }, 1000))
        << ProcessThreadCount(app.processId()) << " threads, " << threadsBefore << " before";

    // Opening again starts a fresh scan at once.
    start = GetTickCount();
    dialog = OpenFor('Z');
    ASSERT_TRUE(dialog);
    EXPECT_LT(GetTickCount() - start, 3000u);
    TreeReader again(GetDlgItem(dialog, 1024), app.processId());
    EXPECT_TRUE(WaitUntil([&] { return !again.Children(TVI_ROOT).empty(); }, 10000));

    // Exiting while the scan runs closes the dialog first, then the program.
    PostMessageA(app.window(), WM_COMMAND, 2003, 0);
    EXPECT_EQ(app.WaitForExit(5000), 0);
}

// A release over a bar opens nothing unless the button also went down on
// that bar: above all the second release of a double-click on the tray
// icon, once the window is back under the mouse.
TEST_F(FolderDialogE2e, ReleaseWithoutAPressOnTheBarOpensNothing) {
    const UINT WM_TRAYICON = WM_APP + 100;
    HWND w = app.window();
    int row = 0;
    HWND dialog = OpenFolderDialog(app, letter, &row);  // a click on the bar opens it
    ASSERT_TRUE(dialog);
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 3000));
    const LPARAM bar = MAKELPARAM(100, row * 30 + 20), header = MAKELPARAM(100, row * 30 + 5);
    struct Case {
        const char* what;
        bool fromTray;
        LPARAM pressedAt;  // 0: no press in the window
    } cases[] = {
        {"the second release of a double-click on the tray icon", true, 0},
        {"a release without a press", false, 0},
        {"pressed beside the bar, released on it", false, header},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fromTray) {
            SendMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            ASSERT_FALSE(IsWindowVisible(w));
            SendMessageA(w, WM_TRAYICON, 1, WM_LBUTTONDBLCLK);
            ASSERT_TRUE(IsWindowVisible(w));
        }
        if (c.pressedAt) {
            SendMessageA(w, WM_MOUSEMOVE, 0, c.pressedAt);
            SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, c.pressedAt);
        }
        SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, bar);
        // A dialog would keep the release from returning until it closed.
        DWORD_PTR ignored;
        EXPECT_TRUE(SendMessageTimeoutA(w, WM_LBUTTONUP, 0, bar, SMTO_NORMAL, 3000, &ignored));
        EXPECT_EQ(Dialog(), nullptr) << "a folder dialog opened";
        if (HWND opened = Dialog()) {
            PostMessageA(opened, WM_COMMAND, IDCANCEL, 0);
            WaitUntil([&] { return !IsWindow(opened); }, 3000);
        }
    }
    EXPECT_EQ(app.Close(), 0);
}

}  // namespace
