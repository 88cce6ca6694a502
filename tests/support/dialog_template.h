// Dialog templates as the program's resources hold them, read back item by
// item so that tests can compare them with the tables they were made from.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

struct TemplateItem {
    int id = 0;                // the 16-bit id, sign-extended (-1 stays -1)
    std::string className;     // "BUTTON", "EDIT", "STATIC", ... or the stored name
    std::string text;          // in code page 932
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD style = 0, exStyle = 0;
};

struct DialogTemplate {
    bool found = false;
    bool extended = false;     // DLGTEMPLATEEX rather than the standard form
    DWORD style = 0, exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::string menu, className, caption, faceName;  // code page 932
    int pointSize = 0;
    std::vector<TemplateItem> items;
};

// The template of the given number in the Japanese resources of this
// module.
DialogTemplate LoadDialogTemplate(int id);
