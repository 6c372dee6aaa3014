#include "serverlist/server_list.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/os/os_sockets.h"
#include "platform/os/os_threads.h"
#include "platform/os/os_ticks.h"
#include "serverlist/challenge.h"
#include "serverlist/list_records.h"
#include "serverlist/sdk_socket.h"

namespace {

constexpr char kFinal[] = "\\final\\";
constexpr int32_t kFinalLength = 7;
constexpr char kSecure[] = "\\secure\\";
constexpr int32_t kSecureLength = 8;
constexpr int32_t kChallengeLength = 6;
constexpr int32_t kMaxGreeting = 255;
constexpr int32_t kListBufferSize = 2048;
constexpr int32_t kDatagramSize = 1500;
constexpr uint16_t kNoPing = 9999;
constexpr int32_t kMaxParallel = 64;
constexpr int32_t kBlockingStepMs = 10;
constexpr int32_t kBlockingMaxSteps = 400;
constexpr int32_t kStaleDatagrams = 64;  // dropped from a slot's socket before its next query

const char* const kQueryTexts[] = {"\\basic\\", "\\info\\", "\\rules\\", "\\players\\", "\\info\\\\rules\\",
                                   "\\status\\"};

bool IsFinalPrefix(const uint8_t* bytes, int32_t length) {
    return std::memcmp(bytes, kFinal, static_cast<size_t>(length)) == 0;
}

uint64_t ServerKey(uint32_t address, uint16_t port) { return static_cast<uint64_t>(address) << 16 | port; }

// Addresses no game server can have: 0.0.0.0/8, multicast 224.0.0.0/4 and
// the limited broadcast address; and port 0.
bool Listable(uint32_t address, uint16_t port) {
    const uint8_t first = static_cast<uint8_t>(address & 0xff);  // network byte order
    if (port == 0 || first == 0 || (first & 0xf0) == 0xe0 || address == 0xffffffffu) return false;
    return true;
}

uint64_t Rotate(uint64_t x, int bits) { return x << bits | x >> (64 - bits); }

// A keyed hash (SipHash-1-3) of a text, optionally without regard to case.
// Each table draws its own key, so no one sending texts can know which of
// them will share a bucket.
uint64_t KeyedTextHash(uint64_t k0, uint64_t k1, const char* text, bool fold) {
    uint64_t v0 = k0 ^ 0x736f6d6570736575ull, v1 = k1 ^ 0x646f72616e646f6dull;
    uint64_t v2 = k0 ^ 0x6c7967656e657261ull, v3 = k1 ^ 0x7465646279746573ull;
    auto mix = [&] {
        v0 += v1, v1 = Rotate(v1, 13), v1 ^= v0, v0 = Rotate(v0, 32);
        v2 += v3, v3 = Rotate(v3, 16), v3 ^= v2;
        v0 += v3, v3 = Rotate(v3, 21), v3 ^= v0;
        v2 += v1, v1 = Rotate(v1, 17), v1 ^= v2, v2 = Rotate(v2, 32);
    };
    uint64_t word = 0;
    uint64_t length = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        const unsigned char byte = fold ? static_cast<unsigned char>(std::tolower(*c)) : *c;
        word |= static_cast<uint64_t>(byte) << (8 * (length & 7));
        if ((++length & 7) == 0) {
            v3 ^= word, mix(), v0 ^= word;
            word = 0;
        }
    }
    word |= length << 56;
    v3 ^= word, mix(), v0 ^= word;
    v2 ^= 0xff;
    mix(), mix(), mix();
    return v0 ^ v1 ^ v2 ^ v3;
}

uint64_t RandomWord() {
    try {
        std::random_device device;
        return static_cast<uint64_t>(device()) << 32 ^ device();
    } catch (...) {
        return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9e3779b97f4a7c15ull;
    }
}

// What keeping one text costs the heap: the copy in its own allocation, and a
// node and a bucket slot in each of the two sets.
int64_t TextCost(size_t length) {
    constexpr int64_t kAllocation = 16, kHeader = 8, kLeast = 32;
    const int64_t copy = std::max<int64_t>(kLeast, (static_cast<int64_t>(length) + 1 + kHeader + kAllocation - 1) /
                                                       kAllocation * kAllocation);
    constexpr int64_t kNode = 32, kBucket = 16;
    return copy + 2 * (kNode + kBucket);
}

// Interned texts, owned by the list. Two indexes on hashed sets: one on the
// exact text (values) and one on the text without regard to case (keys, the
// first copy of each). A lookup costs the same however many texts the
// answers brought: the sets hash with a key of their own, so texts made to
// share a bucket cannot make it scan them all.
class TextTable {
public:
    TextTable()
        : m_k0(RandomWord()), m_k1(RandomWord()), m_exact(0, ExactHash{m_k0, m_k1}),
          m_folded(0, FoldedHash{m_k0, m_k1}) {}
    ~TextTable() { Clear(); }
    TextTable(const TextTable&) = delete;
    TextTable& operator=(const TextTable&) = delete;

    // The first copy equal without regard to case (keys), or equal exactly.
    const char* Find(const char* text, bool exact = false) const {
        if (exact) {
            auto found = m_exact.find(text);
            return found == m_exact.end() ? nullptr : *found;
        }
        auto found = m_folded.find(text);
        return found == m_folded.end() ? nullptr : *found;
    }
    // The kept copy; null once the cap would be passed. Values are kept
    // exactly, so that a name is shown in the case its server gave it.
    const char* Intern(const char* text, int64_t cap, bool exact = false) {
        if (const char* found = Find(text, exact)) return found;
        const size_t length = std::strlen(text);
        const int64_t cost = TextCost(length);
        if (m_bytes + cost > cap) return nullptr;
        char* copy = new char[length + 1];
        std::memcpy(copy, text, length + 1);
        m_exact.insert(copy);
        m_folded.insert(copy);  // kept only as the first of its case-blind equals
        m_bytes += cost;
        return copy;
    }
    void Clear() {
        m_folded.clear();
        for (const char* entry : m_exact) delete[] entry;
        m_exact.clear();
        m_bytes = 0;
    }
    // Frees every copy `held` does not name. A held copy stays the one its
    // case-blind equals are found by; an equal group whose first copy went is
    // found by one of its copies still kept (no server holds it as a key).
    void KeepOnly(const std::unordered_set<const char*>& held) {
        for (auto it = m_exact.begin(); it != m_exact.end();) {
            const char* entry = *it;
            if (held.count(entry)) {
                ++it;
                continue;
            }
            auto folded = m_folded.find(entry);
            if (folded != m_folded.end() && *folded == entry) m_folded.erase(folded);
            m_bytes -= TextCost(std::strlen(entry));
            it = m_exact.erase(it);
            delete[] entry;
        }
        for (const char* entry : m_exact) m_folded.insert(entry);
    }
    int64_t Bytes() const { return m_bytes; }
    uint64_t Hash(const char* text, bool exact) const { return KeyedTextHash(m_k0, m_k1, text, !exact); }

private:
    struct ExactHash {
        uint64_t k0, k1;
        size_t operator()(const char* text) const { return KeyedTextHash(k0, k1, text, false); }
    };
    struct ExactEqual {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) == 0; }
    };
    static unsigned char Fold(char c) { return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c))); }
    struct FoldedHash {
        uint64_t k0, k1;
        size_t operator()(const char* text) const { return KeyedTextHash(k0, k1, text, true); }
    };
    struct FoldedEqual {
        bool operator()(const char* a, const char* b) const {
            for (;; ++a, ++b) {
                if (Fold(*a) != Fold(*b)) return false;
                if (!*a) return true;
            }
        }
    };
    uint64_t m_k0, m_k1;
    std::unordered_set<const char*, ExactHash, ExactEqual> m_exact;  // owns every copy
    std::unordered_set<const char*, FoldedHash, FoldedEqual> m_folded;
    int64_t m_bytes = 0;  // what the texts hold on the heap
};

}  // namespace

struct SdkServer {
    uint32_t address = 0;
    uint16_t port = 0;
    uint16_t ping = kNoPing;
    bool answered = false;  // a whole answer came in, this query or an earlier one
    int32_t position = 0;   // index in the list's servers
    int64_t answerTexts = 0;  // what the texts new in the answer to its last query hold
    int32_t queryType = kSdkQueryStatus;
    std::vector<std::pair<const char*, const char*>> keys;  // interned key, interned value
    const TextTable* texts = nullptr;
    char addressText[16] = {};
};

namespace {

struct QuerySlot {
    os::UdpSocket socket;
    SdkServer* server = nullptr;
    uint32_t sendTime = 0;
    os::SocketAddress target;
};

// How far the internet listing has come while the state is "listing".
enum class MasterPhase { kNone, kResolving, kConnecting, kGreeting, kReading };

}  // namespace

struct SdkServerList {
    int32_t state = kSdkIdle;
    std::vector<SdkServer*> servers;
    // Address and port to server: finding one costs the same however many
    // the list holds.
    std::unordered_map<uint64_t, SdkServer*> known;
    std::unique_ptr<QuerySlot[]> slots;
    int32_t requestedParallel = 0;
    int32_t parallel = 0;
    int32_t nextToQuery = 0;
    bool abort = false;
    SdkListCallback callback = nullptr;
    void* userData = nullptr;
    char gameName[33] = {};
    char validateName[33] = {};
    char secretKey[33] = {};
    char masterHost[256] = {};
    uint16_t masterPort = kSdkMasterPort;
    uint32_t broadcastAddress = 0xffffffffu;
    int32_t maxServers = kSdkMaxServers;
    int32_t listType = kSdkQueryStatus;
    TextTable texts;
    int64_t newTextBytes = 0;  // texts kept or refused for the cap since unheld ones were last given back

    // Internet listing.
    MasterPhase phase = MasterPhase::kNone;
    os::AsyncResolve resolver;
    os::TcpSocket master;
    uint32_t listStart = 0;
    int32_t greetingLength = 0;
    int64_t listBytes = 0;
    ListTail tail;
    uint8_t buffer[kListBufferSize] = {};

    // LAN search.
    os::UdpSocket lanSocket;
    uint32_t lanStart = 0;

    char datagram[kDatagramSize] = {};
};

uint32_t SDK_HashStringNoCase(const char* text, uint32_t buckets) {
    uint32_t h = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
        h = static_cast<uint32_t>(std::tolower(*c)) - h * 1664117991u;
    return buckets ? h % buckets : h;
}

bool ParseListRecords(ListTail& tail, const uint8_t* bytes, int32_t length, ListRecordFn record, void* user) {
    if (length < 0 || (!bytes && length > 0)) length = 0;
    length = std::min(length, INT32_MAX - 8);
    const int32_t kept = tail.length;
    const int32_t total = kept + length;
    auto at = [&](int32_t i) { return i < kept ? tail.bytes[i] : bytes[i - kept]; };
    int32_t i = 0;
    uint8_t look[kFinalLength];
    while (total - i >= 6) {
        const int32_t have = std::min(total - i, kFinalLength);
        for (int32_t k = 0; k < have; ++k) look[k] = at(i + k);
        if (have == kFinalLength && IsFinalPrefix(look, kFinalLength)) {
            tail.length = 0;
            return true;
        }
        // Six bytes that may start the end mark wait for the seventh.
        if (have == 6 && IsFinalPrefix(look, 6)) break;
        const uint32_t address = static_cast<uint32_t>(look[0]) | static_cast<uint32_t>(look[1]) << 8 |
                                 static_cast<uint32_t>(look[2]) << 16 | static_cast<uint32_t>(look[3]) << 24;
        const uint16_t port = static_cast<uint16_t>(look[4] << 8 | look[5]);
        if (record) record(address, port, user);
        i += 6;
    }
    uint8_t rest[6];
    const int32_t left = total - i;
    for (int32_t k = 0; k < left; ++k) rest[k] = at(i + k);
    std::memcpy(tail.bytes, rest, static_cast<size_t>(left));
    tail.length = left;
    return false;
}

int64_t SdkServerList_TextBytes(const SdkServerList* list) { return list ? list->texts.Bytes() : 0; }

uint64_t SdkServerList_TextHash(const SdkServerList* list, const char* text, bool exact) {
    return list && text ? list->texts.Hash(text, exact) : 0;
}

namespace {

void CopyText(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text ? text : ""); }

void Notify(SdkServerList* list, int32_t message, SdkServer* server, int32_t percentage) {
    if (list->callback) list->callback(list, message, list->userData, server, percentage);
}

void SetState(SdkServerList* list, int32_t state) {
    list->state = state;
    Notify(list, kSdkStateChanged, nullptr, 0);
}

void CloseQuerySockets(SdkServerList* list) {
    for (int32_t i = 0; i < list->requestedParallel; ++i) {
        list->slots[i].socket.Close();
        list->slots[i].server = nullptr;
    }
    list->parallel = 0;
}

// False when not even one socket opens; fewer than asked lower the count.
bool OpenQuerySockets(SdkServerList* list) {
    CloseQuerySockets(list);
    int32_t opened = 0;
    while (opened < list->requestedParallel && list->slots[opened].socket.Open()) ++opened;
    for (int32_t i = opened; i < list->requestedParallel; ++i) list->slots[i].socket.Close();
    list->parallel = opened;
    return opened > 0;
}

int32_t FindServer(const SdkServerList* list, uint32_t address, uint16_t port) {
    auto found = list->known.find(ServerKey(address, port));
    return found == list->known.end() ? -1 : found->second->position;
}

// The servers from `from` on moved: their positions again.
void Renumber(SdkServerList* list, int32_t from) {
    for (size_t i = static_cast<size_t>(std::max(from, 0)); i < list->servers.size(); ++i)
        list->servers[i]->position = static_cast<int32_t>(i);
}

void Append(SdkServerList* list, SdkServer* server) {
    server->position = static_cast<int32_t>(list->servers.size());
    list->servers.push_back(server);
}

SdkServer* NewServer(SdkServerList* list, uint32_t address, uint16_t port, int32_t queryType) {
    auto* server = new SdkServer;
    server->address = address;
    server->port = port;
    server->queryType = queryType;
    server->texts = &list->texts;
    std::snprintf(server->addressText, sizeof(server->addressText), "%u.%u.%u.%u", address & 0xff,
                  address >> 8 & 0xff, address >> 16 & 0xff, address >> 24 & 0xff);
    list->known.emplace(ServerKey(address, port), server);
    return server;
}

// A server from the master's list or a LAN answer: once, within the cap.
void AddFound(SdkServerList* list, uint32_t address, uint16_t port) {
    if (!Listable(address, port) || static_cast<int32_t>(list->servers.size()) >= list->maxServers) return;
    if (list->known.count(ServerKey(address, port))) return;
    Append(list, NewServer(list, address, port, list->listType));
}

void OnRecord(uint32_t address, uint16_t port, void* user) {
    AddFound(static_cast<SdkServerList*>(user), address, port);
}

void FreeSlotOf(SdkServerList* list, const SdkServer* server) {
    for (int32_t i = 0; i < list->parallel; ++i)
        if (list->slots[i].server == server) list->slots[i].server = nullptr;
}

// A player's value: a key that ends in "_" and the player's number.
bool IsPlayerKey(const char* key) {
    const char* under = std::strrchr(key, '_');
    if (!under || !under[1]) return false;
    for (const char* c = under + 1; *c; ++c)
        if (*c < '0' || *c > '9') return false;
    return true;
}

// A new answer to a status or players query lists the players the server has
// now: those of earlier answers go, so that no one who left is still shown.
void ForgetPlayers(SdkServer* server) {
    std::erase_if(server->keys, [](const auto& pair) { return IsPlayerKey(pair.first); });
}

// Gives back the texts no server holds any more (a value replaced, a player
// gone, a server removed), but `pending`, a key about to be filed.
void GiveBackUnheldTexts(SdkServerList* list, const char* pending) {
    std::unordered_set<const char*> held;
    if (pending) held.insert(pending);
    for (const SdkServer* server : list->servers)
        for (const auto& pair : server->keys) {
            held.insert(pair.first);
            held.insert(pair.second);
        }
    list->texts.KeepOnly(held);
}

// A text for a server's answer: one kept already costs nothing; a new one
// counts against what the answer may add, so that one server's answer that
// never ends cannot take the room every other server's texts need. When the
// list's cap is reached, the texts no server holds are given back, at most
// once for every eighth of the cap in new texts since the last time.
const char* InternForAnswer(SdkServerList* list, SdkServer* server, const char* text, bool exact,
                            const char* pending = nullptr) {
    if (const char* found = list->texts.Find(text, exact)) return found;
    if (server->answerTexts >= kSdkMaxTextPerAnswer) return nullptr;
    const int64_t cost = TextCost(std::strlen(text));
    const char* kept = list->texts.Intern(text, kSdkMaxTextPerList, exact);
    if (!kept && list->newTextBytes + cost >= kSdkMaxTextPerList / 8) {
        list->newTextBytes = 0;
        GiveBackUnheldTexts(list, pending);
        kept = list->texts.Intern(text, kSdkMaxTextPerList, exact);
    }
    list->newTextBytes += cost;
    if (kept) server->answerTexts += cost;
    return kept;
}

// Merges "\key\value\key\value..." into the server's keys; true when the
// end mark's key "final" is among them (a value "final" is only a value).
bool ParseKeyValues(SdkServerList* list, SdkServer* server, char* text) {
    bool final = false;
    if (!*text) return final;
    char* at = text + 1;
    while (*at) {
        char* key = at;
        char* value = key + std::strlen(key);  // empty when the pair has no value
        at = value;
        if (char* split = std::strchr(key, '\\')) {
            *split = 0;
            value = split + 1;
            char* next = std::strchr(value, '\\');
            if (next) *next = 0;
            at = next ? next + 1 : value + std::strlen(value);
        }
        if (std::strcmp(key, "final") == 0) final = true;
        if (std::strcmp(key, "queryid") == 0 || std::strcmp(key, "final") == 0) continue;
        // A key new to a server at its cap is dropped before it is kept.
        const char* knownKey = list->texts.Find(key);
        auto found = std::find_if(server->keys.begin(), server->keys.end(),
                                  [&](const auto& pair) { return knownKey && pair.first == knownKey; });
        if (found == server->keys.end() && static_cast<int32_t>(server->keys.size()) >= kSdkMaxKeysPerServer)
            continue;
        const char* internedKey = knownKey ? knownKey : InternForAnswer(list, server, key, false);
        if (!internedKey) continue;
        const char* internedValue = InternForAnswer(list, server, value, true, internedKey);
        if (!internedValue) continue;
        if (found != server->keys.end())
            found->second = internedValue;
        else
            server->keys.emplace_back(internedKey, internedValue);
    }
    return final;
}

void CloseMaster(SdkServerList* list) {
    list->master.Close();
    list->resolver.Cancel();
    list->phase = MasterPhase::kNone;
    list->tail.length = 0;
    list->greetingLength = 0;
}

// Reaching the master failed: back to idle.
int32_t FailListing(SdkServerList* list, int32_t error) {
    CloseMaster(list);
    CloseQuerySockets(list);
    SetState(list, kSdkIdle);
    return error;
}

// The list ends: on to querying what it gave (none after a failed read).
int32_t EndListing(SdkServerList* list, bool failed) {
    CloseMaster(list);
    if (failed) list->abort = true;
    SetState(list, kSdkQuerying);
    return failed ? kSdkMasterReset : kSdkNoError;
}

bool SendAll(os::TcpSocket& socket, const char* text) {
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    return socket.Send(text, length) == length;
}

// Reads the greeting until "\secure\" and its six bytes; sends the answer and
// the list request.
int32_t GreetingStep(SdkServerList* list, uint32_t now) {
    while (list->master.Readable()) {
        if (list->greetingLength >= kMaxGreeting) return FailListing(list, kSdkUnexpectedData);
        const int32_t got =
            list->master.Receive(list->buffer + list->greetingLength, kMaxGreeting - list->greetingLength);
        if (got == os::TcpSocket::kWouldBlock) break;
        if (got <= 0) return FailListing(list, list->greetingLength > 0 ? kSdkUnexpectedData : kSdkMasterReset);
        list->greetingLength += got;
        const uint8_t* found = static_cast<const uint8_t*>(
            memmem(list->buffer, static_cast<size_t>(list->greetingLength), kSecure, kSecureLength));
        if (!found) {
            if (list->greetingLength >= kMaxGreeting) return FailListing(list, kSdkUnexpectedData);
            continue;
        }
        const int32_t start = static_cast<int32_t>(found - list->buffer) + kSecureLength;
        if (list->greetingLength - start < kChallengeLength) continue;

        uint8_t challenge[kChallengeLength];
        std::memcpy(challenge, list->buffer + start, kChallengeLength);
        SDK_EncipherChallenge(reinterpret_cast<const uint8_t*>(list->secretKey), std::strlen(list->secretKey),
                              challenge, kChallengeLength);
        char answer[16];
        SDK_Base64Encode(challenge, kChallengeLength, answer);
        char request[256];
        std::snprintf(request, sizeof(request), "\\gamename\\%s\\gamever\\%s\\location\\0\\validate\\%s\\final\\\\queryid\\1.1\\",
                      list->validateName, "1.6", answer);
        char listRequest[128];
        std::snprintf(listRequest, sizeof(listRequest), "\\list\\%s\\gamename\\%s\\final\\", "cmp", list->gameName);
        if (!SendAll(list->master, request) || !SendAll(list->master, listRequest))
            return FailListing(list, kSdkMasterReset);
        list->phase = MasterPhase::kReading;
        list->tail.length = 0;
        list->listBytes = 0;
        return kSdkNoError;
    }
    if (now - list->listStart > static_cast<uint32_t>(kSdkGreetingTimeout))
        return FailListing(list, list->greetingLength > 0 ? kSdkUnexpectedData : kSdkMasterReset);
    return kSdkNoError;
}

int32_t ListingStep(SdkServerList* list) {
    const uint32_t now = os::GetTickCount();
    if (list->abort) {
        if (list->phase == MasterPhase::kReading) return EndListing(list, false);
        FailListing(list, kSdkNoError);
        return kSdkNoError;
    }
    if (list->phase == MasterPhase::kResolving) {
        os::SocketAddress address;
        const auto status = list->resolver.Poll(&address);
        if (status == os::AsyncResolve::kPending) {
            if (now - list->listStart > static_cast<uint32_t>(kSdkGreetingTimeout))
                return FailListing(list, kSdkNoMaster);
            return kSdkNoError;
        }
        if (status != os::AsyncResolve::kDone) return FailListing(list, kSdkNoMaster);
        address.port = list->masterPort;
        if (list->master.Connect(address) == os::TcpSocket::kConnectFailed)
            return FailListing(list, kSdkMasterReset);
        list->phase = MasterPhase::kConnecting;
    }
    if (list->phase == MasterPhase::kConnecting) {
        const int32_t status = list->master.ConnectStatus();
        if (status == os::TcpSocket::kConnectFailed) return FailListing(list, kSdkMasterReset);
        if (status == os::TcpSocket::kConnectPending) {
            if (now - list->listStart > static_cast<uint32_t>(kSdkGreetingTimeout))
                return FailListing(list, kSdkMasterReset);
            return kSdkNoError;
        }
        list->phase = MasterPhase::kGreeting;
    }
    if (list->phase == MasterPhase::kGreeting) return GreetingStep(list, now);

    // Reading the list: one read a step.
    if (now - list->listStart > static_cast<uint32_t>(kSdkListingTimeout)) return EndListing(list, true);
    if (!list->master.Readable()) return kSdkNoError;
    const int32_t got = list->master.Receive(list->buffer, kListBufferSize - 1);
    if (got == os::TcpSocket::kWouldBlock) return kSdkNoError;
    if (got <= 0) return EndListing(list, true);
    list->listBytes += got;
    // Room for every server the list may keep, twice over.
    if (list->listBytes > static_cast<int64_t>(list->maxServers) * 12 + kListBufferSize)
        return EndListing(list, true);
    if (ParseListRecords(list->tail, list->buffer, got, OnRecord, list)) return EndListing(list, false);
    return kSdkNoError;
}

void LanStep(SdkServerList* list) {
    if (!list->abort) {
        for (int32_t n = 0; n < kSdkLanAnswersPerStep && list->lanSocket.Readable(); ++n) {
            os::SocketAddress from;
            const int32_t got = list->lanSocket.ReceiveFrom(list->datagram, kDatagramSize - 1, &from);
            if (got < 0) break;
            list->datagram[got] = 0;
            if (std::strstr(list->datagram, kFinal)) AddFound(list, from.address, from.port);
        }
        if (os::GetTickCount() - list->lanStart <= static_cast<uint32_t>(kSdkLanListenTime)) return;
    }
    list->lanSocket.Close();
    SetState(list, kSdkQuerying);
}

int32_t Percentage(const SdkServerList* list) {
    const int64_t count = static_cast<int64_t>(list->servers.size());
    return count > 0 ? static_cast<int32_t>(static_cast<int64_t>(list->nextToQuery) * 100 / count) : 100;
}

void QueryStep(SdkServerList* list) {
    const uint32_t now = os::GetTickCount();
    bool anyBusy = false;
    for (int32_t i = 0; i < list->parallel; ++i) {
        QuerySlot& slot = list->slots[i];
        if (!slot.server) continue;
        anyBusy = true;
        // A few datagrams a slot: strangers' are dropped, so they cannot hold back the answer.
        for (int32_t n = 0; n < kSdkDatagramsPerSlot && slot.server && slot.socket.Readable(); ++n) {
            os::SocketAddress from;
            const int32_t got = slot.socket.ReceiveFrom(list->datagram, kDatagramSize - 1, &from);
            if (got < 0) {
                slot.server = nullptr;
                break;
            }
            if (!(from == slot.target)) continue;
            list->datagram[got] = 0;
            SdkServer* server = slot.server;
            if (server->ping == kNoPing) {
                // The first datagram of this answer.
                server->ping = static_cast<uint16_t>(std::min<uint32_t>(now - slot.sendTime, kNoPing - 1));
                if (server->queryType == kSdkQueryStatus || server->queryType == kSdkQueryPlayers)
                    ForgetPlayers(server);
            }
            if (ParseKeyValues(list, server, list->datagram)) {
                slot.server = nullptr;
                server->answered = true;
                Notify(list, kSdkServerUpdated, server, Percentage(list));
            }
        }
    }
    for (int32_t i = 0; i < list->parallel; ++i) {
        QuerySlot& slot = list->slots[i];
        if (slot.server && now - slot.sendTime > static_cast<uint32_t>(kSdkQueryTimeout)) slot.server = nullptr;
    }
    const int32_t count = static_cast<int32_t>(list->servers.size());
    if (list->abort || (list->nextToQuery >= count && !anyBusy)) {
        CloseQuerySockets(list);
        list->abort = false;
        SetState(list, kSdkIdle);
        return;
    }
    for (int32_t i = 0; i < list->parallel && list->nextToQuery < count; ++i) {
        QuerySlot& slot = list->slots[i];
        if (slot.server) continue;
        SdkServer* server = list->servers[list->nextToQuery++];
        // What still waits is left over from the slot's last server (a copy
        // of its answer, one come too late, or its error): the new answer
        // starts clean.
        for (int32_t n = 0; n < kStaleDatagrams && slot.socket.Readable(); ++n)
            slot.socket.ReceiveFrom(list->datagram, kDatagramSize - 1, nullptr);
        slot.server = server;
        slot.target = os::SocketAddress{server->address, server->port};
        slot.sendTime = now;
        // Each query is timed afresh: a server a listing or LAN search asks
        // again keeps no ping (nor players) of an earlier answer.
        server->ping = kNoPing;
        server->answerTexts = 0;
        // Bound to its server, the slot hears no one else.
        slot.socket.Connect(slot.target);
        const char* text = kQueryTexts[server->queryType];
        const int32_t length = static_cast<int32_t>(std::strlen(text));
        // The refusal of the slot's last server (port unreachable) waits on the
        // socket and fails the next send in its place: that send goes again.
        if (slot.socket.SendTo(text, length, slot.target) < 0) slot.socket.SendTo(text, length, slot.target);
    }
}

bool ParseServerAddress(const char* text, int32_t port, uint32_t* address) {
    return os::ParseDottedAddress(text, address) && port > 0 && port <= 65535 &&
           Listable(*address, static_cast<uint16_t>(port));
}

}  // namespace

SdkServerList* SdkServerList_New(const char* gameName, const char* validateGameName, const char* secretKey,
                                 int32_t parallelQueries, SdkListCallback callback, int32_t, void* userData) {
    SDK_SocketStartup();
    auto* list = new SdkServerList;
    CopyText(list->gameName, sizeof(list->gameName), gameName);
    CopyText(list->validateName, sizeof(list->validateName), validateGameName);
    CopyText(list->secretKey, sizeof(list->secretKey), secretKey);
    list->requestedParallel = std::clamp(parallelQueries, 1, kMaxParallel);
    list->slots = std::make_unique<QuerySlot[]>(static_cast<size_t>(list->requestedParallel));
    list->callback = callback;
    list->userData = userData;
    list->servers.reserve(64);
    return list;
}

void SdkServerList_Free(SdkServerList* list) {
    if (!list) return;
    CloseMaster(list);
    CloseQuerySockets(list);
    list->lanSocket.Close();
    for (SdkServer* server : list->servers) delete server;
    delete list;
    SDK_SocketCleanup();
}

void SdkServerList_SetMaster(SdkServerList* list, const char* hostAndPort) {
    if (!list) return;
    list->masterHost[0] = 0;
    list->masterPort = kSdkMasterPort;
    if (!hostAndPort) return;
    CopyText(list->masterHost, sizeof(list->masterHost), hostAndPort);
    if (char* colon = std::strrchr(list->masterHost, ':')) {
        *colon = 0;
        char* end = nullptr;
        errno = 0;
        const long port = std::strtol(colon + 1, &end, 10);
        // A port that does not read leaves no master.
        if (end == colon + 1 || *end || errno || port < 1 || port > 65535)
            list->masterHost[0] = 0;
        else
            list->masterPort = static_cast<uint16_t>(port);
    }
}

void SdkServerList_SetBroadcastAddress(SdkServerList* list, const char* dotted) {
    uint32_t address = 0;
    if (list && os::ParseDottedAddress(dotted, &address)) list->broadcastAddress = address;
}

void SdkServerList_SetMaxServers(SdkServerList* list, int32_t count) {
    if (list) list->maxServers = std::max(count, 0);
}

SdkError SdkServerList_UpdateFromMaster(SdkServerList* list) {
    if (!list) return kSdkUnexpectedData;
    if (list->state != kSdkIdle) return kSdkBusy;
    if (!list->masterHost[0] || !list->secretKey[0]) return kSdkNoMaster;
    list->listType = kSdkQueryStatus;
    if (!OpenQuerySockets(list)) return kSdkNoSocket;
    // Room for every server up front, so that no step grows the table.
    list->known.reserve(static_cast<size_t>(list->maxServers));
    if (!list->master.Open()) {
        CloseQuerySockets(list);
        return kSdkNoSocket;
    }
    list->listStart = os::GetTickCount();
    list->greetingLength = 0;
    list->tail.length = 0;
    if (!list->resolver.Start(list->masterHost, list->masterPort)) {
        CloseMaster(list);
        CloseQuerySockets(list);
        return kSdkNoMaster;
    }
    list->phase = MasterPhase::kResolving;
    os::SocketAddress address;
    const auto status = list->resolver.Poll(&address);
    if (status == os::AsyncResolve::kFailed) {
        CloseMaster(list);
        CloseQuerySockets(list);
        return kSdkNoMaster;
    }
    if (status == os::AsyncResolve::kDone) {
        address.port = list->masterPort;
        if (list->master.Connect(address) == os::TcpSocket::kConnectFailed) {
            CloseMaster(list);
            CloseQuerySockets(list);
            return kSdkMasterReset;
        }
        list->phase = MasterPhase::kConnecting;
    }
    list->nextToQuery = 0;
    list->abort = false;
    SetState(list, kSdkListing);
    return kSdkNoError;
}

SdkError SdkServerList_SearchLAN(SdkServerList* list, int32_t firstPort, int32_t lastPort, int32_t step) {
    if (!list) return kSdkUnexpectedData;
    if (list->state != kSdkIdle) return kSdkBusy;
    if (!OpenQuerySockets(list)) return kSdkNoSocket;
    if (!list->lanSocket.Open() || !list->lanSocket.EnableBroadcast()) {
        list->lanSocket.Close();
        CloseQuerySockets(list);
        return kSdkNoSocket;
    }
    list->listType = kSdkQueryStatus;
    list->known.reserve(static_cast<size_t>(list->maxServers));
    const int32_t first = std::clamp(firstPort, 1, 65535);
    const int32_t last = std::clamp(lastPort, 1, 65535);
    for (int32_t port = first; port <= last; port += std::max(step, 1))
        list->lanSocket.SendTo(kQueryTexts[kSdkQueryStatus], 8,
                               os::SocketAddress{list->broadcastAddress, static_cast<uint16_t>(port)});
    list->lanStart = os::GetTickCount();
    list->nextToQuery = 0;
    list->abort = false;
    SetState(list, kSdkLanSearch);
    return kSdkNoError;
}

SdkError SdkServerList_AddOrUpdateServer(SdkServerList* list, const char* address, int32_t port, int32_t async,
                                         int32_t queryType) {
    if (!list) return kSdkUnexpectedData;
    uint32_t parsed = 0;
    if (!ParseServerAddress(address, port, &parsed)) return kSdkUnexpectedData;
    if (queryType < kSdkQueryBasic || queryType > kSdkQueryStatus) queryType = kSdkQueryStatus;
    const uint16_t shortPort = static_cast<uint16_t>(port);
    int32_t index = FindServer(list, parsed, shortPort);
    if (index < 0 && static_cast<int32_t>(list->servers.size()) >= list->maxServers) return kSdkUnexpectedData;

    if (list->state == kSdkIdle) {
        if (!OpenQuerySockets(list)) return kSdkNoSocket;
        SdkServer* server = nullptr;
        if (index >= 0) {
            server = list->servers[index];
            server->queryType = queryType;
            server->ping = kNoPing;
            list->servers.erase(list->servers.begin() + index);
            Renumber(list, index);
        } else {
            server = NewServer(list, parsed, shortPort, queryType);
        }
        Append(list, server);
        list->nextToQuery = static_cast<int32_t>(list->servers.size()) - 1;
        list->abort = false;
        SetState(list, kSdkQuerying);
        if (!async) {
            for (int32_t n = 0; list->state != kSdkIdle; ++n) {
                if (n == kBlockingMaxSteps) SdkServerList_Halt(list);
                SdkServerList_Think(list);
                if (list->state != kSdkIdle) os::Sleep(kBlockingStepMs);
            }
        }
        return kSdkNoError;
    }

    if (index < 0) {
        list->servers.insert(list->servers.begin() + list->nextToQuery, NewServer(list, parsed, shortPort, queryType));
        Renumber(list, list->nextToQuery);
    } else if (index < list->nextToQuery) {
        SdkServer* server = list->servers[index];
        server->queryType = queryType;
        server->ping = kNoPing;
        FreeSlotOf(list, server);
        // It changes places with the last server handed out, which stays
        // among those handed out: the queue is the same as if the server had
        // been taken out and put in front of it, without moving the rest.
        --list->nextToQuery;
        SdkServer* last = list->servers[list->nextToQuery];
        list->servers[index] = last;
        last->position = index;
        list->servers[list->nextToQuery] = server;
        server->position = list->nextToQuery;
    }
    return kSdkNoError;
}

void SdkServerList_RemoveServer(SdkServerList* list, const char* address, int32_t port) {
    uint32_t parsed = 0;
    if (!list || !os::ParseDottedAddress(address, &parsed) || port < 0 || port > 65535) return;
    const int32_t index = FindServer(list, parsed, static_cast<uint16_t>(port));
    if (index < 0) return;
    SdkServer* server = list->servers[index];
    FreeSlotOf(list, server);
    list->servers.erase(list->servers.begin() + index);
    Renumber(list, index);
    if (index < list->nextToQuery) --list->nextToQuery;
    list->known.erase(ServerKey(server->address, server->port));
    delete server;
}

bool SdkServerList_IsAsking(const SdkServerList* list, const char* address, int32_t port) {
    uint32_t parsed = 0;
    if (!list || list->state == kSdkIdle || !os::ParseDottedAddress(address, &parsed) || port < 0 || port > 65535)
        return false;
    const int32_t index = FindServer(list, parsed, static_cast<uint16_t>(port));
    if (index < 0) return false;
    if (index >= list->nextToQuery) return true;
    const SdkServer* server = list->servers[static_cast<size_t>(index)];
    for (int32_t i = 0; i < list->parallel; ++i)
        if (list->slots[i].server == server) return true;
    return false;
}

int32_t SdkServerList_Think(SdkServerList* list) {
    if (!list) return kSdkUnexpectedData;
    switch (list->state) {
        case kSdkListing:
            return ListingStep(list);
        case kSdkLanSearch:
            LanStep(list);
            break;
        case kSdkQuerying:
            QueryStep(list);
            break;
        default:
            break;
    }
    return kSdkNoError;
}

void SdkServerList_Halt(SdkServerList* list) {
    if (list && list->state != kSdkIdle) list->abort = true;
}

SdkError SdkServerList_Clear(SdkServerList* list) {
    if (!list) return kSdkUnexpectedData;
    if (list->state != kSdkIdle) return kSdkBusy;
    for (SdkServer* server : list->servers) delete server;
    list->servers.clear();
    list->known.clear();
    list->texts.Clear();
    list->newTextBytes = 0;
    list->nextToQuery = 0;
    return kSdkNoError;
}

const char* SdkServerList_ErrorText(int32_t error) {
    switch (error) {
        case kSdkNoError: return "";
        case kSdkNoSocket: return "Unable to create socket";
        case kSdkNoMaster: return "Unable to resolve master";
        case kSdkMasterReset: return "Connection to master reset";
        case kSdkBusy: return "Server List is busy";
        case kSdkUnexpectedData: return "Unexpected data in server list";
        default: return "UNKNOWN ERROR CODE";
    }
}

int32_t SdkServerList_GetState(const SdkServerList* list) { return list ? list->state : kSdkIdle; }

int32_t SdkServerList_Count(const SdkServerList* list) {
    return list ? static_cast<int32_t>(list->servers.size()) : 0;
}

SdkServer* SdkServerList_GetServer(const SdkServerList* list, int32_t index) {
    if (!list || index < 0 || index >= static_cast<int32_t>(list->servers.size())) return nullptr;
    return list->servers[index];
}

int32_t SdkServer_GetPing(const SdkServer* server) { return server ? server->ping : kNoPing; }
bool SdkServer_HasAnswered(const SdkServer* server) { return server && server->answered; }
uint32_t SdkServer_GetAddress(const SdkServer* server) { return server ? server->address : 0; }
const char* SdkServer_GetAddressText(const SdkServer* server) { return server ? server->addressText : ""; }
int32_t SdkServer_GetPort(const SdkServer* server) { return server ? server->port : 0; }

const char* SdkServer_GetStringValue(const SdkServer* server, const char* key, const char* defaultValue) {
    if (!server || !key) return defaultValue;
    if (std::strcmp(key, "hostaddr") == 0) return server->addressText;
    const char* interned = server->texts->Find(key);
    if (!interned) return defaultValue;
    for (const auto& pair : server->keys)
        if (pair.first == interned) return pair.second;
    return defaultValue;
}

int32_t SdkServer_GetIntValue(const SdkServer* server, const char* key, int32_t defaultValue) {
    if (!server || !key) return defaultValue;
    if (std::strcmp(key, "ping") == 0) return server->ping;
    const char* text = SdkServer_GetStringValue(server, key, nullptr);
    if (!text) return defaultValue;
    const long long value = std::strtoll(text, nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

const char* SdkServer_GetPlayerValue(const SdkServer* server, int32_t index, const char* key,
                                     const char* defaultValue) {
    if (!key) return defaultValue;
    char name[128];
    std::snprintf(name, sizeof(name), "%s_%d", key, index);
    return SdkServer_GetStringValue(server, name, defaultValue);
}
