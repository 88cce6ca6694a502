// Sound settings: the display names and their aliases, the play flags, and
// a real WAV file played through the system.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "app/platform.h"
#include "tray/tray.h"
#include "tests/support/fake_platform.h"
#include "tests/support/wine_drives.h"

namespace {

// One row per entry of soundNames, in the same index order, since the tests below pair NAMES[i]
// with soundNames[i]. The bytes are spelled out in hex so that the expected value does not depend
// on how the compiler encodes Japanese literals.
struct NameRow {
    const char* bytes;  // the display name in code page 932
    // Counted in bytes without the terminating zero. A Japanese character takes two: row 1 is 7 *
    // 2 for the word, 9 for " (Windows", 3 * 2 for the next three characters and 1 for ")", which
    // makes 30.
    size_t length;
    const char* alias;
};
// "システムエラー (Windowsの設定)", "メッセージ (情報) (Windowsの設定)",
// "メッセージ (警告) (Windowsの設定)", "メッセージ (問合わせ) (Windowsの設定)",
// "一般の警告音 (Windowsの設定)".
const NameRow NAMES[SOUND_NAME_COUNT] = {
    {"\x83\x56\x83\x58\x83\x65\x83\x80\x83\x47\x83\x89\x81\x5b\x20\x28\x57\x69\x6e\x64\x6f\x77\x73\x82\xcc\x90\xdd"
     "\x92\xe8\x29",
     30, "SystemHand"},
    {"\x83\x81\x83\x62\x83\x5a\x81\x5b\x83\x57\x20\x28\x8f\xee\x95\xf1\x29\x20\x28\x57\x69\x6e\x64\x6f\x77\x73\x82"
     "\xcc\x90\xdd\x92\xe8\x29",
     33, "SystemAsterisk"},
    {"\x83\x81\x83\x62\x83\x5a\x81\x5b\x83\x57\x20\x28\x8c\x78\x8d\x90\x29\x20\x28\x57\x69\x6e\x64\x6f\x77\x73\x82"
     "\xcc\x90\xdd\x92\xe8\x29",
     33, "SystemExclamation"},
    {"\x83\x81\x83\x62\x83\x5a\x81\x5b\x83\x57\x20\x28\x96\xe2\x8d\x87\x82\xed\x82\xb9\x29\x20\x28\x57\x69\x6e\x64"
     "\x6f\x77\x73\x82\xcc\x90\xdd\x92\xe8\x29",
     37, "SystemQuestion"},
    {"\x88\xea\x94\xca\x82\xcc\x8c\x78\x8d\x90\x89\xb9\x20\x28\x57\x69\x6e\x64\x6f\x77\x73\x82\xcc\x90\xdd\x92\xe8"
     "\x29",
     28, ".Default"},
};

// ResolveSoundName rewrites its argument in place, so it gets a writable copy here and the caller
// compares what is left in it. The buffer limits text to 255 bytes plus the zero.
std::string Resolve(const std::string& text, DWORD* kind) {
    char buffer[256];
    strcpy(buffer, text.c_str());
    ResolveSoundName(buffer, kind);
    return buffer;
}

TEST(SoundNames, EachDisplayNameResolvesToItsAlias) {
    for (int i = 0; i < SOUND_NAME_COUNT; ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i + 1);
        const NameRow& row = NAMES[i];
        ASSERT_EQ(strlen(row.bytes), row.length);
        EXPECT_EQ(strlen(soundNames[i].display), row.length);
        // The extra byte takes the terminating zero into the comparison.
        EXPECT_EQ(memcmp(soundNames[i].display, row.bytes, row.length + 1), 0);
        EXPECT_STREQ(soundNames[i].alias, row.alias);
        // Zero is neither SND_ALIAS nor SND_FILENAME, so a call that left kind unwritten would
        // fail the check.
        DWORD kind = 0;
        EXPECT_EQ(Resolve(row.bytes, &kind), row.alias);
        EXPECT_EQ(kind, DWORD(SND_ALIAS));
    }
    // The default of Wav, written in Japanese, is the same bytes as row 3.
    EXPECT_STREQ("メッセージ (警告) (Windowsの設定)", NAMES[2].bytes);
}

// The first five texts are near misses of row 3, each altered in one place. A bare alias counts as
// a file name too, and each text must come back unchanged.
TEST(SoundNames, AnythingElseIsAFileName) {
    const std::string warning = NAMES[2].bytes;  // "メッセージ (警告) (Windowsの設定)"
    // The first word fills bytes 0 to 9, the space is byte 10 and the bracket byte 11. Replacing
    // the one-byte space with a two-byte one gives 10 + 2 + 22 = 34 bytes.
    const std::string wideSpace = std::string("\x83\x81\x83\x62\x83\x5a\x81\x5b\x83\x57") + "\x81\x40" +
                                  warning.substr(11);  // "メッセージ　(警告) ..."
    const std::string twoSpaces = warning.substr(0, 10) + "  " + warning.substr(11);
    const std::string noSuffix = warning.substr(0, 17);  // "メッセージ (警告)"
    // Byte 19 is the "W" of "Windows", so this text differs from the display name in case alone.
    const std::string lowerCase = warning.substr(0, 19) + "w" + warning.substr(20);
    const std::string trailing = warning + " ";
    const std::string texts[] = {
        wideSpace, twoSpaces, noSuffix, lowerCase, trailing, ".Default", "SystemHand", "SystemExclamation",
        "", "C:\\sounds\\alarm.wav", std::string(255, 'a'),
    };
    // These checks prove that the byte offsets above cut where intended; a cut inside a two-byte
    // character would make a different near miss.
    ASSERT_EQ(wideSpace.size(), 34u);
    ASSERT_EQ(twoSpaces.size(), 34u);
    ASSERT_EQ(noSuffix, "メッセージ (警告)");
    ASSERT_EQ(lowerCase, "メッセージ (警告) (windowsの設定)");
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        DWORD kind = 0;
        EXPECT_EQ(Resolve(text, &kind), text);
        EXPECT_EQ(kind, DWORD(SND_FILENAME));
    }
}

// The flags share 0x2011 (SND_ASYNC, SND_NOSTOP and SND_NOWAIT). SND_ALIAS adds 0x10000 or
// SND_FILENAME 0x20000, and looping adds SND_LOOP, 8: 0x12011 becomes 0x12019.
TEST(SoundPlay, FlagsByKindAndLoopAndStopPurges) {
    FakePlatform fake;
    struct Case {
        std::string text;
        int loop;
        std::string played;
        DWORD flags;
    } cases[] = {
        {NAMES[2].bytes, 0, "SystemExclamation", 0x12011},
        {NAMES[2].bytes, 1, "SystemExclamation", 0x12019},
        {NAMES[4].bytes, 0, ".Default", 0x12011},
        {"C:\\sounds\\alarm.wav", 0, "C:\\sounds\\alarm.wav", 0x22011},
        {"C:\\sounds\\alarm.wav", 1, "C:\\sounds\\alarm.wav", 0x22019},
        {".Default", 1, ".Default", 0x22019},
        {std::string(255, 'w'), 0, std::string(255, 'w'), 0x22011},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.played);
        fake.ResetCounts();
        PlaySoundSetting(c.text.c_str(), c.loop);
        ASSERT_EQ(fake.soundCalls.size(), 1u);
        EXPECT_FALSE(fake.soundCalls[0].null);
        EXPECT_EQ(fake.soundCalls[0].sound, c.played);
        EXPECT_EQ(fake.soundCalls[0].flags, c.flags);
    }
    fake.ResetCounts();
    StopSound();
    ASSERT_EQ(fake.soundCalls.size(), 1u);
    EXPECT_TRUE(fake.soundCalls[0].null);
    EXPECT_EQ(fake.soundCalls[0].flags, DWORD(SND_PURGE));
}

// A short 8 kHz, 8-bit mono PCM tone.
std::vector<char> SmallWav() {
    // At 8000 samples per second this lasts 50 ms.
    const DWORD samples = 400;
    std::vector<char> wav;
    // RIFF numbers are stored low byte first: 8000, or 0x1F40, becomes 40 1F 00 00.
    auto put32 = [&](DWORD v) {
        for (int i = 0; i < 4; ++i)
            wav.push_back(char(v >> (8 * i)));
    };
    auto put16 = [&](WORD v) {
        wav.push_back(char(v));
        wav.push_back(char(v >> 8));
    };
    auto tag = [&](const char* t) { wav.insert(wav.end(), t, t + 4); };
    tag("RIFF");
    // The size leaves out the RIFF tag and itself: 444 - 8 = 436.
    put32(36 + samples);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);     // PCM
    put16(1);     // mono
    put32(8000);  // samples per second
    put32(8000);  // bytes per second
    put16(1);     // block align
    put16(8);     // bits per sample
    tag("data");
    put32(samples);
    // Eight samples low, then eight high, make a 500 Hz square wave. Both levels lie 0x40 from
    // 0x80, the midpoint of unsigned 8-bit sound.
    for (DWORD i = 0; i < samples; ++i)
        wav.push_back(char((i / 8) % 2 ? 0xC0 : 0x40));
    return wav;
}

class SoundFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(TestEnvDir().empty()) << "VELMORANT_TESTENV is not set";
        path = WindowsPath(TestEnvDir() + "/work/velmorant_alarm.wav");
        std::vector<char> wav = SmallWav();
        ASSERT_EQ(wav.size(), 444u);
        // CREATE_ALWAYS replaces a file left by an interrupted run.
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, wav.data(), DWORD(wav.size()), &written, nullptr);
        // The handle was opened without sharing, so it must be closed before the sound service can
        // open the file. Closing ahead of the assertion also releases it when the write falls
        // short.
        CloseHandle(file);
        ASSERT_EQ(written, wav.size());
    }
    void TearDown() override {
        // Playback is asynchronous and may still hold the file, so it is stopped before the
        // delete.
        StopSound();
        DeleteFileA(path.c_str());
    }
    std::string path;
};

TEST_F(SoundFileTest, WavFileIsPlayedAsAFileOnceAndLooped) {
    {
        // The inner block ends the fake's life before the second half, which needs the real
        // PlaySoundA back in platform.
        FakePlatform fake;
        PlaySoundSetting(path.c_str(), 0);
        PlaySoundSetting(path.c_str(), 1);
        ASSERT_EQ(fake.soundCalls.size(), 2u);
        EXPECT_EQ(fake.soundCalls[0].sound, path);
        EXPECT_EQ(fake.soundCalls[0].flags, 0x22011u);
        EXPECT_EQ(fake.soundCalls[1].sound, path);
        EXPECT_EQ(fake.soundCalls[1].flags, 0x22019u);
    }
    // The real multimedia service: without a sound device it may play
    // nothing, but it must take the file, the loop and the stop.
    ASSERT_EQ(platform.PlaySoundA, realPlatform.PlaySoundA);
    PlaySoundSetting(path.c_str(), 0);
    Sleep(100);
    StopSound();
    PlaySoundSetting(path.c_str(), 1);
    // Long enough for the 50 ms tone to repeat several times before the stop.
    Sleep(300);
    StopSound();
    // A missing file falls back to the default sound without harm.
    PlaySoundSetting((path + ".missing").c_str(), 0);
    Sleep(50);
    StopSound();
}

}  // namespace
