// The real program over real drives: the rows follow the free space at
// each refresh, the window grows with new letters from its anchored edge,
// and a drive whose folder disappears turns into a not-ready row.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "tests/support/drive_rows.h"
#include "tests/support/pixels.h"
#include "tests/support/screen_capture.h"
#include "tests/support/settings_registry.h"
#include "tests/support/velmorant_process.h"
#include "tests/support/wine_drives.h"

namespace {

const ULONGLONG MIB = 1048576;

class WindowOnRealDrives : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SizedDrivesAvailable())
            GTEST_SKIP() << "the sized tmpfs drives are not mounted (needs root or a user namespace)";
        DeleteSettingsKey();
        // Network drives only, so C: and Z: with their varying figures
        // stay out of the window; a quick refresh.
        WriteDwordSetting("ShowFlag", 0x10);
        WriteDwordSetting("ShowTime", 300);
    }
    void TearDown() override {
        for (char name : {'a', 'b', 'c'})
            ClearDrive(SizedDrive(name));
        DeleteSettingsKey();
    }
    static int ClientRows(HWND w) {
        RECT r;
        GetClientRect(w, &r);
        return r.bottom / 30;
    }
    // Waits until the window shows the rows; "" or the last difference.
    static std::string WaitForRows(HWND w, const std::vector<Row>& rows, DWORD timeoutMs, int width = 240) {
        Picture expected = ExpectedRows(rows, -1, GetSysColor(COLOR_MENU), int(rows.size()) * 30);
        std::string difference;
        WaitUntil([&] {
            Picture shown = CaptureScreen(ClientRectOnScreen(w));
            if (shown.height < expected.height) {
                difference = "the client area is too small";
                return false;
            }
            difference = ComparePictures(shown, 0, 0, expected, 0, 0, width, expected.height);
            return difference.empty();
        }, timeoutMs);
        return difference;
    }
};

TEST_F(WindowOnRealDrives, RowsFollowTheFreeSpaceAtTheNextRefresh) {
    std::string folder = SizedDrive('c');  // 128 MiB
    ASSERT_TRUE(SetDriveFree(folder, 96 * MIB));
    ScopedDrive drive('M', folder, DRIVE_REMOTE);
    ASSERT_TRUE(drive.ok());
    VelmorantProcess app;
    ASSERT_TRUE(app.Start());
    EXPECT_EQ(ClientRows(app.window()), 1);
    EXPECT_EQ(WaitForRows(app.window(), {Ready("Drive M  Total=  128MB  Free=   96MB    ", 172, " 75% Free")},
                          3000),
              "");

    ASSERT_TRUE(SetDriveFree(folder, 64 * MIB));
    EXPECT_EQ(WaitForRows(app.window(), {Ready("Drive M  Total=  128MB  Free=   64MB    ", 115, " 50% Free")},
                          3000),
              "");
    RECT client = ClientRectOnScreen(app.window());
    EXPECT_EQ(ScreenPixel(client.left + 5 + 114, client.top + 12), CYAN);
    EXPECT_EQ(ScreenPixel(client.left + 5 + 115, client.top + 12), RED);

    // Below the threshold of 50 MB: the low text.
    ASSERT_TRUE(SetDriveFree(folder, 16 * MIB));
    EXPECT_EQ(WaitForRows(app.window(),
                          {Ready("Drive M  Total=  128MB  Free=   16MB    ", 28, " 12% Free" + std::string(LOW_TAIL))},
                          3000),
              "");
    EXPECT_EQ(app.Close(), 0);
}

TEST_F(WindowOnRealDrives, NewLettersGrowTheWindowFromItsAnchoredEdge) {
    ScopedDrive first('M', SizedDrive('a'), DRIVE_REMOTE);
    ASSERT_TRUE(first.ok());
    VelmorantProcess app;
    ASSERT_TRUE(app.Start());
    HWND w = app.window();
    ASSERT_EQ(ClientRows(w), 1);
    RECT before, after;
    GetWindowRect(w, &before);
    ASSERT_EQ(before.bottom, 768);  // lower half: the bottom edge stays

    ScopedDrive second('N', SizedDrive('b'), DRIVE_REMOTE);
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(SendVolumeChange(w, 'N', true));
    GetWindowRect(w, &after);
    EXPECT_EQ(ClientRows(w), 2);
    EXPECT_EQ(after.bottom, before.bottom);
    EXPECT_EQ(after.top, before.top - 30);
    EXPECT_EQ(after.left, before.left);

    // Dragged into the upper half: the top edge stays.
    SetWindowPos(w, nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetWindowRect(w, &before);
    ScopedDrive third('O', SizedDrive('c'), DRIVE_REMOTE);
    ASSERT_TRUE(third.ok());
    ASSERT_TRUE(SendVolumeChange(w, 'O', true));
    GetWindowRect(w, &after);
    EXPECT_EQ(ClientRows(w), 3);
    EXPECT_EQ(after.top, 50);
    EXPECT_EQ(after.left, 100);
    EXPECT_EQ(after.bottom, before.bottom + 30);
    EXPECT_EQ(app.Close(), 0);
}

// A drive letter at a folder of the test's own, which the test removes.
class VanishingDrive : public WindowOnRealDrives {
protected:
    void SetUp() override {
        WindowOnRealDrives::SetUp();
        if (IsSkipped())
            return;
        folder = TestEnvDir() + "/work/vanishing";
        CreateDirectoryA(WindowsPath(folder).c_str(), nullptr);
    }
    void TearDown() override {
        app.reset();
        sized.reset();
        vanishing.reset();
        RemoveDirectoryA(WindowsPath(folder).c_str());
        WindowOnRealDrives::TearDown();
    }
    // M: a sized drive with 96 MiB free above P:, the vanishing one; the
    // program shows both.
    void StartOverBoth() {
        ASSERT_TRUE(SetDriveFree(SizedDrive('c'), 96 * MIB));
        sized.reset(new ScopedDrive('M', SizedDrive('c'), DRIVE_REMOTE));
        vanishing.reset(new ScopedDrive('P', folder, DRIVE_REMOTE));
        ASSERT_TRUE(sized->ok() && vanishing->ok());
        app.reset(new VelmorantProcess);
        ASSERT_TRUE(app->Start());
        w = app->window();
        ASSERT_EQ(ClientRows(w), 2);
    }
    std::string folder;
    std::unique_ptr<ScopedDrive> sized, vanishing;
    std::unique_ptr<VelmorantProcess> app;
    HWND w = nullptr;
};

TEST_F(VanishingDrive, TurnsIntoANotReadyRowAndStaysWhileNotReadyDrivesAreShown) {
    StartOverBoth();
    ASSERT_TRUE(RemoveDirectoryA(WindowsPath(folder).c_str()));
    // The whole row is erased, also right of the bar where the old header
    // ran on.
    EXPECT_EQ(WaitForRows(w,
                          {Ready("Drive M  Total=  128MB  Free=   96MB    ", 172, " 75% Free"),
                           NotReady('P', Row::TURNED_NOT_READY)},
                          3000, 240),
              "");
    Sleep(700);  // further refreshes change nothing
    EXPECT_EQ(ClientRows(w), 2);
    EXPECT_EQ(app->Close(), 0);
}

TEST_F(VanishingDrive, IsDroppedFromTheWindowWhenNotReadyDrivesAreHidden) {
    WriteDwordSetting("ShowFlag", 0x90);
    StartOverBoth();
    RECT before;
    GetWindowRect(w, &before);
    ASSERT_TRUE(RemoveDirectoryA(WindowsPath(folder).c_str()));
    EXPECT_TRUE(WaitUntil([&] { return ClientRows(w) == 1; }, 3000));
    RECT after;
    GetWindowRect(w, &after);
    EXPECT_EQ(after.bottom, before.bottom);
    EXPECT_EQ(after.top, before.top + 30);
    EXPECT_EQ(WaitForRows(w, {Ready("Drive M  Total=  128MB  Free=   96MB    ", 172, " 75% Free")}, 3000), "");
    EXPECT_EQ(app->Close(), 0);
}

}  // namespace
