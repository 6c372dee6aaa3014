// The browser's rows: one ServerRecord per server, kept in a ServerStore with
// a sort column and an index on address and port; the user's ServerFilter;
// and the favourite servers with their text file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

struct SdkServer;

struct ServerRecord {
    SdkServer* server = nullptr;  // null for a favourite row not yet answered
    char address[16] = {};
    int32_t port = 0;      // the query port
    int32_t gamePort = 0;  // the port the game is hosted on, as its answer gives it; 0 unknown
    char version[12] = "?";
    char hostName[96] = "?";
    char mapName[64] = "?";
    int32_t os = 0;
    int32_t ping = 9999;
    int32_t players = 0;
    int32_t maxPlayers = 0;
    int32_t password = 0;
    int32_t favourite = 0;

    // Bounded copies: longer texts are cut.
    void SetAddress(const char* text);
    void SetVersion(const char* text);
    void SetHostName(const char* text);
    void SetMapName(const char* text);
};

// Sort keys: texts without regard to case, then signed and unsigned integers.
enum ServerColumn : int32_t {
    kServerColumnHostName = 0,
    kServerColumnMapName = 1,
    kServerColumnOs = 2,
    kServerColumnPing = 3,
    kServerColumnPlayers = 4,
    kServerColumnPassword = 5,
    kServerColumnFavourite = 6,
    kServerColumnUnsorted = 7,
};

// One number as "%i" reads it: white space, a sign, then hex after "0x",
// octal after "0", else decimal; large values saturate. Advances `p` past it.
bool ScanNumber(const char*& p, int64_t* out);

// ASCII comparison without regard to case, as strcmp.
int32_t CompareNoCase(const char* a, const char* b);

class ServerStore {
public:
    static constexpr int32_t kGrowBy = 128;

    ServerStore() = default;

    void Clear();
    // Overwrites the row of the same address (no case) and port, else appends;
    // either way the store becomes unsorted. The row's index.
    int32_t AddOrReplace(const ServerRecord& record);
    void RemoveAt(int32_t index);  // out of range: nothing
    int32_t Find(const char* address, int32_t port) const;  // -1 when none
    // The column is clamped into 0..6.
    void Sort(int32_t column, bool descending);
    bool Less(const ServerRecord& a, const ServerRecord& b) const;

    int32_t Count() const { return static_cast<int32_t>(m_Rows.size()); }
    const ServerRecord* At(int32_t index) const;  // null out of range
    ServerRecord* At(int32_t index);
    int32_t GetColumn() const { return m_Column; }
    bool IsDescending() const { return m_Descending; }

private:
    // Lower-cased address and port.
    struct Key {
        char address[16] = {};
        int32_t port = 0;
        bool operator==(const Key& other) const;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };
    static Key MakeKey(const char* address, int32_t port);
    void Reindex();

    int32_t m_Column = kServerColumnUnsorted;
    bool m_Descending = false;
    std::vector<ServerRecord> m_Rows;
    std::unordered_map<Key, int32_t, KeyHash> m_Index;
};

struct ServerFilter {
    int32_t notFull = 0;
    int32_t notEmpty = 0;
    int32_t favouritesOnly = 0;
    int32_t pingLimit = 0;
    int32_t mapText = 0;
    int32_t hostText = 0;
    int32_t maximumPing = 300;
    char mapTextValue[64] = {};
    char hostTextValue[96] = {};

    // True when any switched-on test fails.
    bool Rejects(const ServerRecord& record) const;
};

struct FavouriteEntry {
    char address[16] = {};
    int32_t port = 0;
    bool SameAs(const char* otherAddress, int32_t otherPort) const;
};

// The favourites file, one "address:port" a line.
constexpr const char* kFavouritesFile = "kestrane/favorite_servers.txt";

// Reads a favourites line as "%i.%i.%i.%i:%i" does (decimal, octal or hex
// numbers); the octets clamp into 0..255 and the port into 0..65535. False
// when the line does not give all five numbers.
bool ParseFavouriteLine(const char* line, FavouriteEntry* out);

// Empties the list, then appends every good line of the file. A missing file
// is reported through the engine; the list stays empty. Lines past the cap
// are dropped with one console line.
constexpr size_t kMaxFavourites = 1024;
bool LoadFavouritesFile(const char* name, std::vector<FavouriteEntry>* favourites);
// Replaces the file; a file that cannot be opened is reported and nothing is written.
bool SaveFavouritesFile(const char* name, const std::vector<FavouriteEntry>& favourites);
