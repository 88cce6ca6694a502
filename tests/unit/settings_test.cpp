// The settings store against the real registry of the test prefix.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "app/settings.h"
#include "tests/support/fake_platform.h"
#include "tests/support/program_state.h"
#include "tests/support/settings_registry.h"

namespace {

// Runs the loading and saving of the settings against real registry values. Most tests write raw
// values under the settings key, call LoadSettings and compare AppSettings or windowRect; the save
// tests go the other way and read back what SaveSettings stored. The key and the program's globals
// are shared by the tests, so the fixture clears both before each one, and the table tests clear
// them again for every row. The tests not built on the fixture call the conversion functions
// directly, without the registry.
class SettingsStore : public ::testing::Test {
protected:
    // The key outlives the process and the globals outlive a test, so clearing just one of them
    // would let earlier values reach the next load.
    void SetUp() override {
        DeleteSettingsKey();
        ResetProgramState();
    }
    // GoogleTest calls this after a failed assertion too, so a failing test leaves no stored
    // values behind.
    void TearDown() override { DeleteSettingsKey(); }
    FakePlatform fake;
};

TEST_F(SettingsStore, FirstStartCreatesTheEmptyKeyAndFollowsTheWindowsDrive) {
    fake.windowsDirectory = "C:\\windows";
    LoadSettings();
    // Loading alone creates the key, but no value in it: defaults stay in memory until a save.
    EXPECT_TRUE(SettingsKeyExists());
    EXPECT_TRUE(SettingNames().empty());
    EXPECT_EQ(AppSettings.ShowFlag, 0x7Fu);
    EXPECT_EQ(AppSettings.ShowTime, 3000);
    // The low half is the drive index counted from A, so C is 2; the 1 in the upper half marks a
    // setting that follows the Windows drive.
    EXPECT_EQ(AppSettings.TipDrive, 0x10002u);
    EXPECT_EQ(AppSettings.ExFlag, 0);
    EXPECT_EQ(AppSettings.ExFree, 50);
    EXPECT_EQ(AppSettings.ExBeep, 1u);
    EXPECT_EQ(AppSettings.ExShow, 1u);
    EXPECT_EQ(AppSettings.WavLoop, 0u);
    // Written as byte escapes, so the comparison does not depend on the encoding in which the
    // source is read.
    EXPECT_STREQ(AppSettings.Wav, "\x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57 (\x8C\x78\x8D\x90) (Windows\x82\xCC\x90\xDD\x92\xE8)");
    EXPECT_EQ(windowRect.left, RECT_SENTINEL);
    EXPECT_EQ(windowRect.top, RECT_SENTINEL);
    EXPECT_EQ(windowRect.right, RECT_SENTINEL);
    EXPECT_EQ(windowRect.bottom, RECT_SENTINEL);
}

// One stored value and the state expected after loading it. All four numeric fields are checked
// for each row, so a value that lands in the wrong field is noticed as well.
struct StoredCase {
    const char* what;
    const char* name;
    DWORD type;
    // A std::string because the bytes may include zeros; its size is the stored length.
    std::string data;
    const char* windowsDirectory;
    // expected fields
    DWORD showFlag, tipDrive;
    LONG showTime, exFree;
};

// The registry type does not matter, only the size: up to 4 bytes are read as a little-endian
// number with the missing high bytes zero. So 10 27 becomes 0x2710, which is 10000, and the text
// "12" becomes 0x3231. Eight bytes are refused and the default 3000 stays.
TEST_F(SettingsStore, StoredValuesAreReadWhateverTheirTypeWhenTheyFit) {
    // In the TipDrive rows, 03 00 01 00 is 0x10003, a following drive, and with Windows on E: it
    // becomes 0x10004. Without a drive letter the stored index is kept. Index 26 lies past Z, so
    // the default is used and resolved instead: D: gives 0x10003.
    const StoredCase cases[] = {
        {"dword", "ShowFlag", REG_DWORD, Bytes({0xFF, 0, 0, 0}), "C:\\w", 0xFF, 0x10002, 3000, 50},
        {"binary of 4 bytes", "ShowTime", REG_BINARY, Bytes({0xE8, 0x03, 0, 0}), "C:\\w", 0x7F, 0x10002, 1000, 50},
        {"2 bytes: high bytes zero", "ShowTime", REG_BINARY, Bytes({0x10, 0x27}), "C:\\w", 0x7F, 0x10002, 10000, 50},
        {"1 byte", "ExFree", REG_BINARY, Bytes({0xFF}), "C:\\w", 0x7F, 0x10002, 3000, 255},
        {"8 bytes do not fit", "ShowTime", REG_QWORD, Bytes({1, 0, 0, 0, 0, 0, 0, 0}), "C:\\w", 0x7F, 0x10002, 3000, 50},
        {"text of 4 bytes", "ShowTime", REG_SZ, std::string("12\0\0", 4), "C:\\w", 0x7F, 0x10002, 0x3231, 50},
        // A period of 0 or below would refresh without pause or never: it
        // counts as missing. The smallest positive period is kept.
        {"period zero taken as missing", "ShowTime", REG_DWORD, Bytes({0, 0, 0, 0}), "C:\\w", 0x7F, 0x10002, 3000, 50},
        {"period -1 taken as missing", "ShowTime", REG_DWORD, Bytes({0xFF, 0xFF, 0xFF, 0xFF}), "C:\\w", 0x7F, 0x10002, 3000, 50},
        {"period -5000 taken as missing", "ShowTime", REG_DWORD, Bytes({0x78, 0xEC, 0xFF, 0xFF}), "C:\\w", 0x7F, 0x10002, 3000, 50},
        {"most negative period taken as missing", "ShowTime", REG_DWORD, Bytes({0, 0, 0, 0x80}), "C:\\w", 0x7F, 0x10002, 3000, 50},
        // Below a second, the dialog's shortest interval, it is a second.
        {"period of 1 ms read as 1 s", "ShowTime", REG_DWORD, Bytes({1, 0, 0, 0}), "C:\\w", 0x7F, 0x10002, 1000, 50},
        {"period of 999 ms read as 1 s", "ShowTime", REG_BINARY, Bytes({0xE7, 0x03}), "C:\\w", 0x7F, 0x10002, 1000, 50},
        {"period of 1001 ms kept", "ShowTime", REG_DWORD, Bytes({0xE9, 0x03, 0, 0}), "C:\\w", 0x7F, 0x10002, 1001, 50},
        {"short zero period taken as missing", "ShowTime", REG_BINARY, Bytes({0}), "C:\\w", 0x7F, 0x10002, 3000, 50},
        {"negative threshold", "ExFree", REG_DWORD, Bytes({0xFB, 0xFF, 0xFF, 0xFF}), "C:\\w", 0x7F, 0x10002, 3000, -5},
        {"fixed tray drive", "TipDrive", REG_DWORD, Bytes({3, 0, 0, 0}), "C:\\w", 0x7F, 3, 3000, 50},
        {"following, re-resolved", "TipDrive", REG_DWORD, Bytes({3, 0, 1, 0}), "E:\\w", 0x7F, 0x10004, 3000, 50},
        {"following, lower-case directory", "TipDrive", REG_DWORD, Bytes({3, 0, 1, 0}), "e:\\w", 0x7F, 0x10004, 3000, 50},
        {"following, directory without a letter", "TipDrive", REG_DWORD, Bytes({3, 0, 1, 0}), "\\\\srv\\w", 0x7F, 0x10003, 3000, 50},
        {"upper half 2 is kept", "TipDrive", REG_DWORD, Bytes({3, 0, 2, 0}), "C:\\w", 0x7F, 0x20003, 3000, 50},
        {"index beyond Z: taken as missing", "TipDrive", REG_DWORD, Bytes({26, 0, 0, 0}), "D:\\w", 0x7F, 0x10003, 3000, 50},
        {"index beyond Z: with a bad directory", "TipDrive", REG_DWORD, Bytes({0xFF, 0xFF, 0, 0}), "\\w", 0x7F, 0x10000, 3000, 50},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole table. Without this, a value from an earlier row with
        // another name would still be stored and loaded.
        DeleteSettingsKey();
        ResetProgramState();
        // Must precede LoadSettings, which resolves a following tray drive from this directory.
        fake.windowsDirectory = c.windowsDirectory;
        WriteSetting(c.name, c.type, c.data.data(), DWORD(c.data.size()));
        LoadSettings();
        EXPECT_EQ(AppSettings.ShowFlag, c.showFlag);
        EXPECT_EQ(AppSettings.TipDrive, c.tipDrive);
        EXPECT_EQ(AppSettings.ShowTime, c.showTime);
        EXPECT_EQ(AppSettings.ExFree, c.exFree);
    }
}

// Only the two units the alert knows are taken; a period is never shorter
// than the settings dialog's second, and 0 or less is missing.
TEST(StoredRules, UnitAndPeriodAsTheProgramUsesThem) {
    // Each number goes through both conversions independently: 1 is a valid unit, but as a period
    // it is raised to 1000.
    struct Case {
        LONG stored, exFlag, showTime;
    } cases[] = {
        {0, 0, 3000}, {1, 1, 1000}, {2, 0, 1000}, {-1, 0, 3000}, {7, 0, 1000}, {999, 0, 1000},
        {1000, 0, 1000}, {1001, 0, 1001}, {3000, 0, 3000}, {0x636261, 0, 0x636261}, {0x7FFFFFFF, 0, 0x7FFFFFFF},
        {LONG(0x80000000), 0, 3000}, {-5000, 0, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored);
        EXPECT_EQ(ExFlagFromStored(c.stored), c.exFlag);
        EXPECT_EQ(ShowTimeFromStored(c.stored), c.showTime);
    }
}

// The whole 32-bit number has to be 0 or 1. Bytes 01 00 00 01 make 0x01000001 and are refused
// although the low byte is 1, and the text "1" is read as its character code 0x31, not as one.
TEST_F(SettingsStore, UnitOtherThanMegabytesOrPercentIsReadAsMissing) {
    struct Case {
        const char* what;
        DWORD type;
        std::string data;
        LONG exFlag;
    } cases[] = {
        {"megabytes", REG_DWORD, Bytes({0, 0, 0, 0}), 0},
        {"percent", REG_DWORD, Bytes({1, 0, 0, 0}), 1},
        {"percent in one byte", REG_BINARY, Bytes({1}), 1},
        {"2", REG_DWORD, Bytes({2, 0, 0, 0}), 0},
        {"largest", REG_DWORD, Bytes({0xFF, 0xFF, 0xFF, 0x7F}), 0},
        {"-1, as an OK without a unit saved it", REG_DWORD, Bytes({0xFF, 0xFF, 0xFF, 0xFF}), 0},
        {"the text abc, 0x636261", REG_SZ, std::string("abc", 4), 0},
        {"the text 1", REG_SZ, std::string("1", 2), 0},
        {"percent with a high byte set", REG_DWORD, Bytes({1, 0, 0, 1}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteSettingsKey();
        ResetProgramState();
        WriteSetting("ExFlag", c.type, c.data.data(), DWORD(c.data.size()));
        LoadSettings();
        EXPECT_EQ(AppSettings.ExFlag, c.exFlag);
        // A refused unit is replaced only in memory: -1 stays stored with its type and bytes while
        // ExFlag reads 0.
        StoredValue stored = ReadSetting("ExFlag");  // the load writes nothing
        EXPECT_EQ(stored.type, c.type);
        EXPECT_EQ(std::string(stored.data.begin(), stored.data.end()), c.data);
    }
}

// The limit is 256 bytes including the zero. A shorter value stored without its zero is still
// accepted and ends up terminated, whereas 256 bytes with no zero fall back to the default. An
// empty text counts as a real value and does not bring the default back.
TEST_F(SettingsStore, WavTextIsTakenOnlyWhenItFitsWithItsZero) {
    const std::string defaultWav = defaultSettings.Wav;
    struct Case {
        const char* what;
        DWORD type;
        std::string data;
        std::string expected;
    } cases[] = {
        {"255 bytes and the zero", REG_SZ, std::string(255, 'w') + '\0', std::string(255, 'w')},
        {"256 bytes without a zero", REG_BINARY, std::string(256, 'w'), defaultWav},
        {"300 bytes", REG_SZ, std::string(299, 'w') + '\0', defaultWav},
        {"stored without its zero", REG_BINARY, "C:\\a.wav", "C:\\a.wav"},
        {"empty", REG_SZ, std::string(1, '\0'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteSettingsKey();
        ResetProgramState();
        WriteSetting("Wav", c.type, c.data.data(), DWORD(c.data.size()));
        LoadSettings();
        EXPECT_EQ(std::string(AppSettings.Wav), c.expected);
    }
}

// Each edge is loaded on its own, so a missing one can be recognised by its sentinel even when
// others were stored.
TEST_F(SettingsStore, PartlyStoredRectangleKeepsTheSentinel) {
    WriteDwordSetting("Top", 50);
    WriteDwordSetting("Left", 100);
    LoadSettings();
    EXPECT_EQ(windowRect.top, 50);
    EXPECT_EQ(windowRect.left, 100);
    EXPECT_EQ(windowRect.right, RECT_SENTINEL);
    EXPECT_EQ(windowRect.bottom, RECT_SENTINEL);
}

// A letter of either case replaces the whole value with 0x10000 plus its index, so Z gives 25, or
// 0x10019. Anything else returns the previous value untouched, following or not. The rows include
// the characters just outside both letter ranges, and 0xC1, which would pass for 'A' if its high
// bit were dropped.
TEST(ResolveTipDrive, FirstCharacterOfTheWindowsDirectory) {
    struct Case {
        char first;
        DWORD before, after;
    } cases[] = {
        {'C', 2, 0x10002}, {'c', 2, 0x10002}, {'A', 7, 0x10000}, {'Z', 0, 0x10019}, {'z', 0, 0x10019},
        {'\\', 0x10000, 0x10000}, {'\\', 5, 5}, {'@', 3, 3}, {'[', 3, 3}, {'`', 3, 3}, {'{', 3, 3},
        {char(0x82), 3, 3}, {char(0xC1), 3, 3}, {'\0', 3, 3},
    };
    for (const Case& c : cases) {
        // The cast keeps bytes such as 0x82 from being printed as negative numbers where char is
        // signed.
        SCOPED_TRACE(testing::Message() << "first byte " << int((unsigned char)c.first));
        EXPECT_EQ(TipDriveForWindowsDir(c.before, c.first), c.after);
    }
}

TEST_F(SettingsStore, SaveWritesExactlyTheSettingsWithTheirTypesAndSizes) {
    AppSettings.ShowFlag = 0xBC;
    // Saving stores the period as it is, even below zero; the limits on it are applied when
    // loading, which would turn this one into 3000.
    AppSettings.ShowTime = -2000;
    AppSettings.TipDrive = 0x10003;
    AppSettings.ExFlag = 1;
    AppSettings.ExFree = 7;
    AppSettings.ExBeep = 0;
    AppSettings.ExShow = 1;
    AppSettings.WavLoop = 1;
    strcpy(AppSettings.Wav, "C:\\sounds\\alarm.wav");
    SaveSettings(nullptr);

    struct Expected {
        const char* name;
        DWORD value;
    } dwords[] = {{"ShowFlag", 0xBC}, {"ShowTime", DWORD(-2000)}, {"TipDrive", 0x10003}, {"ExFlag", 1},
                  {"ExFree", 7}, {"ExBeep", 0}, {"ExShow", 1}, {"WavLoop", 1}};
    for (const Expected& e : dwords) {
        SCOPED_TRACE(e.name);
        StoredValue v = ReadSetting(e.name);
        // Ends the test if the value is absent, before its type and data are looked at.
        ASSERT_TRUE(v.present);
        EXPECT_EQ(v.type, DWORD(REG_DWORD));
        EXPECT_EQ(v.data.size(), 4u);
        EXPECT_EQ(v.dword(), e.value);
    }
    StoredValue wav = ReadSetting("Wav");
    EXPECT_EQ(wav.type, DWORD(REG_SZ));
    // The path has 19 characters, so a length of 20 checks that the terminating zero is stored
    // too.
    EXPECT_EQ(std::string(wav.data.begin(), wav.data.end()), std::string("C:\\sounds\\alarm.wav", 20));
    // Eight numbers and Wav make nine, so this save adds no other value, such as a window edge.
    EXPECT_EQ(SettingNames().size(), 9u);
}

TEST_F(SettingsStore, BeepAndExclusionSurviveASaveAndARestartInEveryCombination) {
    for (DWORD beep = 0; beep < 2; ++beep) {
        for (DWORD exclude = 0; exclude < 2; ++exclude) {
            ResetProgramState();
            AppSettings.ExBeep = beep;
            AppSettings.ExShow = exclude;
            SaveSettings(nullptr);
            // Stands in for the restart. Without it the fields would still hold what was just
            // assigned, and the checks would pass even if nothing had been saved.
            ResetProgramState();
            LoadSettings();
            EXPECT_EQ(AppSettings.ExBeep, beep);
            EXPECT_EQ(AppSettings.ExShow, exclude);
        }
    }
}

}  // namespace
