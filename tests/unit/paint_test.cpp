// The drive rows as drawn into the real main window: texts, bar, frames
// and colours read back as pixels, against rows drawn here from the
// layout the user is promised.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "app/app.h"
#include "app/settings.h"
#include "drives/drives.h"
#include "folders/folders.h"
#include "res/resource.h"
#include "tray/tray.h"
#include "tests/support/dialog_template.h"
#include "tests/support/drive_rows.h"
#include "tests/support/fake_platform.h"
#include "tests/support/gdi_counter.h"
#include "tests/support/gdi_table.h"
#include "tests/support/leak_probe.h"
#include "tests/support/pixels.h"
#include "tests/support/program_state.h"
#include "tests/support/settings_registry.h"

namespace {

const TrayCall* LastTipChange(const FakePlatform& fake) {
    for (auto it = fake.trayCalls.rbegin(); it != fake.trayCalls.rend(); ++it)
        if (it->request == NIM_MODIFY && (it->record.uFlags & NIF_TIP))
            return &*it;
    return nullptr;
}

class DriveRows : public ::testing::Test {
protected:
    void SetUp() override {
        DeleteSettingsKey();
        ResetProgramState();
    }
    void TearDown() override {
        app.reset();
        DeleteSettingsKey();
    }
    void Start() {
        app.reset(new MainWindowFixture);
        ASSERT_TRUE(app->started());
        w = app->window();
        PumpMessages();
    }
    int ClientHeight() const {
        RECT r;
        GetClientRect(w, &r);
        return r.bottom;
    }
    // A paint message for the whole client area over the underlay.
    void PaintOverUnderlay() {
        RECT all = {0, 0, CLIENT_WIDTH, ClientHeight()};
        FillClient(w, all, UNDERLAY);
        InvalidateRect(w, nullptr, FALSE);
        UpdateWindow(w);
    }
    // A refresh with its answers, then a paint message over an underlay
    // drawn behind the program's back (not erased), and compares.
    void ExpectPaint(const std::vector<Row>& rows, int hovered) {
        RefreshAndSettle(w);
        PaintOverUnderlay();
        Picture actual = CaptureClient(w);
        Picture expected = ExpectedRows(rows, hovered, UNDERLAY, ClientHeight());
        for (size_t k = 0; k < rows.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "row " << k);
            EXPECT_EQ(ComparePictures(actual, 0, int(k) * 30, expected, 0, int(k) * 30, 240, 30), "");
        }
    }
    FakePlatform fake;
    std::unique_ptr<MainWindowFixture> app;
    HWND w = nullptr;
};

TEST_F(DriveRows, TextsAreTheExactBytesOfTheWindow) {
    EXPECT_STREQ(NOT_READY_TAIL,
                 "  \x83\x66\x83\x6F\x83\x43\x83\x58\x82\xCC\x8F\x80\x94\xF5\x82\xAA\x82\xC5\x82\xAB\x82\xC4"
                 "\x82\xA2\x82\xDC\x82\xB9\x82\xF1");
    EXPECT_STREQ(LOW_TAIL,
                 "  \x8B\xF3\x82\xAB\x97\x65\x97\xCA\x82\xAA\x8F\xAD\x82\xC8\x82\xAD\x82\xC8\x82\xC1\x82\xC4"
                 "\x82\xA2\x82\xDC\x82\xB7");
    // The row font, as the rows and the about box's links share it.
    SetListFont(-16);
    listFont.lfUnderline = 1;
    fake.SetDrive('C', DRIVE_FIXED, 4000 * MB, 1234 * MB);
    ASSERT_NO_FATAL_FAILURE(Start());
    PaintOverUnderlay();
    EXPECT_EQ(listFont.lfHeight, -12);
    EXPECT_EQ(listFont.lfUnderline, 0);
    EXPECT_EQ(listFont.lfWeight, 0);
    EXPECT_EQ(listFont.lfCharSet, DEFAULT_CHARSET);
    EXPECT_STREQ(listFont.lfFaceName, "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E");
}

TEST_F(DriveRows, EachKindOfRowShowsItsTextsBarAndFrame) {
    fake.SetDrive('C', DRIVE_FIXED, 4000 * MB, 1234 * MB);
    fake.SetDrive('D', DRIVE_FIXED, 1000 * MB, 0);          // full and low
    fake.SetDrive('E', DRIVE_REMOTE, 777 * MB, 777 * MB);   // empty
    fake.SetDrive('F', DRIVE_FIXED, 1000 * MB, 1500 * MB);  // a quota: more free than total
    fake.SetDrive('G', DRIVE_FIXED, 0, 0);                  // total 0
    fake.SetDrive('H', DRIVE_REMOTE, 100 * MB, 0);
    fake.drives['H' - 'A'].answers = false;                 // not ready from the start
    fake.SetDrive('I', DRIVE_REMOVABLE, 64 * MB, 0);        // full, but not a tested type
    fake.SetDrive('J', DRIVE_FIXED, 99999 * MB, 100000 * MB - 1);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(ClientHeight(), 8 * 30);
    hoverIndex = 4;  // E:
    std::vector<Row> rows = {
        Ready("Drive C  Total= 4000MB  Free= 1234MB    ", 70, " 30% Free"),
        Ready("Drive D  Total= 1000MB  Free=    0MB    ", 0, "  0% Free" + std::string(LOW_TAIL)),
        Ready("Drive E  Total=  777MB  Free=  777MB    ", 230, "100% Free"),
        Ready("Drive F  Total= 1000MB  Free= 1500MB    ", 230, "150% Free"),
        Ready("Drive G  Total=    0MB  Free=    0MB    ", -1, ""),
        NotReady('H'),
        Ready("Drive I  Total=   64MB  Free=    0MB    ", 0, "  0% Free"),
        Ready("Drive J  Total=99999MB  Free=99999MB    ", 230, "100% Free"),
    };
    ExpectPaint(rows, 2);

    // The bar's columns on its first line, above the percentage.
    struct Column {
        int row, x;
        COLORREF colour;
    } columns[] = {
        {0, 5, CYAN}, {0, 74, CYAN}, {0, 75, RED}, {0, 234, RED},
        {1, 5, RED}, {1, 234, RED},
        {2, 5, CYAN}, {2, 234, CYAN},
        {3, 5, CYAN}, {3, 234, CYAN},  // clamped: nothing beyond the bar
        {4, 5, RED}, {4, 234, RED},
    };
    for (const Column& c : columns) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.x);
        EXPECT_EQ(CheckPixel(w, c.x, c.row * 30 + 12, c.colour), "");
        EXPECT_EQ(CheckPixel(w, c.x, c.row * 30 + 25, c.colour), "");
    }
    EXPECT_EQ(CheckPixel(w, 236, 3 * 30 + 20, UNDERLAY), "");  // past the frame of F:
    EXPECT_EQ(CheckPixel(w, 239, 3 * 30 + 20, UNDERLAY), "");
    EXPECT_EQ(CheckPixel(w, 4, 2 * 30 + 11, GetSysColor(COLOR_HIGHLIGHT)), "");
    EXPECT_EQ(CheckPixel(w, 235, 2 * 30 + 26, GetSysColor(COLOR_HIGHLIGHT)), "");
    EXPECT_EQ(CheckPixel(w, 4, 0 * 30 + 11, GetSysColor(COLOR_BTNFACE)), "");
    EXPECT_EQ(CheckPixel(w, 235, 5 * 30 + 26, GetSysColor(COLOR_BTNFACE)), "");
    // A not-ready drive is asked again at every refresh: by the scan and
    // by the refresh.
    EXPECT_EQ(fake.queries['H' - 'A'], 2);

    // The paint of a paint message draws the same rows over the class
    // background.
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(w);
    Picture actual = CaptureClient(w);
    Picture expected = ExpectedRows(rows, 2, GetSysColor(COLOR_MENU), ClientHeight());
    EXPECT_EQ(ComparePictures(actual, 0, 0, expected, 0, 0, 240, ClientHeight()), "");
    RECT update;
    EXPECT_FALSE(GetUpdateRect(w, &update, FALSE));
}

TEST_F(DriveRows, OnlyTestedDrivesWithASizeCountAsLow) {
    struct Case {
        const char* what;
        UINT type;
        ULONGLONG total, free;
        bool alert;
    } cases[] = {
        {"total 0 is not tested", DRIVE_FIXED, 0, 0, false},
        {"empty drive", DRIVE_FIXED, 1000 * MB, 1000 * MB, false},
        {"removable with ExShow on", DRIVE_REMOVABLE, 1000 * MB, 0, false},
        {"full fixed drive", DRIVE_FIXED, 1000 * MB, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.SetDrive('C', c.type, c.total, c.free);
        ASSERT_NO_FATAL_FAILURE(Start());
        RefreshAndSettle(w);
        EXPECT_EQ(alertPhase != 0, c.alert);
        app.reset();
        ResetProgramState();
    }
}

TEST_F(DriveRows, TrayTipReadsTheProductNameAfterEveryRefresh) {
    fake.SetDrive('C', DRIVE_FIXED, 4000 * MB, 1234 * MB);
    ASSERT_NO_FATAL_FAILURE(Start());
    for (int i = 0; i < 3; ++i) {
        SetTrayTip("C:  1234MB/ 4000MB");
        fake.trayCalls.clear();
        RefreshAndSettle(w);
        const TrayCall* tip = LastTipChange(fake);
        ASSERT_NE(tip, nullptr);
        EXPECT_STREQ(tip->record.szTip, "Velmorant");
        EXPECT_EQ(tip->record.hWnd, w);
        EXPECT_EQ(tip->record.uID, 1u);
    }
}

TEST_F(DriveRows, NoDriveListedStillEndsTheAlertAndResetsTheTip) {
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(ClientHeight(), 0);
    alertPhase = 1;
    SetTimer(w, TIMER_BLINK, 500, nullptr);
    SetTrayTip("C:  1234MB/ 4000MB");  // as a refresh in the tray left it
    fake.trayCalls.clear();
    RefreshAndSettle(w);
    EXPECT_EQ(alertPhase, 0);
    ASSERT_NE(LastTipChange(fake), nullptr);
    EXPECT_STREQ(LastTipChange(fake)->record.szTip, "Velmorant");
}

TEST_F(DriveRows, RowTurningNotReadyIsErasedAndRelabelledAndStaysWhileShown) {
    fake.SetDrive('C', DRIVE_FIXED, 4000 * MB, 1234 * MB);
    fake.SetDrive('D', DRIVE_FIXED, 2000 * MB, 1000 * MB);
    fake.SetDrive('E', DRIVE_FIXED, 3000 * MB, 3000 * MB);
    ASSERT_NO_FATAL_FAILURE(Start());
    hoverIndex = 3;
    fake.drives['D' - 'A'].answers = false;
    std::vector<Row> rows = {
        Ready("Drive C  Total= 4000MB  Free= 1234MB    ", 70, " 30% Free"),
        NotReady('D'),
        Ready("Drive E  Total= 3000MB  Free= 3000MB    ", 230, "100% Free"),
    };
    ExpectPaint(rows, 1);  // the hovered row keeps its highlight
    EXPECT_EQ(driveStatus[3], DRIVE_NOT_READY);
    EXPECT_EQ(rescanPending, 1);
    EXPECT_EQ(ClientHeight(), 90);  // bit 7 clear: no rescan

    // Next refresh: still failing, it is asked again and stays.
    fake.ResetCounts();
    ExpectPaint(rows, 1);
    EXPECT_EQ(fake.queries['D' - 'A'], 1);
    EXPECT_EQ(rescanPending, 1);
    EXPECT_EQ(ClientHeight(), 90);

    // It answers again: the next refresh shows its figures, no rescan.
    fake.drives['D' - 'A'].answers = true;
    rows[1] = Ready("Drive D  Total= 2000MB  Free= 1000MB    ", 115, " 50% Free");
    ExpectPaint(rows, 1);
    EXPECT_EQ(driveStatus[3], DRIVE_READY);
    EXPECT_EQ(ClientHeight(), 90);
}

// The rows of the tests below: three ready drives and one not ready from
// the start, as the last refresh showed them.
class RowRedraws : public DriveRows {
protected:
    void StartFourRows() {
        fake.SetDrive('C', DRIVE_FIXED, 4000 * MB, 1234 * MB);
        fake.SetDrive('D', DRIVE_FIXED, 2000 * MB, 1000 * MB);
        fake.SetDrive('E', DRIVE_FIXED, 3000 * MB, 3000 * MB);
        fake.SetDrive('F', DRIVE_REMOTE, 100 * MB, 0);
        fake.drives['F' - 'A'].answers = false;
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_EQ(ClientHeight(), 4 * 30);
        RefreshAndSettle(w);
    }
    // Each row is either drawn over the underlay, when its letter is in
    // drawn, or still the bare underlay.
    void ExpectDrawnRows(const std::vector<Row>& rows, int hovered, const std::string& drawn) {
        Picture actual = CaptureClient(w);
        Picture expected = ExpectedRows(rows, hovered, UNDERLAY, ClientHeight());
        Canvas bare(CLIENT_WIDTH, ROW_HEIGHT, UNDERLAY);
        for (size_t k = 0; k < rows.size(); ++k) {
            char letter = char('C' + k);
            SCOPED_TRACE(testing::Message() << "row of " << letter);
            int y0 = int(k) * ROW_HEIGHT;
            if (drawn.find(letter) != std::string::npos)
                EXPECT_EQ(ComparePictures(actual, 0, y0, expected, 0, y0, CLIENT_WIDTH, ROW_HEIGHT), "");
            else
                EXPECT_EQ(ComparePictures(actual, 0, y0, bare.picture(), 0, 0, CLIENT_WIDTH, ROW_HEIGHT), "")
                    << "drawn again though it shows nothing new";
        }
    }
    void FillUnderlay() {
        RECT all = {0, 0, CLIENT_WIDTH, ClientHeight()};
        FillClient(w, all, UNDERLAY);
    }
    const std::vector<Row> shown = {
        Ready("Drive C  Total= 4000MB  Free= 1234MB    ", 70, " 30% Free"),
        Ready("Drive D  Total= 2000MB  Free= 1000MB    ", 115, " 50% Free"),
        Ready("Drive E  Total= 3000MB  Free= 3000MB    ", 230, "100% Free"),
        NotReady('F'),
    };
};

// A refresh draws only the rows that show something new: a figure, a
// state or the low text, erased first to the client's right edge. The
// others keep an underlay drawn behind the program's back. What a row
// shows counts, not the bytes behind its figures.
TEST_F(RowRedraws, ARefreshDrawsOnlyTheRowsThatShowSomethingNew) {
    struct Case {
        const char* what;
        void (*change)(FakePlatform& fake);
        std::vector<Row> changed;  // row index and its new picture
        std::vector<int> at;
        int hovered;
        const char* drawn;
    } cases[] = {
        {"nothing changed", [](FakePlatform&) {}, {}, {}, -1, ""},
        {"a megabyte less free on D:", [](FakePlatform& f) { f.drives['D' - 'A'].free = 999 * MB; },
         {Erased(Ready("Drive D  Total= 2000MB  Free=  999MB    ", 114, " 49% Free"))}, {1}, -1, "D"},
        {"a few bytes more free on D:, the same figures",
         [](FakePlatform& f) { f.drives['D' - 'A'].free = 1000 * MB + 1000; }, {}, {}, -1, ""},
        {"D: stops answering", [](FakePlatform& f) { f.drives['D' - 'A'].answers = false; },
         {NotReady('D', Row::TURNED_NOT_READY)}, {1}, -1, "D"},
        {"F: answers again", [](FakePlatform& f) { f.drives['F' - 'A'].answers = true; },
         {Erased(Ready("Drive F  Total=  100MB  Free=    0MB    ", 0, "  0% Free" + std::string(LOW_TAIL)))}, {3}, -1, "F"},
        {"C: and D: fall below the threshold",
         [](FakePlatform& f) {
             f.drives['C' - 'A'].free = 40 * MB;
             f.drives['D' - 'A'].free = 50 * MB;
         },
         {Erased(Ready("Drive C  Total= 4000MB  Free=   40MB    ", 2, "  1% Free" + std::string(LOW_TAIL))),
          Erased(Ready("Drive D  Total= 2000MB  Free=   50MB    ", 5, "  2% Free" + std::string(LOW_TAIL)))},
         {0, 1}, -1, "CD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(StartFourRows());
        FillUnderlay();
        c.change(fake);
        RefreshAndSettle(w);
        std::vector<Row> rows = shown;
        for (size_t i = 0; i < c.at.size(); ++i)
            rows[c.at[i]] = c.changed[i];
        ExpectDrawnRows(rows, c.hovered, c.drawn);
        // Shown once, it is not drawn again.
        FillUnderlay();
        RefreshAndSettle(w);
        ExpectDrawnRows(rows, c.hovered, "");
        app.reset();
        ResetProgramState();
    }
}

// A paint message only draws, and only inside its update region: rows it
// does not touch keep the underlay, and no drive is asked.
TEST_F(RowRedraws, APaintMessageDrawsOnlyItsUpdateRegionAndAsksNoDrive) {
    struct Case {
        const char* what;
        RECT invalid;
        const char* untouched;  // rows wholly outside
    } cases[] = {
        {"the whole client area", {0, 0, 240, 120}, ""},
        {"all of D:'s row", {0, 30, 240, 60}, "CEF"},
        {"part of D:'s row", {0, 30, 100, 50}, "CEF"},
        {"parts of the rows of C:, D: and E:", {200, 20, 240, 70}, "F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(StartFourRows());
        FillUnderlay();
        fake.ResetCounts();
        InvalidateRect(w, &c.invalid, FALSE);
        UpdateWindow(w);
        for (int i = 0; i < DRIVE_COUNT; ++i)
            EXPECT_EQ(fake.queries[i], 0) << char('A' + i);
        Picture actual = CaptureClient(w);
        Picture expected = ExpectedRows(shown, -1, UNDERLAY, ClientHeight());
        const RECT& r = c.invalid;
        EXPECT_EQ(ComparePictures(actual, r.left, r.top, expected, r.left, r.top, r.right - r.left, r.bottom - r.top),
                  "");
        Canvas bare(CLIENT_WIDTH, ROW_HEIGHT, UNDERLAY);
        for (const char* l = c.untouched; *l; ++l) {
            int y0 = (*l - 'C') * ROW_HEIGHT;
            EXPECT_EQ(ComparePictures(actual, 0, y0, bare.picture(), 0, 0, CLIENT_WIDTH, ROW_HEIGHT), "") << *l;
        }
        app.reset();
        ResetProgramState();
    }
}

// The alert follows every refresh, also one that draws no row.
TEST_F(RowRedraws, ARefreshThatDrawsNothingStillStartsAndEndsTheAlert) {
    fake.SetDrive('C', DRIVE_FIXED, 4000 * MB, 0);  // low by any threshold
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_NE(alertPhase, 0);
    std::vector<Row> rows = {Ready("Drive C  Total= 4000MB  Free=    0MB    ", 0, "  0% Free" + std::string(LOW_TAIL))};
    // Switched off: C: still shows as low (0 MB is at the threshold 0).
    AppSettings.ExFree = 0;
    FillUnderlay();
    RefreshAndSettle(w);
    ExpectDrawnRows(rows, -1, "");
    EXPECT_EQ(alertPhase, 0);
    AppSettings.ExFree = 50;
    RefreshAndSettle(w);
    ExpectDrawnRows(rows, -1, "");
    EXPECT_NE(alertPhase, 0);
}

TEST_F(DriveRows, WithNotReadyDrivesHiddenTheWindowLosesTheRow) {
    WriteDwordSetting("ShowFlag", 0xFF);
    fake.SetDrive('C', DRIVE_FIXED, 4000 * MB, 1234 * MB);
    fake.SetDrive('D', DRIVE_FIXED, 2000 * MB, 1000 * MB);
    fake.SetDrive('E', DRIVE_FIXED, 3000 * MB, 3000 * MB);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(ClientHeight(), 90);
    RECT before;
    GetWindowRect(w, &before);
    fake.drives['D' - 'A'].answers = false;
    RefreshAndSettle(w);
    EXPECT_EQ(rescanPending, 0);
    EXPECT_EQ(ClientHeight(), 60);
    RECT after;
    GetWindowRect(w, &after);
    EXPECT_EQ(after.bottom, before.bottom);  // lower half: grows and shrinks upward
    EXPECT_EQ(after.top, before.top + 30);
    EXPECT_FALSE(IsDriveListed(3));
    SettleDrives(w);  // the rescan's answers
    std::vector<Row> rows = {
        Ready("Drive C  Total= 4000MB  Free= 1234MB    ", 70, " 30% Free"),
        Ready("Drive E  Total= 3000MB  Free= 3000MB    ", 230, "100% Free"),
    };
    Picture expected = ExpectedRows(rows, -1, GetSysColor(COLOR_MENU), 60);
    EXPECT_EQ(ComparePictures(CaptureClient(w), 0, 0, expected, 0, 0, 240, 60), "");

    // Asked at every refresh while hidden: when it answers, the next
    // refresh brings its row back, with no F5 and no device change.
    fake.ResetCounts();
    fake.drives['D' - 'A'].answers = true;
    RefreshAndSettle(w);
    EXPECT_EQ(fake.queries['D' - 'A'], 1);
    EXPECT_TRUE(IsDriveListed(3));
    EXPECT_EQ(ClientHeight(), 90);
    GetWindowRect(w, &after);
    EXPECT_EQ(after.top, before.top);
    EXPECT_TRUE(fake.scanTicks.empty());
    rows.insert(rows.begin() + 1, Ready("Drive D  Total= 2000MB  Free= 1000MB    ", 115, " 50% Free"));
    expected = ExpectedRows(rows, -1, GetSysColor(COLOR_MENU), 90);
    EXPECT_EQ(ComparePictures(CaptureClient(w), 0, 0, expected, 0, 0, 240, 90), "");
}

// Hover: the hit boxes, the frames and the cursor.
class Hover : public DriveRows {
protected:
    HCURSOR Hand() const { return LoadCursorA(appInstance, MAKEINTRESOURCEA(IDC_LINK)); }
    HCURSOR Arrow() const { return LoadCursorA(nullptr, IDC_ARROW); }
    void Move(int x, int y) { SendMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }
    // The four sides of the row's frame in one colour.
    void ExpectFrame(int row, COLORREF colour) {
        int y0 = row * 30;
        SCOPED_TRACE(testing::Message() << "frame of row " << row);
        EXPECT_EQ(CheckPixel(w, 4, y0 + 11, colour), "");
        EXPECT_EQ(CheckPixel(w, 235, y0 + 11, colour), "");
        EXPECT_EQ(CheckPixel(w, 4, y0 + 26, colour), "");
        EXPECT_EQ(CheckPixel(w, 120, y0 + 26, colour), "");
        EXPECT_EQ(CheckPixel(w, 235, y0 + 19, colour), "");
    }
    COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    COLORREF face = GetSysColor(COLOR_BTNFACE);
};

TEST_F(Hover, HitBoxesFramesAndCursor) {
    ASSERT_NE(highlight, face);
    fake.SetDrive('C', DRIVE_FIXED, 4000 * MB, 1234 * MB);
    fake.SetDrive('D', DRIVE_FIXED, 2000 * MB, 1000 * MB);
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Case {
        int x, y, index;
    } cases[] = {
        {5, 12, 2}, {235, 12, 2}, {5, 28, 2}, {235, 28, 2}, {120, 20, 2},
        {4, 12, -1}, {236, 12, -1}, {5, 11, -1}, {5, 29, -1}, {100, 0, -1}, {5, 41, -1},
        {5, 42, 3}, {235, 42, 3}, {235, 58, 3}, {5, 59, -1}, {120, 59, -1},
        {0, 0, -1}, {239, 59, -1}, {65535, 12, -1}, {5, 65535, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        Move(c.x, c.y);
        EXPECT_EQ(hoverIndex, c.index);
        EXPECT_EQ(GetCursor(), c.index >= 0 ? Hand() : Arrow());
        ExpectFrame(0, c.index == 2 ? highlight : face);
        ExpectFrame(1, c.index == 3 ? highlight : face);
    }
}

TEST_F(Hover, NotReadyRowsAreSteppedOverButKeepTheirPlace) {
    fake.SetDrive('C', DRIVE_FIXED, 4000 * MB, 1234 * MB);
    fake.SetDrive('D', DRIVE_FIXED, 2000 * MB, 1000 * MB);
    fake.drives['D' - 'A'].answers = false;
    fake.SetDrive('E', DRIVE_FIXED, 3000 * MB, 3000 * MB);
    ASSERT_NO_FATAL_FAILURE(Start());
    // A mark on the not-ready row's frame, which no move may touch.
    RECT mark = {4, 41, 6, 42};
    FillClient(w, mark, UNDERLAY);
    Move(100, 50);
    EXPECT_EQ(hoverIndex, -1);
    EXPECT_EQ(GetCursor(), Arrow());
    Move(100, 80);
    EXPECT_EQ(hoverIndex, 4);
    EXPECT_EQ(GetCursor(), Hand());
    ExpectFrame(2, highlight);
    ExpectFrame(0, face);
    EXPECT_EQ(CheckPixel(w, 4, 41, UNDERLAY), "");
    EXPECT_EQ(CheckPixel(w, 5, 41, UNDERLAY), "");
}

TEST_F(Hover, MovingBetweenBarsAndLeavingTheWindow) {
    fake.SetDrive('C', DRIVE_FIXED, 4000 * MB, 1234 * MB);
    fake.SetDrive('D', DRIVE_FIXED, 2000 * MB, 1000 * MB);
    ASSERT_NO_FATAL_FAILURE(Start());
    Move(100, 20);
    ExpectFrame(0, highlight);
    Move(100, 50);
    EXPECT_EQ(hoverIndex, 3);
    EXPECT_EQ(GetCursor(), Hand());
    ExpectFrame(0, face);
    ExpectFrame(1, highlight);
    // Left the window from the bar: no move arrives, the refresh keeps it.
    RefreshAndSettle(w);
    EXPECT_EQ(hoverIndex, 3);
    ExpectFrame(1, highlight);
    Move(100, 5);  // the header line of the first row
    EXPECT_EQ(hoverIndex, -1);
    EXPECT_EQ(GetCursor(), Arrow());
    ExpectFrame(0, face);
    ExpectFrame(1, face);
}

// The row that turns not ready is drawn with its highlight, since the
// mouse is still over it; the next move takes the highlight away, as no
// refresh draws the row again while it stays not ready.
TEST_F(Hover, HoveredDriveTurningNotReadyKeepsItsHighlightUntilTheNextMove) {
    fake.SetDrive('C', DRIVE_FIXED, 4000 * MB, 1234 * MB);
    fake.SetDrive('D', DRIVE_FIXED, 2000 * MB, 1000 * MB);
    ASSERT_NO_FATAL_FAILURE(Start());
    Move(100, 50);
    fake.drives['D' - 'A'].answers = false;
    RefreshAndSettle(w);
    ExpectFrame(1, highlight);
    Move(100, 52);  // over the now not-ready bar
    EXPECT_EQ(hoverIndex, -1);
    ExpectFrame(1, face);
    RefreshAndSettle(w);
    ExpectFrame(1, face);
}

// A move draws only the frames it changes: marks put on the frames behind
// the program's back stay wherever the frame keeps its colour.
TEST_F(Hover, AMoveDrawsOnlyTheFrameItLeavesAndTheOneItEnters) {
    fake.SetDrive('C', DRIVE_FIXED, 4000 * MB, 1234 * MB);
    fake.SetDrive('D', DRIVE_FIXED, 2000 * MB, 1000 * MB);
    fake.SetDrive('E', DRIVE_FIXED, 3000 * MB, 3000 * MB);
    ASSERT_NO_FATAL_FAILURE(Start());
    Move(100, 20);
    auto mark = [&](int row) {
        RECT r = {120, row * 30 + 11, 121, row * 30 + 12};
        FillClient(w, r, UNDERLAY);
    };
    struct Step {
        int x, y;
        const char* rows[3];  // each frame's mark afterwards: kept, or its colour
    } steps[] = {
        {200, 25, {"mark", "mark", "mark"}},         // within the same bar
        {100, 50, {"face", "highlight", "mark"}},    // to the next bar
        {100, 35, {"mark", "face", "mark"}},         // off every bar
        {100, 5, {"mark", "mark", "mark"}},          // still off every bar
        {100, 80, {"mark", "mark", "highlight"}},    // straight onto a bar
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "(" << step.x << ", " << step.y << ")");
        for (int row = 0; row < 3; ++row)
            mark(row);
        Move(step.x, step.y);
        for (int row = 0; row < 3; ++row) {
            std::string want = step.rows[row];
            COLORREF colour = want == "mark" ? UNDERLAY : want == "face" ? face : highlight;
            EXPECT_EQ(CheckPixel(w, 120, row * 30 + 11, colour), "") << "row " << row;
        }
    }
}

// The frames a move draws are what the next refresh would draw: a refresh
// in which no figure changed draws no row again after moves.
TEST_F(Hover, ARefreshAfterMovesDrawsNoRowWhoseFiguresStayed) {
    fake.SetDrive('C', DRIVE_FIXED, 4000 * MB, 1234 * MB);
    fake.SetDrive('D', DRIVE_FIXED, 2000 * MB, 1000 * MB);
    fake.SetDrive('E', DRIVE_FIXED, 3000 * MB, 3000 * MB);
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Step {
        int x, y;
        int highlighted;  // the row whose frame is in the highlight colour, or -1
    } steps[] = {{100, 20, 0}, {100, 50, 1}, {100, 80, 2}, {100, 35, -1}, {100, 80, 2}};
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "(" << step.x << ", " << step.y << ")");
        Move(step.x, step.y);
        // A mark inside every bar: a row drawn again fills it over.
        for (int row = 0; row < 3; ++row) {
            RECT r = {120, row * 30 + 19, 121, row * 30 + 20};
            FillClient(w, r, UNDERLAY);
        }
        RefreshAndSettle(w);
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(CheckPixel(w, 120, row * 30 + 19, UNDERLAY), "") << "row " << row;
            ExpectFrame(row, row == step.highlighted ? highlight : face);
        }
    }
}

TEST_F(Hover, NoListedDriveAlwaysShowsTheArrow) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Move(100, 20);
    EXPECT_EQ(hoverIndex, -1);
    EXPECT_EQ(GetCursor(), Arrow());
}

// The program asks for the Japanese Windows faces, which the prefix maps to
// fonts of the system: the row header's letters must end above the bar
// drawn under them, and the font must draw every Japanese text the program
// shows.
// Every code page 932 text of the program: dialogs, the menu, and the
// texts its code draws or shows.
std::vector<std::string> ProgramTexts() {
    std::vector<std::string> texts = {NOT_READY_FORMAT, ABOUT_COPYRIGHT, ABOUT_AUTHOR, "空き容量が少なくなっています",
                                      "ファイル readme.html が見つかりません。このプログラムと同じフォルダになければなりません。",
                                      "ヘルプ"};
    char label[LABEL_SIZE];
    FormatProgressLabel("a", label);
    texts.push_back(label);
    for (const SoundName& name : soundNames)
        texts.push_back(name.display);
    for (int id : {IDD_ABOUT, IDD_SETTINGS, IDD_FOLDERS, IDD_DISPLAY_PAGE, IDD_TRAY_PAGE, IDD_WARNING_PAGE}) {
        DialogTemplate t = LoadDialogTemplate(id);
        texts.push_back(t.caption);
        for (const TemplateItem& item : t.items)
            texts.push_back(item.text);
    }
    HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_POPUP));
    std::vector<HMENU> menus = {menu};
    for (size_t m = 0; m < menus.size(); ++m) {
        for (int i = 0; i < GetMenuItemCount(menus[m]); ++i) {
            char text[256] = "";
            GetMenuStringA(menus[m], UINT(i), text, sizeof text, MF_BYPOSITION);
            texts.push_back(text);
            if (HMENU sub = GetSubMenu(menus[m], i))
                menus.push_back(sub);
        }
    }
    DestroyMenu(menu);
    return texts;
}

TEST(ProgramFont, KeepsTheHeaderAboveTheBarAndDrawsEveryJapaneseText) {
    const int BAR_TOP = 12;  // the bar's first row below the header's origin
    SetListFont(-12);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 40);
    ReleaseDC(nullptr, screen);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HFONT font = CreateFontIndirectA(&listFont);
    HGDIOBJ oldFont = SelectObject(dc, font);
    PatBlt(dc, 0, 0, 400, 40, WHITENESS);
    const char header[] = "Drive C  Total=1907729MB  Free=1234567MB";
    TextOutA(dc, 0, 0, header, int(strlen(header)));
    int lowestInk = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 400; ++x)
            if (GetPixel(dc, x, y) != RGB(255, 255, 255))
                lowestInk = y;
    EXPECT_GE(lowestInk, BAR_TOP / 2) << "the header was not drawn";
    EXPECT_LT(lowestInk, BAR_TOP) << "the header's letters reach into the bar";

    int checked = 0;
    for (const std::string& text : ProgramTexts()) {
        WCHAR wide[512];
        int n = MultiByteToWideChar(932, 0, text.c_str(), int(text.size()), wide, 512);
        std::vector<WORD> glyphs(size_t(n) + 1);
        GetGlyphIndicesW(dc, wide, n, glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
        for (int i = 0; i < n; ++i) {
            if (wide[i] < 0x80)
                continue;
            ++checked;
            EXPECT_NE(glyphs[i], 0xFFFF) << "no glyph for U+" << std::hex << int(wide[i]) << " of " << text;
        }
    }
    EXPECT_GT(checked, 100);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// A 2 TB drive's header ("Total=1907729MB  Free=1234567MB") must show to
// its last letter inside the 240-pixel window: measured with the row font
// and found as ink in the columns of the final "B" of a real paint.
TEST_F(DriveRows, SevenDigitFiguresShowTheHeaderToItsLastLetter) {
    const int BAR_TOP = 12;  // the bar's first row below the header's origin
    fake.SetDrive('C', DRIVE_FIXED, 1907729 * MB, 1234567 * MB);
    ASSERT_NO_FATAL_FAILURE(Start());
    PaintOverUnderlay();
    Picture shown = CaptureClient(w);

    const char header[] = "Drive C  Total=1907729MB  Free=1234567MB";
    const int length = int(strlen(header));
    HDC dc = GetDC(w);
    HFONT font = CreateFontIndirectA(&listFont);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SIZE beforeLast = {0, 0}, whole = {0, 0};
    GetTextExtentPoint32A(dc, header, length - 1, &beforeLast);
    GetTextExtentPoint32A(dc, header, length, &whole);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    ReleaseDC(w, dc);
    const int lastLeft = 5 + beforeLast.cx, lastRight = 5 + whole.cx;
    EXPECT_LE(lastRight, CLIENT_WIDTH) << "the header ends at x=" << lastRight << ", past the window";

    int ink = 0;
    for (int y = 0; y < BAR_TOP; ++y)
        for (int x = lastLeft; x < lastRight && x < CLIENT_WIDTH; ++x)
            if (shown.at(x, y) == RGB(0, 0, 0))
                ++ink;
    EXPECT_GT(ink, 0) << "no ink of the final B (x=" << lastLeft << " to " << lastRight << ") in the window";
}

TEST(LeakProbe, SeesASingleObjectKept) {
    LeakProbe gdi(LeakProbe::GDI), user(LeakProbe::USER);
    HBRUSH kept = CreateSolidBrush(RGB(1, 2, 3));
    HMENU keptMenu = CreatePopupMenu();
    EXPECT_EQ(gdi.Leaked(), 1);
    EXPECT_EQ(user.Leaked(), 1);
    DeleteObject(kept);
    DestroyMenu(keptMenu);
    LeakProbe again(LeakProbe::GDI);
    HBRUSH brief = CreateSolidBrush(RGB(1, 2, 3));
    DeleteObject(brief);
    EXPECT_EQ(again.Leaked(), 0);
}

TEST(GdiTable, SeesObjectsMadeAndDeleted) {
    long before = GdiTableObjects(GetCurrentProcess());
    ASSERT_GT(before, 0);
    HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GdiTableObjects(GetCurrentProcess()), before + 2);
    DeleteDC(dc);
    DeleteObject(b);
    EXPECT_EQ(GdiTableObjects(GetCurrentProcess()), before);
}

TEST(GdiCounter, SeesACreatedObjectAndAContext) {
    InstallGdiCounter();
    long objects = LiveGdiObjects(), contexts = LiveDeviceContexts();
    HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
    HDC dc = GetDC(nullptr);
    EXPECT_EQ(LiveGdiObjects(), objects + 1);
    EXPECT_EQ(LiveDeviceContexts(), contexts + 1);
    ReleaseDC(nullptr, dc);
    DeleteObject(b);
    EXPECT_EQ(LiveGdiObjects(), objects);
    EXPECT_EQ(LiveDeviceContexts(), contexts);
}

TEST_F(DriveRows, PaintsAndHoverMovesKeepNoObject) {
    InstallGdiCounter();
    fake.SetDrive('C', DRIVE_FIXED, 4000 * MB, 1234 * MB);
    fake.SetDrive('D', DRIVE_FIXED, 1000 * MB, 0);  // low: the alert runs
    fake.SetDrive('E', DRIVE_FIXED, 3000 * MB, 3000 * MB);
    fake.SetDrive('F', DRIVE_CDROM, 0, 0);
    fake.drives['F' - 'A'].answers = false;
    fake.SetDrive('G', DRIVE_REMOTE, 0, 0);  // total 0
    ASSERT_NO_FATAL_FAILURE(Start());
    // Warm up whatever the system caches on first use (DCs, cursors).
    for (int i = 0; i < 20; ++i) {
        RefreshAndSettle(w);
        if (i & 1)
            PaintOverUnderlay();
        SendMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(100, (i * 7) % 90));
    }
    PumpMessages();
    long tableBefore = GdiTableObjects(GetCurrentProcess());
    ASSERT_GT(tableBefore, 0) << "the GDI handle table cannot be read";
    long windowsBefore = ThreadWindowCount();
    LeakProbe gdi(LeakProbe::GDI), user(LeakProbe::USER);
    long objects = LiveGdiObjects(), contexts = LiveDeviceContexts();
    for (int i = 0; i < 5000; ++i) {
        // A figure that changes, so that every refresh draws a row.
        fake.drives['C' - 'A'].free = ULONGLONG(1234 + i % 2) * MB;
        RefreshAndSettle(w);
        SendMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(100, (i * 7) % 90));
        if (i % 100 == 0) {  // and from paint messages
            InvalidateRect(w, nullptr, TRUE);
            UpdateWindow(w);
        }
    }
    EXPECT_EQ(LiveGdiObjects(), objects);
    EXPECT_EQ(LiveDeviceContexts(), contexts);
    EXPECT_EQ(gdi.Leaked(), 0);
    EXPECT_EQ(user.Leaked(), 0);
    EXPECT_EQ(GdiTableObjects(GetCurrentProcess()), tableBefore);
    EXPECT_EQ(ThreadWindowCount(), windowsBefore);
}

}  // namespace
