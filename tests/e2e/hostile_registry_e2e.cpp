// Bad registry states, each started, refreshed, hidden, restored and closed
// by the real program: it must not crash, must end with exit code 0, and
// must leave every stored setting as it found it (only the window's place is
// written at exit).
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tests/support/settings_registry.h"
#include "tests/support/velmorant_process.h"

namespace {

const int IDM_REFRESH_NOW = 2004;
// This has to be the same number as the callback message the program uses for its tray icon, since
// the test sends it directly to the main window.
const UINT WM_TRAYICON = WM_APP + 100;

// The type and the raw bytes are given apart, so a case can pair a type with a length that does
// not fit it. The string is used by its counted size, so zeros inside the data and a missing end
// zero reach the registry as written.
struct Value {
    const char* name;
    DWORD type;
    std::string data;
};

struct HostileCase {
    const char* what;
    std::vector<Value> values;
};

// A sent message returns only after the program's window has handled it, so each visibility check
// sees the finished step. The order matters: the refresh and the paint in the middle must meet a
// hidden window, and the double click on the tray icon must find one to restore.
void ExerciseAndClose(VelmorantProcess& app) {
    HWND w = app.window();
    SendMessageA(w, WM_COMMAND, IDM_REFRESH_NOW, 0);
    SendMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_FALSE(IsWindowVisible(w));
    SendMessageA(w, WM_COMMAND, IDM_REFRESH_NOW, 0);
    SendMessageA(w, WM_PAINT, 0, 0);
    SendMessageA(w, WM_TRAYICON, 1, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(IsWindowVisible(w));
    SendMessageA(w, WM_COMMAND, IDM_REFRESH_NOW, 0);
    // The pause gives timers and queued messages time to run on the bad values, so a late crash is
    // still seen by the check that follows.
    Sleep(300);
    EXPECT_TRUE(app.running());
    EXPECT_EQ(app.Close(), 0);
}

class HostileRegistry : public ::testing::Test {
protected:
    void SetUp() override { DeleteSettingsKey(); }
    void TearDown() override {
        DeleteSettingsKey();
        // RegDeleteKeyA fails on a key that still has subkeys, so the settings key has to be gone
        // first. This also clears the volatile parent that the last test makes.
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Orvitane");
    }
};

TEST_F(HostileRegistry, BadValuesNeitherCrashNorGetRewritten) {
    // Explicit lengths decide what is stored: std::string("abc", 4) includes the end zero,
    // std::string(256, 'x') has none. In 0xABCD0019 the low half is 25, the number of Z: counted
    // from A: as 0. The inverted rectangle is 100 - 500 = -400 wide and high.
    const HostileCase cases[] = {
        {"every value a text", {{"ShowFlag", REG_SZ, std::string("abc", 4)}, {"ShowTime", REG_SZ, std::string("12", 3)},
                                {"TipDrive", REG_SZ, std::string("C:", 3)}, {"ExFlag", REG_SZ, std::string("%", 2)},
                                {"ExFree", REG_SZ, std::string("50", 3)}, {"Top", REG_SZ, std::string("x", 2)},
                                {"Wav", REG_DWORD, Dword(5)}}},
        {"values too short", {{"ShowFlag", REG_BINARY, "\x08"}, {"ShowTime", REG_BINARY, std::string("\x10", 1)},
                              {"TipDrive", REG_BINARY, std::string("\x02\x00", 2)}, {"Left", REG_BINARY, "\x05"}}},
        {"values too long", {{"ShowFlag", REG_QWORD, std::string(8, '\xFF')}, {"ShowTime", REG_BINARY, std::string(64, '\x01')},
                             {"Wav", REG_SZ, std::string(400, 'w') + '\0'}}},
        {"refresh period zero", {{"ShowTime", REG_DWORD, Dword(0)}}},
        {"refresh period negative", {{"ShowTime", REG_DWORD, Dword(DWORD(-1))}}},
        {"threshold negative, unit unknown", {{"ExFree", REG_DWORD, Dword(DWORD(-7))}, {"ExFlag", REG_DWORD, Dword(7)},
                                              {"ExShow", REG_DWORD, Dword(0)}, {"ExBeep", REG_DWORD, Dword(0)}}},
        {"every drive low", {{"ExFree", REG_DWORD, Dword(DWORD(-1))}, {"ExFlag", REG_DWORD, Dword(0)},
                             {"ExBeep", REG_DWORD, Dword(0)}, {"ExShow", REG_DWORD, Dword(0)}}},
        {"tray drive beyond Z:", {{"TipDrive", REG_DWORD, Dword(0xFFFF)}}},
        {"tray drive with another upper half", {{"TipDrive", REG_DWORD, Dword(0xABCD0019)}}},
        {"all bits of ShowFlag", {{"ShowFlag", REG_DWORD, Dword(0xFFFFFFFF)}}},
        {"no drive listed", {{"ShowFlag", REG_DWORD, Dword(0)}}},
        {"rectangle inverted", {{"Top", REG_DWORD, Dword(500)}, {"Left", REG_DWORD, Dword(500)},
                                {"Bottom", REG_DWORD, Dword(100)}, {"Right", REG_DWORD, Dword(100)}}},
        {"rectangle far away", {{"Top", REG_DWORD, Dword(0x7FFFFFF0)}, {"Left", REG_DWORD, Dword(0x80000000)},
                                {"Bottom", REG_DWORD, Dword(0x7FFFFFFF)}, {"Right", REG_DWORD, Dword(0x80000010)}}},
        {"sound text without its zero", {{"Wav", REG_BINARY, std::string(256, 'x')}, {"ExFree", REG_DWORD, Dword(DWORD(-1))},
                                         {"WavLoop", REG_DWORD, Dword(1)}}},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty key, so values planted by the case before cannot mix with
        // its own.
        DeleteSettingsKey();
        for (const Value& v : c.values)
            WriteSetting(v.name, v.type, v.data.data(), DWORD(v.data.size()));
        {
            // The inner block ends the process object before the registry is read back, so the
            // comparison sees what the program left after its exit.
            VelmorantProcess app;
            ASSERT_TRUE(app.Start());
            ExerciseAndClose(app);
        }
        for (const Value& v : c.values) {
            if (std::string(v.name) == "Top" || std::string(v.name) == "Left" ||
                std::string(v.name) == "Bottom" || std::string(v.name) == "Right")
                continue;
            // Type, length and bytes must all match, so even a harmless tidying of a bad value,
            // such as storing a text as a number, fails here.
            StoredValue stored = ReadSetting(v.name);
            EXPECT_TRUE(stored.present) << v.name;
            EXPECT_EQ(stored.type, v.type) << v.name;
            EXPECT_EQ(std::string(stored.data.begin(), stored.data.end()), v.data) << v.name;
        }
        // The window's place is stored as four whole numbers.
        EXPECT_EQ(ReadSetting("Top").type, DWORD(REG_DWORD));
        EXPECT_EQ(ReadSetting("Top").data.size(), 4u);
    }
}

TEST_F(HostileRegistry, UnopenableKeyShowsTheErrorsAndRunsOnTheDefaults) {
    // A non-volatile key cannot be created below a volatile one.
    HKEY parent;
    // Creating a key that exists merely opens it and ignores REG_OPTION_VOLATILE, so an ordinary
    // parent left from earlier has to go first.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Orvitane");
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Orvitane", 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &parent, nullptr), ERROR_SUCCESS);
    RegCloseKey(parent);
    HKEY child;
    // Tries the creation that is meant to fail. If it succeeds, the program would meet no error
    // and the rest of the test would have nothing to show.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Orvitane\\Velmorant\\", 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &child, nullptr) == ERROR_SUCCESS) {
        RegCloseKey(child);
        GTEST_SKIP() << "this system lets a non-volatile key live below a volatile one";
    }
    VelmorantProcess app;
    // The error box comes up before the main window can be waited for, so launching and waiting
    // are separate steps with the box dismissed between them.
    ASSERT_TRUE(app.Launch());
    HWND box = WaitForMessageBox(app.processId(), "\x83\x47\x83\x89\x81\x5B", 20000);  // エラー
    ASSERT_TRUE(box);
    EXPECT_EQ(MessageBoxText(box), "レジストリオープンエラー\r設定を読み込めません。");
    DismissMessageBox(box);
    ASSERT_TRUE(app.WaitForMainWindow());
    HWND w = app.window();
    SendMessageA(w, WM_COMMAND, IDM_REFRESH_NOW, 0);
    // Posted, because closing brings up the second error box: a sent message would hold this
    // thread, which is the one that has to dismiss it.
    PostMessageA(w, WM_CLOSE, 0, 0);
    box = WaitForMessageBox(app.processId(), "\x83\x47\x83\x89\x81\x5B", 10000);
    ASSERT_TRUE(box);
    EXPECT_EQ(MessageBoxText(box), "レジストリオープンエラー\n設定が保存できませんでした");
    DismissMessageBox(box);
    // A failed save is reported to the user but does not change the exit code.
    EXPECT_EQ(app.WaitForExit(10000), 0);
}

}  // namespace
