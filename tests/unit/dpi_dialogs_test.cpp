// Every control of every dialog at the display scale of the test
// environment (96, 120, 144 and 192 DPI): the real dialogs from the
// program's templates, each control's text measured in the control's own
// font (the links in the font the about box draws them with) against the
// room the control gives it, and every icon against its control.
#include <gtest/gtest.h>
#include <windows.h>
#include <memory>
#include <string>
#include <vector>
#include "app/app.h"
#include "dialogs/dialogs.h"
#include "drives/drives.h"
#include "folders/folders.h"
#include "res/resource.h"
#include "tray/tray.h"
#include "app/platform.h"
#include <commctrl.h>
#include "tests/support/drive_rows.h"
#include "tests/support/fake_platform.h"
#include "tests/support/pixels.h"
#include "tests/support/program_state.h"
#include "tests/support/settings_registry.h"
#include "tests/support/text_lines.h"

namespace {

int Scaled(int pixels, int dpi) {
    return MulDiv(pixels, dpi, 96);
}

std::string ClassOf(HWND w) {
    char name[64] = "";
    GetClassNameA(w, name, sizeof name);
    return name;
}

std::string TextOf(HWND w) {
    char text[512] = "";
    GetWindowTextA(w, text, sizeof text);
    return text;
}

// The text's extent in the font, laid out in lines no wider than width
// when it wraps (a word wider than that keeps its width). Wrapped text is
// laid out by the rule Windows draws it with rather than by DrawText's
// DT_CALCRECT: Wine 10's DrawText keeps a line whole when the character
// that overflows it may not begin a line (ー, ィ, ・ or a letter inside a
// word) instead of breaking at the place before it.
SIZE TextExtent(HFONT font, const std::string& text, bool wraps, int width) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
    SIZE s;
    if (wraps) {
        s = WrappedTextExtent(dc, text, width);
    } else {
        RECT r = {0, 0, 0, 0};
        DrawTextA(dc, text.c_str(), int(text.size()), &r, DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
        s.cx = r.right - r.left;
        s.cy = r.bottom - r.top;
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return s;
}

// What does not fit in one control, or "".
std::string Misfit(HWND control, int dpi) {
    RECT client;
    GetClientRect(control, &client);
    int width = client.right, height = client.bottom;
    std::string cls = ClassOf(control);
    DWORD style = DWORD(GetWindowLongA(control, GWL_STYLE));
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    std::string text = TextOf(control);
    char why[512] = "";
    auto check = [&](const char* what, const std::string& shown, int room, int roomHeight, bool wraps) {
        if (shown.empty())
            return;
        SIZE s = TextExtent(font, shown, wraps, room);
        if (s.cx > room || s.cy > roomHeight)
            snprintf(why, sizeof why, "%s \"%s\" needs %ld x %ld, has %d x %d", what, shown.c_str(), s.cx, s.cy,
                     room, roomHeight);
    };
    if (lstrcmpiA(cls.c_str(), "Button") == 0) {
        DWORD kind = style & BS_TYPEMASK;
        bool wraps = (style & BS_MULTILINE) != 0;
        if (style & BS_ICON) {
            HICON icon = reinterpret_cast<HICON>(SendMessageA(control, BM_GETIMAGE, IMAGE_ICON, 0));
            SIZE s = IconSize(icon);
            // Inside the button's raised edge.
            int edge = 2 * Scaled(2, dpi);
            if (!icon || s.cx > width - edge || s.cy > height - edge)
                snprintf(why, sizeof why, "icon %ld x %ld in a button of %d x %d", s.cx, s.cy, width, height);
        } else if (kind == BS_OWNERDRAW) {
            // A link of the about box, drawn in the font the box last drew
            // its links with.
            HWND dialog = GetParent(control);
            RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            (void)dialog;
            HFONT link = CreateFontIndirectA(&listFont);
            HFONT own = font;
            font = link;
            check("link", text, width, height, false);
            font = own;
            DeleteObject(link);
        } else if (kind == BS_GROUPBOX) {
            check("group", text, width - 2 * Scaled(8, dpi), height, false);
        } else if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON ||
                   kind == BS_AUTORADIOBUTTON || kind == BS_3STATE || kind == BS_AUTO3STATE) {
            // The box and the gap before the text: 18 pixels at 96 DPI
            // (as drawn at each of the four scales).
            check("box", text, width - Scaled(18, dpi), height, wraps);
        } else {
            check("button", text, width - 2 * Scaled(3, dpi), height - 2 * Scaled(2, dpi), wraps);
        }
    } else if (lstrcmpiA(cls.c_str(), "Static") == 0) {
        if ((style & SS_TYPEMASK) == SS_ICON) {
            HICON icon = reinterpret_cast<HICON>(SendMessageA(control, STM_GETICON, 0, 0));
            SIZE s = IconSize(icon);
            if (!icon || s.cx > width || s.cy > height)
                snprintf(why, sizeof why, "icon %ld x %ld in a static of %d x %d", s.cx, s.cy, width, height);
        } else {
            check("static", text, width, height, (style & SS_TYPEMASK) == SS_LEFT);
        }
    } else if (lstrcmpiA(cls.c_str(), "Edit") == 0) {
        DWORD margins = DWORD(SendMessageA(control, EM_GETMARGINS, 0, 0));
        check("edit", text, width - LOWORD(margins) - HIWORD(margins) - 2, height, false);
    } else if (lstrcmpiA(cls.c_str(), "ComboBox") == 0) {
        // Each choice in the box's own field, beside its drop button.
        COMBOBOXINFO info = {};
        info.cbSize = sizeof info;
        GetComboBoxInfo(control, &info);
        int room = info.rcItem.right - info.rcItem.left, roomHeight = info.rcItem.bottom - info.rcItem.top;
        LRESULT count = SendMessageA(control, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count && !why[0]; ++i) {
            char item[512] = "";
            SendMessageA(control, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
            check("choice", item, room, roomHeight, false);
        }
    }
    if (!why[0])
        return "";
    return "control " + std::to_string(GetDlgCtrlID(control)) + ": " + why;
}

// Every visible control below the window, the pages' controls among them.
void Misfits(HWND window, int dpi, std::vector<std::string>* found) {
    for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (ClassOf(c) == "#32770") {
            Misfits(c, dpi, found);
            continue;
        }
        std::string misfit = Misfit(c, dpi);
        if (!misfit.empty())
            found->push_back(misfit);
    }
}

INT_PTR CALLBACK PlainDlgProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

class DpiDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        DeleteSettingsKey();
        WriteDwordSetting("ShowTime", 600000);
        ResetProgramState();
        fake.SetDrive('C', DRIVE_FIXED, 100 * MB, 60 * MB);
        fake.SetDrive('D', DRIVE_FIXED, 100 * MB, 60 * MB);
        app.reset(new MainWindowFixture);
        ASSERT_TRUE(app->started());
        dpi = ScreenDpi();
    }
    void TearDown() override {
        app.reset();
        DeleteSettingsKey();
        ResetProgramState();
    }
    // The dialog's misfits with every page shown in turn.
    std::vector<std::string> MisfitsOf(int id, DLGPROC proc) {
        HWND dialog = CreateDialogParamA(appInstance, MAKEINTRESOURCEA(id), mainWindow, proc, 0);
        std::vector<std::string> found;
        if (!dialog) {
            found.push_back("the dialog did not open");
            return found;
        }
        ShowWindow(dialog, SW_SHOW);
        UpdateWindow(dialog);
        PumpMessages();
        Misfits(dialog, dpi, &found);
        DestroyWindow(dialog);
        PumpMessages();
        return found;
    }
    FakePlatform fake;
    std::unique_ptr<MainWindowFixture> app;
    int dpi = 96;
};

// The lines of wrapped text, on characters 10 pixels wide: in the marks
// "|" where a line may begin before a character, "." where it may not,
// " " a space (a line may begin after it).
TEST(DpiWrappedLines, EachLineBreaksAtTheLastPlaceBeforeTheCharacterThatDoesNotFit) {
    struct Case {
        const char* marks;
        int width;
        std::vector<int> lines;
    } cases[] = {
        {"||||", 50, {40}},
        {"|||||", 50, {50}},
        {"||||||||", 50, {50, 30}},
        {"||||||", 30, {30, 30}},
        // The sixth may not begin a line: the fifth begins the next.
        {"|||||.||", 50, {40, 40}},
        {"|||..|||", 40, {20, 40, 20}},
        // A word wider than the line keeps its width up to the next place.
        {"|.....|.", 30, {60, 20}},
        {"|.......", 30, {80}},
        // The space that ends a line is not part of its width.
        {"|.. |..", 50, {30, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.marks << "\" in " << c.width);
        std::vector<int> ends;
        std::vector<bool> breakBefore, space;
        for (const char* m = c.marks; *m; ++m) {
            ends.push_back(10 * int(ends.size() + 1));
            breakBefore.push_back(*m == '|' || (m > c.marks && m[-1] == ' '));
            space.push_back(*m == ' ');
        }
        EXPECT_EQ(LineWidths(ends, breakBefore, space, c.width), c.lines);
    }
}

TEST_F(DpiDialogs, EveryTextAndIconFitsItsControl) {
    struct Dialog {
        const char* name;
        int id;
        DLGPROC proc;
    } dialogs[] = {
        {"settings", IDD_SETTINGS, SettingsDlgProc},
        {"about", IDD_ABOUT, AboutDlgProc},
        {"folders", IDD_FOLDERS, PlainDlgProc},
    };
    for (const Dialog& d : dialogs) {
        SCOPED_TRACE(testing::Message() << d.name << " at " << dpi << " DPI");
        std::vector<std::string> found = MisfitsOf(d.id, d.proc);
        std::string all;
        for (const std::string& f : found)
            all += f + "\n";
        EXPECT_EQ(all, "");
    }
}

// The icons the program draws, each at the size of its scale: the
// notification area's small ones at the system's, the about box's and
// the folder tree's at their dialog's.
TEST_F(DpiDialogs, IconsAreLoadedAtTheSizeOfTheScale) {
    int small = GetSystemMetrics(SM_CXSMICON), large = GetSystemMetrics(SM_CXICON);
    EXPECT_EQ(small, Scaled(16, dpi));
    EXPECT_EQ(IconSize(appIcon).cx, small);
    EXPECT_EQ(IconSize(appIcon).cy, small);
    EXPECT_EQ(IconSize(TrayWarningIcon()).cx, small);
    EXPECT_EQ(IconSize(TrayWarningIcon()).cy, small);
    EXPECT_EQ(IconSize(reinterpret_cast<HICON>(GetClassLongPtrA(mainWindow, GCLP_HICONSM))).cx, small);

    HWND about = CreateDialogParamA(appInstance, MAKEINTRESOURCEA(IDD_ABOUT), mainWindow, AboutDlgProc, 0);
    ASSERT_TRUE(about);
    SIZE icon = IconSize(reinterpret_cast<HICON>(SendDlgItemMessageA(about, IDI_ABOUT_ICON, STM_GETICON, 0, 0)));
    EXPECT_EQ(icon.cx, large);
    EXPECT_EQ(icon.cy, large);
    DestroyWindow(about);

    HWND folders = CreateDialogParamA(appInstance, MAKEINTRESOURCEA(IDD_FOLDERS), mainWindow, FolderUsageDlgProc, 0);
    ASSERT_TRUE(folders);
    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(
        SendDlgItemMessageA(folders, IDC_FOLDER_TREE, TVM_GETIMAGELIST, TVSIL_NORMAL, 0));
    int cx = 0, cy = 0;
    EXPECT_TRUE(ImageList_GetIconSize(images, &cx, &cy));
    EXPECT_EQ(cx, small);
    EXPECT_EQ(cy, small);
    SendMessageA(folders, WM_COMMAND, IDCANCEL, 0);
    PumpMessages();
    if (IsWindow(folders))
        DestroyWindow(folders);
    PumpMessages();
}

}  // namespace
