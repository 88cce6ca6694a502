// The about box of the running program, opened from its menu: the mail
// links as the shell opens them, the keys that end the box, and the focus
// on a link as the screen shows it.
#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "res/resource.h"
#include "tests/support/focus_ring.h"
#include "tests/support/shell_starts.h"
#include "tests/support/screen_capture.h"
#include "tests/support/settings_registry.h"
#include "tests/support/velmorant_process.h"

namespace {

const char ABOUT_TITLE[] = "\xCA\xDE\xB0\xBC\xDE\xAE\xDD\x8F\xEE\x95\xF1";  // ﾊﾞｰｼﾞｮﾝ情報
const WPARAM IDM_ABOUT = 2002;

class AboutEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        DeleteSettingsKey();
        ASSERT_TRUE(app.Start());
    }
    void TearDown() override {
        if (app.running())
            app.Close();
        DeleteSettingsKey();
    }
    HWND Open() {
        PostMessageA(app.window(), WM_COMMAND, IDM_ABOUT, 0);
        return WaitForProcessWindow(app.processId(), "#32770", ABOUT_TITLE, 10000);
    }
    // The control with the keyboard focus in the program's thread.
    HWND Focus(HWND dialog) {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info);
        return info.hwndFocus;
    }
    // Presses and releases a key where the focus is, as the keyboard does.
    void Key(HWND dialog, WPARAM key) {
        HWND target = Focus(dialog);
        UINT scan = MapVirtualKeyA(UINT(key), 0);
        PostMessageA(target, WM_KEYDOWN, key, LPARAM(1 | (scan << 16)));
        PostMessageA(target, WM_KEYUP, key, LPARAM(1 | (scan << 16) | 0xC0000000));
    }
    VelmorantProcess app;
};

void PostClicks(HWND link, int clicks) {
    const LPARAM where = MAKELPARAM(3, 3);
    for (int i = 0; i < clicks; ++i) {
        PostMessageA(link, i == 0 ? WM_LBUTTONDOWN : WM_LBUTTONDBLCLK, MK_LBUTTON, where);
        PostMessageA(link, WM_LBUTTONUP, 0, where);
    }
}

TEST_F(AboutEndToEnd, EachClickOnALinkOpensOneMailShownNormally) {
    ShellStartRecorder recorder("mailto", "open");
    ASSERT_TRUE(recorder.ok());
    HWND about = Open();
    ASSERT_TRUE(about);
    struct Case {
        const char* name;
        int id;
        int clicks;
        const char* link;
    } cases[] = {
        {"click on the first link", IDB_LINK_MAKER, 1, "mailto:" MAKER_ADDRESS},
        {"click on the second link", IDB_LINK_AUTHOR, 1, "mailto:" AUTHOR_ADDRESS},
        {"double-click on the second link", IDB_LINK_AUTHOR, 2, "mailto:" AUTHOR_ADDRESS},
        {"double-click on the first link", IDB_LINK_MAKER, 2, "mailto:" MAKER_ADDRESS},
    };
    HWND ok = GetDlgItem(about, IDCANCEL), version = GetDlgItem(about, IDE_VERSION);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.Clear();
        PostMessageA(about, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(ok), TRUE);
        ASSERT_TRUE(WaitUntil([&] { return Focus(about) == ok; }, 5000));
        PostClicks(GetDlgItem(about, c.id), c.clicks);
        // Posted after the clicks: once the focus is on the version, the
        // box has handled them and started every mail they asked for.
        PostMessageA(about, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(version), TRUE);
        ASSERT_TRUE(WaitUntil([&] { return Focus(about) == version; }, 5000));
        bool settled = false;
        std::vector<ShellStartRecorder::Start> mails = recorder.Starts(20000, &settled);
        EXPECT_TRUE(settled);
        ASSERT_EQ(mails.size(), 1u);
        EXPECT_EQ(mails[0].argument, c.link);
        EXPECT_EQ(mails[0].show, SW_SHOWNORMAL);
    }
    EXPECT_TRUE(IsWindowVisible(about));
    PostMessageA(about, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(about); }, 5000));
    EXPECT_EQ(app.Close(), 0);
}

TEST_F(AboutEndToEnd, EnterEndsTheBoxWhereverTheFocusIs) {
    // Tab order: the OK button, the version, the two links.
    for (int tabs = 0; tabs < 4; ++tabs) {
        SCOPED_TRACE(std::to_string(tabs) + " tabs before Enter");
        HWND about = Open();
        ASSERT_TRUE(about);
        for (int i = 0; i < tabs; ++i) {
            HWND before = Focus(about);
            Key(about, VK_TAB);
            ASSERT_TRUE(WaitUntil([&] { return Focus(about) != before; }, 5000));
        }
        const int expected[] = {IDCANCEL, IDE_VERSION, IDB_LINK_MAKER, IDB_LINK_AUTHOR};
        EXPECT_EQ(GetDlgCtrlID(Focus(about)), expected[tabs]);
        Key(about, VK_RETURN);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(about); }, 5000));
        if (IsWindow(about))
            PostMessageA(about, WM_COMMAND, IDCANCEL, 0);
    }
    EXPECT_EQ(app.Close(), 0);
}

// The ring of screen pixels around a link's address, where its focus
// rectangle goes.
std::vector<COLORREF> AddressRing(HWND link, const char* address) {
    HDC dc = GetDC(nullptr);
    SIZE extent = LinkTextExtent(dc, address);
    ReleaseDC(nullptr, dc);
    RECT r;
    GetWindowRect(link, &r);
    return EdgePixels(CaptureScreen({r.left, r.top, r.left + extent.cx, r.top + extent.cy}), extent);
}

TEST_F(AboutEndToEnd, TheLinkTheTabKeyReachesShowsAFocusRectangle) {
    HWND about = Open();
    ASSERT_TRUE(about);
    HWND maker = GetDlgItem(about, IDB_LINK_MAKER), author = GetDlgItem(about, IDB_LINK_AUTHOR);
    ASSERT_EQ(GetDlgCtrlID(Focus(about)), IDCANCEL);
    // Once both addresses are drawn, the rings without a frame.
    auto drawn = [](HWND link) {
        RECT r;
        GetWindowRect(link, &r);
        ScreenImage shot = CaptureScreen(r);
        for (COLORREF pixel : shot.pixels)
            if (pixel == RGB(0, 0, 255))
                return true;
        return false;
    };
    ASSERT_TRUE(WaitUntil([&] { return drawn(maker) && drawn(author); }, 5000));
    const std::vector<COLORREF> makerPlain = AddressRing(maker, MAKER_ADDRESS);
    const std::vector<COLORREF> authorPlain = AddressRing(author, AUTHOR_ADDRESS);
    struct Step {
        int focus;  // after one more Tab
        bool makerFramed, authorFramed;
    } steps[] = {
        {IDE_VERSION, false, false}, {IDB_LINK_MAKER, true, false}, {IDB_LINK_AUTHOR, false, true},
        {IDCANCEL, false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE("focus on " + std::to_string(s.focus));
        HWND before = Focus(about);
        Key(about, VK_TAB);
        ASSERT_TRUE(WaitUntil([&] { return Focus(about) != before; }, 5000));
        ASSERT_EQ(GetDlgCtrlID(Focus(about)), s.focus);
        // The frame comes with the focus: a dotted one changes about every
        // other pixel of the ring, none where no link has the focus.
        auto framed = [&](HWND link, const char* address, const std::vector<COLORREF>& plain) {
            return DifferingPixels(AddressRing(link, address), plain) >= plain.size() / 3;
        };
        auto clean = [&](HWND link, const char* address, const std::vector<COLORREF>& plain) {
            return DifferingPixels(AddressRing(link, address), plain) == 0;
        };
        EXPECT_TRUE(WaitUntil(
            [&] {
                return (s.makerFramed ? framed(maker, MAKER_ADDRESS, makerPlain)
                                      : clean(maker, MAKER_ADDRESS, makerPlain)) &&
                       (s.authorFramed ? framed(author, AUTHOR_ADDRESS, authorPlain)
                                       : clean(author, AUTHOR_ADDRESS, authorPlain));
            },
            3000))
            << "maker ring " << DifferingPixels(AddressRing(maker, MAKER_ADDRESS), makerPlain) << " of "
            << makerPlain.size() << ", author ring " << DifferingPixels(AddressRing(author, AUTHOR_ADDRESS), authorPlain)
            << " of " << authorPlain.size();
    }
    PostMessageA(about, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(about); }, 5000));
    EXPECT_EQ(app.Close(), 0);
}

}  // namespace
