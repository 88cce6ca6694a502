#include "folders/folders.h"
#include "app/text.h"
#include <cstring>

namespace {

const char PROGRESS_FORMAT[] = "%s (検索中...)";
const char SIZE_FORMAT[] = "[%5I64dMB]";
const int NAME_COLUMN = 35;
// The progress label's suffix takes 13 bytes, so longer names are cut.
const int PROGRESS_NAME_MAX = LABEL_SIZE - 13;

// The bytes of the name's whole characters that fit in limit bytes, so no
// lead byte stands alone and takes the byte after it as its trail.
int WholeCharacterLength(const char* name, int limit) {
    int length = 0;
    while (name[length] != '\0') {
        int step = IsDBCSLeadByteEx(932, BYTE(name[length])) && name[length + 1] ? 2 : 1;
        if (length + step > limit)
            break;
        length += step;
    }
    return length;
}

}  // namespace

void FormatProgressLabel(const char* name, char out[LABEL_SIZE]) {
    char shortened[LABEL_SIZE];
    int length = WholeCharacterLength(name, PROGRESS_NAME_MAX);
    if (name[length] != '\0') {
        memcpy(shortened, name, length);
        shortened[length] = '\0';
        name = shortened;
    }
    FormatText(out, LABEL_SIZE, PROGRESS_FORMAT, name);
}

void FormatFinalLabel(const char* name, ULONGLONG bytes, char out[LABEL_SIZE]) {
    int length = WholeCharacterLength(name, NAME_COLUMN);
    memcpy(out, name, length);
    memset(out + length, '.', NAME_COLUMN - length);
    FormatText(out + NAME_COLUMN, LABEL_SIZE - NAME_COLUMN, SIZE_FORMAT, bytes / 1048576);
}

bool FolderNameText(const WCHAR* name, int length, char* out, int size) {
    // No best-fit mapping: a character the code page lacks shows as "?"
    // rather than as some look-alike, and the text converts back exactly
    // when none was lost.
    BOOL lost = FALSE;
    int n = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, name, length, out, size - 1, "?", &lost);
    out[n > 0 ? n : 0] = '\0';
    return n > 0 && !lost;
}

int CompareFolderLabels(const char* a, const char* b) {
    return lstrcmpiA(a, b);
}
