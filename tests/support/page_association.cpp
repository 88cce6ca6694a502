/*
 * Changes what the shell finds for .html by writing default values under HKEY_CLASSES_ROOT. Each
 * class sets its values in the constructor, reports success through ok(), and undoes them in the
 * destructor. The two share the .html key, so their lifetimes should not overlap.
 */
#include "tests/support/page_association.h"

namespace {

bool SetDefault(const char* path, const std::string& value) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr))
        return false;
    // The size of a REG_SZ value includes the terminating zero.
    LONG r = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            DWORD(value.size() + 1));
    RegCloseKey(key);
    return r == ERROR_SUCCESS;
}

}  // namespace

PageAssociation::PageAssociation(const std::string& marker) {
    std::string command = "\"C:\\windows\\system32\\cmd.exe\" /c copy \"%1\" \"" + marker + "\"";
    // The extension names a type and the type holds the command; the second is written only when
    // the first succeeded.
    ok_ = SetDefault(".html", "VelmorantTest.Page") &&
          SetDefault("VelmorantTest.Page\\shell\\open\\command", command);
}

// The prefix is the test run's own; the keys go again afterwards.
PageAssociation::~PageAssociation() {
    RegDeleteTreeA(HKEY_CLASSES_ROOT, ".html");
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "VelmorantTest.Page");
}

NoProgramForPages::NoProgramForPages() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ".html", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        char value[256] = "";
        DWORD size = sizeof value;
        had_ = RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) ==
               ERROR_SUCCESS;
        // The old type must be read before SetDefault replaces it below; the destructor writes it
        // back.
        before_ = value;
        RegCloseKey(key);
    }
    ok_ = SetDefault(".html", "VelmorantTest.NoProgram");
}

NoProgramForPages::~NoProgramForPages() {
    if (had_)
        SetDefault(".html", before_);
    else
        RegDeleteTreeA(HKEY_CLASSES_ROOT, ".html");
}
