/*
 * Keeps track of which GDI objects and device contexts have not been given back. InstallGdiCounter
 * redirects the listed imports to Count functions, each of which calls the real function and then
 * notes the handle in, or strikes it from, one of two sets; the Live functions return the sizes of
 * those sets. Only handles obtained after the installation are seen, so it has to come first.
 * ThreadWindowCount stands apart and asks the system directly.
 */
#include "tests/support/gdi_counter.h"
#include "tests/support/import_patch.h"
#include <windows.h>
#include <mutex>
#include <set>

namespace {

// Guards both sets; it is taken only after the real call has returned, not around it.
std::mutex lock;
std::set<HGDIOBJ> objects;
// Being a set, it counts a DC handed out twice under the same handle once, and one release removes
// it.
std::set<HDC> dcs;

void Add(HGDIOBJ h) {
    if (h) {
        std::lock_guard<std::mutex> g(lock);
        objects.insert(h);
    }
}
void AddDc(HDC h) {
    if (h) {
        std::lock_guard<std::mutex> g(lock);
        dcs.insert(h);
    }
}

decltype(&CreateSolidBrush) realCreateSolidBrush;
decltype(&CreatePen) realCreatePen;
decltype(&CreateFontIndirectA) realCreateFontIndirectA;
decltype(&CreateFontA) realCreateFontA;
decltype(&CreateCompatibleBitmap) realCreateCompatibleBitmap;
decltype(&CreateCompatibleDC) realCreateCompatibleDC;
decltype(&CreateBitmap) realCreateBitmap;
decltype(&CreateRectRgn) realCreateRectRgn;
decltype(&DeleteObject) realDeleteObject;
decltype(&DeleteDC) realDeleteDC;
decltype(&GetDC) realGetDC;
decltype(&GetWindowDC) realGetWindowDC;
decltype(&GetDCEx) realGetDCEx;
decltype(&ReleaseDC) realReleaseDC;
decltype(&BeginPaint) realBeginPaint;
decltype(&EndPaint) realEndPaint;

HBRUSH WINAPI CountCreateSolidBrush(COLORREF c) { HBRUSH h = realCreateSolidBrush(c); Add(h); return h; }
HPEN WINAPI CountCreatePen(int s, int w, COLORREF c) { HPEN h = realCreatePen(s, w, c); Add(h); return h; }
HFONT WINAPI CountCreateFontIndirectA(const LOGFONTA* f) { HFONT h = realCreateFontIndirectA(f); Add(h); return h; }
HFONT WINAPI CountCreateFontA(int a, int b, int c, int d, int e, DWORD f, DWORD g, DWORD h2, DWORD i, DWORD j,
                              DWORD k, DWORD l, DWORD m, LPCSTR n) {
    HFONT h = realCreateFontA(a, b, c, d, e, f, g, h2, i, j, k, l, m, n);
    Add(h);
    return h;
}
HBITMAP WINAPI CountCreateCompatibleBitmap(HDC dc, int w, int h) {
    HBITMAP b = realCreateCompatibleBitmap(dc, w, h);
    Add(b);
    return b;
}
// A memory DC goes among the objects, since DeleteDC and not ReleaseDC ends it.
HDC WINAPI CountCreateCompatibleDC(HDC dc) { HDC h = realCreateCompatibleDC(dc); Add(h); return h; }
HBITMAP WINAPI CountCreateBitmap(int w, int h, UINT p, UINT b, const void* bits) {
    HBITMAP r = realCreateBitmap(w, h, p, b, bits);
    Add(r);
    return r;
}
HRGN WINAPI CountCreateRectRgn(int a, int b, int c, int d) { HRGN h = realCreateRectRgn(a, b, c, d); Add(h); return h; }
BOOL Forget(HGDIOBJ h, BOOL deleted) {
    // A failed deletion leaves the handle counted as alive.
    if (deleted) {
        std::lock_guard<std::mutex> g(lock);
        objects.erase(h);
    }
    return deleted;
}
BOOL WINAPI CountDeleteObject(HGDIOBJ h) { return Forget(h, realDeleteObject(h)); }
BOOL WINAPI CountDeleteDC(HDC h) { return Forget(h, realDeleteDC(h)); }
HDC WINAPI CountGetDC(HWND w) { HDC h = realGetDC(w); AddDc(h); return h; }
HDC WINAPI CountGetWindowDC(HWND w) { HDC h = realGetWindowDC(w); AddDc(h); return h; }
HDC WINAPI CountGetDCEx(HWND w, HRGN r, DWORD f) { HDC h = realGetDCEx(w, r, f); AddDc(h); return h; }
int WINAPI CountReleaseDC(HWND w, HDC h) {
    int r = realReleaseDC(w, h);
    std::lock_guard<std::mutex> g(lock);
    dcs.erase(h);
    return r;
}
HDC WINAPI CountBeginPaint(HWND w, LPPAINTSTRUCT ps) { HDC h = realBeginPaint(w, ps); AddDc(h); return h; }
BOOL WINAPI CountEndPaint(HWND w, const PAINTSTRUCT* ps) {
    BOOL r = realEndPaint(w, ps);
    std::lock_guard<std::mutex> g(lock);
    dcs.erase(ps->hdc);
    return r;
}

struct Hook {
    const char* name;
    void** real;
    void* counter;
};

// HOOK(GetDC) becomes {"GetDC", &realGetDC, CountGetDC} with casts, so a new entry needs a real
// pointer and a Count function named to match.
#define HOOK(f) {#f, reinterpret_cast<void**>(&real##f), reinterpret_cast<void*>(Count##f)}
const Hook hooks[] = {
    HOOK(CreateSolidBrush), HOOK(CreatePen), HOOK(CreateFontIndirectA), HOOK(CreateFontA),
    HOOK(CreateCompatibleBitmap), HOOK(CreateCompatibleDC), HOOK(CreateBitmap), HOOK(CreateRectRgn),
    HOOK(DeleteObject), HOOK(DeleteDC), HOOK(GetDC), HOOK(GetWindowDC), HOOK(GetDCEx), HOOK(ReleaseDC),
    HOOK(BeginPaint), HOOK(EndPaint),
};
#undef HOOK

void PatchImports() {
    // What PatchImport returns is what the Count function calls through from then on.
    for (const Hook& h : hooks)
        *h.real = PatchImport(h.name, h.counter);
}

// A window may have descendants made by other threads, so each child's owner is checked before it
// is counted.
BOOL CALLBACK CountChild(HWND child, LPARAM data) {
    *reinterpret_cast<long*>(data) += GetWindowThreadProcessId(child, nullptr) == GetCurrentThreadId();
    return TRUE;
}

BOOL CALLBACK CountWindow(HWND window, LPARAM data) {
    ++*reinterpret_cast<long*>(data);
    EnumChildWindows(window, CountChild, data);
    return TRUE;
}

}  // namespace

void InstallGdiCounter() {
    static bool installed = false;
    if (installed)
        return;
    // Patching again could store the Count functions as the real ones, and they would then call
    // themselves without end.
    installed = true;
    PatchImports();
}

long LiveGdiObjects() {
    std::lock_guard<std::mutex> g(lock);
    return long(objects.size());
}

long LiveDeviceContexts() {
    std::lock_guard<std::mutex> g(lock);
    return long(dcs.size());
}

long ThreadWindowCount() {
    long n = 0;
    // This lists only the thread's top-level windows; CountWindow adds their descendants.
    EnumThreadWindows(GetCurrentThreadId(), CountWindow, reinterpret_cast<LPARAM>(&n));
    return n;
}
