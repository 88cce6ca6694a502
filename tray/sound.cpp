/*
 * Turns a sound setting into a PlaySound call: text equal to a display name in the table is
 * replaced by its system alias, and other text is passed as a file name.
 */
#include "tray/tray.h"
#include "app/platform.h"
#include <mmsystem.h>
#include <cstring>

const SoundName soundNames[SOUND_NAME_COUNT] = {
    {"システムエラー (Windowsの設定)",       "SystemHand"},
    {"メッセージ (情報) (Windowsの設定)",     "SystemAsterisk"},
    {"メッセージ (警告) (Windowsの設定)",     "SystemExclamation"},
    {"メッセージ (問合わせ) (Windowsの設定)", "SystemQuestion"},
    {"一般の警告音 (Windowsの設定)",          ".Default"},
};

void ResolveSoundName(char text[256], DWORD* kind) {
    *kind = SND_FILENAME;
    for (const SoundName& name : soundNames) {
        if (strcmp(text, name.display) == 0) {
            strcpy(text, name.alias);
            *kind = SND_ALIAS;
        }
    }
}

void PlaySoundSetting(const char* text, int loop) {
    char sound[256];
    strncpy(sound, text, sizeof sound - 1);
    sound[sizeof sound - 1] = '\0';
    DWORD kind;
    ResolveSoundName(sound, &kind);
    // SND_NOSTOP makes the call fail while another sound is playing, so replacing a sound takes a
    // StopSound first.
    DWORD flags = kind | SND_ASYNC | SND_NOSTOP | SND_NOWAIT;
    if (loop)
        flags |= SND_LOOP;
    platform.PlaySoundA(sound, nullptr, flags);
}

void StopSound() {
    // A null name starts nothing and ends the current sound, a looped one included.
    platform.PlaySoundA(nullptr, nullptr, SND_PURGE);
}
