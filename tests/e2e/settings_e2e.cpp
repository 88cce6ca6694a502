// The settings dialog of the running program, opened from its menu and
// driven through its real controls from this process.
#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include "tests/support/dialog_driver.h"
#include "tests/support/settings_registry.h"
#include "tests/support/velmorant_process.h"

namespace {

const char SETTINGS_TITLE[] = "\x90\xDD\x92\xE8";  // 設定
const char INPUT_ERROR_TITLE[] = "\x93\xFC\x97\xCD\x83\x47\x83\x89\x81\x5B";  // 入力エラー
const char INTERVAL_ERROR[] = "更新間隔は1秒以上にしてください";
const char BROWSE_TITLE[] = "ファイルの参照 - 警告時のサウンドファイル";
const char ABOUT_TITLE[] = "\xCA\xDE\xB0\xBC\xDE\xAE\xDD\x8F\xEE\x95\xF1";  // ﾊﾞｰｼﾞｮﾝ情報
const WPARAM IDM_SETTINGS = 2001, IDM_ABOUT = 2002, IDM_EXIT = 2003;

struct Pages {
    HWND display = nullptr, tray = nullptr, warning = nullptr;
};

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
void SetCheck(HWND page, int id, bool checked) {
    SendMessageA(GetDlgItem(page, id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

TEST_F(SettingsEndToEnd, ValuesChangedInTheDialogAreSavedOnOk) {
    ASSERT_TRUE(app.Start());
    HWND dialog = OpenSettings();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(pages.display && pages.tray && pages.warning);
    EXPECT_TRUE(IsWindowVisible(pages.display));

    SetText(pages.display, 101, "7");
    SetCheck(pages.display, 1005, false);
    SetCheck(pages.display, 1006, true);
    SetText(pages.warning, 103, "12");
    SendMessageA(GetDlgItem(pages.warning, 1018), CB_SETCURSEL, 1, 0);
    SetText(pages.warning, 1014, "C:\\sounds\\low.wav");
    SetCheck(pages.warning, 1002, true);
    SetCheck(pages.tray, 1016, false);
    HWND letters = GetDlgItem(pages.tray, 1014);
    ASSERT_GT(SendMessageA(letters, CB_GETCOUNT, 0, 0), 0);
    SendMessageA(letters, CB_SETCURSEL, 0, 0);
    char first[256] = "";
    SendMessageA(letters, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
    ASSERT_TRUE(first[0] >= 'A' && first[0] <= 'Z');

    PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 5000));
    EXPECT_EQ(app.Close(), 0);

    EXPECT_EQ(ReadSetting("ShowTime").dword(), 7000u);
    EXPECT_EQ(ReadSetting("ShowFlag").dword(), 0x9Cu);
    EXPECT_EQ(ReadSetting("ExFree").dword(), 12u);
    EXPECT_EQ(ReadSetting("ExFlag").dword(), 1u);
    EXPECT_EQ(ReadSetting("ExBeep").dword(), 1u);
    EXPECT_EQ(ReadSetting("ExShow").dword(), 1u);
    EXPECT_EQ(ReadSetting("WavLoop").dword(), 1u);
    EXPECT_EQ(ReadSetting("TipDrive").dword(), DWORD(first[0] - 'A'));
    StoredValue wav = ReadSetting("Wav");
    EXPECT_EQ(std::string(wav.data.begin(), wav.data.end()), std::string("C:\\sounds\\low.wav", 18));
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
    Sleep(500);
    EXPECT_FALSE(FindProcessWindow(app.processId(), "#32770", ABOUT_TITLE));

    PostMessageA(app.window(), WM_COMMAND, IDM_EXIT, 0);
    EXPECT_EQ(app.WaitForExit(10000), 0);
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
    PostMessageA(app.window(), WM_COMMAND, IDM_EXIT, 0);
    EXPECT_EQ(app.WaitForExit(10000), 0);
    EXPECT_FALSE(ReadSetting("ShowTime").present);
}

}  // namespace
