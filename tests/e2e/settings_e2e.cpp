// The settings dialog of the running program, opened from its menu and
// driven through its real controls from this process.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tests/support/dialog_driver.h"
#include "tests/support/keys.h"
#include "tests/support/settings_registry.h"
#include "tests/support/velmorant_process.h"
#include "tests/support/wine_drives.h"

namespace {

// The titles are used to find windows by name, the error texts are compared whole with what the
// message box shows.
const char SETTINGS_TITLE[] = "\x90\xDD\x92\xE8";  // 設定
const char INPUT_ERROR_TITLE[] = "\x93\xFC\x97\xCD\x83\x47\x83\x89\x81\x5B";  // 入力エラー
const char INTERVAL_ERROR[] = "更新間隔は1秒以上にしてください";
const char THRESHOLD_TOO_SMALL[] = "警告する容量は1以上にしてください";
const char THRESHOLD_ABOVE_100[] = "警告する容量は100以下にしてください";
const char BROWSE_TITLE[] = "ファイルの参照 - 警告時のサウンドファイル";
const char ABOUT_TITLE[] = "\xCA\xDE\xB0\xBC\xDE\xAE\xDD\x8F\xEE\x95\xF1";  // ﾊﾞｰｼﾞｮﾝ情報
const WPARAM IDM_SETTINGS = 2001, IDM_ABOUT = 2002, IDM_EXIT = 2003;

// A handle stays null until SortPage meets its page, so a test can check that the dialog was
// complete before driving it.
struct Pages {
    HWND display = nullptr, tray = nullptr, warning = nullptr;
};

// EnumChildWindows also visits nested windows, while GetDlgItem looks only at direct children, so
// a window matches only if it holds the control itself. The ids tested must belong to one page
// each: 1014, for example, would not do, as both the tray and the warning page have it.
BOOL CALLBACK SortPage(HWND window, LPARAM lParam) {
    Pages* pages = reinterpret_cast<Pages*>(lParam);
    if (GetDlgItem(window, 1006))
        pages->display = window;
    else if (GetDlgItem(window, 1016))
        pages->tray = window;
    else if (GetDlgItem(window, 1017))
        pages->warning = window;
    return TRUE;
}

class SettingsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { DeleteSettingsKey(); }
    void TearDown() override { DeleteSettingsKey(); }

    // Opens the dialog from the menu command and finds its pages.
    HWND OpenSettings() {
        // Posted, not sent: a handler that stays inside the dialog until it closes would keep a
        // sent message from returning, and the dialog could not be driven.
        PostMessageA(app.window(), WM_COMMAND, IDM_SETTINGS, 0);
        HWND dialog = WaitForProcessWindow(app.processId(), "#32770", SETTINGS_TITLE, 10000);
        if (dialog) {
            EnumChildWindows(dialog, SortPage, reinterpret_cast<LPARAM>(&pages));
        }
        return dialog;
    }

    VelmorantProcess app;
    Pages pages;
};

void SetText(HWND page, int id, const char* text) {
    SendMessageA(GetDlgItem(page, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}
// BM_SETCHECK changes the mark without a BN_CLICKED notification, so the page does not react to
// it. Use Click where other controls have to follow the box.
void SetCheck(HWND page, int id, bool checked) {
    SendMessageA(GetDlgItem(page, id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}
// A click on a box or button, with the notification the page acts on.
void Click(HWND page, int id) {
    // On a box that toggles itself the result depends on its present state, so callers must know
    // how it stood before.
    SendMessageA(GetDlgItem(page, id), BM_CLICK, 0, 0);
}
std::string Text(HWND window) {
    char text[512] = "";
    SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}
// Counts 30 pixels to a row and drops the remainder: a client height of 60 gives 2, one of 90
// gives 3.
int ClientRows(HWND window) {
    RECT r;
    GetClientRect(window, &r);
    return r.bottom / 30;
}

TEST_F(SettingsEndToEnd, ValuesChangedInTheDialogAreSavedOnOk) {
    ASSERT_TRUE(app.Start());
    HWND dialog = OpenSettings();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(pages.display && pages.tray && pages.warning);
    EXPECT_TRUE(IsWindowVisible(pages.display));

    SetText(pages.display, 101, "7");
    // In ShowFlag the bit number is the drive type: DRIVE_CDROM is 5, so clearing its box takes
    // 0x20 from 0x7F and leaves 0x5F. The box for drives that are not ready then sets 0x80, which
    // makes 0xDF.
    SetCheck(pages.display, 1005, false);
    SetCheck(pages.display, 1006, true);
    SetText(pages.warning, 103, "12");
    SendMessageA(GetDlgItem(pages.warning, 1018), CB_SETCURSEL, 1, 0);
    SetText(pages.warning, 1014, "C:\\sounds\\low.wav");
    SetCheck(pages.warning, 1002, true);
    SetCheck(pages.tray, 1016, false);
    // SetCheck sent the page no notification, so this list may still be disabled; a combo box
    // answers these messages either way.
    HWND letters = GetDlgItem(pages.tray, 1014);
    ASSERT_GT(SendMessageA(letters, CB_GETCOUNT, 0, 0), 0);
    SendMessageA(letters, CB_SETCURSEL, 0, 0);
    // The drives differ from machine to machine, so the expected TipDrive is worked out from the
    // entry's own text: "C" gives 2.
    char first[256] = "";
    SendMessageA(letters, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
    ASSERT_TRUE(first[0] >= 'A' && first[0] <= 'Z');

    PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 5000));
    EXPECT_EQ(app.Close(), 0);

    // The field takes seconds and the setting holds milliseconds, so 7 becomes 7000.
    EXPECT_EQ(ReadSetting("ShowTime").dword(), 7000u);
    // From the default 0x7F: CD-ROM cleared, not-ready drives hidden; the
    // types without a box (0, 1, RAM disks) stay listed.
    EXPECT_EQ(ReadSetting("ShowFlag").dword(), 0xDFu);
    EXPECT_EQ(ReadSetting("ExFree").dword(), 12u);
    EXPECT_EQ(ReadSetting("ExFlag").dword(), 1u);
    // This test leaves the beep and show boxes alone, so OK must save them as the dialog showed
    // them.
    EXPECT_EQ(ReadSetting("ExBeep").dword(), 1u);
    EXPECT_EQ(ReadSetting("ExShow").dword(), 1u);
    EXPECT_EQ(ReadSetting("WavLoop").dword(), 1u);
    EXPECT_EQ(ReadSetting("TipDrive").dword(), DWORD(first[0] - 'A'));
    StoredValue wav = ReadSetting("Wav");
    // 18 is the 17 characters of the path and its end zero, which is stored with it.
    EXPECT_EQ(std::string(wav.data.begin(), wav.data.end()), std::string("C:\\sounds\\low.wav", 18));
}

// Drive letters at folders of the test's own, removed again at the end.
class SettingsOverDrives : public SettingsEndToEnd {
protected:
    // A skip in SetUp leaves out the test body, but TearDown still runs, so it has to cope with a
    // program that was not started and an empty list of drives.
    void SetUp() override {
        SettingsEndToEnd::SetUp();
        if (TestEnvDir().empty())
            GTEST_SKIP() << "no test environment";
        for (const char* name : {"net", "ram", "late"})
            CreateDirectoryA(WindowsPath(TestEnvDir() + "/work/" + name).c_str(), nullptr);
    }
    void TearDown() override {
        // The program writes its window's place at exit, so it must end before the base class
        // deletes the key, or the key would come back. The drives go next, and the folders they
        // point at last.
        if (app.running())
            app.Close();
        for (char letter : defined)
            RemoveDrive(letter);
        for (const char* name : {"net", "ram", "late"})
            RemoveDirectoryA(WindowsPath(TestEnvDir() + "/work/" + name).c_str());
        SettingsEndToEnd::TearDown();
    }
    bool Define(char letter, const char* folder, UINT type) {
        // Only a letter that was really defined is noted, so TearDown does not remove a drive this
        // test did not make.
        if (!DefineDrive(letter, TestEnvDir() + "/work/" + folder, type))
            return false;
        defined.push_back(letter);
        return true;
    }
    std::vector<char> defined;
};

TEST_F(SettingsOverDrives, OkKeepsRamDisksListedAndTheWarningPageWithTheAlertOff) {
    // A network drive and a RAM disk, and the bits above 7 that no box
    // shows; C: and Z: (fixed) stay out of the window.
    WriteDwordSetting("ShowFlag", 0xFF50);
    // The 0x50 in the flags is bits 4 and 6, which are DRIVE_REMOTE and DRIVE_RAMDISK. Bit 3,
    // DRIVE_FIXED, is clear, so M: and R: make the two rows expected below.
    ASSERT_TRUE(Define('M', "net", DRIVE_REMOTE));
    ASSERT_TRUE(Define('R', "ram", DRIVE_RAMDISK));
    ASSERT_TRUE(app.Start());
    ASSERT_EQ(ClientRows(app.window()), 2);
    HWND dialog = OpenSettings();
    ASSERT_TRUE(dialog);

    // The warning page edited, then the alert switched off: the threshold
    // is not checked, the rest is kept.
    SetText(pages.warning, 103, "150");
    SendMessageA(GetDlgItem(pages.warning, 1018), CB_SETCURSEL, 1, 0);
    SetText(pages.warning, 1014, "C:\\sounds\\quiet.wav");
    // Real clicks, so that the page reacts. The alert box 1017 goes last, when the other fields
    // have their values; the check after it shows that the threshold is then disabled.
    Click(pages.warning, 1002);
    Click(pages.warning, 1019);
    Click(pages.warning, 1017);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(pages.warning, 103)));

    // A drive that comes while the dialog is open shows that OK rescans.
    ASSERT_TRUE(Define('N', "late", DRIVE_REMOTE));
    PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 5000));
    // 150 with the unit "%" would be refused while the alert is on, so the absence of the box
    // shows that the check was left out.
    EXPECT_FALSE(FindProcessWindow(app.processId(), "#32770", INPUT_ERROR_TITLE));
    // The dialog can be gone before the window has its new size. The result of the wait is not
    // used, because the count after it reports a failure with the number found.
    WaitUntil([&] { return ClientRows(app.window()) != 2; }, 5000);
    EXPECT_EQ(ClientRows(app.window()), 3) << "M:, N: and the RAM disk R:";

    // Unchanged from the start: OK must carry over the RAM disk bit and the high bits, though the
    // display page has no box for them.
    EXPECT_EQ(ReadSetting("ShowFlag").dword(), 0xFF50u);
    // A threshold of 0 is how the alert is stored as off; the 150 in the field is dropped, while
    // unit, repeat and sound path are kept.
    EXPECT_EQ(ReadSetting("ExFree").dword(), 0u);
    EXPECT_EQ(ReadSetting("ExFlag").dword(), 1u);
    EXPECT_EQ(ReadSetting("WavLoop").dword(), 1u);
    EXPECT_EQ(ReadSetting("ExBeep").dword(), 0u);
    StoredValue wav = ReadSetting("Wav");
    EXPECT_EQ(std::string(wav.data.begin(), wav.data.end()), std::string("C:\\sounds\\quiet.wav", 20));
    EXPECT_EQ(app.Close(), 0);
}

TEST_F(SettingsEndToEnd, ThresholdsOutsideTheirRangeAreRefusedUntilCorrected) {
    ASSERT_TRUE(app.Start());
    HWND dialog = OpenSettings();
    ASSERT_TRUE(dialog);
    // 100 and 101 stand on either side of the upper limit for "%", and 0 lies just below the lower
    // limit of both units. The accepted case must be last, since it closes the dialog that the
    // others share.
    struct Case {
        const char* threshold;
        int unit;
        const char* refusal;  // null: accepted
    } cases[] = {
        {"150", 1, THRESHOLD_ABOVE_100}, {"101", 1, THRESHOLD_ABOVE_100}, {"0", 1, THRESHOLD_TOO_SMALL},
        {"0", 0, THRESHOLD_TOO_SMALL},   {"-7", 0, THRESHOLD_TOO_SMALL},  {"100", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.threshold) + (c.unit ? " %" : " MByte"));
        SetText(pages.warning, 103, c.threshold);
        SendMessageA(GetDlgItem(pages.warning, 1018), CB_SETCURSEL, c.unit, 0);
        PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
        if (!c.refusal) {
            EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 5000));
            break;
        }
        HWND box = WaitForProcessWindow(app.processId(), "#32770", INPUT_ERROR_TITLE, 5000);
        ASSERT_TRUE(box);
        SeenMessageBox seen = ReadMessageBox(box);
        EXPECT_EQ(seen.text, c.refusal);
        EXPECT_EQ(seen.owner, dialog);
        DismissMessageBox(box);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box); }, 5000));
        EXPECT_TRUE(IsWindowVisible(dialog));
        // SetUp deleted the key, so a value found here could only come from the refused OK.
        EXPECT_FALSE(ReadSetting("ExFree").present);
    }
    EXPECT_EQ(ReadSetting("ExFree").dword(), 100u);
    EXPECT_EQ(ReadSetting("ExFlag").dword(), 1u);
    EXPECT_EQ(app.Close(), 0);
}

TEST_F(SettingsEndToEnd, AChosenSoundFileLeavesTheCurrentDirectoryAlone) {
    if (TestEnvDir().empty())
        GTEST_SKIP() << "no test environment";
    std::string folder = WindowsPath(TestEnvDir() + "/work/sounds");
    std::string file = folder + "\\low.wav";
    CreateDirectoryA(folder.c_str(), nullptr);
    // The file only has to exist to be chosen, so four bytes of content are enough.
    HANDLE wav = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(wav, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(wav, "RIFF", 4, &written, nullptr);
    CloseHandle(wav);

    ASSERT_TRUE(app.Start());
    const std::string before = ProcessCurrentDirectory(app.process());
    ASSERT_NE(before, "");
    // If the sound's folder were already the current directory, the comparison after the choice
    // would hold even if the chooser had changed it. The separator is added so that both paths end
    // alike, and case is ignored as in Windows paths.
    ASSERT_NE(lstrcmpiA(before.c_str(), (folder + "\\").c_str()), 0) << "the sound must lie elsewhere";
    HWND dialog = OpenSettings();
    ASSERT_TRUE(dialog);
    HWND browse = GetDlgItem(pages.warning, 105);
    // This is the message the button itself would give its page. It is posted because the chooser
    // keeps its handler busy until it closes.
    PostMessageA(pages.warning, WM_COMMAND, MAKEWPARAM(105, BN_CLICKED), reinterpret_cast<LPARAM>(browse));
    HWND chooser = WaitForProcessWindow(app.processId(), "#32770", BROWSE_TITLE, 10000);
    ASSERT_TRUE(chooser);
    // The file name field: an edit in the old style, a combo box in the
    // Explorer style.
    HWND name = GetDlgItem(chooser, 0x480) ? GetDlgItem(chooser, 0x480) : GetDlgItem(chooser, 0x47C);
    // The full path makes the chooser accept a file outside the folder it opened in, which is
    // where a change of the current directory could come from.
    SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()));
    PostMessageA(chooser, WM_COMMAND, IDOK, 0);
    HWND sound = GetDlgItem(pages.warning, 1014);
    EXPECT_TRUE(WaitUntil([&] { return lstrcmpiA(Text(sound).c_str(), file.c_str()) == 0; }, 10000)) << Text(sound);
    EXPECT_FALSE(IsWindow(chooser));
    EXPECT_EQ(ProcessCurrentDirectory(app.process()), before);

    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 5000));
    EXPECT_EQ(app.Close(), 0);
    // The file goes first, because RemoveDirectoryA removes only an empty folder.
    DeleteFileA(file.c_str());
    RemoveDirectoryA(folder.c_str());
}

// The control with the keyboard focus; the edit of a combo box counts as
// the box.
int FocusedId(HWND dialog) {
    // The focus belongs to the program's thread, and a plain GetFocus would see only this thread's
    // own. No focus gives 0, which matches none of the ids the tests wait for.
    HWND focus = FocusOfThread(dialog);
    if (!focus)
        return 0;
    char parentClass[32] = "";
    GetClassNameA(GetParent(focus), parentClass, sizeof parentClass);
    // The inner edit has an id of its own, so without this step a combo box such as 1018 would not
    // be recognised by its id.
    if (lstrcmpiA(parentClass, "ComboBox") == 0)
        focus = GetParent(focus);
    return GetDlgCtrlID(focus);
}

// Keys are handled by the other process in its own time, so the focus is polled for up to 3
// seconds, not read once.
bool FocusComesTo(HWND dialog, int id) {
    return WaitUntil([&] { return FocusedId(dialog) == id; }, 3000);
}

// Presses Tab until the focus is back where it started: the controls it
// stopped at, the first one first.
std::vector<int> TabCycle(HWND dialog) {
    std::vector<int> seen = {FocusedId(dialog)};
    // The limit only guards against a focus that does not come back to its start; the longest
    // cycle expected here has 13 stops. If a Tab moves nothing within 3 seconds, the list ends
    // early and the caller's comparison fails.
    for (int i = 0; i < 30; ++i) {
        int before = seen.back();
        PressKey(VK_TAB);
        if (!WaitUntil([&] { return FocusedId(dialog) != before; }, 3000))
            break;
        // The start is not listed twice. With five stops the fifth Tab ends the loop and leaves
        // the focus on the first control, which the callers count on for their next keys.
        if (FocusedId(dialog) == seen.front())
            break;
        seen.push_back(FocusedId(dialog));
    }
    return seen;
}

// Whether the tab strip has the page selected and only that page shows.
bool ShowsPage(HWND dialog, const Pages& pages, int page) {
    // The order must be that of the tabs: 0 display, 1 tray, 2 warning. Each page's visibility is
    // compared with whether it is the wanted one, so a second page left showing fails as well.
    HWND all[] = {pages.display, pages.tray, pages.warning};
    return WaitUntil([&] {
        if (SendMessageA(GetDlgItem(dialog, 1029), TCM_GETCURSEL, 0, 0) != page)
            return false;
        for (int i = 0; i < 3; ++i)
            if ((IsWindowVisible(all[i]) != FALSE) != (i == page))
                return false;
        return true;
    }, 3000);
}

TEST_F(SettingsEndToEnd, KeysAloneReachEveryPageAndControlAndOkSavesWhatWasTyped) {
    ASSERT_TRUE(app.Start());
    HWND dialog = OpenSettings();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(pages.display && pages.tray && pages.warning);
    // Keystrokes go to the window in front, so without this they could end up in another program.
    ASSERT_TRUE(BringToFront(dialog, 5000));
    const int OK = 1, CANCEL = 2, STRIP = 1029;
    ASSERT_TRUE(FocusComesTo(dialog, OK));

    // Tab goes round the frame's controls, the tab strip among them, and
    // the shown page's.
    EXPECT_EQ(TabCycle(dialog), (std::vector<int>{OK, CANCEL, STRIP, 1003, 1002, 1005, 1004, 1006, 101}));
    ASSERT_TRUE(FocusComesTo(dialog, OK));
    PressKey(VK_TAB);
    PressKey(VK_TAB);
    ASSERT_TRUE(FocusComesTo(dialog, STRIP));
    // The arrows move along the strip, which keeps the focus.
    struct Arrow {
        WORD key;
        int page;
    } arrows[] = {{VK_RIGHT, 1}, {VK_RIGHT, 2}, {VK_LEFT, 1}, {VK_LEFT, 0}};
    // Starting at page 0, the four keys lead to 1, 2, 1 and 0. Ending on the first page is needed
    // for the Ctrl+Tab that follows to reach the tray page.
    for (const Arrow& a : arrows) {
        PressKey(a.key);
        EXPECT_TRUE(ShowsPage(dialog, pages, a.page)) << "page " << a.page;
        EXPECT_EQ(FocusedId(dialog), STRIP);
    }

    // Ctrl+Tab: the tray page, the focus on its first control that takes
    // it (the letters are off while the Windows drive is followed).
    PressKey(VK_TAB, {VK_CONTROL});
    ASSERT_TRUE(ShowsPage(dialog, pages, 1));
    ASSERT_TRUE(FocusComesTo(dialog, 1016));
    // Space clears box 1016, so the Windows drive is no longer followed and the list of letters
    // becomes usable. Only then can Shift+Tab stop there.
    PressKey(VK_SPACE);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(GetDlgItem(pages.tray, 1014)) != FALSE; }, 3000));
    PressKey(VK_TAB, {VK_SHIFT});
    ASSERT_TRUE(FocusComesTo(dialog, 1014));
    HWND letters = GetDlgItem(pages.tray, 1014);
    LRESULT before = SendMessageA(letters, CB_GETCURSEL, 0, 0);
    // This needs a further drive below the selected one; otherwise the selection cannot move and
    // the wait fails.
    PressKey(VK_DOWN);
    ASSERT_TRUE(WaitUntil([&] { return SendMessageA(letters, CB_GETCURSEL, 0, 0) != before; }, 3000));
    char letter[256] = "";
    SendMessageA(letters, CB_GETLBTEXT, SendMessageA(letters, CB_GETCURSEL, 0, 0), reinterpret_cast<LPARAM>(letter));
    ASSERT_TRUE(letter[0] >= 'A' && letter[0] <= 'Z') << letter;
    EXPECT_EQ(TabCycle(dialog), (std::vector<int>{1014, 1016, OK, CANCEL, STRIP}));

    // Ctrl+PgDn: the warning page, the alert box first.
    PressKey(VK_NEXT, {VK_CONTROL});
    ASSERT_TRUE(ShowsPage(dialog, pages, 2));
    ASSERT_TRUE(FocusComesTo(dialog, 1017));
    EXPECT_EQ(TabCycle(dialog),
              (std::vector<int>{1017, 103, 1018, 1019, 1020, 1021, 1014, 1002, 102, 105, OK, CANCEL, STRIP}));
    ASSERT_TRUE(FocusComesTo(dialog, 1017));
    PressKey(VK_TAB);
    ASSERT_TRUE(FocusComesTo(dialog, 103));  // its text is selected: typing replaces it
    // The virtual key code of a digit equals its character, so '1' can be passed as a key.
    PressKey('1');
    PressKey('2');
    EXPECT_TRUE(WaitUntil([&] { return Text(GetDlgItem(pages.warning, 103)) == "12"; }, 3000));
    PressKey(VK_TAB);
    ASSERT_TRUE(FocusComesTo(dialog, 1018));
    PressKey(VK_DOWN);  // the unit "%"
    EXPECT_TRUE(WaitUntil([&] { return SendMessageA(GetDlgItem(pages.warning, 1018), CB_GETCURSEL, 0, 0) == 1; }, 3000));
    PressKey(VK_TAB);
    ASSERT_TRUE(FocusComesTo(dialog, 1019));
    PressKey(VK_SPACE);  // no beep
    // Each stop is awaited before the next Tab, so the Space after the loop is certain to fall on
    // 1002 and not on a control passed on the way.
    for (int id : {1020, 1021, 1014, 1002}) {
        PressKey(VK_TAB);
        ASSERT_TRUE(FocusComesTo(dialog, id));
    }
    PressKey(VK_SPACE);  // the sound repeats

    // Back with Ctrl+Shift+Tab and Ctrl+PgUp; both ways wrap round.
    PressKey(VK_TAB, {VK_CONTROL, VK_SHIFT});
    ASSERT_TRUE(ShowsPage(dialog, pages, 1));
    // The first stop of the tray page is now 1014, not 1016 as on the first visit, because the
    // letters have been enabled since.
    EXPECT_TRUE(FocusComesTo(dialog, 1014));
    PressKey(VK_PRIOR, {VK_CONTROL});
    ASSERT_TRUE(ShowsPage(dialog, pages, 0));
    EXPECT_TRUE(FocusComesTo(dialog, 1003));
    PressKey(VK_PRIOR, {VK_CONTROL});
    ASSERT_TRUE(ShowsPage(dialog, pages, 2));
    EXPECT_TRUE(FocusComesTo(dialog, 1017));
    PressKey(VK_TAB, {VK_CONTROL});
    ASSERT_TRUE(ShowsPage(dialog, pages, 0));
    ASSERT_TRUE(FocusComesTo(dialog, 1003));
    for (int id : {1002, 1005, 1004, 1006, 101}) {
        PressKey(VK_TAB);
        ASSERT_TRUE(FocusComesTo(dialog, id));
    }
    PressKey('7');
    EXPECT_TRUE(WaitUntil([&] { return Text(GetDlgItem(pages.display, 101)) == "7"; }, 3000));

    // Enter is the default button, OK.
    PressKey(VK_RETURN);
    // The focus is still in the interval field, so this also shows that Enter there reaches OK.
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 5000));
    EXPECT_EQ(app.Close(), 0);
    EXPECT_EQ(ReadSetting("ShowTime").dword(), 7000u);
    EXPECT_EQ(ReadSetting("ExFree").dword(), 12u);
    EXPECT_EQ(ReadSetting("ExFlag").dword(), 1u);
    EXPECT_EQ(ReadSetting("ExBeep").dword(), 0u);
    EXPECT_EQ(ReadSetting("WavLoop").dword(), 1u);
    EXPECT_EQ(ReadSetting("TipDrive").dword(), DWORD(letter[0] - 'A'));
    // The focus passed over the boxes of the display page without pressing any, so the default
    // must come out unchanged.
    EXPECT_EQ(ReadSetting("ShowFlag").dword(), 0x7Fu);
}

// The theme library keeps the flags of EnableThemeDialogTexture on the
// window (Wine in the property "ux_dialogtheme"); the system marks every
// dialog with ETDT_ENABLE (2) alone, the pages ask for the tab's texture.
TEST_F(SettingsEndToEnd, PagesTakeTheTabControlsThemedBackground) {
    ASSERT_TRUE(app.Start());
    HWND dialog = OpenSettings();
    ASSERT_TRUE(dialog);
    const UINT_PTR ENABLE_TAB = 6;  // ETDT_ENABLE | ETDT_USETABTEXTURE
    for (HWND page : {pages.display, pages.tray, pages.warning})
        EXPECT_EQ(reinterpret_cast<UINT_PTR>(GetPropA(page, "ux_dialogtheme")), ENABLE_TAB);
    // The counter-check: the frame, which is no tab page, must not carry both flags, so the value
    // found on the pages is not one that every dialog gets.
    EXPECT_NE(reinterpret_cast<UINT_PTR>(GetPropA(dialog, "ux_dialogtheme")), ENABLE_TAB);
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 5000));
    EXPECT_EQ(app.Close(), 0);
}

TEST_F(SettingsEndToEnd, RefusedOkShowsItsMessageAndExitClosesBoxAndDialog) {
    ASSERT_TRUE(app.Start());
    HWND dialog = OpenSettings();
    ASSERT_TRUE(dialog);
    SetText(pages.display, 101, "0");
    PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    HWND box = WaitForProcessWindow(app.processId(), "#32770", INPUT_ERROR_TITLE, 5000);
    ASSERT_TRUE(box);
    SeenMessageBox seen = ReadMessageBox(box);
    EXPECT_EQ(seen.text, INTERVAL_ERROR);
    EXPECT_EQ(seen.owner, dialog);

    // A second dialog request only brings the open one forward.
    PostMessageA(app.window(), WM_COMMAND, IDM_ABOUT, 0);
    // The test is for a window that must not appear, so there is no event to wait for and a fixed
    // pause has to do.
    Sleep(500);
    EXPECT_FALSE(FindProcessWindow(app.processId(), "#32770", ABOUT_TITLE));

    // Sent off while the message box and the settings dialog are both still open, so the program
    // has to unwind both before it can end.
    PostMessageA(app.window(), WM_COMMAND, IDM_EXIT, 0);
    EXPECT_EQ(app.WaitForExit(10000), 0);
    // Leaving by the menu counts as no OK: the edited interval must not be stored.
    EXPECT_FALSE(ReadSetting("ShowTime").present);
    EXPECT_TRUE(ReadSetting("Top").present);  // the window rectangle is saved at exit as ever
}

TEST_F(SettingsEndToEnd, ExitWhileTheFileDialogIsOpenEndsTheProgram) {
    ASSERT_TRUE(app.Start());
    HWND dialog = OpenSettings();
    ASSERT_TRUE(dialog);
    HWND browse = GetDlgItem(pages.warning, 105);
    PostMessageA(pages.warning, WM_COMMAND, MAKEWPARAM(105, BN_CLICKED), reinterpret_cast<LPARAM>(browse));
    ASSERT_TRUE(WaitForProcessWindow(app.processId(), "#32770", BROWSE_TITLE, 10000));
    // The chooser is the system's own dialog, open on top of the settings dialog, and the exit has
    // to get past both without anyone closing them.
    PostMessageA(app.window(), WM_COMMAND, IDM_EXIT, 0);
    EXPECT_EQ(app.WaitForExit(10000), 0);
    EXPECT_FALSE(ReadSetting("ShowTime").present);
}

}  // namespace
