// The folder usage dialog of the real program, opened by a click on a
// drive's bar and read through its tree control.
#include <gtest/gtest.h>
#include "tests/support/folder_tree.h"
#include "tests/support/screen_capture.h"
#include "tests/support/settings_registry.h"
#include "tests/support/soak.h"
#include "tests/support/velmorant_process.h"
#include "tests/support/wine_drives.h"
#include <map>
#include <sstream>

namespace {

const char PROGRESS_MARK[] = "\x28\x8c\x9f\x8d\xf5\x92\x86\x2e\x2e\x2e\x29";  // "(検索中...)"

// Three folders, one with a subfolder, at the Unix folder; SMALL_TREE are
// their labels once scanned.
bool MakeSmallTree(const std::string& dir) {
    return RunUnixShell("rm -rf '" + dir + "'; mkdir -p '" + dir + "'; cd '" + dir +
                        "'\nmkdir -p Beta/inner Alpha gamma\ntruncate -s 3145728 Beta/inner/f\n"
                        "truncate -s 1048576 Alpha/f\n") == 0;
}

const char* const SMALL_TREE[] = {"Alpha..............................[    1MB]",
                                  "Beta...............................[    3MB]",
                                  "gamma..............................[    0MB]"};

bool Finished(TreeReader& reader, size_t items) {
    std::vector<std::string> labels = reader.AllLabels();
    return labels.size() >= items && CountInProgress(labels) == 0;
}

// The real program over a drive letter of the test's: the settings
// cleared, a free letter; TearDown ends the program, removes the letter
// and the Unix files named in cleanup.
class FolderE2eTest : public ::testing::Test {
protected:
    void SetUp() override {
        DeleteSettingsKey();
        if (TestEnvDir().empty())
            GTEST_SKIP() << "no test environment";
        letter = FreeDriveLetter();
        ASSERT_TRUE(letter);
    }
    void TearDown() override {
        if (app.running())
            app.Close();
        if (defined)
            RemoveDrive(letter);
        if (!cleanup.empty())
            RunUnixShell("rm -rf " + cleanup);
        DeleteSettingsKey();
    }
    bool Ready() const { return !IsSkipped() && !HasFatalFailure(); }
    char letter = 0;
    bool defined = false;
    std::string cleanup;  // quoted Unix paths
    VelmorantProcess app;
};

class FolderDialogE2e : public FolderE2eTest {
protected:
    void SetUp() override {
        FolderE2eTest::SetUp();
        if (!Ready())
            return;
        root = TestEnvDir() + "/work/e2efolders";
        cleanup = "'" + root + "'";
        ASSERT_TRUE(MakeSmallTree(root));
        ASSERT_TRUE(defined = DefineDrive(letter, root, DRIVE_FIXED));
        ASSERT_TRUE(app.Start());
    }
    HWND Dialog() { return FindProcessWindow(app.processId(), "#32770"); }
    HWND OpenFor(char drive) { return OpenFolderDialog(app, drive); }
    std::string root;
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
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(top[i].label, SMALL_TREE[i]);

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

// Clicks the bar of the given row; the dialog that opens, or null.
// elapsed receives the time from the release until the dialog shows,
// looked at every millisecond.
HWND ClickRow(const VelmorantProcess& app, int row, DWORD timeoutMs, DWORD* elapsed = nullptr) {
    LPARAM at = MAKELPARAM(100, row * 30 + 20);
    PostPress(app.window(), at);
    DWORD start = GetTickCount();
    PostMessageA(app.window(), WM_LBUTTONUP, 0, at);
    HWND dialog = nullptr;
    while (GetTickCount() - start < timeoutMs) {
        dialog = FindProcessWindow(app.processId(), "#32770", nullptr);
        if (dialog && IsWindowVisible(dialog))
            break;
        dialog = nullptr;
        Sleep(1);
    }
    if (elapsed)
        *elapsed = GetTickCount() - start;
    return dialog;
}

// The time until the window is gone, looked at every millisecond.
DWORD TimeUntilGone(HWND window, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (IsWindow(window) && GetTickCount() - start < timeoutMs)
        Sleep(1);
    return GetTickCount() - start;
}

// The slow drive's delay for one kind of call, in seconds, and the
// number of such calls so far.
bool SetSlowDelay(const char* operation, int seconds) {
    std::string text = std::to_string(seconds) + "\n";
    HANDLE file = CreateFileA(WindowsPath(TestEnvDir() + "/slowctl/" + operation).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
    CloseHandle(file);
    return ok;
}

long SlowCalls(const char* operation) {
    return atol(ReadUnixFile(TestEnvDir() + "/slowctl/count." + operation).c_str());
}

// A drive whose listings do not answer (the slow drive with a 25 s
// readdir): the worker of the dialog hangs in the system's call.
class FolderSlowDriveE2e : public FolderE2eTest {
protected:
    void SetUp() override {
        FolderE2eTest::SetUp();
        if (!Ready())
            return;
        const char* slow = getenv("VELMORANT_SLOWFS");
        if (!slow || strcmp(slow, "1") != 0)
            GTEST_SKIP() << "the slow drive is not available (it needs /dev/fuse, fuse3 and python3-fusepy)";
        std::string backing = TestEnvDir() + "/mnt/slowback/folders";
        cleanup = "'" + backing + "'";
        ASSERT_TRUE(MakeSmallTree(backing));
        ASSERT_TRUE(defined = DefineDrive(letter, TestEnvDir() + "/mnt/slow/folders", DRIVE_FIXED));
        ASSERT_TRUE(app.Start());
    }
    void TearDown() override {
        // The delay goes back to 0 whatever happened.
        SetSlowDelay("readdir", 0);
        FolderE2eTest::TearDown();
    }
};

TEST_F(FolderSlowDriveE2e, ClosingAndReopeningNeverWaitForAWorkerStuckInAListing) {
    int threadsBefore = ProcessThreadCount(app.processId());
    // The drive's row, found while it answers.
    int row = -1;
    HWND dialog = OpenFolderDialog(app, letter, &row);
    ASSERT_TRUE(dialog);
    {
        TreeReader reader(GetDlgItem(dialog, 1024), app.processId());
        ASSERT_TRUE(WaitUntil([&] { return Finished(reader, 4); }, 10000));
    }
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 2000));

    long calls = SlowCalls("readdir");
    ASSERT_TRUE(SetSlowDelay("readdir", 25));
    // This opening has no worker to wait for: what the later one may take
    // beyond it is waiting.
    DWORD plainOpening = 0;
    dialog = ClickRow(app, row, 5000, &plainOpening);
    ASSERT_TRUE(dialog);
    // The worker is inside the listing of the drive's root.
    ASSERT_TRUE(WaitUntil([&] { return SlowCalls("readdir") > calls; }, 10000));
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_LT(TimeUntilGone(dialog, 5000), 200u) << "closing waited for the stuck worker";

    DWORD opening = 0;
    dialog = ClickRow(app, row, 5000, &opening);
    ASSERT_TRUE(dialog);
    EXPECT_LT(opening, plainOpening + 200u)
        << "opening again waited for the stuck worker (an opening without one took " << plainOpening << " ms)";
    char caption[128] = "";
    GetWindowTextA(dialog, caption, sizeof caption);
    EXPECT_EQ(caption[0], letter);

    // Once the drive answers, the new dialog shows its own scan, each
    // folder once; the old worker ends without adding anything.
    ASSERT_TRUE(SetSlowDelay("readdir", 0));
    TreeReader reader(GetDlgItem(dialog, 1024), app.processId());
    ASSERT_TRUE(WaitUntil([&] { return Finished(reader, 4); }, 20000));
    EXPECT_TRUE(WaitUntil([&] { return ProcessThreadCount(app.processId()) <= threadsBefore; }, 10000))
        << ProcessThreadCount(app.processId()) << " threads, " << threadsBefore << " before";
    std::vector<TreeReader::Item> top = reader.Children(TVI_ROOT);
    ASSERT_EQ(top.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(top[i].label, SMALL_TREE[i]);
    EXPECT_EQ(reader.AllLabels().size(), 4u);
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 2000));
    EXPECT_EQ(app.Close(), 0);
}

// The deepest chain of folders Wine can open: its Unix paths stop at
// 4,096 bytes, and the letter's path runs through the prefix's
// dosdevices folder. The real program's worker must get through every
// level (a thread that died would leave "(検索中...)" behind) and give
// back every handle it took.
class FolderDeepChainE2e : public FolderE2eTest {
protected:
    void SetUp() override {
        FolderE2eTest::SetUp();
        if (!Ready())
            return;
        root = TestEnvDir() + "/work/e2edeep";
        cleanup = "'" + root + "' '" + root + ".files' '" + root + ".stderr'";
        const char* prefix = getenv("WINEPREFIX");
        size_t through = std::string(prefix ? prefix : "").size() + strlen("/dosdevices/m:");
        levels = int(std::min<size_t>(1900, (4096 - 32 - through) / 2));
        std::string script = "rm -rf '" + root + "'; mkdir -p '" + root + "'; cd '" + root + "'\np=.\ni=0\n" +
                             "while [ $i -lt " + std::to_string(levels) +
                             " ]; do p=$p/a; i=$((i + 1)); [ $((i % 89)) = 0 ] && mkdir -p $p && "
                             "truncate -s $((i * 5003)) $p/f; done\nmkdir -p $p\ntruncate -s 7654321 $p/z\n"
                             "find . -type f -printf '%d\\t%s\\n' > \"$PWD.files\"\n";
        ASSERT_EQ(RunUnixShell(script), 0);
        ASSERT_TRUE(defined = DefineDrive(letter, root, DRIVE_FIXED));
        ASSERT_TRUE(app.StartLogged(root + ".stderr"));
    }
    int levels = 0;
    std::string root;
};

TEST_F(FolderDeepChainE2e, EveryLevelIsScannedToItsTotal) {
    // find's depth of each file: a file at depth d lies below the levels
    // 1 to d - 1.
    std::vector<ULONGLONG> below(levels + 2, 0);
    std::istringstream files(ReadUnixFile(root + ".files"));
    std::string line;
    while (std::getline(files, line)) {
        size_t tab = line.find('\t');
        int depth = std::stoi(line.substr(0, tab));
        ULONGLONG bytes = std::stoull(line.substr(tab + 1));
        for (int k = 1; k < depth && k <= levels; ++k)
            below[k] += bytes;
    }
    ASSERT_GT(below[levels], 0u);
    SoakTarget target = {app.process(), app.processId(), app.window()};
    int threadsBefore = ProcessThreadCount(app.processId());
    // The first dialog of a run keeps a few handles of the system's for
    // good: the count is taken after one (drive C:, the first row).
    HWND dialog = ClickRow(app, 0, 5000);
    ASSERT_TRUE(dialog);
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 5000));
    ASSERT_TRUE(WaitUntil([&] { return ProcessThreadCount(app.processId()) <= threadsBefore; }, 10000));
    long handlesBefore = MeasureSoak(target).handles;

    dialog = OpenFolderDialog(app, letter);
    ASSERT_TRUE(dialog);
    TreeReader reader(GetDlgItem(dialog, 1024), app.processId());
    ASSERT_TRUE(reader.ok());
    // The scan is done when the top folder has its size. The program's
    // thread count is no sign of the worker's end: a thread of the system's
    // that was there when it was counted may have gone since.
    WaitUntil(
        [&] {
            std::vector<TreeReader::Item> top = reader.Children(TVI_ROOT);
            return top.size() == 1 && top[0].label.find(PROGRESS_MARK) == std::string::npos;
        },
        500000);
    std::string log = ReadUnixFile(root + ".stderr");
    EXPECT_EQ(log.find("stack overflow"), std::string::npos) << log;
    // Each level is expanded to read it and collapsed again, so the
    // control never has thousands of levels in sight.
    HTREEITEM item = TVI_ROOT;
    for (int k = 1; k <= levels; ++k) {
        std::vector<TreeReader::Item> children = reader.ExpandedChildren(item);
        if (item != TVI_ROOT)
            reader.Collapse(item);
        char want[64];
        snprintf(want, sizeof want, "a..................................[%5lluMB]", below[k] / 1048576);
        if (children.size() != 1 || children[0].label != want) {
            ADD_FAILURE() << "level " << k << ": " << (children.empty() ? "missing" : children[0].label)
                          << ", want " << want;
            break;
        }
        item = children[0].handle;
    }
    EXPECT_TRUE(reader.ExpandedChildren(item).empty());
    EXPECT_TRUE(WaitUntil([&] { return ProcessThreadCount(app.processId()) <= threadsBefore; }, 5000));

    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 5000));
    // Every folder's handle was given back.
    EXPECT_TRUE(WaitUntil([&] { return MeasureSoak(target).handles <= handlesBefore; }, 5000))
        << MeasureSoak(target).handles << " handles, " << handlesBefore << " before";
    EXPECT_EQ(app.Close(), 0);
}

}  // namespace
