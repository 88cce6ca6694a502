// The settings dialog with its pages, created in the test process over the
// real main window: the edit-text conversion, OK and cancel, the pages'
// initial states and the enabling of their controls.
#include <gtest/gtest.h>
#include <windows.h>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <mmsystem.h>
#include <commctrl.h>
#include <uxtheme.h>
#include "app/app.h"
#include "app/settings.h"
#include "dialogs/dialogs.h"
#include "drives/drives.h"
#include "tray/tray.h"
#include "res/resource.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/fake_platform.h"
#include "tests/support/program_state.h"
#include "tests/support/settings_registry.h"

namespace {

// The expected messages are spelled as bytes, so the comparison with the box's ANSI text does not
// depend on the encoding of this source. The digit 1 is \x31 because a hex escape takes every hex
// digit that follows: "\xCD1" would be read as one number instead of two characters. Neighbouring
// literals join into one string.
const char INTERVAL_ERROR[] =  // 更新間隔は1秒以上にしてください
    "\x8D\x58\x90\x56\x8A\xD4\x8A\x75\x82\xCD\x31\x95\x62\x88\xC8\x8F\xE3\x82\xC9\x82\xB5\x82\xC4\x82\xAD"
    "\x82\xBE\x82\xB3\x82\xA2";
const char THRESHOLD_ERROR[] =  // 警告する容量は1以上にしてください
    "\x8C\x78\x8D\x90\x82\xB7\x82\xE9\x97\x65\x97\xCA\x82\xCD\x31\x88\xC8\x8F\xE3\x82\xC9\x82\xB5\x82\xC4"
    "\x82\xAD\x82\xBE\x82\xB3\x82\xA2";
const char PERCENT_ERROR[] =  // 警告する容量は100以下にしてください
    "\x8C\x78\x8D\x90\x82\xB7\x82\xE9\x97\x65\x97\xCA\x82\xCD\x31\x30\x30\x88\xC8\x89\xBA\x82\xC9\x82\xB5"
    "\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2";
const char INPUT_ERROR_TITLE[] = "\x93\xFC\x97\xCD\x83\x47\x83\x89\x81\x5B";  // 入力エラー

// Reading starts after white space, takes at most one sign and stops at the first character that
// is no digit, so "2.5" gives 2 and "12MB" gives 12. A sign must stand directly before its digits,
// hence 0 for "- 5" and "+-5". Values outside 32 bits stop at the limits instead of wrapping:
// "2147483648" gives INT_MAX.
TEST(EditTextToInt, TakesSpaceSignAndLeadingDigitsAndClampsTo32Bits) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"3", 3}, {"2.5", 2}, {"   7", 7}, {"\t\n7", 7}, {"+4", 4}, {"", 0}, {"abc", 0}, {"0", 0},
        {"-3", -3}, {"12MB", 12}, {"- 5", 0}, {"+-5", 0}, {"\x82\x50", 0},  // full-width 1
        {"0000000000000000000000005", 5}, {"2147483", 2147483}, {"2147484", 2147484},
        {"2147483647", INT_MAX}, {"2147483648", INT_MAX}, {"4294967299", INT_MAX}, {"99999999999", INT_MAX},
        {"-2147483648", INT_MIN}, {"-2147483649", INT_MIN}, {"-99999999999999999999", INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        EXPECT_EQ(EditTextToInt(c.text), c.value);
    }
}

// The seconds become milliseconds in a LONG. 2147483 * 1000 = 2147483000 still fits under
// 2147483647, but 2147484 * 1000 does not and is refused. "4294967299" is 2^32 + 3; cut to 32 bits
// it would pass as 3 seconds, so the table holds it as a refused text.
TEST(IntervalFromText, AcceptsOneSecondUpToTheLargestThatFitsInMilliseconds) {
    struct Case {
        const char* text;
        bool accepted;
        LONG showTime;
    } cases[] = {
        {"3", true, 3000}, {"2.5", true, 2000}, {"  7", true, 7000}, {"+4", true, 4000},
        {"12MB", true, 12000}, {"1", true, 1000}, {"2147483", true, 2147483000},
        {"", false, 0}, {"abc", false, 0}, {"0", false, 0}, {"-3", false, 0}, {"2147484", false, 0},
        {"4294967299", false, 0}, {"99999999999", false, 0}, {"-99999999999", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        // A value that no row expects, so that the check below also shows that a refused text
        // leaves the output untouched.
        LONG showTime = -7;
        EXPECT_EQ(IntervalFromText(c.text, &showTime), c.accepted);
        EXPECT_EQ(showTime, c.accepted ? c.showTime : -7);
    }
}

// The page owns the bits 0xBC, that is 2 to 5 and 7; the result is the stored value without them
// plus the boxes cut down to them. With 0x7F stored and no box checked, 0x7F & ~0xBC = 0x43
// remains. With 0x40 stored and all bits offered, 0x40 | 0xBC = 0xFC comes out.
TEST(MergeDisplayTypes, TheBoxesSetTypes2To5AndBit7AndNothingElse) {
    struct Case {
        DWORD stored, boxes, merged;
    } cases[] = {
        {0x7F, 0x3C, 0x7F},         // the defaults unchanged keep RAM disks and types 0, 1
        {0x7F, 0x00, 0x43},         // every box cleared
        {0x7F, 0xBC, 0xFF},
        {0x00, 0xBC, 0xBC},
        {0xFFFFFFFF, 0x00, 0xFFFFFF43},
        {0x12345600 | 0x41, 0x88, 0x12345600 | 0xC9},
        {0x40, 0xFFFFFFFF, 0xFC},   // only the page's bits are taken from the boxes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "stored " << c.stored << ", boxes " << c.boxes);
        EXPECT_EQ(MergeDisplayTypes(c.stored, c.boxes), c.merged);
    }
}

// The lower bound holds for each unit and is checked first, so 0 percent gets the lower bound's
// message. The upper bound of 100 applies to unit 1 only: 150 passes in unit 0 and is refused in
// unit 1.
TEST(ThresholdRefusal, OneOrMoreAndAtMost100Percent) {
    struct Case {
        int threshold;
        LONG unit;
        const char* refusal;
    } cases[] = {
        {1, 0, nullptr}, {50, 0, nullptr}, {150, 0, nullptr}, {INT_MAX, 0, nullptr},
        {1, 1, nullptr}, {100, 1, nullptr}, {101, 1, PERCENT_ERROR}, {150, 1, PERCENT_ERROR},
        {INT_MAX, 1, PERCENT_ERROR}, {0, 0, THRESHOLD_ERROR}, {-5, 0, THRESHOLD_ERROR},
        {0, 1, THRESHOLD_ERROR}, {INT_MIN, 1, THRESHOLD_ERROR},
        // No unit selected: no drive is ever low, any positive value passes.
        {150, -1, nullptr}, {0, -1, THRESHOLD_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threshold << " in unit " << c.unit);
        const char* got = ThresholdRefusal(c.threshold, c.unit);
        // Both sides become strings, so the texts are compared and not the addresses. Null means
        // accepted and cannot be turned into a std::string, so it is replaced by a word that no
        // message equals.
        EXPECT_EQ(std::string(got ? got : "(accepted)"), std::string(c.refusal ? c.refusal : "(accepted)"));
    }
}

// The result is the direction along the tabs, 0 for a key that is not a page change. Shift
// reverses Tab only: Ctrl+Shift+Tab gives -1, but Ctrl+Shift+Page Down still gives 1. Without Ctrl
// the same keys give 0, which leaves Tab to its usual work between the controls.
TEST(PageStep, CtrlWithTabOrThePageKeysMovesAlongThePages) {
    struct Case {
        WPARAM key;
        bool control, shift;
        int step;
    } cases[] = {
        {VK_TAB, true, false, 1}, {VK_TAB, true, true, -1}, {VK_NEXT, true, false, 1},
        {VK_PRIOR, true, false, -1}, {VK_NEXT, true, true, 1}, {VK_PRIOR, true, true, -1},
        {VK_TAB, false, false, 0}, {VK_TAB, false, true, 0}, {VK_NEXT, false, false, 0},
        {VK_PRIOR, false, false, 0}, {VK_RIGHT, true, false, 0}, {'A', true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " ctrl " << c.control << " shift " << c.shift);
        EXPECT_EQ(PageStep(c.key, c.control, c.shift), c.step);
    }
}

// The handles are looked up at each call and not kept, because each opening of the dialog creates
// new pages. The helpers below are therefore for use while a dialog is open; the index is the
// tab's index, not the order in which the pages are created.
HWND Page(int index) { return settingsPages[index]; }
HWND Display() { return Page(0); }
HWND Tray() { return Page(1); }
HWND Warning() { return Page(2); }

// The text is cut at 511 bytes, and an absent control gives an empty string.
std::string ControlText(HWND page, int id) {
    char text[512] = "";
    GetDlgItemTextA(page, id, text, sizeof text);
    return text;
}

// BM_CLICK goes through the button's own mouse handling: a check box toggles and its page receives
// BN_CLICKED. Cases that need the page's reaction use this, while CheckDlgButton sets a state
// without telling the page.
void Click(HWND page, int id) { SendDlgItemMessageA(page, id, BM_CLICK, 0, 0); }
bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }
// This reads the control's own disabled style only. A control on a page that is hidden behind
// another tab still answers with its own state, so no test has to bring the page to the front
// first.
bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }
LRESULT Selected(HWND page, int id) { return SendDlgItemMessageA(page, id, CB_GETCURSEL, 0, 0); }

// CB_GETLBTEXT copies without knowing the buffer's size, so item texts must stay under 256 bytes
// here. The items come in the order in which the list shows them, which in a sorted box is not the
// order of adding.
std::vector<std::string> ComboItems(HWND page, int id) {
    std::vector<std::string> items;
    LRESULT n = SendDlgItemMessageA(page, id, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        char text[256] = "";
        SendDlgItemMessageA(page, id, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

// The fields are compared one by one, so a failure names the field, and the bytes behind the end
// of Wav play no part. A field that is missing from this list would go unchecked.
void ExpectSettings(const Settings& got, const Settings& want) {
    EXPECT_EQ(got.ShowFlag, want.ShowFlag);
    EXPECT_EQ(got.ShowTime, want.ShowTime);
    EXPECT_EQ(got.TipDrive, want.TipDrive);
    EXPECT_EQ(got.ExFlag, want.ExFlag);
    EXPECT_EQ(got.ExFree, want.ExFree);
    EXPECT_EQ(got.ExBeep, want.ExBeep);
    EXPECT_EQ(got.ExShow, want.ExShow);
    EXPECT_EQ(got.WavLoop, want.WavLoop);
    EXPECT_STREQ(got.Wav, want.Wav);
}

// Signed fields are compared as the DWORD they are stored as: an ExFlag of -1 must be read back as
// 0xFFFFFFFF.
void ExpectSaved(const Settings& want) {
    struct {
        const char* name;
        DWORD value;
    } values[] = {
        {"ShowFlag", want.ShowFlag}, {"ShowTime", DWORD(want.ShowTime)}, {"TipDrive", want.TipDrive},
        {"ExFree", DWORD(want.ExFree)}, {"ExFlag", DWORD(want.ExFlag)}, {"ExBeep", want.ExBeep},
        {"ExShow", want.ExShow}, {"WavLoop", want.WavLoop},
    };
    for (const auto& v : values) {
        SCOPED_TRACE(v.name);
        StoredValue stored = ReadSetting(v.name);
        EXPECT_TRUE(stored.present);
        EXPECT_EQ(stored.type, DWORD(REG_DWORD));
        EXPECT_EQ(stored.dword(), v.value);
    }
    StoredValue wav = ReadSetting("Wav");
    EXPECT_EQ(wav.type, DWORD(REG_SZ));
    // The stored text has to include its terminating zero, so one byte more than strlen is
    // compared: "C:\other.wav" has 12 characters and 13 stored bytes.
    EXPECT_EQ(std::string(wav.data.begin(), wav.data.end()), std::string(want.Wav, strlen(want.Wav) + 1));
}

// Each test runs over a started main window with four known drives and an empty settings key. The
// tests share the program's globals (AppSettings, alertPhase, settingsPages) and the fake's
// recorded calls, so whatever a loop changes there must be reset before its next case.
class SettingsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // The key must be gone and the program state reset before the main window starts, since
        // the start loads the stored settings.
        DeleteSettingsKey();
        ResetProgramState();
        // With 60, 500, 900 and 1000 MB free, no drive is under the default threshold of 50 MB. As
        // shares this is about 94, 50, 45 and 33 percent, so a percent threshold has to stay below
        // 33 if no drive may be low.
        fake.SetDrive('A', DRIVE_REMOVABLE, 64 * MB, 60 * MB);
        fake.SetDrive('C', DRIVE_FIXED, 1000 * MB, 500 * MB);
        fake.SetDrive('D', DRIVE_FIXED, 2000 * MB, 900 * MB);
        fake.SetDrive('Q', DRIVE_REMOTE, 3000 * MB, 1000 * MB);
        // The drives are in place before this start, and the start's queued messages are handled
        // before the counters are cleared below. Otherwise the start's own queries would be
        // counted as the test's.
        main.reset(new MainWindowFixture);
        ASSERT_TRUE(main->started());
        PumpMessages();
        fake.ResetCounts();
    }
    void TearDown() override {
        // Loops destroy their dialogs themselves and leave an old handle here, hence the test with
        // IsWindow. The dialog goes before the main window, which owns it.
        if (modeless && IsWindow(modeless))
            DestroyWindow(modeless);
        main.reset();
        DeleteSettingsKey();
    }

    // The dialog without its modal loop, for looking at the pages.
    HWND OpenModeless() {
        // WM_INITDIALOG is handled before this call returns, so the pages can be used as soon as
        // the test has the handle. The member holds one dialog only: a loop has to destroy the
        // last one before it opens the next.
        modeless = CreateDialogParamA(appInstance, MAKEINTRESOURCEA(IDD_SETTINGS), mainWindow, SettingsDlgProc, 0);
        ShowWindow(modeless, SW_SHOW);
        return modeless;
    }

    // Declared before the main window, so it is destroyed after it: the window can still reach the
    // fake drives and sounds while it closes.
    FakePlatform fake;
    std::unique_ptr<MainWindowFixture> main;
    HWND modeless = nullptr;
};

// One OK over the pages: the settings the dialog opens with, what the user
// does on the pages, and what the settings become.
struct OkCase {
    const char* name;
    // Runs before the dialog opens, on settings that were just set back to the defaults, and
    // changes them in place. It may change the fake's Windows directory too, which the loop puts
    // back for the next case; other changes to the fake would reach the cases after it.
    void (*before)(Settings&, FakePlatform&);
    // A plain function pointer, so the lambdas capture nothing and reach the pages through
    // Display(), Tray() and Warning(). It runs with the dialog open and just before OK.
    void (*edit)();
    const char* refusal;        // the message of a refused OK, or null
    // Receives a copy of the settings before the dialog and changes only what OK should change.
    // Fields that it leaves alone are thereby checked to have kept their values.
    void (*after)(Settings&);   // from the settings before (accepted OK only)
};

void Nothing(Settings&, FakePlatform&) {}
void NoEdit() {}

const OkCase okCases[] = {
    // The types without a box (0, 1, RAM disks) and the bits above 7 stay
    // as they were stored.
    {"defaults unchanged: every type stays listed", Nothing, NoEdit, nullptr, [](Settings&) {}},
    {"interval 2.5", Nothing, [] { SetDlgItemTextA(Display(), IDE_INTERVAL, "2.5"); }, nullptr,
     [](Settings& s) { s.ShowTime = 2000; }},
    {"interval after spaces", Nothing, [] { SetDlgItemTextA(Display(), IDE_INTERVAL, "  7"); }, nullptr,
     [](Settings& s) { s.ShowTime = 7000; }},
    {"interval with plus", Nothing, [] { SetDlgItemTextA(Display(), IDE_INTERVAL, "+4"); }, nullptr,
     [](Settings& s) { s.ShowTime = 4000; }},
    {"largest interval", Nothing, [] { SetDlgItemTextA(Display(), IDE_INTERVAL, "2147483"); }, nullptr,
     [](Settings& s) { s.ShowTime = 2147483000; }},
    {"interval empty", Nothing, [] { SetDlgItemTextA(Display(), IDE_INTERVAL, ""); }, INTERVAL_ERROR, nullptr},
    {"interval letters", Nothing, [] { SetDlgItemTextA(Display(), IDE_INTERVAL, "abc"); }, INTERVAL_ERROR, nullptr},
    {"interval 0", Nothing, [] { SetDlgItemTextA(Display(), IDE_INTERVAL, "0"); }, INTERVAL_ERROR, nullptr},
    {"interval -3", Nothing, [] { SetDlgItemTextA(Display(), IDE_INTERVAL, "-3"); }, INTERVAL_ERROR, nullptr},
    {"interval one above the largest", Nothing, [] { SetDlgItemTextA(Display(), IDE_INTERVAL, "2147484"); },
     INTERVAL_ERROR, nullptr},
    {"interval that wraps in 32 bits", Nothing, [] { SetDlgItemTextA(Display(), IDE_INTERVAL, "4294967299"); },
     INTERVAL_ERROR, nullptr},
    {"interval of many digits", Nothing, [] { SetDlgItemTextA(Display(), IDE_INTERVAL, "99999999999"); },
     INTERVAL_ERROR, nullptr},
    {"stored interval below a second shows 0", [](Settings& s, FakePlatform&) { s.ShowTime = 999; }, NoEdit,
     INTERVAL_ERROR, nullptr},
    {"interval refused before the threshold",  Nothing,
     [] {
         // Both fields are wrong at once, so the message tells which page is checked first.
         SetDlgItemTextA(Display(), IDE_INTERVAL, "0");
         SetDlgItemTextA(Warning(), IDE_THRESHOLD, "0");
     },
     INTERVAL_ERROR, nullptr},
    {"threshold 0", Nothing, [] { SetDlgItemTextA(Warning(), IDE_THRESHOLD, "0"); }, THRESHOLD_ERROR, nullptr},
    {"threshold -5", Nothing, [] { SetDlgItemTextA(Warning(), IDE_THRESHOLD, "-5"); }, THRESHOLD_ERROR, nullptr},
    {"alert switched on with the threshold still empty", [](Settings& s, FakePlatform&) { s.ExFree = 0; },
     [] { Click(Warning(), IDX_ALERT); }, THRESHOLD_ERROR, nullptr},
    {"threshold 12MB and the rest of the warning page",
     Nothing,
     [] {
         // The suffix is dropped as in EditTextToInt, which leaves 12. The clicks toggle the
         // default boxes: the beep and the exclusion go from 1 to 0, the loop from 0 to 1. At 12
         // percent no drive is low, the smallest free share being 33 percent, so no alert joins
         // in.
         SetDlgItemTextA(Warning(), IDE_THRESHOLD, "12MB");
         SendDlgItemMessageA(Warning(), IDC_UNIT, CB_SETCURSEL, 1, 0);
         Click(Warning(), IDX_BEEP);
         Click(Warning(), IDX_EXCLUDE);
         Click(Warning(), IDX_LOOP);
         SetDlgItemTextA(Warning(), IDC_SOUND, "C:\\sounds\\low.wav");
     },
     nullptr,
     [](Settings& s) {
        
         s.ExFree = 12;
         s.ExFlag = 1;
         s.ExBeep = 0;
         s.ExShow = 0;
         s.WavLoop = 1;
         strcpy(s.Wav, "C:\\sounds\\low.wav");
     }},
    // Every drive is low under the clamped threshold: a repaint after OK
    // starts a silent alert.
    {"threshold of many digits is clamped, not wrapped", [](Settings& s, FakePlatform&) { s.ExBeep = 0; },
     [] { SetDlgItemTextA(Warning(), IDE_THRESHOLD, "4294967299"); }, nullptr,
     [](Settings& s) { s.ExFree = INT_MAX; }},
    // Every drive is low at 100 %: a repaint after OK starts a silent alert.
    {"percent threshold of 100", [](Settings& s, FakePlatform&) { s.ExBeep = 0; },
     [] {
         // CB_SETCURSEL sends the page no notification, so the new unit counts only because OK
         // reads the box itself.
         SendDlgItemMessageA(Warning(), IDC_UNIT, CB_SETCURSEL, 1, 0);
         SetDlgItemTextA(Warning(), IDE_THRESHOLD, "100");
     },
     nullptr, [](Settings& s) { s.ExFree = 100; s.ExFlag = 1; }},
    {"percent threshold of 101", Nothing,
     [] {
         SendDlgItemMessageA(Warning(), IDC_UNIT, CB_SETCURSEL, 1, 0);
         SetDlgItemTextA(Warning(), IDE_THRESHOLD, "101");
     },
     PERCENT_ERROR, nullptr},
    // Every drive is at or under 150 %, so a repaint of the main window under
    // the dialog starts an alert: it stays silent, what is checked is OK's.
    {"stored 150 % refused until changed",
     [](Settings& s, FakePlatform&) {
         // Here the refused value comes from the stored settings and no edit is made: OK checks
         // what the pages show, not only what the user has changed.
         s.ExFree = 150;
         s.ExFlag = 1;
         s.ExBeep = 0;
     },
     NoEdit, PERCENT_ERROR, nullptr},
    {"percent threshold of many digits", Nothing,
     [] {
         SendDlgItemMessageA(Warning(), IDC_UNIT, CB_SETCURSEL, 1, 0);
         SetDlgItemTextA(Warning(), IDE_THRESHOLD, "99999999999");
     },
     PERCENT_ERROR, nullptr},
    {"percent threshold of 0 gets the lower bound's message", Nothing,
     [] {
         SendDlgItemMessageA(Warning(), IDC_UNIT, CB_SETCURSEL, 1, 0);
         SetDlgItemTextA(Warning(), IDE_THRESHOLD, "0");
     },
     THRESHOLD_ERROR, nullptr},
    {"150 in megabytes", Nothing, [] { SetDlgItemTextA(Warning(), IDE_THRESHOLD, "150"); }, nullptr,
     [](Settings& s) { s.ExFree = 150; }},
    {"alert box unchecked still commits the warning page's other values",
     Nothing,
     [] {
         // 150 percent would be refused with the alert on. With the alert box cleared the
         // threshold is not checked and is stored as 0, while the other values are still taken
         // over. The alert box comes last because clearing it disables the beep and exclusion
         // boxes, which a user could then no longer reach.
         SendDlgItemMessageA(Warning(), IDC_UNIT, CB_SETCURSEL, 1, 0);
         Click(Warning(), IDX_LOOP);
         SetDlgItemTextA(Warning(), IDC_SOUND, "C:\\other.wav");
         SetDlgItemTextA(Warning(), IDE_THRESHOLD, "150");
         Click(Warning(), IDX_BEEP);
         Click(Warning(), IDX_EXCLUDE);
         Click(Warning(), IDX_ALERT);
     },
     nullptr,
     [](Settings& s) {
         s.ExFree = 0;
         s.ExFlag = 1;
         s.WavLoop = 1;
         strcpy(s.Wav, "C:\\other.wav");
         s.ExBeep = 0;
         s.ExShow = 0;
     }},
    {"unit without a selection gives -1", [](Settings& s, FakePlatform&) { s.ExFlag = 7; }, NoEdit, nullptr,
     [](Settings& s) { s.ExFlag = -1; }},
    {"all type boxes cleared", Nothing,
     [] {
         // The four boxes are bits 2 to 5 of the default 0x7F. Clearing them takes away 0x3C and
         // leaves 0x43.
         for (int id : {IDX_FIXED, IDX_REMOVABLE, IDX_CDROM, IDX_NETWORK})
             Click(Display(), id);
     },
     nullptr, [](Settings& s) { s.ShowFlag = 0x43; }},
    {"hide not-ready drives, CD-ROM cleared", Nothing,
     [] {
         // CD-ROM is type 5, so clearing its box takes 0x20 from 0x7F and leaves 0x5F; the other
         // box adds bit 7, which makes 0xDF.
         Click(Display(), IDX_CDROM);
         Click(Display(), IDX_HIDE_NOT_READY);
     },
     nullptr, [](Settings& s) { s.ShowFlag = 0xDF; }},
    {"bits without a box are kept", [](Settings& s, FakePlatform&) { s.ShowFlag = 0xFF00 | 0x84 | 0x43; }, NoEdit,
     nullptr, [](Settings&) {}},
    {"boxes change only their own bits",
     [](Settings& s, FakePlatform&) { s.ShowFlag = 0x80000000 | 0xFF00 | 0x41 | 0x10; },
     [] {
         // Only the network box is checked at the start, as 0x10 is stored. The clicks set bit 3
         // (fixed), clear bit 4 (network) and set bit 7, while the stored high bits and 0x41 pass
         // through unchanged.
         Click(Display(), IDX_FIXED);
         Click(Display(), IDX_NETWORK);
         Click(Display(), IDX_HIDE_NOT_READY);
     },
     nullptr, [](Settings& s) { s.ShowFlag = 0x80000000 | 0xFF00 | 0x41 | 0x08 | 0x80; }},
    {"follow box checked resolves the Windows drive again",
     [](Settings&, FakePlatform& f) { f.windowsDirectory = "d:\\windows"; }, NoEdit, nullptr,
     [](Settings& s) { s.TipDrive = 0x10003; }},
    {"follow box checked, Windows directory without a letter",
     [](Settings&, FakePlatform& f) { f.windowsDirectory = "\\\\server\\windows"; }, NoEdit, nullptr,
     [](Settings&) {}},
    {"follow box unchecked takes the selected letter", Nothing,
     [] {
         // The list holds the present letters A, C, D and Q, so index 3 is Q. What gets stored is
         // the letter's place in the alphabet, 16, with an upper half of 0 because the drive no
         // longer follows Windows.
         Click(Tray(), IDX_FOLLOW_WINDOWS);
         SendDlgItemMessageA(Tray(), IDC_TRAY_DRIVE, CB_SETCURSEL, 3, 0);  // Q
     },
     nullptr, [](Settings& s) { s.TipDrive = 16; }},
    {"fixed tray drive unchanged", [](Settings& s, FakePlatform&) { s.TipDrive = 3; }, NoEdit, nullptr,
     [](Settings&) {}},
    {"upper half neither 0 nor 1 becomes 0", [](Settings& s, FakePlatform&) { s.TipDrive = 0x20003; }, NoEdit,
     nullptr, [](Settings& s) { s.TipDrive = 3; }},
    {"no selected letter keeps the tray drive", [](Settings& s, FakePlatform&) { s.TipDrive = 5; }, NoEdit,
     nullptr, [](Settings&) {}},
    {"follow box cleared with no letter keeps the tray drive",
     [](Settings& s, FakePlatform&) { s.TipDrive = 0x10005; }, [] { Click(Tray(), IDX_FOLLOW_WINDOWS); }, nullptr,
     [](Settings&) {}},
};

// Whether a paint of the main window under these settings would start an
// alert with a sound on the fixture's drives.
bool RepaintWouldSound(const Settings& settings, const FakePlatform& f) {
    // IsDriveLow takes no settings argument, so the ones in question are put in force for the
    // calls and the current ones put back before returning.
    const Settings inForce = AppSettings;
    AppSettings = settings;
    int low = 0;
    // Drives that are absent or do not answer are left out. The type is passed as a bit, in the
    // same form as in ShowFlag: a fixed drive, type 3, is 0x08.
    for (const FakeDrive& d : f.drives)
        if (d.present && d.answers)
            IsDriveLow(d.total, d.free, &low, 1u << d.type);
    AppSettings = inForce;
    // A sound needs three things: a low drive, the alert switched on (a threshold other than 0)
    // and the beep. A case with low drives can therefore stay silent by clearing ExBeep.
    return low > 0 && settings.ExFree != 0 && settings.ExBeep != 0;
}

// Each case sets the state, opens the modal dialog, edits the pages and presses OK from inside the
// callback, and then compares four traces of OK: the settings in force, the registry, the sound
// calls and the refresh timer. A refused OK must leave none of them, an accepted one all of them.
TEST_F(SettingsDialog, OkChecksThenCommitsSavesAndRestartsTheRefresh) {
    for (const OkCase& c : okCases) {
        SCOPED_TRACE(c.name);
        DeleteSettingsKey();
        AppSettings = defaultSettings;
        // The upper half 1 means that the tray drive follows the Windows drive, the lower half is
        // the letter's index: 0x10002 is C:, in agreement with the directory set below.
        AppSettings.TipDrive = 0x10002;
        fake.windowsDirectory = "C:\\windows";
        c.before(AppSettings, fake);
        // Copied after the case's preparation, so that a refused OK is compared with the settings
        // that the dialog really opened with.
        const Settings before = AppSettings;
        // Each case opens the dialog with no alert running. Whether the main
        // window repaints under the dialog (and so starts or ends an alert by
        // the settings in force) is the system's choice; no case's drives are
        // low by a setting that plays a sound, so only OK's own calls are
        // recorded.
        Settings want = before;
        if (c.after)
            c.after(want);
        // A stray alert sound would be counted among OK's calls. A case whose settings allow one
        // ends the test here instead of failing now and then, depending on when the window
        // repaints.
        ASSERT_FALSE(RepaintWouldSound(before, fake)) << "a repaint before OK would play the alert";
        ASSERT_FALSE(c.after && RepaintWouldSound(want, fake)) << "a repaint after OK would play the alert";
        // An earlier case can have left a silent alert running, and OK would then treat it as an
        // alert to carry on.
        alertPhase = 0;
        KillTimer(mainWindow, TIMER_BLINK);
        fake.ResetCounts();
        // With the refresh timer gone, finding one after the dialog proves that OK started it.
        KillTimer(mainWindow, TIMER_REFRESH);

        SeenMessageBox box;
        // The error box runs its own message loop inside the IDOK message, and the callback below
        // does not continue until the box is gone. The watcher must therefore be in place before
        // the dialog opens.
        WindowWatcher watcher(INPUT_ERROR_TITLE, [&box](HWND w) { box = ReadMessageBox(w); });
        bool stayedOpen = false;
        HWND shown = nullptr;
        INT_PTR result = RunModalDialog(mainWindow, IDD_SETTINGS, SettingsDlgProc, [&](HWND dialog) {
            shown = dialog;
            c.edit();
            SendMessageA(dialog, WM_COMMAND, IDOK, 0);
            // EndDialog hides the dialog at once but leaves its destruction to the modal loop, so
            // visibility is what tells an accepted OK from a refused one while the callback still
            // runs.
            stayedOpen = IsWindowVisible(dialog) != FALSE;
        });
        // KillTimer succeeds only if the timer exists, so its result is the test for a restart.
        // The timer is then set again, so the main window goes on with a refresh whatever the case
        // did.
        BOOL timerRestarted = KillTimer(mainWindow, TIMER_REFRESH);
        SetTimer(mainWindow, TIMER_REFRESH, 3000, nullptr);

        if (c.refusal) {
            EXPECT_TRUE(stayedOpen);
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(box.seen);
            EXPECT_EQ(box.text, c.refusal);
            EXPECT_EQ(box.title, INPUT_ERROR_TITLE);
            // The box must belong to the settings dialog: it then blocks that dialog until it is
            // answered, and not just the main window behind it.
            EXPECT_EQ(box.owner, shown);
            // The system's own icons are shared, so loading the icon again gives the same handle
            // and the handles can be compared directly.
            EXPECT_EQ(box.icon, LoadIconA(nullptr, IDI_HAND));
            ExpectSettings(AppSettings, before);
            // The key was deleted at the start of the case, so a single value found here would
            // have been written by the refused OK.
            EXPECT_TRUE(SettingNames().empty());
            EXPECT_TRUE(fake.soundCalls.empty());
            EXPECT_FALSE(timerRestarted);
        } else {
            EXPECT_FALSE(stayedOpen);
            EXPECT_EQ(result, 1);
            EXPECT_FALSE(box.seen);
            ExpectSettings(AppSettings, want);
            ExpectSaved(want);
            ASSERT_EQ(fake.soundCalls.size(), 1u);  // no alert runs: the sound is only stopped
            EXPECT_TRUE(fake.soundCalls[0].null);
            EXPECT_EQ(fake.soundCalls[0].flags, DWORD(SND_PURGE));
            EXPECT_TRUE(timerRestarted);
        }
    }
    // The last cases may leave a silent alert with its blink timer behind.
    alertPhase = 0;
    KillTimer(mainWindow, TIMER_BLINK);
}

// The end of the dialog with an alert running: OK restarts the alert's
// (new) sound, or ends the alert when the box switched it off; Cancel
// starts the stored sound again, since a preview played in the dialog
// may have held the sound channel.
TEST_F(SettingsDialog, DialogEndRestartsTheSoundOfARunningAlertOrEndsIt) {
    struct Case {
        const char* name;
        // The phase to start from: 0 is no alert, 1 and 2 are phases of a running one.
        int alertPhase;
        // The states that the boxes get in the dialog. In the Cancel rows they differ from the
        // stored settings on purpose, so a sound played from the boxes would be noticed.
        bool beepBox, loopBox, alertBox;
        const char* sound;
        bool ok, preview;
        int phaseAfter;
        // The calls expected after the preview, if there was one: first the purge that stops the
        // sound, then the new start. Each row that plays also stops first.
        bool stops, plays;
        const char* played;
        DWORD flags;
    } cases[] = {
        {"alert with sound, new system sound, looped", 1, true, true, true,
         "\x83\x56\x83\x58\x83\x65\x83\x80\x83\x47\x83\x89\x81\x5B (Windows\x82\xCC\x90\xDD\x92\xE8)", true,
         false, 1, true, true, "SystemHand", SND_ALIAS | SND_ASYNC | SND_NOSTOP | SND_NOWAIT | SND_LOOP},
        {"alert with sound, file, once", 2, true, false, true, "C:\\low.wav", true, false, 2, true, true,
         "C:\\low.wav", SND_FILENAME | SND_ASYNC | SND_NOSTOP | SND_NOWAIT},
        {"alert with the sound switched off", 1, false, true, true, "C:\\low.wav", true, false, 1, true, false,
         nullptr, 0},
        // Switched off: the alert ends at once and stays silent.
        {"alert switched off while its sound runs", 1, true, true, false, "C:\\low.wav", true, false, 0, true,
         false, nullptr, 0},
        {"no alert", 0, true, true, true, "C:\\low.wav", true, false, 0, true, false, nullptr, 0},
        // Cancel keeps the stored settings: the stored sound plays again
        // after a preview of another one.
        {"cancel after a preview during an alert", 1, true, true, true, "C:\\low.wav", false, true, 1, true, true,
         "SystemExclamation", SND_ALIAS | SND_ASYNC | SND_NOSTOP | SND_NOWAIT},
        {"cancel during an alert", 2, false, false, false, "C:\\low.wav", false, false, 2, true, true,
         "SystemExclamation", SND_ALIAS | SND_ASYNC | SND_NOSTOP | SND_NOWAIT},
        {"cancel after a preview, no alert", 0, true, true, true, "C:\\low.wav", false, true, 0, false, false,
         nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings = defaultSettings;
        // Setting the phase directly stands for a running alert, without making a drive low and
        // waiting for a repaint.
        alertPhase = c.alertPhase;
        fake.ResetCounts();
        // The number of calls up to and including the preview. It stays 0 without one, so the
        // calls behind this position are those made by the end of the dialog.
        size_t previewCalls = 0;
        INT_PTR result = RunModalDialog(mainWindow, IDD_SETTINGS, SettingsDlgProc, [&](HWND dialog) {
            // The states are set outright rather than clicked, so the result does not depend on
            // what the defaults have checked.
            CheckDlgButton(Warning(), IDX_BEEP, c.beepBox ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(Warning(), IDX_LOOP, c.loopBox ? BST_CHECKED : BST_UNCHECKED);
            CheckDlgButton(Warning(), IDX_ALERT, c.alertBox ? BST_CHECKED : BST_UNCHECKED);
            SetDlgItemTextA(Warning(), IDC_SOUND, c.sound);
            if (c.preview) {
                // The command goes straight to the page. BN_CLICKED is 0, so the bare control id
                // is the same as a click notification.
                SendMessageA(Warning(), WM_COMMAND, IDB_PREVIEW, 0);
                previewCalls = fake.soundCalls.size();
            }
            SendMessageA(dialog, WM_COMMAND, c.ok ? IDOK : IDCANCEL, 0);
        });
        EXPECT_EQ(result, c.ok ? 1 : 0);
        EXPECT_EQ(alertPhase, c.phaseAfter);
        if (c.preview) {
            ASSERT_GE(previewCalls, 1u);
            // The preview may make more than one call, so only its last one is examined. It has to
            // play the file from the box, which differs from the stored sound.
            EXPECT_EQ(fake.soundCalls[previewCalls - 1].sound, "C:\\low.wav") << "the preview";
        }
        std::vector<SoundCall> end(fake.soundCalls.begin() + previewCalls, fake.soundCalls.end());
        // Each flag counts as 0 or 1, so a superfluous call fails as well as a missing one. The
        // test must stop here on a wrong count because the lines below index into the list.
        ASSERT_EQ(end.size(), size_t(c.stops) + size_t(c.plays));
        if (c.stops) {
            EXPECT_TRUE(end[0].null);
            EXPECT_EQ(end[0].flags, DWORD(SND_PURGE));
        }
        // Index 1 is right because every row that plays also expects the purge at index 0. After
        // Cancel the stored sound must come back, and without SND_LOOP, as the defaults do not
        // loop.
        if (c.plays) {
            EXPECT_EQ(end[1].sound, c.played);
            EXPECT_EQ(end[1].flags, c.flags);
        }
    }
    alertPhase = 0;
    KillTimer(mainWindow, TIMER_BLINK);
}

TEST_F(SettingsDialog, TheRefreshRunsWithTheNewIntervalAfterOk) {
    INT_PTR result = RunModalDialog(mainWindow, IDD_SETTINGS, SettingsDlgProc, [](HWND dialog) {
        SetDlgItemTextA(Display(), IDE_INTERVAL, "1");
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    ASSERT_EQ(result, 1);
    EXPECT_EQ(AppSettings.ShowTime, 1000);
    // Cleared after OK, so that queries made by OK itself do not count as timer refreshes.
    fake.ResetCounts();
    // At a period of 1000 ms the refreshes come at about 1 and 2 seconds, which gives at least
    // two. The upper bound below leaves room for a slow machine but still catches a timer that
    // runs without pause.
    PumpFor(2700);
    // At the old period of 3 seconds no refresh would have come yet.
    EXPECT_GE(fake.queries['C' - 'A'], 2);
    EXPECT_LE(fake.queries['C' - 'A'], 4);
}

// Refresh queries of C: within a little more than a second, as the main
// window's timer makes them; at a period of a second or more at most two.
// One message at a time, so a refresh without pause cannot keep the
// count from ending.
LONG RefreshesWithin1100Ms(FakePlatform& fake) {
    fake.ResetCounts();
    // The unsigned difference of two tick counts stays right even when the counter passes its end
    // and starts again at 0.
    const DWORD start = GetTickCount();
    MSG msg;
    while (GetTickCount() - start < 1100) {
        // An empty queue ends neither the loop nor the count; the short sleep keeps the wait from
        // using a whole processor.
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            Sleep(5);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return fake.queries['C' - 'A'];
}

// Units and periods as they may be stored (by hand, by another program, by
// an older OK that saved -1), each loaded by a new start, shown in the
// dialog and saved by OK: a unit is always selected and saved as 0 or 1,
// the interval box shows a whole second or more, and the refresh never
// runs faster than once a second.
TEST_F(SettingsDialog, StoredUnitsAndPeriodsAreShownAndSavedAsTheAlertAndTheDialogUseThem) {
    struct Case {
        const char* what;
        DWORD unitType;
        // The raw bytes of the value. A std::string carries its length, so zero bytes inside
        // survive: std::string("abc", 4) includes the terminator and is read, low byte first, as
        // 0x00636261.
        std::string unit;
        DWORD periodType;
        std::string period;
        // Only unit 1 stays 1; any other stored unit loads as 0. Periods from 1 to 999 ms are
        // raised to 1000, while 0 and -1 give way to 3000. The eight-byte unit does not fit a
        // DWORD and loads as 0, although its first byte is 1.
        LONG exFlag, showTime;  // as loaded; the unit box's selection is the unit
        const char* interval;
        // This can differ from the loaded period, since the box holds whole seconds: 1001 ms is
        // shown as "1" and saved by OK as 1000.
        LONG savedShowTime;
    } cases[] = {
        {"megabytes and 3 s", REG_DWORD, Dword(0), REG_DWORD, Dword(3000), 0, 3000, "3", 3000},
        {"percent and 1 s", REG_DWORD, Dword(1), REG_DWORD, Dword(1000), 1, 1000, "1", 1000},
        {"unit 2 and 1 ms", REG_DWORD, Dword(2), REG_DWORD, Dword(1), 0, 1000, "1", 1000},
        {"largest unit and 999 ms", REG_DWORD, Dword(0x7FFFFFFF), REG_DWORD, Dword(999), 0, 1000, "1", 1000},
        {"unit -1 and 500 ms", REG_DWORD, Dword(DWORD(-1)), REG_DWORD, Dword(500), 0, 1000, "1", 1000},
        {"texts read as 0x636261 and 49 ms", REG_SZ, std::string("abc", 4), REG_SZ, std::string("1", 2), 0, 1000,
         "1", 1000},
        {"one byte 1 and two bytes 999", REG_BINARY, Bytes({1}), REG_BINARY, Bytes({0xE7, 0x03}), 1, 1000, "1",
         1000},
        {"one byte 2 and 1001 ms", REG_BINARY, Bytes({2}), REG_DWORD, Dword(1001), 0, 1001, "1", 1000},
        {"unit that does not fit and period 0", REG_QWORD, Bytes({1, 0, 0, 0, 0, 0, 0, 0}), REG_DWORD, Dword(0), 0,
         3000, "3", 3000},
        {"percent in two bytes and period -1", REG_BINARY, Bytes({1, 0}), REG_DWORD, Dword(DWORD(-1)), 1, 3000,
         "3", 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old main window closes before its settings and state are cleared, and the new one
        // starts only after the values are written, because they are read at the start.
        main.reset();
        DeleteSettingsKey();
        ResetProgramState();
        WriteSetting("ExFlag", c.unitType, c.unit.data(), DWORD(c.unit.size()));
        WriteSetting("ShowTime", c.periodType, c.period.data(), DWORD(c.period.size()));
        WriteDwordSetting("ExFree", 10);  // no drive of the fixture is low in either unit
        main.reset(new MainWindowFixture);
        ASSERT_TRUE(main->started());
        EXPECT_EQ(AppSettings.ExFlag, c.exFlag);
        EXPECT_EQ(AppSettings.ShowTime, c.showTime);
        // Refreshes without pause would also keep the dialog from showing.
        ASSERT_LE(RefreshesWithin1100Ms(fake), 2) << "refreshes at the loaded period";

        // Neither an index nor CB_ERR, which is -1, so a callback that did not run cannot pass for
        // an empty selection.
        LONG unit = -2;
        std::string interval;
        INT_PTR result = RunModalDialog(mainWindow, IDD_SETTINGS, SettingsDlgProc, [&](HWND dialog) {
            unit = LONG(Selected(Warning(), IDC_UNIT));
            interval = ControlText(Display(), IDE_INTERVAL);
            SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        });
        EXPECT_EQ(unit, c.exFlag);
        EXPECT_EQ(interval, c.interval);
        ASSERT_EQ(result, 1) << "OK was refused";
        EXPECT_EQ(ReadSetting("ExFlag").dword(), DWORD(c.exFlag));
        EXPECT_EQ(ReadSetting("ShowTime").dword(), DWORD(c.savedShowTime));
        EXPECT_LE(RefreshesWithin1100Ms(fake), 2) << "refreshes at the period after OK";
    }
}

// What the modal loop does with the dialog's queue: the Esc key and the
// close box reach the dialog as posted commands.
void RunDialogMessagesUntilHidden(HWND dialog) {
    DWORD start = GetTickCount();
    MSG msg;
    // The limit of five seconds turns a dialog that does not close into a failed check instead of
    // a test that hangs.
    while (IsWindowVisible(dialog) && GetTickCount() - start < 5000) {
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            Sleep(5);
            continue;
        }
        // IsDialogMessageA is what makes an IDCANCEL command out of the Esc key. A message that it
        // has handled must not be dispatched a second time.
        if (!IsDialogMessageA(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

TEST_F(SettingsDialog, CancelEscAndTheCloseBoxChangeNothing) {
    struct Case {
        const char* name;
        // How the user leaves the dialog. It must return with the dialog hidden, so the two ways
        // that work through posted messages run the queue themselves.
        void (*end)(HWND dialog);
    } cases[] = {
        {"cancel button", [](HWND d) { SendDlgItemMessageA(d, IDCANCEL, BM_CLICK, 0, 0); }},
        {"Esc key", [](HWND d) {
             SetFocus(GetDlgItem(Display(), IDE_INTERVAL));
             // Posted and not sent: a sent key would go directly to the edit control and bypass
             // IsDialogMessageA.
             PostMessageA(GetDlgItem(Display(), IDE_INTERVAL), WM_KEYDOWN, VK_ESCAPE, 0);
             RunDialogMessagesUntilHidden(d);
         }},
        {"close box", [](HWND d) {
             SendMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0);
             RunDialogMessagesUntilHidden(d);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings = defaultSettings;
        fake.ResetCounts();
        // As in the OK test, the timer is removed first; here it must still be absent at the end,
        // since Cancel restarts nothing.
        KillTimer(mainWindow, TIMER_REFRESH);
        bool closed = false;
        INT_PTR result = RunModalDialog(mainWindow, IDD_SETTINGS, SettingsDlgProc, [&](HWND dialog) {
            // Changes on two pages give Cancel something to discard. Without them the comparison
            // with the defaults would prove nothing.
            SetDlgItemTextA(Display(), IDE_INTERVAL, "9");
            Click(Display(), IDX_FIXED);
            Click(Warning(), IDX_ALERT);
            c.end(dialog);
            closed = !IsWindowVisible(dialog);
        });
        EXPECT_TRUE(closed);
        EXPECT_EQ(result, 0);
        ExpectSettings(AppSettings, defaultSettings);
        EXPECT_TRUE(SettingNames().empty());
        EXPECT_TRUE(fake.soundCalls.empty());
        EXPECT_FALSE(KillTimer(mainWindow, TIMER_REFRESH));
        SetTimer(mainWindow, TIMER_REFRESH, 3000, nullptr);
    }
}

TEST_F(SettingsDialog, ThreeTabsOverPagesCreatedWarningFirstWithTheDisplayPageShown) {
    HWND dialog = OpenModeless();
    ASSERT_TRUE(dialog);
    HWND tab = GetDlgItem(dialog, IDC_SETTINGS_TAB);
    const char* texts[] = {"\x95\x5C\x8E\xA6", "\x83\x67\x83\x8C\x83\x43\x8E\xFB\x94\x5B\x8E\x9E",
                           "\x8C\x78\x8D\x90"};  // 表示, トレイ収納時, 警告
    ASSERT_EQ(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0), 3);
    for (int i = 0; i < 3; ++i) {
        char text[64] = "";
        TCITEMA item = {};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(tab, TCM_GETITEMA, i, reinterpret_cast<LPARAM>(&item));
        EXPECT_STREQ(text, texts[i]) << "tab " << i;
    }
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 0);

    // Children follow their creation order: the three controls, then the
    // warning, tray and display pages.
    std::vector<HWND> children;
    for (HWND w = GetWindow(dialog, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        children.push_back(w);
    // OK, Cancel and the tab control, followed by the three pages.
    ASSERT_EQ(children.size(), 6u);
    EXPECT_EQ(children[3], Warning());
    EXPECT_EQ(children[4], Tray());
    EXPECT_EQ(children[5], Display());
    for (HWND page : {Display(), Tray(), Warning()}) {
        EXPECT_EQ(GetParent(page), dialog);
        // The system maps a template's place and its size each on its own.
        RECT place = {8, 22, 208, 157};
        // The rectangle holds x, y, width and height in dialog units, not two corners.
        // MapDialogRect scales left and right by the horizontal unit and top and bottom by the
        // vertical one, so it suits sizes too. Adding place and size only afterwards keeps the
        // rounding of each separate; mapping the far corner could give a size that is one pixel
        // off.
        MapDialogRect(dialog, &place);
        RECT r = {place.left, place.top, place.left + place.right, place.top + place.bottom};
        RECT got;
        GetWindowRect(page, &got);
        // GetWindowRect gives screen coordinates, while the expected place is relative to the
        // dialog's client area.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&got), 2);
        EXPECT_TRUE(EqualRect(&got, &r)) << got.left << "," << got.top << "," << got.right << "," << got.bottom << " vs " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }

    struct Step {
        int tab;
        bool shown[3];
    } steps[] = {{-1, {true, false, false}}, {2, {false, false, true}}, {1, {false, true, false}},
                 {0, {true, false, false}}};
    // The first step, -1, selects nothing and checks the state after opening. The others are not
    // in tab order, so going forward, going back and returning to the first page are all covered.
    for (const Step& s : steps) {
        SCOPED_TRACE("tab " + std::to_string(s.tab));
        // TCM_SETCURSEL would not do here: it moves the selection without a notification, and the
        // pages would stay as they were.
        if (s.tab >= 0)
            SendMessageA(tab, TCM_SETCURFOCUS, s.tab, 0);  // selects and notifies like a click
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(IsWindowVisible(Page(i)) != FALSE, s.shown[i]) << "page " << i;
    }
}

// Under visual styles each page takes the tab control's background. The
// theme library keeps the flags it was given on the window (Wine in the
// property "ux_dialogtheme"); the system itself marks every dialog with
// ETDT_ENABLE alone, so only the tab texture shows the program's call.
TEST_F(SettingsDialog, PagesTakeTheTabControlsThemedBackground) {
    HWND dialog = OpenModeless();
    ASSERT_TRUE(dialog);
    // A window without the property gives 0. ETDT_ENABLETAB is ETDT_ENABLE together with
    // ETDT_USETABTEXTURE, so the pages are compared with the full value and the frame only with
    // the texture bit.
    auto flags = [](HWND window) { return reinterpret_cast<UINT_PTR>(GetPropA(window, "ux_dialogtheme")); };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(flags(Page(i)), UINT_PTR(ETDT_ENABLETAB)) << "page " << i;
    // The frame keeps the dialog background.
    EXPECT_EQ(flags(dialog) & ETDT_USETABTEXTURE, 0u);
}

TEST_F(SettingsDialog, ProceduresAnswerAsDialogProceduresShould) {
    HWND dialog = OpenModeless();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(SettingsDlgProc(dialog, WM_COMMAND, 1234, 0), FALSE);
    // FALSE tells the system not to move the focus on account of the page. With TRUE, a page would
    // draw the focus away from the frame, which the last check of this test would show.
    EXPECT_EQ(DisplayPageProc(Display(), WM_INITDIALOG, 0, 0), FALSE);
    EXPECT_EQ(TrayPageProc(Tray(), WM_INITDIALOG, 0, 0), FALSE);
    EXPECT_EQ(WarningPageProc(Warning(), WM_INITDIALOG, 0, 0), FALSE);
    // Only the click is handled. Another notification from the same box must be answered with
    // FALSE, so that it goes on to the system's default handling.
    EXPECT_EQ(TrayPageProc(Tray(), WM_COMMAND, MAKEWPARAM(IDX_FOLLOW_WINDOWS, BN_CLICKED), 0), TRUE);
    EXPECT_EQ(TrayPageProc(Tray(), WM_COMMAND, MAKEWPARAM(IDX_FOLLOW_WINDOWS, BN_SETFOCUS), 0), FALSE);
    EXPECT_EQ(WarningPageProc(Warning(), WM_COMMAND, MAKEWPARAM(IDX_ALERT, BN_CLICKED), 0), TRUE);
    EXPECT_EQ(WarningPageProc(Warning(), WM_COMMAND, MAKEWPARAM(IDX_ALERT, BN_SETFOCUS), 0), FALSE);
    // Pages leave the focus where the system puts it: on the frame's first
    // control that takes it.
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDOK));
}

// The created windows keep the styles of their templates; the system adds
// only what it always adds.
TEST_F(SettingsDialog, CreatedWindowsHaveTheirTemplateStyles) {
    HWND dialog = OpenModeless();
    ASSERT_TRUE(dialog);
    struct Case {
        HWND parent;
        int id;
        DWORD style;
    } cases[] = {
        {dialog, IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
        {dialog, IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP},
        {dialog, IDC_SETTINGS_TAB, WS_CHILD | WS_VISIBLE | WS_TABSTOP | TCS_HOTTRACK},
        {Display(), IDX_HIDE_NOT_READY, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_MULTILINE | BS_AUTOCHECKBOX},
        // A combo box hands its scroll bar style on to its list.
        {Tray(), IDC_TRAY_DRIVE, WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_GROUP | WS_TABSTOP | CBS_DROPDOWNLIST},
        {Warning(), IDE_THRESHOLD_LABEL,
         WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_READONLY | ES_RIGHT | ES_AUTOHSCROLL},
        {Warning(), IDC_SOUND, WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN | CBS_SORT},
        {Warning(), IDB_PREVIEW, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_ICON},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("id " + std::to_string(c.id));
        DWORD style = DWORD(GetWindowLongA(GetDlgItem(c.parent, c.id), GWL_STYLE));
        // The comparison is exact apart from the one style masked out here, which the system adds
        // itself. A style too many in a template therefore fails like a missing one.
        EXPECT_EQ(style & ~DWORD(WS_CLIPSIBLINGS), c.style) << std::hex << style;
    }
    DWORD frame = DWORD(GetWindowLongA(dialog, GWL_STYLE));
    DWORD wanted = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    // For the frame only the wanted styles are required, since the system adds more to a popup
    // window. The unwanted ones, such as a sizing border, are ruled out separately below.
    EXPECT_EQ(frame & wanted, wanted) << std::hex << frame;
    EXPECT_EQ(frame & (WS_CHILD | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u) << std::hex << frame;
    for (HWND page : {Display(), Tray(), Warning()}) {
        DWORD style = DWORD(GetWindowLongA(page, GWL_STYLE));
        EXPECT_EQ(style & (WS_CHILD | DS_CONTROL | DS_SETFONT), DWORD(WS_CHILD | DS_CONTROL | DS_SETFONT));
        EXPECT_EQ(style & (WS_CAPTION | WS_BORDER | WS_POPUP), 0u) << std::hex << style;
    }
}

// The interval is the stored milliseconds divided by 1000 and cut toward zero: 2500 shows "2",
// -999 shows "0" and -1000 shows "-1". The boxes follow the bits of the types: in 0x90 bit 4 is
// the network and bit 7 the hiding of not-ready drives, in 0x28 bits 3 and 5 are fixed and CD-ROM.
struct DisplayCase {
    const char* name;
    LONG showTime;
    DWORD showFlag;
    const char* interval;
    bool fixed, removable, cdrom, network, hide;
};

TEST_F(SettingsDialog, DisplayPageShowsIntervalAndTypes) {
    const DisplayCase cases[] = {
        {"defaults", 3000, 0x7F, "3", true, true, true, true, false},
        {"2500 ms", 2500, 0x7F, "2", true, true, true, true, false},
        {"999 ms", 999, 0x7F, "0", true, true, true, true, false},
        {"-999 ms", -999, 0x7F, "0", true, true, true, true, false},
        {"-1000 ms", -1000, 0x7F, "-1", true, true, true, true, false},
        {"hidden not-ready, only network", 3000, 0x90, "3", false, false, false, true, true},
        {"bits above 7", 60000, 0xFFFFFF00 | 0x28, "60", true, false, true, false, false},
    };
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings.ShowTime = c.showTime;
        AppSettings.ShowFlag = c.showFlag;
        ASSERT_TRUE(OpenModeless());
        EXPECT_EQ(ControlText(Display(), IDE_INTERVAL), c.interval);
        EXPECT_EQ(Checked(Display(), IDX_FIXED), c.fixed);
        EXPECT_EQ(Checked(Display(), IDX_REMOVABLE), c.removable);
        EXPECT_EQ(Checked(Display(), IDX_CDROM), c.cdrom);
        EXPECT_EQ(Checked(Display(), IDX_NETWORK), c.network);
        EXPECT_EQ(Checked(Display(), IDX_HIDE_NOT_READY), c.hide);
        // Destroyed here because the next round overwrites the only handle that TearDown could
        // use.
        DestroyWindow(modeless);
    }
}

TEST_F(SettingsDialog, TrayPageOffersTheExistingLettersAndSelectsTheTrayDrive) {
    struct Case {
        const char* name;
        // The lower half is a letter index, the selection a place in the list of present letters:
        // 3 is D, third in A, C, D, Q, so index 2. Only an upper half of 1 checks the follow box;
        // 0x20010 shows Q (16) with the box unchecked.
        DWORD tipDrive;
        bool driveA;
        bool follow;
        LRESULT selected;  // index in the list, or CB_ERR
    } cases[] = {
        {"follow, Windows on C:", 0x10002, true, true, 1},
        {"fixed D:", 3, true, false, 2},
        {"follow with index 0, A: present", 0x10000, true, true, 0},
        {"follow with index 0, no A:", 0x10000, false, true, CB_ERR},
        {"letter gone", 5, true, false, CB_ERR},
        {"upper half 2", 0x20010, true, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.driveA)
            fake.SetDrive('A', DRIVE_REMOVABLE, 64 * MB, 60 * MB);
        else
            fake.RemoveDrive('A');
        // The page lists the letters of the last scan, so a drive that was added or removed above
        // shows up only after a new one.
        ScanDrives(nullptr);  // the letters; their answers are not needed
        AppSettings.TipDrive = c.tipDrive;
        ASSERT_TRUE(OpenModeless());
        std::vector<std::string> letters = {"A", "C", "D", "Q"};
        if (!c.driveA)
            letters.erase(letters.begin());
        EXPECT_EQ(ComboItems(Tray(), IDC_TRAY_DRIVE), letters);
        EXPECT_EQ(Checked(Tray(), IDX_FOLLOW_WINDOWS), c.follow);
        EXPECT_EQ(Enabled(Tray(), IDC_TRAY_DRIVE), !c.follow);
        EXPECT_EQ(Selected(Tray(), IDC_TRAY_DRIVE), c.selected);
        DestroyWindow(modeless);
    }
}

const char SOUND_EXCLAMATION[] = "\x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57 (\x8C\x78\x8D\x90) (Windows\x82\xCC\x90\xDD\x92\xE8)";

TEST_F(SettingsDialog, WarningPageShowsTheAlertSettings) {
    struct Case {
        const char* name;
        // A threshold of 0 is the switched-off alert and appears as an empty field, not as "0".
        // Any other value counts as on, even -5, which is shown as stored and left for OK to
        // refuse.
        LONG exFree, exFlag;
        DWORD exBeep, exShow, wavLoop;
        const char* wav;
        const char* threshold;
        // The unit is the index in the list. A stored unit without an entry, such as 2 or -1,
        // leaves the box without a selection.
        LRESULT unit;
    } cases[] = {
        {"defaults", 50, 0, 1, 1, 0, SOUND_EXCLAMATION, "50", 0},
        {"alert off", 0, 1, 0, 0, 1, "C:\\a b\\low.wav", "", 1},
        {"percent, negative threshold", -5, 1, 1, 0, 0, "anything", "-5", 1},
        {"unit outside the list", 10, 2, 0, 1, 1, "", "10", CB_ERR},
        {"negative unit", 10, -1, 0, 1, 1, "", "10", CB_ERR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings = defaultSettings;
        AppSettings.ExFree = c.exFree;
        AppSettings.ExFlag = c.exFlag;
        AppSettings.ExBeep = c.exBeep;
        AppSettings.ExShow = c.exShow;
        AppSettings.WavLoop = c.wavLoop;
        strcpy(AppSettings.Wav, c.wav);
        ASSERT_TRUE(OpenModeless());
        HWND w = Warning();
        EXPECT_EQ(ControlText(w, IDE_THRESHOLD_LABEL), "\x8C\x78\x8D\x90\x82\xB7\x82\xE9\x97\x65\x97\xCA");
        EXPECT_EQ(Checked(w, IDX_ALERT), c.exFree != 0);
        EXPECT_EQ(ControlText(w, IDE_THRESHOLD), c.threshold);
        EXPECT_EQ(ComboItems(w, IDC_UNIT), (std::vector<std::string>{"MByte", "%"}));
        EXPECT_EQ(Selected(w, IDC_UNIT), c.unit);
        EXPECT_EQ(Checked(w, IDX_BEEP), c.exBeep != 0);
        EXPECT_EQ(Checked(w, IDX_EXCLUDE), c.exShow != 0);
        EXPECT_EQ(Checked(w, IDX_LOOP), c.wavLoop != 0);
        // These five controls follow the alert box. The group checked after them stays enabled, so
        // a sound can be chosen and tried while the alert is off.
        for (int id : {IDX_EXCLUDE, IDX_BEEP, IDE_THRESHOLD_LABEL, IDE_THRESHOLD, IDC_UNIT})
            EXPECT_EQ(Enabled(w, id), c.exFree != 0) << "id " << id;
        for (int id : {IDX_ALERT, IDC_SOUND, IDX_LOOP, IDB_PREVIEW, IDB_BROWSE})
            EXPECT_TRUE(Enabled(w, id)) << "id " << id;
        EXPECT_EQ(ControlText(w, IDC_SOUND), c.wav);
        // The sorted list as the control shows it: the two message kinds
        // 警告 and 情報 change places.
        EXPECT_EQ(ComboItems(w, IDC_SOUND), (std::vector<std::string>{
                                                 soundNames[0].display, soundNames[2].display,
                                                 soundNames[1].display, soundNames[3].display,
                                                 soundNames[4].display}));
        // The play icon at the small icon's size, which the button's face
        // holds at this scale.
        ICONINFO play = {};
        // The button keeps its icon, but GetIconInfo hands out two new bitmaps, which the test has
        // to delete after measuring.
        ASSERT_TRUE(GetIconInfo(HICON(SendDlgItemMessageA(w, IDB_PREVIEW, BM_GETIMAGE, IMAGE_ICON, 0)), &play));
        BITMAP bitmap = {};
        GetObjectA(play.hbmColor, sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, GetSystemMetrics(SM_CXSMICON));
        EXPECT_EQ(bitmap.bmHeight, GetSystemMetrics(SM_CYSMICON));
        DeleteObject(play.hbmColor);
        DeleteObject(play.hbmMask);
        DestroyWindow(modeless);
    }
}

// Records the order in which controls are enabled or disabled.
std::vector<std::pair<int, bool>> enableLog;
// A window procedure receives no data of its own, so each recorder has a slot, given by its
// template argument, with the control's id and former procedure. The arrays have eight slots, but
// recorders provides procedures for five.
WNDPROC originalProcs[8];
int subclassedIds[8];

template <int N>
LRESULT CALLBACK RecordEnable(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The system sends WM_ENABLE only when the state really changes, so enabling a control that is
    // already enabled leaves no entry.
    if (message == WM_ENABLE)
        enableLog.push_back({subclassedIds[N], wParam != 0});
    // The message still goes to the control, which needs it to redraw itself. CallWindowProcA is
    // required because the former procedure may be a handle rather than a plain address.
    return CallWindowProcA(originalProcs[N], window, message, wParam, lParam);
}

const WNDPROC recorders[] = {RecordEnable<0>, RecordEnable<1>, RecordEnable<2>, RecordEnable<3>, RecordEnable<4>};

// Takes at most as many ids as there are recorders. Filling starts at slot 0 each time, so a
// second call while the first controls still exist would overwrite their former procedures.
void RecordEnabling(HWND page, std::initializer_list<int> ids) {
    int n = 0;
    for (int id : ids) {
        subclassedIds[n] = id;
        originalProcs[n] = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(GetDlgItem(page, id), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recorders[n])));
        ++n;
    }
}

TEST_F(SettingsDialog, ClickingTheBoxesEnablesTheirControlsInOrder) {
    // The alert starts switched off, so the first click enables all five controls, and each of the
    // three rounds changes every state and logs five entries.
    AppSettings.ExFree = 0;
    AppSettings.TipDrive = 3;
    ASSERT_TRUE(OpenModeless());
    // A click must leave the field alone; a number put in by the page would show in the check for
    // an empty text below.
    SetDlgItemTextA(Warning(), IDE_THRESHOLD, "");
    // The recorders are attached in the reverse of the expected order, so the log cannot match
    // merely by following the order of this list.
    RecordEnabling(Warning(), {IDC_UNIT, IDE_THRESHOLD, IDE_THRESHOLD_LABEL, IDX_BEEP, IDX_EXCLUDE});
    const std::vector<std::pair<int, bool>> on = {
        {IDX_EXCLUDE, true}, {IDX_BEEP, true}, {IDE_THRESHOLD_LABEL, true}, {IDE_THRESHOLD, true}, {IDC_UNIT, true}};
    const std::vector<std::pair<int, bool>> off = {
        {IDX_EXCLUDE, false}, {IDX_BEEP, false}, {IDE_THRESHOLD_LABEL, false}, {IDE_THRESHOLD, false},
        {IDC_UNIT, false}};
    for (bool checked : {true, false, true}) {
        SCOPED_TRACE(checked ? "alert box checked" : "alert box unchecked");
        enableLog.clear();
        Click(Warning(), IDX_ALERT);
        EXPECT_EQ(Checked(Warning(), IDX_ALERT), checked);
        EXPECT_EQ(enableLog, checked ? on : off);
        EXPECT_EQ(ControlText(Warning(), IDE_THRESHOLD), "");
        EXPECT_TRUE(Enabled(Warning(), IDC_SOUND));
    }

    LRESULT selected = Selected(Tray(), IDC_TRAY_DRIVE);
    EXPECT_EQ(selected, 2);  // D
    // The selection is compared in each round: disabling the box must not lose the chosen letter,
    // which is needed again once the follow box is cleared.
    for (bool follow : {true, false, true}) {
        SCOPED_TRACE(follow ? "follow box checked" : "follow box unchecked");
        Click(Tray(), IDX_FOLLOW_WINDOWS);
        EXPECT_EQ(Checked(Tray(), IDX_FOLLOW_WINDOWS), follow);
        EXPECT_EQ(Enabled(Tray(), IDC_TRAY_DRIVE), !follow);
        EXPECT_EQ(Selected(Tray(), IDC_TRAY_DRIVE), selected);
    }
}

TEST_F(SettingsDialog, PreviewPlaysTheSoundBoxOnceWhateverTheLoopBox) {
    ASSERT_TRUE(OpenModeless());
    // The loop box starts unchecked. With it checked, the missing SND_LOOP in the flags below
    // shows that the preview does not follow it; a looped preview would go on playing.
    Click(Warning(), IDX_LOOP);
    ASSERT_TRUE(Checked(Warning(), IDX_LOOP));
    struct Case {
        const char* text;
        const char* played;
        DWORD kind;
    } cases[] = {
        {soundNames[0].display, "SystemHand", SND_ALIAS},
        {soundNames[4].display, ".Default", SND_ALIAS},
        {"C:\\sounds\\low.wav", "C:\\sounds\\low.wav", SND_FILENAME},
        {"no such sound", "no such sound", SND_FILENAME},
    };
    // A text that equals one of the listed display names plays the system sound behind it under
    // its alias. Any other text is taken as a file name, even one that names no file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fake.ResetCounts();
        SetDlgItemTextA(Warning(), IDC_SOUND, c.text);
        Click(Warning(), IDB_PREVIEW);
        ASSERT_EQ(fake.soundCalls.size(), 1u);
        EXPECT_EQ(fake.soundCalls[0].sound, c.played);
        EXPECT_EQ(fake.soundCalls[0].flags, c.kind | SND_ASYNC | SND_NOSTOP | SND_NOWAIT);
    }
    // Also with the alert box unchecked.
    Click(Warning(), IDX_ALERT);
    // The click before this cleared the alert box; the preview must still make its one call.
    fake.ResetCounts();
    Click(Warning(), IDB_PREVIEW);
    EXPECT_EQ(fake.soundCalls.size(), 1u);
}

}  // namespace

namespace {

const char BROWSE_TITLE[] =  // ファイルの参照 - 警告時のサウンドファイル
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x8E\x51\x8F\xC6 - \x8C\x78\x8D\x90\x8E\x9E\x82\xCC\x83\x54\x83\x45"
    "\x83\x93\x83\x68\x83\x74\x83\x40\x83\x43\x83\x8B";
const char WAV_FILTER_NAME[] = "\x83\x54\x83\x45\x83\x93\x83\x68(*.wav)";  // サウンド(*.wav)

// A WAV file of its own in a fresh folder, removed again afterwards, and
// the current directory put back.
class ScratchWav {
public:
    ScratchWav() {
        // Kept before anything else happens, so the destructor can put it back even if a test has
        // changed the current directory.
        GetCurrentDirectoryA(sizeof savedDir_, savedDir_);
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        // GetTempPathA gives a path that ends in a backslash, so the folder name follows directly.
        // The creation may fail because the folder is left from an earlier run; CREATE_ALWAYS
        // below then replaces the old file.
        dir_ = std::string(temp) + "velmorant_browse";
        CreateDirectoryA(dir_.c_str(), nullptr);
        path_ = dir_ + "\\low.wav";
        HANDLE file = CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written;
        // Four bytes are enough, because the file is only chosen in the dialog and not played.
        WriteFile(file, "RIFF", 4, &written, nullptr);
        CloseHandle(file);
    }
    ~ScratchWav() {
        // This has to come first: a folder that is the current directory cannot be removed. The
        // file goes before the folder, since only an empty folder can be deleted.
        SetCurrentDirectoryA(savedDir_);
        DeleteFileA(path_.c_str());
        RemoveDirectoryA(dir_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    char savedDir_[MAX_PATH] = "";
    std::string dir_, path_;
};

TEST_F(SettingsDialog, BrowsePutsTheChosenFileIntoTheSoundBox) {
    ScratchWav wav;
    ASSERT_TRUE(OpenModeless());
    const std::string before = ControlText(Warning(), IDC_SOUND);
    // The cancelled round comes first, while the box still holds its original text. After the
    // confirmed one the comparison with that text could no longer succeed.
    struct Case {
        const char* name;
        WPARAM command;
        bool chosen;
    } cases[] = {{"cancelled", IDCANCEL, false}, {"confirmed", IDOK, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string filter;
        HWND owner = nullptr;
        char dirBefore[MAX_PATH] = "", dirAfter[MAX_PATH] = "";
        GetCurrentDirectoryA(sizeof dirBefore, dirBefore);
        // rfind with position 0 finds the prefix only at the very start and returns 0 there. The
        // file must not lie below the current directory, or an unchanged directory at the end
        // would say little.
        ASSERT_NE(wav.path().rfind(std::string(dirBefore) + "\\", 0), 0u) << "the file must lie elsewhere";
        {
            std::string file = wav.path();
            // The callback runs while the click below is still waiting for the file dialog. It
            // reads the dialog, enters the file name and leaves the closing to the watcher, with
            // the case's command. The inner block removes the watcher before the results are
            // checked.
            WindowWatcher watcher(BROWSE_TITLE, [&](HWND box) {
                owner = GetWindow(box, GW_OWNER);
                char text[256] = "";
                HWND filters = GetDlgItem(box, 0x470);  // the file type list
                SendMessageA(filters, CB_GETLBTEXT, SendMessageA(filters, CB_GETCURSEL, 0, 0),
                             reinterpret_cast<LPARAM>(text));
                filter = text;
                // The file name field: an edit in the old style, a combo box
                // in the Explorer style.
                SetDlgItemTextA(box, GetDlgItem(box, 0x480) ? 0x480 : 0x47C, file.c_str());
            }, c.command);
            Click(Warning(), IDB_BROWSE);
            EXPECT_TRUE(watcher.seen());
        }
        EXPECT_EQ(filter, WAV_FILTER_NAME);
        // The owner is the settings dialog itself, since the page is a child window and cannot own
        // another. The whole dialog is thereby blocked while the file is chosen.
        EXPECT_EQ(owner, modeless);
        EXPECT_EQ(ControlText(Warning(), IDC_SOUND), c.chosen ? wav.path() : before);
        // The chosen folder does not become the current directory, which
        // would keep its drive from being ejected.
        GetCurrentDirectoryA(sizeof dirAfter, dirAfter);
        EXPECT_STREQ(dirAfter, dirBefore);
    }
    // Choosing a file does not play it; only the preview button does.
    EXPECT_TRUE(fake.soundCalls.empty());
}

}  // namespace
