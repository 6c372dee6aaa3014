/*
 * Keeps server rows in a vector beside a hash map from lower-cased address and port to row
 * position, so a change in the number or order of rows must also bring the map up to date. Adding
 * a row drops the sort state, and sorting rebuilds the map afterwards. The filter judges one row
 * at a time and does not touch the store. Favourites live in a text file: loading cuts it into
 * lines and hands them to the line parser, which reads five numbers through the shared number
 * scanner, and saving writes the same form back.
 */
#include "clientshell/server_store.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/engine_binding.h"
#include "common/text_clean.h"
#include "platform/os/os_files.h"

namespace {

constexpr const char* kSource = "clientshell\\server_store";
constexpr const char* kOwner = "client";
constexpr size_t kLineSize = 256;

// The cast matters: tolower takes no negative values other than EOF, and a plain char above 127
// may be negative.
int Lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }

// The text goes through "%s", so a percent sign in it is not read as a format.
void ReportError(int line, const char* text) {
    if (!g_pEngine) return;
    g_pEngine->SetErrorLocation(kSource, line);
    g_pEngine->ReportError(kOwner, "%s", text);
}

}  // namespace

// Moves `p` and writes `out` only on success, so after false the caller still stands where it
// began. "-0x1F" gives -31.
bool ScanNumber(const char*& p, int64_t* out) {
    const char* s = p;
    while (*s && std::isspace(static_cast<unsigned char>(*s))) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    int base = 10;
    // A hex digit must follow the x. "0xg" therefore falls to the octal branch, gives 0 and leaves
    // `p` on the x.
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && std::isxdigit(static_cast<unsigned char>(s[2]))) {
        base = 16;
        s += 2;
    } else if (s[0] == '0') {
        // The leading 0 is not skipped, so it counts as a digit and a lone "0" is a valid number.
        base = 8;
    }
    // Holding the value at 2^40 keeps value * 16 + 15 far inside 64 bits, however many digits
    // follow.
    constexpr int64_t kCeiling = int64_t{1} << 40;
    int64_t value = 0;
    int digits = 0;
    for (;; ++s, ++digits) {
        const int c = static_cast<unsigned char>(*s);
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else break;
        // A digit too large for the base ends the number as any other character does: "08" gives 0
        // with `p` on the 8.
        if (digit >= base) break;
        value = std::min(value * base + digit, kCeiling);
    }
    if (digits == 0) return false;
    *out = negative ? -value : value;
    p = s;
    return true;
}

namespace {

int32_t Clamp(int64_t value, int32_t low, int32_t high) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, low, high));
}

}  // namespace

int32_t CompareNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // Once the two characters are known to be equal, one test for zero covers the end of both
        // texts.
        const int ca = Lower(*a), cb = Lower(*b);
        if (ca != cb || ca == 0) return ca - cb;
    }
}

// ---------------------------------------------------------------------------
// ServerRecord

void ServerRecord::SetAddress(const char* text) { UTIL_CopyText(address, sizeof(address), text ? text : ""); }
void ServerRecord::SetVersion(const char* text) { UTIL_CopyText(version, sizeof(version), text ? text : ""); }
void ServerRecord::SetHostName(const char* text) { UTIL_CopyText(hostName, sizeof(hostName), text ? text : ""); }
void ServerRecord::SetMapName(const char* text) { UTIL_CopyText(mapName, sizeof(mapName), text ? text : ""); }

// ---------------------------------------------------------------------------
// ServerStore

bool ServerStore::Key::operator==(const Key& other) const {
    // A plain strcmp is enough because MakeKey has already lower-cased both addresses.
    return port == other.port && std::strcmp(address, other.address) == 0;
}

// The FNV-1a hash over the address up to its terminator, with the port mixed in whole as a last
// step. It reads just what operator== compares, so equal keys hash alike.
size_t ServerStore::KeyHash::operator()(const Key& key) const {
    uint32_t h = 2166136261u;
    for (const char* c = key.address; *c; ++c) h = (h ^ static_cast<unsigned char>(*c)) * 16777619u;
    h = (h ^ static_cast<uint32_t>(key.port)) * 16777619u;
    return h;
}

ServerStore::Key ServerStore::MakeKey(const char* address, int32_t port) {
    Key key;
    key.port = port;
    // Stops one short of the array, whose zeroed rest ends the text. Addresses are cut at 15
    // characters, as in a row, and null gives an empty address.
    for (size_t i = 0; address && address[i] && i + 1 < sizeof(key.address); ++i)
        key.address[i] = static_cast<char>(Lower(address[i]));
    return key;
}

// Needed after rows change places. Rows sharing a key would leave the last one in the index.
void ServerStore::Reindex() {
    m_Index.clear();
    for (int32_t i = 0; i < Count(); ++i) m_Index[MakeKey(m_Rows[i].address, m_Rows[i].port)] = i;
}

void ServerStore::Clear() {
    m_Rows.clear();
    m_Index.clear();
    m_Column = kServerColumnUnsorted;
    m_Descending = false;
}

// The sort state goes even when a row is only overwritten, since its new values may no longer fit
// the place it keeps.
int32_t ServerStore::AddOrReplace(const ServerRecord& record) {
    m_Column = kServerColumnUnsorted;
    m_Descending = false;
    const Key key = MakeKey(record.address, record.port);
    if (auto it = m_Index.find(key); it != m_Index.end()) {
        m_Rows[static_cast<size_t>(it->second)] = record;
        return it->second;
    }
    // Grows in steps of 128 rows. Any growth moves the rows, so pointers from At do not outlive an
    // append.
    if (m_Rows.size() == m_Rows.capacity()) m_Rows.reserve(m_Rows.size() + kGrowBy);
    m_Rows.push_back(record);
    const int32_t index = Count() - 1;
    m_Index.emplace(key, index);
    return index;
}

void ServerStore::RemoveAt(int32_t index) {
    if (index < 0 || index >= Count()) return;
    // The key is built from the row itself, so the index entry has to go before the row does.
    m_Index.erase(MakeKey(m_Rows[static_cast<size_t>(index)].address, m_Rows[static_cast<size_t>(index)].port));
    m_Rows.erase(m_Rows.begin() + index);
    // Later rows have moved down by one: after row 2 is removed, an entry for row 5 must say 4.
    // The order of the rest is unchanged, so the sort state stays.
    for (auto& entry : m_Index)
        if (entry.second > index) --entry.second;
}

int32_t ServerStore::Find(const char* address, int32_t port) const {
    auto it = m_Index.find(MakeKey(address, port));
    return it == m_Index.end() ? -1 : it->second;
}

const ServerRecord* ServerStore::At(int32_t index) const {
    return index >= 0 && index < Count() ? &m_Rows[static_cast<size_t>(index)] : nullptr;
}
// Address and port must not be changed through this pointer, as the index would keep the old key.
ServerRecord* ServerStore::At(int32_t index) {
    return index >= 0 && index < Count() ? &m_Rows[static_cast<size_t>(index)] : nullptr;
}

bool ServerStore::Less(const ServerRecord& first, const ServerRecord& second) const {
    // Descending order swaps the operands instead of negating the result, so equal rows still give
    // false both ways, as std::sort requires.
    const ServerRecord& a = m_Descending ? second : first;
    const ServerRecord& b = m_Descending ? first : second;
    switch (m_Column) {
    case kServerColumnHostName: return CompareNoCase(a.hostName, b.hostName) < 0;
    case kServerColumnMapName: return CompareNoCase(a.mapName, b.mapName) < 0;
    case kServerColumnOs: return a.os < b.os;
    case kServerColumnPing: return a.ping < b.ping;
    case kServerColumnPlayers: return a.players < b.players;
    // The flags compare as unsigned, so -1 ranks above 1.
    case kServerColumnPassword: return static_cast<uint32_t>(a.password) < static_cast<uint32_t>(b.password);
    case kServerColumnFavourite: return static_cast<uint32_t>(a.favourite) < static_cast<uint32_t>(b.favourite);
    default: return false;
    }
}

void ServerStore::Sort(int32_t column, bool descending) {
    // The clamp turns kServerColumnUnsorted (7) into 6, the favourite column. Less reads both
    // members, so they are set before the sort.
    m_Column = std::clamp(column, 0, 6);
    m_Descending = descending;
    if (m_Rows.size() < 2) return;
    // std::sort is not stable: rows with equal keys may change places between sorts.
    std::sort(m_Rows.begin(), m_Rows.end(), [this](const ServerRecord& a, const ServerRecord& b) { return Less(a, b); });
    Reindex();
}

// ---------------------------------------------------------------------------
// ServerFilter

bool ServerFilter::Rejects(const ServerRecord& r) const {
    // A row still holding its defaults has 0 of 0 players and ping 9999, so it fails this test,
    // the next one and a ping limit of 300.
    if (notFull && !(r.players < r.maxPlayers)) return true;
    if (notEmpty && !(r.players > 0)) return true;
    if (favouritesOnly && !r.favourite) return true;
    if (pingLimit && !(r.ping <= maximumPing)) return true;
    // An empty search text lets every row pass. The search minds letter case, unlike the sort.
    if (mapText && mapTextValue[0] && !std::strstr(r.mapName, mapTextValue)) return true;
    if (hostText && hostTextValue[0] && !std::strstr(r.hostName, hostTextValue)) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Favourites

bool FavouriteEntry::SameAs(const char* otherAddress, int32_t otherPort) const {
    return port == otherPort && CompareNoCase(address, otherAddress ? otherAddress : "") == 0;
}

bool ParseFavouriteLine(const char* line, FavouriteEntry* out) {
    if (!line || !out) return false;
    const char* p = line;
    int64_t n[5];
    for (int i = 0; i < 5; ++i) {
        if (!ScanNumber(p, &n[i])) return false;
        if (i < 3 && *p++ != '.') return false;
        if (i == 3 && *p++ != ':') return false;
    }
    std::snprintf(out->address, sizeof(out->address), "%i.%i.%i.%i", Clamp(n[0], 0, 255), Clamp(n[1], 0, 255),
                  Clamp(n[2], 0, 255), Clamp(n[3], 0, 255));
    out->port = Clamp(n[4], 0, 65535);
    return true;
}

bool LoadFavouritesFile(const char* name, std::vector<FavouriteEntry>* favourites) {
    favourites->clear();
    std::FILE* file = os::OpenFileNoCase(name, "r");
    if (!file) {
        ReportError(__LINE__, "ServerList::LoadFavourites: Couldn't open favorites.txt for reading\n");
        return false;
    }
    char line[kLineSize];
    bool dropped = false;
    for (int c = 0; c != EOF;) {
        // A line to its end, however long and whatever bytes it holds; what
        // does not fit the buffer is dropped.
        size_t length = 0;
        // `c` is an int so that the byte 0xFF is not taken for EOF. The buffer keeps 255
        // characters, and the rest is read past so that it does not become a line of its own.
        while ((c = std::fgetc(file)) != EOF && c != '\n')
            if (length + 1 < sizeof(line)) line[length++] = static_cast<char>(c);
        line[length] = 0;
        // A file ending in a newline brings one last empty pass. A last line without a newline has
        // a length and is still parsed.
        if (length == 0 && c == EOF) break;
        FavouriteEntry entry;
        if (!ParseFavouriteLine(line, &entry)) continue;
        if (favourites->size() >= kMaxFavourites) {
            // Only a well-formed line past the cap sets this; blank or broken ones were skipped
            // above.
            dropped = true;
            continue;
        }
        if (favourites->size() == favourites->capacity()) favourites->reserve(favourites->size() + 16);
        favourites->push_back(entry);
    }
    std::fclose(file);
    if (dropped && g_pEngine)
        g_pEngine->ConsolePrint("Favourite servers: only the first %d of the file are kept",
                                static_cast<int>(kMaxFavourites));
    return true;
}

bool SaveFavouritesFile(const char* name, const std::vector<FavouriteEntry>& favourites) {
    // A write that fails part way leaves the old list.
    os::WholeFileWrite out(name, "w");
    std::FILE* file = out.File();
    if (!file) ReportError(__LINE__, "ServerList::SaveFavourites: Couldn't open favorites.txt for writing\n");
    if (file)
        for (const FavouriteEntry& entry : favourites) std::fprintf(file, "%s:%i\n", entry.address, entry.port);
    // Finish is called even when the file did not open, and its result alone decides what the
    // caller is told.
    const bool written = out.Finish();
    if (!written && g_pEngine) g_pEngine->ConsolePrint("Favourite servers: couldn't write \"%s\"", name);
    return written;
}
