/*
 * Claims the session, runs the program, and releases only a won claim.
 */
#include "app/app.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    if (!ClaimSession())
        return 0;
    int code = StartVelmorant(instance) ? RunMessageLoop() : 0;
    ReleaseSession();
    return code;
}
