#include "tests/support/gdi_table.h"
#include <algorithm>
#include <vector>

namespace {

// One entry of the table, as both systems lay it out for 32-bit processes.
struct Entry {
    ULONGLONG object;
    ULONG owner;
    USHORT unique;  // the handle's high word
    BYTE type;      // 0: a free entry
    BYTE flags;
    ULONGLONG user;
};
static_assert(sizeof(Entry) == 24, "GDI handle table entry");
const SIZE_T ENTRIES = 0x10000;
const SIZE_T TABLE_BYTES = ENTRIES * sizeof(Entry);

bool ReadEntry(HANDLE process, const BYTE* table, unsigned index, Entry* e) {
    SIZE_T read = 0;
    return ReadProcessMemory(process, table + index * sizeof(Entry), e, sizeof *e, &read) && read == sizeof *e;
}

// Stock objects are made in the same order in every process, so the white
// brush's entry proves that a block of memory is the table.
bool IsTable(HANDLE process, const BYTE* table) {
    UINT_PTR stock = reinterpret_cast<UINT_PTR>(GetStockObject(WHITE_BRUSH));
    Entry e;
    return table && ReadEntry(process, table, LOWORD(stock), &e) && e.type != 0 && e.unique == HIWORD(stock);
}

// The table's address as the process environment block gives it; Wine
// leaves it empty in 32-bit processes.
const BYTE* TableFromPeb(HANDLE process) {
    struct BasicInformation {
        LONG exitStatus;
        BYTE* peb;
        ULONG_PTR affinity, priority, processId, parentId;
    } info = {};
    typedef LONG(WINAPI * Query)(HANDLE, ULONG, PVOID, ULONG, PULONG);
    Query query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
    if (!query || query(process, 0, &info, sizeof info, nullptr) != 0 || !info.peb)
        return nullptr;
    const BYTE* table = nullptr;
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, info.peb + 0x94, &table, sizeof table, &read))  // GdiSharedHandleTable
        return nullptr;
    return table;
}

// Otherwise the table is the one committed block of exactly its size
// that holds the stock objects where their handles say.
const BYTE* TableFromMemory(HANDLE process) {
    MEMORY_BASIC_INFORMATION m;
    for (const BYTE* p = nullptr; VirtualQueryEx(process, p, &m, sizeof m) == sizeof m;
         p = static_cast<const BYTE*>(m.BaseAddress) + m.RegionSize) {
        if (m.State == MEM_COMMIT && m.RegionSize == TABLE_BYTES && m.BaseAddress == m.AllocationBase &&
            IsTable(process, static_cast<const BYTE*>(m.BaseAddress)))
            return static_cast<const BYTE*>(m.BaseAddress);
        if (static_cast<const BYTE*>(m.BaseAddress) + m.RegionSize < p)
            break;
    }
    return nullptr;
}

// Every entry of the process's table; empty when it cannot be read.
std::vector<Entry> ReadTable(HANDLE process) {
    const BYTE* table = TableFromPeb(process);
    if (!IsTable(process, table))
        table = TableFromMemory(process);
    std::vector<Entry> entries;
    if (!table)
        return entries;
    entries.resize(ENTRIES);
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, table, entries.data(), TABLE_BYTES, &read) || read != TABLE_BYTES)
        entries.clear();
    return entries;
}

}  // namespace

long GdiTableObjects(HANDLE process) {
    std::vector<Entry> entries = ReadTable(process);
    if (entries.empty())
        return -1;
    long n = 0;
    for (const Entry& e : entries)
        n += e.type != 0;
    return n;
}

void GdiTableCounts(HANDLE process, long counts[256]) {
    std::fill(counts, counts + 256, 0L);
    for (const Entry& e : ReadTable(process))
        counts[e.type] += e.type != 0;
}

std::string GdiTableTypes(const long counts[256]) {
    std::string text;
    for (int type = 1; type < 256; ++type)
        if (counts[type])
            text += (text.empty() ? "" : " ") + std::to_string(type) + ":" + std::to_string(counts[type]);
    return text;
}

GdiGrowth GdiTableGrowth(const long start[256], const long end[256]) {
    GdiGrowth growth = {std::max(0L, end[GDI_TYPE_DC] - start[GDI_TYPE_DC]), 0};
    for (int type = 1; type < 256; ++type) {
        if (type == GDI_TYPE_DC)
            continue;
        long more = std::max(0L, end[type] - start[type]);
        if (type == GDI_TYPE_REGION || type == GDI_TYPE_SURFACE)
            more = std::max(0L, more - growth.deviceContexts);
        growth.others += more;
    }
    return growth;
}
