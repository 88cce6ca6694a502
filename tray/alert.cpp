#include "tray/tray.h"
#include "app/app.h"
#include "app/settings.h"

int alertPhase = 0;

namespace {

void PlayAlertSound() {
    PlaySoundSetting(AppSettings.Wav, AppSettings.WavLoop != 0);
}

void EndAlert(HWND window) {
    StopSound();
    alertPhase = 0;
    KillTimer(window, TIMER_BLINK);
    SetTrayIcon(window, appIcon);
}

}  // namespace

void UpdateAlert(HWND window, int lowCount) {
    if (AppSettings.ExFree == 0) {
        if (alertPhase != 0)
            EndAlert(window);
        return;
    }
    if (alertPhase == 0 && lowCount > 0) {
        SetTimer(window, TIMER_BLINK, 500, nullptr);
        if (AppSettings.ExBeep != 0)
            PlayAlertSound();
        alertPhase = 1;
    } else if (alertPhase != 0 && lowCount == 0) {
        EndAlert(window);
    }
}

HICON TrayWarningIcon() {
    // The system's own copy at the notification area's size, looked up
    // once (a system icon is loaded shared).
    static HICON small = static_cast<HICON>(LoadImageA(nullptr, IDI_WARNING, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                       GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    return small ? small : LoadIconA(nullptr, IDI_WARNING);
}

void BlinkTrayIcon(HWND window) {
    // A tick left in the queue when the alert ended must not start a phase
    // that no timer drives.
    if (alertPhase == 0)
        return;
    HICON image = alertPhase == 1 ? TrayWarningIcon() : appIcon;
    SetTrayIcon(window, image);
    alertPhase = alertPhase == 1 ? 2 : 1;
}

void RestartAlertSound() {
    // The settings may have changed the sound or the loop; a running alert
    // goes on with the new one. The blinking is not touched.
    StopSound();
    if (AppSettings.ExBeep != 0 && alertPhase != 0)
        PlayAlertSound();
}

void AlertAfterSettings(HWND window, bool committed) {
    if (alertPhase != 0 && AppSettings.ExFree == 0) {
        // Switched off: waiting for the next refresh would let a looped
        // sound and the blinking go on for a whole interval.
        EndAlert(window);
        return;
    }
    // A preview played in the dialog may have held the sound channel, so
    // the alert's own sound did not start: it is started again.
    if (committed || (alertPhase != 0 && AppSettings.ExBeep != 0))
        RestartAlertSound();
}
