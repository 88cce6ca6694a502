// The about box over the real main window: the version, the links as they
// are drawn, the cursor over them, and the buttons of the other dialogs.
#include <windows.h>
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "app/app.h"
#include "dialogs/dialogs.h"
#include "drives/drives.h"
#include "res/resource.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/fake_platform.h"
#include "tests/support/focus_ring.h"
#include "tests/support/gdi_counter.h"
#include "tests/support/gdi_table.h"
#include "tests/support/shell_starts.h"
#include "tests/support/program_state.h"
#include "tests/support/pixels.h"
#include "tests/support/settings_registry.h"

namespace {

TEST(LinkFontHeight, IsTwoThirdsOfTheDialogBaseHeightRoundedDown) {
    // The base heights 16 and 13 tell rounding down from rounding to nearest: 32 / 3 gives 10, not
    // 11, and 26 / 3 gives 8, not 9. 18 divides evenly.
    struct Case {
        int base, height;
    } cases[] = {{16, 10}, {18, 12}, {13, 8}, {20, 13}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("base height " + std::to_string(c.base));
        EXPECT_EQ(LinkFontHeight(c.base), c.height);
    }
}

// A link text too large for its button: the next height to try.
TEST(FittedFontHeight, ShrinksByTheLargerOvershootAndKeepsWhatFits) {
    struct Case {
        int height;
        SIZE extent, room;
        int next;
    } cases[] = {
        {19, {151, 19}, {122, 19}, 15},   // too wide: 19 x 122 / 151
        {27, {211, 27}, {153, 23}, 19},   // both, the width more
        {27, {100, 27}, {153, 23}, 23},   // too tall only
        {10, {98, 13}, {122, 16}, 10},    // fits: kept
        {10, {122, 16}, {122, 16}, 10},   // exactly
        {10, {123, 16}, {122, 16}, 9},    // by a pixel: at least one less
        {1, {50, 9}, {10, 5}, 1},         // never below 1
        {3, {500, 3}, {1, 3}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << ", " << c.extent.cx << " x " << c.extent.cy
                                        << " in " << c.room.cx << " x " << c.room.cy);
        EXPECT_EQ(FittedFontHeight(c.height, c.extent, c.room), c.next);
    }
}

TEST(FittedIconSize, TheSizeWantedUnlessTheRoomIsSmaller) {
    EXPECT_EQ(FittedIconSize(16, 19, 19), 16);
    EXPECT_EQ(FittedIconSize(16, 16, 16), 16);
    EXPECT_EQ(FittedIconSize(32, 19, 24), 19);
    EXPECT_EQ(FittedIconSize(32, 24, 19), 19);
    EXPECT_EQ(FittedIconSize(24, 0, 30), 1);
}

TEST(ReadFileVersion, ReadsTheJapaneseFileVersionOfTheProgram) {
    char version[256];
    // With no zero byte in the buffer beforehand, the comparison passes only if the function
    // writes the terminator itself.
    memset(version, 'x', sizeof version);
    ReadFileVersion(version);
    EXPECT_STREQ(version, "1.04");
}

class AboutBox : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings, program state and the fake drive are put in order before the main window is
        // created, so that it starts from the same state in every test.
        DeleteSettingsKey();
        ResetProgramState();
        fake.SetDrive('C', DRIVE_FIXED, 1000 * MB, 500 * MB);
        main.reset(new MainWindowFixture);
        ASSERT_TRUE(main->started());
        PumpMessages();
    }
    void TearDown() override {
        // The box goes before the main window that owns it. Tests that run it modally leave the
        // handle null.
        if (about && IsWindow(about))
            DestroyWindow(about);
        main.reset();
        DeleteSettingsKey();
    }
    // A modeless box returns at once, so the test itself can send input and read pixels while it
    // is open.
    HWND OpenModeless() {
        about = CreateDialogParamA(appInstance, MAKEINTRESOURCEA(IDD_ABOUT), mainWindow, AboutDlgProc, 0);
        SetWindowPos(about, HWND_TOP, 100, 100, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        UpdateWindow(about);
        // Active before any test presses a button: an activation still on
        // its way when a press comes cancels the button's capture, and the
        // release then clicks nothing.
        SetForegroundWindow(about);
        PumpUntil([&] { return GetForegroundWindow() == about && GetActiveWindow() == about; }, 5000);
        PumpMessages();
        return about;
    }
    // Declared before the main window, and so destroyed after it.
    FakePlatform fake;
    std::unique_ptr<MainWindowFixture> main;
    HWND about = nullptr;
};

TEST_F(AboutBox, ShowsTheVersionTheIconAndTheTexts) {
    ASSERT_TRUE(OpenModeless());
    char text[512] = "";
    GetDlgItemTextA(about, IDE_VERSION, text, sizeof text);
    EXPECT_STREQ(text, "\x56\x65\x72\x73\x69\x6F\x6E\x20\x31\x2E\x30\x34");  // Version 1.04
    // The application's icon, at the large icon's size.
    SIZE icon = IconSize(HICON(SendDlgItemMessageA(about, IDI_ABOUT_ICON, STM_GETICON, 0, 0)));
    EXPECT_EQ(icon.cx, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(icon.cy, GetSystemMetrics(SM_CYICON));
    GetWindowTextA(about, text, sizeof text);
    EXPECT_STREQ(text, "\xCA\xDE\xB0\xBC\xDE\xAE\xDD\x8F\xEE\x95\xF1");  // ﾊﾞｰｼﾞｮﾝ情報
    GetDlgItemTextA(about, IDT_COPYRIGHT, text, sizeof text);
    EXPECT_STREQ(text, ABOUT_COPYRIGHT);
    GetDlgItemTextA(about, IDT_AUTHOR, text, sizeof text);
    EXPECT_STREQ(text, ABOUT_AUTHOR);
    EXPECT_EQ(GetFocus(), GetDlgItem(about, IDCANCEL));
}

// What stands over the middle of a link on the screen.
std::string LinkCentre(HWND link) {
    RECT r;
    GetWindowRect(link, &r);
    return "the link's middle " + WindowAtPoint({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

TEST_F(AboutBox, LinksAreDrawnBlueAndUnderlinedAndFitTheirButtons) {
    ASSERT_TRUE(OpenModeless());
    for (int id : {IDB_LINK_MAKER, IDB_LINK_AUTHOR}) {
        SCOPED_TRACE("link " + std::to_string(id));
        HWND link = GetDlgItem(about, id);
        const char* address = id == IDB_LINK_MAKER ? MAKER_ADDRESS : AUTHOR_ADDRESS;
        RECT client;
        GetClientRect(link, &client);
        HDC dc = GetDC(link);
        SIZE extent = LinkTextExtent(dc, address);
        EXPECT_LE(extent.cx, client.right) << "the address is cut off";
        EXPECT_LE(extent.cy, client.bottom);

        InvalidateRect(link, nullptr, FALSE);
        UpdateWindow(link);
        int blue = 0, lowestBlueRow = -1, lowestRowRun = 0;
        for (int y = 0; y < client.bottom; ++y) {
            int run = 0;
            for (int x = 0; x < client.right; ++x)
                if (GetPixel(dc, x, y) == RGB(0, 0, 255)) {
                    ++blue;
                    ++run;
                }
            if (run) {
                lowestBlueRow = y;
                lowestRowRun = run;
            }
        }
        ReleaseDC(link, dc);
        EXPECT_GT(blue, 50) << LinkCentre(link);
        // The underline: the lowest blue row runs under the whole text.
        EXPECT_GE(lowestRowRun, extent.cx * 9 / 10);
        EXPECT_GT(lowestBlueRow, 0);
    }
}

TEST_F(AboutBox, RedrawingTheLinksLeavesNoGdiObjects) {
    ASSERT_TRUE(OpenModeless());
    HWND link = GetDlgItem(about, IDB_LINK_MAKER);
    // One repaint comes before the counts are taken, so that objects created once at the first
    // drawing are not mistaken for a leak.
    InvalidateRect(link, nullptr, FALSE);
    UpdateWindow(link);
    InstallGdiCounter();
    long objects = LiveGdiObjects(), contexts = LiveDeviceContexts();
    // The process's entries in the GDI handle table are counted as well, as a second measure
    // beside the installed counter.
    long table = GdiTableObjects(GetCurrentProcess());
    ASSERT_GT(table, 0) << "the GDI handle table cannot be read";
    // Even one object left behind by each repaint would put the counts 300 too high.
    for (int i = 0; i < 300; ++i) {
        InvalidateRect(link, nullptr, FALSE);
        UpdateWindow(link);
    }
    EXPECT_EQ(LiveGdiObjects(), objects);
    EXPECT_EQ(LiveDeviceContexts(), contexts);
    EXPECT_EQ(GdiTableObjects(GetCurrentProcess()), table);
}

TEST_F(AboutBox, HandOverTheLinksArrowElsewhere) {
    ASSERT_TRUE(OpenModeless());
    // Loading the same cursor again gives the same shared handle, so the handles can be compared
    // with GetCursor.
    HCURSOR hand = LoadCursorA(appInstance, MAKEINTRESOURCEA(IDC_LINK));
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_TRUE(hand);
    struct Case {
        int id;       // 0: the dialog itself
        HCURSOR cursor;
        int reached;  // the window a mouse move there is delivered to (0: the dialog)
    } cases[] = {{IDB_LINK_MAKER, hand, IDB_LINK_MAKER}, {IDB_LINK_AUTHOR, hand, IDB_LINK_AUTHOR},
                 {IDCANCEL, arrow, IDCANCEL},          {IDE_VERSION, arrow, IDE_VERSION},
                 // Plain texts are transparent to the mouse.
                 {IDT_PRODUCT, arrow, 0},              {IDT_AUTHOR_MARK, arrow, 0},
                 {0, arrow, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("control " + std::to_string(c.id));
        // The two differ for the plain texts: the first message goes straight to the text control,
        // while the mouse move further down is expected to reach the dialog.
        HWND under = c.id ? GetDlgItem(about, c.id) : about;
        HWND reached = c.reached ? GetDlgItem(about, c.reached) : about;
        ASSERT_TRUE(under && reached);
        // Starts from the other cursor, so that a handler that sets nothing fails the check.
        SetCursor(c.cursor == hand ? arrow : hand);
        // What the system sends to the window under the mouse.
        LRESULT handled = SendMessageA(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
                                       MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        EXPECT_TRUE(handled);
        EXPECT_EQ(GetCursor(), c.cursor);

        // A mouse move to a point of the control, delivered the way the
        // system does it, without moving the real cursor: the window found
        // at the point by hit-testing, its hit-test code, then WM_SETCURSOR.
        RECT r;
        GetWindowRect(under, &r);
        // The middle of a control, or for the dialog its client corner, which ClientToScreen turns
        // into a screen point.
        POINT at = c.id ? POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2} : POINT{0, 0};
        if (!c.id)
            ClientToScreen(about, &at);
        HWND target = WindowFromPoint(at);
        // Stops the test here, since the messages below prove nothing when sent to another window.
        ASSERT_EQ(target, reached);
        LRESULT hit = SendMessageA(target, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
        ASSERT_EQ(hit, HTCLIENT);
        // The direct message has already set the expected cursor, so the wrong one is put back
        // before the second check.
        SetCursor(c.cursor == hand ? arrow : hand);
        SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(hit, WM_MOUSEMOVE));
        EXPECT_EQ(GetCursor(), c.cursor);
    }
}

TEST_F(AboutBox, OtherButtonsKeepTheirClassCursor) {
    HWND settings = CreateDialogParamA(appInstance, MAKEINTRESOURCEA(IDD_SETTINGS), mainWindow, SettingsDlgProc, 0);
    ASSERT_TRUE(settings);
    HWND ok = GetDlgItem(settings, IDOK);
    // The class cursor belongs to all buttons of the class in the process. Setting it for a link
    // would therefore change this button too, although it sits in another dialog.
    ULONG_PTR before = GetClassLongPtrA(ok, GCLP_HCURSOR);
    EXPECT_NE(before, 0u);
    // The settings dialog stays open meanwhile, so its button exists while the link handles its
    // cursor message.
    EXPECT_EQ(RunModalDialog(mainWindow, IDD_ABOUT, AboutDlgProc, [](HWND dialog) {
                  SendMessageA(GetDlgItem(dialog, IDB_LINK_MAKER), WM_SETCURSOR,
                               reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDB_LINK_MAKER)),
                               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
                  SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
              }),
              0);
    EXPECT_EQ(GetClassLongPtrA(ok, GCLP_HCURSOR), before);
    // Over a settings button the default handling shows the arrow again.
    SetCursor(nullptr);
    SendMessageA(ok, WM_SETCURSOR, reinterpret_cast<WPARAM>(ok), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
    DestroyWindow(settings);
}

// Moves the focus as the Tab key does, then presses Enter there.
void EnterOn(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    // TRUE says that the first parameter is the control's handle. Going through the dialog also
    // lets it update its default button, which a bare SetFocus does not.
    SendMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    // Posted, because the dialog's message loop has to see the key to turn Enter into a command; a
    // key sent straight to the control would pass it by.
    PostMessageA(control, WM_KEYDOWN, VK_RETURN, 0x1C0001);
    PostMessageA(control, WM_KEYUP, VK_RETURN, 0xC01C0001);
}

TEST_F(AboutBox, OkEscEnterAndTheCloseBoxEndIt) {
    struct Case {
        // Shown by SCOPED_TRACE, so a failure names the way of closing that did not work.
        const char* name;
        void (*end)(HWND);
    } cases[] = {
        {"OK button", [](HWND d) { SendDlgItemMessageA(d, IDCANCEL, BM_CLICK, 0, 0); }},
        {"Esc key", [](HWND d) { PostMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0); (void)d; }},
        {"close box", [](HWND d) { PostMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        // Enter asks the dialog for IDOK wherever no push button has the
        // focus; the box has no IDOK button, and ends all the same.
        {"Enter on the version", [](HWND d) { EnterOn(d, IDE_VERSION); }},
        {"Enter on the first link", [](HWND d) { EnterOn(d, IDB_LINK_MAKER); }},
        {"Enter on the second link", [](HWND d) { EnterOn(d, IDB_LINK_AUTHOR); }},
        {"Enter on the OK button", [](HWND d) { EnterOn(d, IDCANCEL); }},
        {"IDOK itself", [](HWND d) { PostMessageA(d, WM_COMMAND, IDOK, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ownCancel = false;
        // The three seconds allowed below run from here, anew for each case.
        DWORD start = GetTickCount();
        INT_PTR result = RunModalDialog(mainWindow, IDD_ABOUT, AboutDlgProc, [&](HWND dialog) {
            c.end(dialog);
            // Leave the rest to the modal loop; only a dialog still open
            // after a while is cancelled by the driver.
            MSG msg;
            // Ends as soon as the box is gone, so a case that works does not wait for the limit.
            while (IsWindowVisible(dialog) && GetTickCount() - start < 3000) {
                if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    // Turns Esc and Enter into the dialog's commands. Messages it has handled must
                    // not be dispatched again.
                    if (!IsDialogMessageA(dialog, &msg)) {
                        TranslateMessage(&msg);
                        DispatchMessageA(&msg);
                    }
                } else {
                    Sleep(5);
                }
            }
            // Read before control returns to the driver, so a box that stayed open is told apart
            // from one that ended by itself.
            ownCancel = IsWindowVisible(dialog) != FALSE;
        });
        EXPECT_FALSE(ownCancel);
        EXPECT_EQ(result, 0);
    }
}

// What a user does to a link with the mouse or the keyboard, through the
// button's own handling of the input.
void PostToLink(HWND link, std::initializer_list<UINT> messages, LPARAM where = MAKELPARAM(3, 3)) {
    // Posting keeps the order of the list and sends each message through the queue, as real input
    // comes.
    for (UINT message : messages) {
        // The button flag is set for a press and a double-click's second press; on a release the
        // button is already up, so the flag is 0.
        bool down = message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK;
        if (message == WM_KEYDOWN || message == WM_KEYUP)
            PostMessageA(link, message, VK_SPACE, message == WM_KEYUP ? 0xC0390001 : 0x390001);
        else
            PostMessageA(link, message, down ? MK_LBUTTON : 0, where);
    }
}

TEST_F(AboutBox, ALinkOpensOneMailPerClickShownNormally) {
    ShellStartRecorder recorder("mailto", "open");
    ASSERT_TRUE(recorder.ok());
    ASSERT_TRUE(OpenModeless());
    struct Case {
        const char* name;
        int id;
        void (*act)(HWND link);
        size_t mails;
    } cases[] = {
        {"click on the first link", IDB_LINK_MAKER, [](HWND l) { PostToLink(l, {WM_LBUTTONDOWN, WM_LBUTTONUP}); }, 1},
        {"click on the second link", IDB_LINK_AUTHOR, [](HWND l) { PostToLink(l, {WM_LBUTTONDOWN, WM_LBUTTONUP}); },
         1},
        {"double-click", IDB_LINK_MAKER,
         [](HWND l) { PostToLink(l, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}); }, 1},
        {"space bar on the focused link", IDB_LINK_AUTHOR,
         [](HWND l) {
             SendMessageA(GetParent(l), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(l), TRUE);
             PostToLink(l, {WM_KEYDOWN, WM_KEYUP});
         },
         1},
        {"press on the link, release beside it", IDB_LINK_MAKER,
         [](HWND l) {
             PostToLink(l, {WM_LBUTTONDOWN});
             PostToLink(l, {WM_LBUTTONUP}, MAKELPARAM(-20, -20));
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.Clear();
        c.act(GetDlgItem(about, c.id));
        PumpMessages();
        bool settled = false;
        std::vector<ShellStartRecorder::Start> mails = recorder.Starts(20000, &settled);
        EXPECT_TRUE(settled);
        ASSERT_EQ(mails.size(), c.mails);
        for (const ShellStartRecorder::Start& mail : mails) {
            EXPECT_EQ(mail.show, SW_SHOWNORMAL);
            EXPECT_EQ(mail.argument, std::string("mailto:") + (c.id == IDB_LINK_MAKER ? MAKER_ADDRESS : AUTHOR_ADDRESS));
        }
    }
}

// The pixels of the ring around the link's address, where the focus
// rectangle goes.
std::vector<COLORREF> Ring(HWND link) {
    const char* address = GetDlgCtrlID(link) == IDB_LINK_MAKER ? MAKER_ADDRESS : AUTHOR_ADDRESS;
    HDC dc = GetDC(link);
    // The ring's place follows from the size of the drawn address, not from the size of the
    // button.
    SIZE extent = LinkTextExtent(dc, address);
    ReleaseDC(link, dc);
    return EdgePixels(CaptureClient(link), extent);
}

TEST_F(AboutBox, TheFocusedLinkShowsAFocusRectangle) {
    ASSERT_TRUE(OpenModeless());
    HWND maker = GetDlgItem(about, IDB_LINK_MAKER), author = GetDlgItem(about, IDB_LINK_AUTHOR);
    // The keyboard was used: the system shows focus cues.
    SendMessageA(about, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    auto focus = [&](int id) {
        SendMessageA(about, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(about, id)), TRUE);
        PumpMessages();
    };
    focus(IDCANCEL);
    const std::vector<COLORREF> makerPlain = Ring(maker), authorPlain = Ring(author);
    struct Step {
        int focus;
        bool makerFramed, authorFramed;
    } steps[] = {
        {IDB_LINK_MAKER, true, false}, {IDB_LINK_AUTHOR, false, true}, {IDCANCEL, false, false},
        {IDB_LINK_AUTHOR, false, true}, {IDB_LINK_MAKER, true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE("focus on " + std::to_string(s.focus));
        focus(s.focus);
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass ? "after a whole repaint" : "after the focus change");
            size_t ring = makerPlain.size();
            size_t makerChanged = DifferingPixels(Ring(maker), makerPlain), authorChanged = DifferingPixels(Ring(author), authorPlain);
            // A dotted frame changes about every other pixel of the ring.
            if (s.makerFramed)
                EXPECT_GE(makerChanged, ring / 3) << LinkCentre(maker);
            else
                EXPECT_EQ(makerChanged, 0u) << LinkCentre(maker);
            if (s.authorFramed)
                EXPECT_GE(authorChanged, authorPlain.size() / 3) << LinkCentre(author);
            else
                EXPECT_EQ(authorChanged, 0u) << LinkCentre(author);
            RedrawWindow(about, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        }
    }
}

}  // namespace
