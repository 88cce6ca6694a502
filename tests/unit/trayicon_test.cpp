// The notification-icon record as the shell receives it from each tray
// operation, alone and in sequences.
#include <gtest/gtest.h>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "app/app.h"
#include "tray/tray.h"
#include "tests/support/fake_platform.h"
#include "tests/support/program_state.h"

namespace {

// The shell reads the record as its first form: the fields must lie where
// the shell's own declaration puts them.
static_assert(sizeof(TrayRecord) == 88, "first form of the record");
static_assert(offsetof(TrayRecord, hWnd) == offsetof(NOTIFYICONDATAA, hWnd), "hWnd");
static_assert(offsetof(TrayRecord, uID) == offsetof(NOTIFYICONDATAA, uID), "uID");
static_assert(offsetof(TrayRecord, uFlags) == offsetof(NOTIFYICONDATAA, uFlags), "uFlags");
static_assert(offsetof(TrayRecord, uCallbackMessage) == offsetof(NOTIFYICONDATAA, uCallbackMessage), "msg");
static_assert(offsetof(TrayRecord, hIcon) == offsetof(NOTIFYICONDATAA, hIcon), "hIcon");
static_assert(offsetof(TrayRecord, szTip) == offsetof(NOTIFYICONDATAA, szTip), "szTip");

TrayRecord Record(DWORD size, HWND window, UINT id, UINT flags, UINT message, HICON icon, const char* tip) {
    TrayRecord r = {size, window, id, flags, message, icon, {}};
    strcpy(r.szTip, tip);
    return r;
}

void ExpectRecord(const TrayRecord& got, const TrayRecord& want) {
    EXPECT_EQ(got.cbSize, want.cbSize);
    EXPECT_EQ(got.hWnd, want.hWnd);
    EXPECT_EQ(got.uID, want.uID);
    EXPECT_EQ(got.uFlags, want.uFlags);
    EXPECT_EQ(got.uCallbackMessage, want.uCallbackMessage);
    EXPECT_EQ(got.hIcon, want.hIcon);
    // The tip up to and including its terminating zero.
    size_t length = strnlen(got.szTip, sizeof got.szTip);
    ASSERT_LT(length, sizeof got.szTip) << "tip not terminated";
    EXPECT_EQ(std::string(got.szTip), std::string(want.szTip));
}

// One tray operation and what the shell must receive from it.
struct TrayStep {
    const char* name;
    std::function<void()> operation;
    DWORD request;
    TrayRecord expected;
};

class TrayIconTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        savedMain = mainWindow;
        savedIcon = appIcon;
        // Distinct handles show which one each operation takes.
        mainWindow = MAIN;
        appIcon = APP_ICON;
    }
    void TearDown() override {
        mainWindow = savedMain;
        appIcon = savedIcon;
    }
    static const HWND MAIN;
    static const HWND GIVEN;
    static const HICON APP_ICON;
    static const HICON WARNING;
    // Runs the operation and checks the one request it makes.
    void Check(const TrayStep& step) {
        SCOPED_TRACE(step.name);
        fake.ResetCounts();
        step.operation();
        ASSERT_EQ(fake.trayCalls.size(), 1u);
        EXPECT_EQ(fake.trayCalls[0].request, step.request);
        ASSERT_NO_FATAL_FAILURE(ExpectRecord(fake.trayCalls[0].record, step.expected));
        ASSERT_NO_FATAL_FAILURE(ExpectRecord(trayData, step.expected));
    }
    FakePlatform fake;
    HWND savedMain = nullptr;
    HICON savedIcon = nullptr;
};

const HWND TrayIconTest::MAIN = reinterpret_cast<HWND>(0x1110);
const HWND TrayIconTest::GIVEN = reinterpret_cast<HWND>(0x2220);
const HICON TrayIconTest::APP_ICON = reinterpret_cast<HICON>(0x3330);
const HICON TrayIconTest::WARNING = reinterpret_cast<HICON>(0x4440);

// Each operation alone, starting from a record of marker values: the
// fields it does not write must come through unchanged.
TEST_F(TrayIconTest, EachOperationWritesExactlyItsFields) {
    const TrayRecord marker = Record(0xAAAA, reinterpret_cast<HWND>(0xBBBB), 0xCCCC, 0xDDDD, 0xEEEE,
                                     reinterpret_cast<HICON>(0xFFFF), "marker");
    const TrayStep cases[] = {
        {"AddTrayIcon", [] { AddTrayIcon(GIVEN); }, NIM_ADD,
         Record(88, GIVEN, 1, 7, 0x8064, APP_ICON, "Velmorant")},
        {"SetTrayTip", [] { SetTrayTip("D: 123456MB/1907729MB"); }, NIM_MODIFY,
         Record(88, MAIN, 1, 4, 0xEEEE, reinterpret_cast<HICON>(0xFFFF), "D: 123456MB/1907729MB")},
        {"SetTrayIcon", [] { SetTrayIcon(GIVEN, WARNING); }, NIM_MODIFY,
         Record(88, GIVEN, 0xCCCC, 2, 0xEEEE, WARNING, "marker")},
        {"RemoveTrayIcon", [] { RemoveTrayIcon(); }, NIM_DELETE, marker},
    };
    for (const TrayStep& c : cases) {
        trayData = marker;
        ASSERT_NO_FATAL_FAILURE(Check(c));
    }
}

// A life of the icon: what the shell is handed at each step depends on
// what the earlier steps left in the record.
TEST_F(TrayIconTest, SequenceKeepsWhatEarlierOperationsLeft) {
    const char figures[] = "C:  1234MB/ 9999MB";
    const TrayStep steps[] = {
        {"add", [] { AddTrayIcon(MAIN); }, NIM_ADD, Record(88, MAIN, 1, 7, 0x8064, APP_ICON, "Velmorant")},
        {"tip", [&] { SetTrayTip(figures); }, NIM_MODIFY, Record(88, MAIN, 1, 4, 0x8064, APP_ICON, figures)},
        {"warning icon", [] { SetTrayIcon(MAIN, WARNING); }, NIM_MODIFY,
         Record(88, MAIN, 1, 2, 0x8064, WARNING, figures)},
        // A tip set during the alert leaves the warning icon in the record.
        {"tip during alert", [] { SetTrayTip("Velmorant"); }, NIM_MODIFY,
         Record(88, MAIN, 1, 4, 0x8064, WARNING, "Velmorant")},
        {"app icon", [] { SetTrayIcon(MAIN, APP_ICON); }, NIM_MODIFY,
         Record(88, MAIN, 1, 2, 0x8064, APP_ICON, "Velmorant")},
        {"warning again", [] { SetTrayIcon(MAIN, WARNING); }, NIM_MODIFY,
         Record(88, MAIN, 1, 2, 0x8064, WARNING, "Velmorant")},
        {"tip again", [&] { SetTrayTip(figures); }, NIM_MODIFY, Record(88, MAIN, 1, 4, 0x8064, WARNING, figures)},
        // Re-adding restores the application icon and the product name.
        {"re-add", [] { AddTrayIcon(MAIN); }, NIM_ADD, Record(88, MAIN, 1, 7, 0x8064, APP_ICON, "Velmorant")},
        {"remove", [] { RemoveTrayIcon(); }, NIM_DELETE, Record(88, MAIN, 1, 7, 0x8064, APP_ICON, "Velmorant")},
    };
    for (const TrayStep& s : steps)
        ASSERT_NO_FATAL_FAILURE(Check(s));
}

TEST_F(TrayIconTest, LongestTipsFitAndAShorterTipEndsAtItsOwnZero) {
    AddTrayIcon(MAIN);
    // The not-ready text is the longest the program sets: 39 bytes.
    const char notReady[] = "Drive C  \x83\x66\x83\x6f\x83\x43\x83\x58\x82\xcc\x8f\x80\x94\xf5\x82\xaa"
                            "\x82\xc5\x82\xab\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1";
    ASSERT_EQ(strlen(notReady), 39u);
    SetTrayTip(notReady);
    SetTrayTip("Velmorant");
    ASSERT_EQ(fake.trayCalls.size(), 3u);
    EXPECT_EQ(memcmp(fake.trayCalls[1].record.szTip, notReady, 40), 0);
    EXPECT_EQ(memcmp(fake.trayCalls[2].record.szTip, "Velmorant", 10), 0);
    // 63 bytes is the most the tip holds; it arrives whole and terminated.
    std::string longest(63, 'x');
    SetTrayTip(longest.c_str());
    EXPECT_EQ(std::string(fake.trayCalls.back().record.szTip), longest);
}

// What the shell already shows is not sent again. After an add, and after
// a refused change, the next tip or image is sent whatever it is.
TEST_F(TrayIconTest, SendsATipOrImageOnlyWhenTheShellDoesNotShowItYet) {
    const char figures[] = "C:  1234MB/ 9999MB";
    const DWORD MODIFY_REFUSED = 1u << NIM_MODIFY;
    struct Step {
        const char* name;
        std::function<void()> operation;
        DWORD refused;
        std::vector<DWORD> requests;
    } steps[] = {
        {"add", [] { AddTrayIcon(MAIN); }, 0, {NIM_ADD}},
        {"the product name the add gave", [] { SetTrayTip("Velmorant"); }, 0, {NIM_MODIFY}},
        {"the same tip", [] { SetTrayTip("Velmorant"); }, 0, {}},
        {"figures", [&] { SetTrayTip(figures); }, 0, {NIM_MODIFY}},
        {"the same figures", [&] { SetTrayTip(figures); }, 0, {}},
        {"the image the add gave", [] { SetTrayIcon(MAIN, APP_ICON); }, 0, {}},
        {"warning", [] { SetTrayIcon(MAIN, WARNING); }, 0, {NIM_MODIFY}},
        {"warning again", [] { SetTrayIcon(MAIN, WARNING); }, 0, {}},
        {"the same figures during the alert", [&] { SetTrayTip(figures); }, 0, {}},
        {"application icon refused", [] { SetTrayIcon(MAIN, APP_ICON); }, MODIFY_REFUSED, {NIM_MODIFY}},
        {"application icon after the refusal", [] { SetTrayIcon(MAIN, APP_ICON); }, 0, {NIM_MODIFY}},
        {"application icon again", [] { SetTrayIcon(MAIN, APP_ICON); }, 0, {}},
        {"tip refused", [] { SetTrayTip("Velmorant"); }, MODIFY_REFUSED, {NIM_MODIFY}},
        {"the same tip after the refusal", [] { SetTrayTip("Velmorant"); }, 0, {NIM_MODIFY}},
        {"the same tip once more", [] { SetTrayTip("Velmorant"); }, 0, {}},
        {"re-add", [] { AddTrayIcon(MAIN); }, 0, {NIM_ADD}},
        {"the same tip after the re-add", [] { SetTrayTip("Velmorant"); }, 0, {NIM_MODIFY}},
        {"the image the re-add gave", [] { SetTrayIcon(MAIN, APP_ICON); }, 0, {}},
        // Only the first 63 bytes reach the shell: a longer text that
        // agrees with them is the same tip.
        {"63 bytes", [] { SetTrayTip(std::string(63, 'x').c_str()); }, 0, {NIM_MODIFY}},
        {"the same 63 bytes and more", [] { SetTrayTip(std::string(70, 'x').c_str()); }, 0, {}},
        {"remove", [] { RemoveTrayIcon(); }, 0, {NIM_DELETE}},
        {"add after the removal", [] { AddTrayIcon(MAIN); }, 0, {NIM_ADD}},
        {"a tip after that add", [] { SetTrayTip(std::string(63, 'x').c_str()); }, 0, {NIM_MODIFY}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        fake.ResetCounts();
        fake.refusedTrayRequests = s.refused;
        const TrayRecord before = trayData;
        s.operation();
        std::vector<DWORD> requests;
        for (const TrayCall& call : fake.trayCalls)
            requests.push_back(call.request);
        EXPECT_EQ(requests, s.requests);
        if (s.requests.empty()) {
            EXPECT_EQ(memcmp(&trayData, &before, sizeof before), 0) << "a change not sent leaves the record";
        }
    }
}

// A refused add: the same record as a change tells whether the icon still
// stands (the shell refuses to add an icon it holds); while none stands,
// each retry tries the add again, and once one stands it does nothing.
TEST_F(TrayIconTest, RefusedAddIsCheckedAndRetriedUntilAnIconStands) {
    const DWORD ADD = 1u << NIM_ADD, MODIFY = 1u << NIM_MODIFY;
    const TrayRecord added = Record(88, MAIN, 1, 7, 0x8064, APP_ICON, "Velmorant");
    struct Row {
        const char* name;
        DWORD refused;
        std::vector<DWORD> requests;
        int standing;
    } rows[] = {
        {"add accepted", 0, {NIM_ADD}, 1},
        {"add refused, the icon stands", ADD, {NIM_ADD, NIM_MODIFY}, 1},
        {"no notification area", ADD | MODIFY, {NIM_ADD, NIM_MODIFY}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ResetProgramState();
        fake.ResetCounts();
        fake.refusedTrayRequests = r.refused;
        AddTrayIcon(MAIN);
        std::vector<DWORD> requests;
        for (const TrayCall& call : fake.trayCalls) {
            requests.push_back(call.request);
            ASSERT_NO_FATAL_FAILURE(ExpectRecord(call.record, added));
        }
        EXPECT_EQ(requests, r.requests);
        EXPECT_EQ(trayIconAdded, r.standing);

        // A refresh while the shell still answers the same way.
        fake.ResetCounts();
        RetryTrayIcon(MAIN);
        EXPECT_EQ(fake.trayCalls.size(), r.standing ? 0u : 2u);
        EXPECT_EQ(trayIconAdded, r.standing);

        // The shell is back: the next refresh adds the icon, later ones
        // leave it, and the tip after the add is sent.
        fake.refusedTrayRequests = 0;
        fake.ResetCounts();
        RetryTrayIcon(MAIN);
        RetryTrayIcon(MAIN);
        ASSERT_EQ(fake.trayCalls.size(), r.standing ? 0u : 1u);
        if (!r.standing) {
            EXPECT_EQ(fake.trayCalls[0].request, DWORD(NIM_ADD));
            ASSERT_NO_FATAL_FAILURE(ExpectRecord(fake.trayCalls[0].record, added));
        }
        EXPECT_EQ(trayIconAdded, 1);
        fake.ResetCounts();
        SetTrayTip("Velmorant");
        EXPECT_EQ(fake.trayCalls.size(), 1u) << "the first tip after an add";
        RemoveTrayIcon();
        EXPECT_EQ(trayIconAdded, 0);
    }
}

}  // namespace
