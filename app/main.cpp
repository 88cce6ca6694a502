/*
 * Enters the message loop only after a successful start; otherwise exits with 0.
 */
#include "app/app.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    if (!StartVelmorant(instance))
        return 0;
    return RunMessageLoop();
}
