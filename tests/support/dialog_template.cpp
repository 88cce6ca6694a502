/*
 * Decodes a dialog resource from its packed binary form into plain structures. LoadDialogTemplate
 * moves one Reader through the header, the optional font and then the items, in stored order. Each
 * read advances the shared cursor, so even unwanted fields must be read, or everything after them
 * would be misplaced.
 */
#include "tests/support/dialog_template.h"

namespace {

struct Reader {
    const BYTE* p;
    // Low byte first: bytes 34 12 give 0x1234.
    WORD word() {
        WORD w = WORD(p[0] | (p[1] << 8));
        p += 2;
        return w;
    }
    DWORD dword() {
        DWORD lo = word();
        return lo | (DWORD(word()) << 16);
    }
    // Counts from the template's start, not from the memory address: offset 30 moves to 32 when to
    // is 4.
    void align(const BYTE* base, int to) {
        while ((p - base) % to)
            ++p;
    }
    std::string text() {
        const WCHAR* start = reinterpret_cast<const WCHAR*>(p);
        int n = 0;
        while (start[n])
            ++n;
        // Steps over the terminator too, so three characters advance the cursor by 8 bytes.
        p += 2 * (n + 1);
        // Code page 932 needs at most two bytes per UTF-16 unit, so the buffer always suffices
        // before it is cut to the converted length.
        std::string out(size_t(n) * 2 + 1, '\0');
        int len = WideCharToMultiByte(932, 0, start, n, &out[0], int(out.size()), nullptr, nullptr);
        out.resize(size_t(len));
        return out;
    }
    // A name or an ordinal: 0 nothing, 0xFFFF followed by a number.
    std::string nameOrOrdinal(bool isClass) {
        // Only peeks: if this is neither marker, it is the first character of a string and text()
        // must still find it.
        WORD first = WORD(p[0] | (p[1] << 8));
        if (first == 0) {
            p += 2;
            return "";
        }
        if (first == 0xFFFF) {
            p += 2;
            WORD ordinal = word();
            if (isClass) {
                static const char* const names[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
                // Predefined control classes are stored as numbers: 0x82 gives "STATIC", while
                // 0x86 falls through to "#134".
                if (ordinal >= 0x80 && ordinal <= 0x85)
                    return names[ordinal - 0x80];
            }
            return "#" + std::to_string(ordinal);
        }
        return text();
    }
};

}  // namespace

DialogTemplate LoadDialogTemplate(int id) {
    DialogTemplate t;
    HRSRC found = FindResourceExA(nullptr, reinterpret_cast<LPCSTR>(RT_DIALOG), MAKEINTRESOURCEA(id),
                                  MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT));
    if (!found)
        return t;
    const BYTE* base = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found)));
    if (!base)
        return t;
    t.found = true;
    Reader r{base};
    WORD items;
    // The extended form has 0xFFFF as its second word. It also stores the extended style before
    // the style, the reverse of the standard form, here and in each item.
    if (base[2] == 0xFF && base[3] == 0xFF) {
        t.extended = true;
        r.dword();  // version and signature
        r.dword();  // help id
        t.exStyle = r.dword();
        t.style = r.dword();
    } else {
        t.style = r.dword();
        t.exStyle = r.dword();
    }
    items = r.word();
    t.x = short(r.word());
    t.y = short(r.word());
    t.cx = short(r.word());
    t.cy = short(r.word());
    t.menu = r.nameOrOrdinal(false);
    t.className = r.nameOrOrdinal(false);
    t.caption = r.text();
    if (t.style & (DS_SETFONT | DS_SHELLFONT)) {
        t.pointSize = r.word();
        if (t.extended)
            r.dword();  // weight, italic, character set
        t.faceName = r.text();
    }
    for (WORD i = 0; i < items; ++i) {
        // Items start on 4-byte boundaries, while the strings before them can end on any even
        // offset.
        r.align(base, 4);
        TemplateItem item;
        if (t.extended) {
            r.dword();  // help id
            item.exStyle = r.dword();
            item.style = r.dword();
        } else {
            item.style = r.dword();
            item.exStyle = r.dword();
        }
        item.x = short(r.word());
        item.y = short(r.word());
        item.cx = short(r.word());
        item.cy = short(r.word());
        // The standard form keeps 16 bits, so 0xFFFF becomes -1; the extended form's 32 bits
        // already hold the full value.
        item.id = t.extended ? int(r.dword()) : int(short(r.word()));
        item.className = r.nameOrOrdinal(true);
        item.text = r.nameOrOrdinal(false);
        WORD extra = r.word();
        r.p += extra;
        t.items.push_back(item);
    }
    return t;
}
