// The program's registry key, as the tests prepare and inspect it.
#pragma once
#include <windows.h>
#include <initializer_list>
#include <string>
#include <vector>

void DeleteSettingsKey();
bool SettingsKeyExists();
void WriteSetting(const char* name, DWORD type, const void* data, DWORD size);
void WriteDwordSetting(const char* name, DWORD value);
void WriteTextSetting(const char* name, const std::string& text);  // REG_SZ with its zero
// Value data for WriteSetting: the bytes given, and a 4-byte little-endian
// number.
std::string Bytes(std::initializer_list<int> bytes);
std::string Dword(DWORD value);

struct StoredValue {
    bool present = false;
    DWORD type = 0;
    std::vector<BYTE> data;
    DWORD dword() const;  // the first four bytes, little-endian
};
StoredValue ReadSetting(const char* name);
// Names of every value under the key.
std::vector<std::string> SettingNames();
