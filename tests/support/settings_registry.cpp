/*
 * Prepares and inspects the settings key under HKEY_CURRENT_USER through short-lived handles: each
 * helper that needs the key opened gets it from OpenKey and closes it before returning. Writers
 * create the key when it is missing, while readers leave it absent and report nothing found.
 */
#include "tests/support/settings_registry.h"
#include "app/settings.h"

namespace {

HKEY OpenKey(bool create) {
    HKEY key = nullptr;
    LONG result = create ? RegCreateKeyExA(HKEY_CURRENT_USER, REGISTRY_KEY, 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr)
                         : RegOpenKeyExA(HKEY_CURRENT_USER, REGISTRY_KEY, 0, KEY_ALL_ACCESS, &key);
    return result == ERROR_SUCCESS ? key : nullptr;
}

}  // namespace

void DeleteSettingsKey() {
    // The result is ignored, so deleting a key that is not there is harmless.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Orvitane\\Velmorant");
}

bool SettingsKeyExists() {
    HKEY key = OpenKey(false);
    if (!key)
        return false;
    RegCloseKey(key);
    return true;
}

void WriteSetting(const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key = OpenKey(true);
    RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}

void WriteDwordSetting(const char* name, DWORD value) {
    WriteSetting(name, REG_DWORD, &value, sizeof value);
}

void WriteTextSetting(const char* name, const std::string& text) {
    // The size includes the terminating zero, as REG_SZ data requires.
    WriteSetting(name, REG_SZ, text.c_str(), DWORD(text.size() + 1));
}

// Missing bytes count as zero: data of 2C 01 gives 0x012C, which is 300.
DWORD StoredValue::dword() const {
    DWORD v = 0;
    for (size_t i = 0; i < data.size() && i < 4; ++i)
        v |= DWORD(data[i]) << (8 * i);
    return v;
}

StoredValue ReadSetting(const char* name) {
    StoredValue value;
    HKEY key = OpenKey(false);
    if (!key)
        return value;
    DWORD size = 0;
    // The first query asks for the size alone, the second fetches the data. The value counts as
    // present only once the second succeeds, and the buffer is then cut to the bytes actually
    // returned.
    if (RegQueryValueExA(key, name, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.data.resize(size);
        if (RegQueryValueExA(key, name, nullptr, &value.type, value.data.data(), &size) == ERROR_SUCCESS) {
            value.present = true;
            value.data.resize(size);
        }
    }
    RegCloseKey(key);
    return value;
}

std::vector<std::string> SettingNames() {
    std::vector<std::string> names;
    HKEY key = OpenKey(false);
    if (!key)
        return names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        // The call overwrites size with the name's length, so it is reset for every value. The
        // loop ends at the first error, normally the end of the list.
        DWORD size = sizeof name;
        if (RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    RegCloseKey(key);
    return names;
}

std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes)
        s.push_back(char(b));
    return s;
}

// The lowest byte comes first: 300 becomes 2C 01 00 00, the reverse of StoredValue::dword.
std::string Dword(DWORD value) {
    return Bytes({int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF), int(value >> 24)});
}
