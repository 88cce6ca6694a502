// The dialog templates of the settings dialog, its pages and the about box,
// read back from the linked resources and compared with their tables, and
// the styles of the windows the system makes from them.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "res/resource.h"
#include "tests/support/dialog_template.h"

namespace {

// Each row below ORs this in, so a control that lost its visible bit in the resource fails the
// style comparison.
const DWORD CV = WS_CHILD | WS_VISIBLE;
// Shift-JIS bytes with an ordinary one-byte space in the middle; the face name is compared
// exactly, so a full-width space would not match.
const char PGOTHIC[] = "\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";  // ＭＳ Ｐゴシック

// Position and size are in dialog units, as the template stores them, and not in pixels.
struct ExpectedDialog {
    int id;
    DWORD style;
    short x, y, cx, cy;
    const char* caption;
};

// Rows stand in template order, which is also the tab order. An id of -1 marks texts and group
// boxes that share that id, so GetDlgItem cannot tell them apart.
struct ExpectedItem {
    int id;
    const char* className;
    const char* text;
    short x, y, cx, cy;
    DWORD style;
};

// Loads one template and compares the header first, then the controls by index. It returns void
// because the ASSERT macros need that; they leave only this function, so callers wrap it in
// ASSERT_NO_FATAL_FAILURE.
void ExpectTemplate(const ExpectedDialog& dialog, const std::vector<ExpectedItem>& items) {
    SCOPED_TRACE("template " + std::to_string(dialog.id));
    DialogTemplate t = LoadDialogTemplate(dialog.id);
    ASSERT_TRUE(t.found);
    // A plain DIALOG resource, not DIALOGEX, so it carries no font weight, charset or help ids to
    // compare.
    EXPECT_FALSE(t.extended);
    EXPECT_EQ(t.style, dialog.style);
    EXPECT_EQ(t.exStyle, 0u);
    EXPECT_EQ(t.x, dialog.x);
    EXPECT_EQ(t.y, dialog.y);
    EXPECT_EQ(t.cx, dialog.cx);
    EXPECT_EQ(t.cy, dialog.cy);
    EXPECT_EQ(t.caption, dialog.caption);
    EXPECT_EQ(t.menu, "");
    EXPECT_EQ(t.className, "");
    // The font sets the size of a dialog unit, so another size or face would rescale every control
    // although the numbers in the tables still matched.
    EXPECT_EQ(t.pointSize, 9);
    EXPECT_EQ(t.faceName, PGOTHIC);
    // Must be fatal: the loop indexes t.items by the length of the expected list.
    ASSERT_EQ(t.items.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const ExpectedItem& e = items[i];
        const TemplateItem& got = t.items[i];
        SCOPED_TRACE("item " + std::to_string(i) + ", id " + std::to_string(e.id));
        // The -1 rows match only if the template's 16-bit id is read back as signed; 65535 would
        // differ.
        EXPECT_EQ(got.id, e.id);
        // windres stores class names in capitals; the system compares
        // them without regard to case.
        EXPECT_EQ(lstrcmpiA(got.className.c_str(), e.className), 0) << got.className;
        EXPECT_EQ(got.text, e.text);
        EXPECT_EQ(got.x, e.x);
        EXPECT_EQ(got.y, e.y);
        EXPECT_EQ(got.cx, e.cx);
        EXPECT_EQ(got.cy, e.cy);
        // The whole style word must match, so an extra or missing bit fails too; hex makes the
        // differing bit easy to find.
        EXPECT_EQ(got.style, e.style) << std::hex << got.style << " != " << e.style;
        EXPECT_EQ(got.exStyle, 0u);
    }
}

// The right edges line up: the tab control ends at 7 + 212 = 219, and so does the second button at
// 172 + 47.
TEST(DialogTemplates, SettingsDialog) {
    ASSERT_NO_FATAL_FAILURE(ExpectTemplate(
        {102, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 226, 209,
         "\x90\xDD\x92\xE8"},  // 設定
        {
            {1, "BUTTON", "OK", 118, 188, 47, 14, CV | WS_TABSTOP | BS_DEFPUSHBUTTON},
            {2, "BUTTON", "\xB7\xAC\xDD\xBE\xD9", 172, 188, 47, 14, CV | WS_TABSTOP},  // ｷｬﾝｾﾙ
            {1029, "SysTabControl32", "Tab1", 7, 7, 212, 174, CV | WS_TABSTOP | 0x40},
        }));
}

// The three pages share one style and rectangle. From 8, 22 with size 208 x 157 it ends at 216,
// 179, inside the tab control's 219, 181. Without WS_VISIBLE a page stays hidden until it is
// shown, and DS_CONTROL lets Tab move between its controls and the parent's.
TEST(DialogTemplates, DisplayPage) {
    ASSERT_NO_FATAL_FAILURE(ExpectTemplate(
        {109, WS_CHILD | DS_CONTROL | DS_SETFONT, 8, 22, 208, 157, ""},
        {
            {-1, "BUTTON", "表示するドライブ", 7, 29, 193, 88, CV | BS_GROUPBOX},
            {1003, "BUTTON", "ハードディスク", 15, 41, 58, 10, CV | WS_TABSTOP | BS_AUTOCHECKBOX},
            {1002, "BUTTON", "リムーバブルディスク", 15, 53, 78, 10, CV | WS_TABSTOP | BS_AUTOCHECKBOX},
            {1005, "BUTTON", "CD-ROMドライブ", 15, 65, 65, 10, CV | WS_TABSTOP | BS_AUTOCHECKBOX},
            {1004, "BUTTON", "ネットワークドライブ", 15, 77, 73, 10, CV | WS_TABSTOP | BS_AUTOCHECKBOX},
            {1006, "BUTTON", "デバイスの準備ができていないときは表示しない", 15, 98, 180, 13,
             CV | WS_TABSTOP | BS_MULTILINE | BS_AUTOCHECKBOX},
            {-1, "STATIC", "\x95\x5C\x8E\xA6\x82\xCC\x8D\x58\x90\x56\x8A\xD4\x8A\x75", 7, 7, 54, 13,
             CV | WS_GROUP},  // 表示の更新間隔
            {101, "EDIT", "", 73, 7, 18, 12, CV | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
            {-1, "STATIC", "秒", 94, 7, 17, 9, CV | WS_GROUP},
        }));
}

// A combo box's height includes its dropped list, so 54 units is not the height of the closed box.
// A smaller value would shorten the list.
TEST(DialogTemplates, TrayPage) {
    ASSERT_NO_FATAL_FAILURE(ExpectTemplate(
        {110, WS_CHILD | DS_CONTROL | DS_SETFONT, 8, 22, 208, 157, ""},
        {
            {-1, "BUTTON", "トレイ収納時の設定", 7, 7, 193, 66, CV | WS_GROUP | BS_GROUPBOX},
            {1014, "COMBOBOX", "", 93, 29, 31, 54,
             CV | WS_VSCROLL | WS_GROUP | WS_TABSTOP | CBS_DROPDOWNLIST},
            {1016, "BUTTON",
             "Windows\x82\xAA\x83\x43\x83\x93\x83\x58\x83\x67\x81\x5B\x83\x8B\x82\xB3\x82\xEA\x82\xC4"
             "\x82\xA2\x82\xE9\x83\x68\x83\x89\x83\x43\x83\x75\x82\xF0\x95\x5C\x8E\xA6\x82\xB7\x82\xE9",
             15, 53, 177, 12, CV | WS_GROUP | WS_TABSTOP | BS_MULTILINE | BS_AUTOCHECKBOX},
            {-1, "STATIC", "トレイに表示するドライブ", 13, 31, 79, 12, CV | WS_GROUP},
        }));
}

// Control ids are unique only within a page: 1014 is also a combo box on the tray page and 1002 a
// check box on the display page, so a control must be looked up through its own page. The text of
// 1021 is split before CD-ROM because a hex escape takes in every hex digit after it, and C and D
// are hex digits.
TEST(DialogTemplates, WarningPage) {
    ASSERT_NO_FATAL_FAILURE(ExpectTemplate(
        {111, WS_CHILD | DS_CONTROL | DS_SETFONT, 8, 22, 208, 157, ""},
        {
            {-1, "BUTTON", "警告", 7, 7, 193, 143, CV | BS_GROUPBOX},
            {1017, "BUTTON", "空き容量が少なくなったら警告する", 15, 18, 122, 12,
             CV | WS_TABSTOP | BS_AUTOCHECKBOX},
            {103, "EDIT", "", 70, 31, 23, 14, CV | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
            {1018, "COMBOBOX", "", 97, 31, 35, 43, CV | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST},
            {1019, "BUTTON", "警告音を出す", 25, 71, 85, 10, CV | WS_TABSTOP | BS_AUTOCHECKBOX},
            {1020, "EDIT", "", 22, 33, 47, 14,
             CV | WS_TABSTOP | ES_READONLY | ES_RIGHT | ES_AUTOHSCROLL},
            {1021, "BUTTON",
             "\x83\x8A\x83\x80\x81\x5B\x83\x6F\x83\x75\x83\x8B\x83\x66\x83\x42\x83\x58\x83\x4E\x81\x45"
             "CD-ROM\x83\x68\x83\x89\x83\x43\x83\x75\x82\xCD\x8C\x78\x8D\x90\x82\xB5\x82\xC8\x82\xA2",
             25, 51, 103, 17, CV | WS_TABSTOP | BS_MULTILINE | BS_AUTOCHECKBOX},
            {-1, "BUTTON", "警告音の設定", 25, 83, 170, 58, CV | BS_GROUPBOX},
            {-1, "STATIC", "警告音", 29, 96, 23, 8, CV | WS_GROUP | SS_RIGHT},
            {1014, "COMBOBOX", "", 54, 94, 139, 101,
             CV | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN | CBS_SORT},
            {1002, "BUTTON", "繰り返し再生", 35, 125, 132, 10, CV | WS_TABSTOP | BS_AUTOCHECKBOX},
            {102, "BUTTON", "Button1", 141, 111, 13, 14, CV | WS_TABSTOP | BS_ICON},
            {105, "BUTTON", "\x8E\x51\x8F\xC6...", 156, 111, 34, 14, CV | WS_TABSTOP},  // 参照...
        }));
}

// The OK button has id 2, IDCANCEL, so Esc and the close box send the same command as a click on
// it. It is also the first tab stop, which gets the focus by default. The links are owner-drawn,
// so the system paints nothing for them, and WS_GROUP on each keeps the arrow keys from moving
// between them.
TEST(DialogTemplates, AboutBox) {
    ASSERT_NO_FATAL_FAILURE(ExpectTemplate(
        {2,
         WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT |
             DS_NOFAILCREATE | DS_3DLOOK,
         0, 7, 199, 115, "\xCA\xDE\xB0\xBC\xDE\xAE\xDD\x8F\xEE\x95\xF1"},  // ﾊﾞｰｼﾞｮﾝ情報
        {
            {2, "BUTTON", "OK", 68, 92, 50, 14, CV | WS_TABSTOP | BS_CENTER},
            {101, "STATIC", "Picture1", 12, 32, 20, 21, CV | SS_ICON},
            {102, "STATIC", "Velmorant", 36, 16, 66, 8, CV},
            {103, "EDIT", "", 107, 16, 77, 13, CV | WS_TABSTOP | ES_READONLY},
            {104, "STATIC", ABOUT_COPYRIGHT, 36, 31, 159, 8, CV},
            {105, "STATIC", ABOUT_AUTHOR, 36, 41, 69, 8, CV},
            {108, "STATIC", "E-mail", 36, 53, 22, 8, CV},
            {111, "STATIC", "(\x8D\xEC\x8E\xD2)", 134, 63, 20, 9, CV},  // (作者)
            {1023, "BUTTON", MAKER_ADDRESS, 73, 54, 61, 10,
             CV | WS_GROUP | WS_TABSTOP | BS_FLAT | BS_OWNERDRAW},
            {1024, "BUTTON", AUTHOR_ADDRESS, 73, 63, 60, 10,
             CV | WS_GROUP | WS_TABSTOP | BS_FLAT | BS_OWNERDRAW},
        }));
}

// The .example domain is reserved and never registered, so a mail started from a link cannot reach
// a real mailbox.
TEST(DialogTemplates, ContactAddressesLieInTheReservedExampleDomain) {
    for (const char* address : {MAKER_ADDRESS, AUTHOR_ADDRESS}) {
        SCOPED_TRACE(address);
        std::string a = address;
        // Guards the subtraction below: with 7 characters, 7 - 8 would wrap to a huge position and
        // substr would throw. More than 8 also means that something stands before the suffix.
        ASSERT_GT(a.size(), 8u);
        EXPECT_EQ(a.substr(a.size() - 8), ".example");
        EXPECT_NE(a.find('@'), std::string::npos);
    }
}

}  // namespace
