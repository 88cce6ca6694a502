// The about box: the version from the program's version resource and the
// two contact links.
#include "dialogs/dialogs.h"
#include "app/app.h"
#include "app/text.h"
#include "drives/drives.h"
#include "res/resource.h"
#include "app/platform.h"
#include <cstring>

namespace {

const char VERSION_PATH[] = "\\StringFileInfo\\041103a4\\FileVersion";

struct Link {
    int id;
    const char* address;
    const char* target;
};
const Link links[] = {
    {IDB_LINK_MAKER, MAKER_ADDRESS, "mailto:" MAKER_ADDRESS},
    {IDB_LINK_AUTHOR, AUTHOR_ADDRESS, "mailto:" AUTHOR_ADDRESS},
};

const Link* FindLink(int id) {
    for (const Link& link : links)
        if (link.id == id)
            return &link;
    return nullptr;
}

void OnInitDialog(HWND dialog) {
    char version[256] = "";
    ReadFileVersion(version);
    char text[256];
    FormatText(text, sizeof text, "Version %s", version);
    SetDlgItemTextA(dialog, IDE_VERSION, text);
    // At the size of the box's DPI; the box's own, it goes with the box.
    int size = SystemMetricForDpi(SM_CXICON, WindowDpi(dialog));
    HANDLE icon = LoadImageA(appInstance, MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON, size, size, 0);
    SendDlgItemMessageA(dialog, IDI_ABOUT_ICON, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
}

void OnDestroy(HWND dialog) {
    HANDLE icon = reinterpret_cast<HANDLE>(SendDlgItemMessageA(dialog, IDI_ABOUT_ICON, STM_SETICON, 0, 0));
    if (icon)
        DestroyIcon(static_cast<HICON>(icon));
}

void OnSetCursor(HWND dialog, HWND under) {
    bool onLink = under == GetDlgItem(dialog, IDB_LINK_MAKER) || under == GetDlgItem(dialog, IDB_LINK_AUTHOR);
    SetLinkCursor(onLink);
    // Handled: the button under the cursor must not put its class cursor
    // back over the one just set.
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
}

void DrawLink(const DRAWITEMSTRUCT* item) {
    const Link* link = FindLink(int(item->CtlID));
    if (!link)
        return;
    int length = int(strlen(link->address));
    // The height of the system's dialog unit, at the box's own DPI, and
    // smaller where the address would not fit its button in it: the
    // system's font and the box's grow by different steps with the scale.
    int height = LinkFontHeight(
        MulDiv(HIWORD(GetDialogBaseUnits()), int(WindowDpi(item->hwndItem)), int(SystemDpi())));
    SIZE room = {item->rcItem.right - item->rcItem.left, item->rcItem.bottom - item->rcItem.top};
    HFONT font = nullptr;
    HGDIOBJ previous = nullptr;
    SIZE extent = {};
    for (;;) {
        SetListFont(height);
        listFont.lfUnderline = 1;
        font = CreateFontIndirectA(&listFont);
        HGDIOBJ replaced = SelectObject(item->hDC, font);
        if (!previous)
            previous = replaced;
        GetTextExtentPoint32A(item->hDC, link->address, length, &extent);
        int next = FittedFontHeight(height, extent, room);
        if (next == height)
            break;
        SelectObject(item->hDC, previous);
        DeleteObject(font);
        height = next;
    }
    // The address's own cell is drawn whole each time, background, text
    // and focus, as the system does not always erase the button before it
    // asks again. The cell ends above the rows where the first link's
    // button lies over the second's, so it never paints over that focus.
    RECT text = item->rcItem;
    text.right = text.left + extent.cx < text.right ? text.left + extent.cx : text.right;
    text.bottom = text.top + extent.cy < text.bottom ? text.top + extent.cy : text.bottom;
    HBRUSH background = reinterpret_cast<HBRUSH>(SendMessageA(
        GetParent(item->hwndItem), WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(item->hDC),
        reinterpret_cast<LPARAM>(item->hwndItem)));
    if (background)
        FillRect(item->hDC, &text, background);
    SetBkColor(item->hDC, GetSysColor(COLOR_MENU));
    SetBkMode(item->hDC, TRANSPARENT);
    SetTextColor(item->hDC, RGB(0, 0, 255));
    TextOutA(item->hDC, 0, 0, link->address, length);
    SelectObject(item->hDC, previous);
    DeleteObject(font);
    // The focus shows as on the other buttons, unless the system hides
    // keyboard cues.
    if ((item->itemState & ODS_FOCUS) && !(item->itemState & ODS_NOFOCUSRECT))
        DrawFocusRect(item->hDC, &text);
}

// OK, Esc, Enter and the close box end the box. A link opens its mail on
// a click only: the second click of a double-click must not open another.
BOOL OnCommand(HWND dialog, int id, int code) {
    if (id == IDCANCEL || id == IDOK) {
        EndDialog(dialog, 0);
        return TRUE;
    }
    const Link* link = FindLink(id);
    if (!link)
        return FALSE;
    if (code == BN_CLICKED)
        ShellOpen(dialog, link->target, nullptr, SW_SHOWNORMAL);
    return TRUE;
}

}  // namespace

int LinkFontHeight(int baseHeight) {
    return baseHeight * 12 / 18;
}

int FittedFontHeight(int height, SIZE extent, SIZE room) {
    if ((extent.cx <= room.cx && extent.cy <= room.cy) || height <= 1)
        return height;
    // By the larger overshoot: widths and heights do not grow quite in
    // step with the height asked for, so the caller measures again.
    int byWidth = extent.cx > room.cx ? int(height * room.cx / extent.cx) : height;
    int byHeight = extent.cy > room.cy ? int(height * room.cy / extent.cy) : height;
    int next = byWidth < byHeight ? byWidth : byHeight;
    if (next >= height)
        next = height - 1;
    return next < 1 ? 1 : next;
}

int FittedIconSize(int wanted, int roomWidth, int roomHeight) {
    int size = wanted;
    if (roomWidth < size)
        size = roomWidth;
    if (roomHeight < size)
        size = roomHeight;
    return size < 1 ? 1 : size;
}

void ReadFileVersion(char buffer[256]) {
    buffer[0] = '\0';
    char path[256];
    if (GetModuleFileNameA(nullptr, path, sizeof path) == 0)
        return;
    DWORD size = GetFileVersionInfoSizeA(path, nullptr);
    if (size == 0)
        return;
    HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, 2 * size);
    if (!block)
        return;
    char* text = nullptr;
    UINT length = 0;
    if (GetFileVersionInfoA(path, 0, size, block) &&
        VerQueryValueA(block, VERSION_PATH, reinterpret_cast<void**>(&text), &length) && text) {
        UINT n = 0;
        while (n < length && n < 255 && text[n] != '\0') {
            buffer[n] = text[n];
            ++n;
        }
        buffer[n] = '\0';
    }
    GlobalFree(block);
}

INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(dialog);
        return TRUE;
    case WM_SETCURSOR:
        OnSetCursor(dialog, reinterpret_cast<HWND>(wParam));
        return TRUE;
    case WM_DESTROY:
        OnDestroy(dialog);
        return FALSE;
    case WM_DRAWITEM:
        DrawLink(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_COMMAND:
        return OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
    default:
        return FALSE;
    }
}
