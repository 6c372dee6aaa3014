#include "serverlist/query_reporter.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "platform/os/os_ticks.h"
#include "serverlist/challenge.h"
#include "serverlist/sdk_socket.h"

QueryReporter g_QueryReporter;

namespace {

const char* const kKeywords[] = {"basic", "info", "rules", "players", "status", "packets", "echo", "secure"};
enum Keyword { kBasic, kInfo, kRules, kPlayers, kStatus, kPackets, kEcho, kSecure };

constexpr int32_t kTokenUnit = 1000;
constexpr uint32_t kMaxRefill = 100000;  // ms counted towards a refill

// The value after "\keyword\" up to the next backslash, cut to 255
// characters; false when the keyword is absent.
bool FindValue(const char* query, const char* keyword, char (&value)[256]) {
    char pattern[16];
    std::snprintf(pattern, sizeof(pattern), "\\%s\\", keyword);
    const char* found = std::strstr(query, pattern);
    if (!found) return false;
    const char* start = found + std::strlen(pattern);
    const char* end = std::strchr(start, '\\');
    const size_t length = std::min<size_t>(end ? static_cast<size_t>(end - start) : std::strlen(start), sizeof(value) - 1);
    std::memcpy(value, start, length);
    value[length] = '\0';
    return true;
}

// "host[:port]" into the master's address; false when empty or unresolved.
bool ResolveMaster(const char* master, os::SocketAddress* out) {
    if (!master || !*master) return false;
    char host[256];
    std::snprintf(host, sizeof(host), "%s", master);
    uint16_t port = QueryReporter::kMasterPort;
    if (char* colon = std::strchr(host, ':')) {
        *colon = '\0';
        const long value = std::strtol(colon + 1, nullptr, 10);
        if (value > 0 && value <= 65535) port = static_cast<uint16_t>(value);
    }
    return host[0] && os::ResolveAddress(host, port, out);
}

}  // namespace

void QueryReporter::AppendValue(char* out, int32_t size, const char* text) {
    if (!out || size <= 0 || !text) return;
    int32_t length = static_cast<int32_t>(strnlen(out, static_cast<size_t>(size)));
    for (; *text && length < size - 1; ++text) out[length++] = *text == '\\' ? '/' : *text;
    out[std::min(length, size - 1)] = '\0';
}

void QueryReporter::AppendFormat(char* out, int32_t size, const char* format, ...) {
    if (!out || size <= 0) return;
    const size_t length = strnlen(out, static_cast<size_t>(size));
    if (length >= static_cast<size_t>(size) - 1) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(out + length, static_cast<size_t>(size) - length, format, args);
    va_end(args);
}

int32_t QueryReporter::Init(const Setup& setup) {
    CloseSockets();
    SDK_SocketStartup();
    if (!m_Socket.Open()) return kNoSocket;
    os::SocketAddress local;
    const char* address = setup.localAddress && std::strcmp(setup.localAddress, "127.0.0.1") != 0 ? setup.localAddress : nullptr;
    bool bound = false;
    for (int32_t i = 0; i < kPortsTried && !bound; ++i) {
        const int32_t port = setup.basePort + i;
        if (port > 65535) break;
        bound = os::ResolveAddress(address, static_cast<uint16_t>(port), &local) && m_Socket.Bind(local);
        if (setup.basePort == 0) break;
    }
    if (!bound) {
        m_Socket.Close();
        return kNoPort;
    }
    m_Port = m_Socket.LocalPort();
    m_LastHeartbeat = 0;
    m_HeartbeatSent = false;
    m_QueryId = 1;
    m_PacketNumber = 0;
    m_StateChangeCounter = 1;
    for (Source& source : m_Sources) source = Source();
    // A key of this start, so that nobody can pick addresses that share slots.
    m_HashKey = static_cast<uint32_t>(std::random_device{}());
    m_SentNext = 0;
    m_SentCount = 0;
    m_DropReported = false;
    m_Dropped = 0;
    std::snprintf(m_GameName, sizeof(m_GameName), "%s", setup.gameName ? setup.gameName : "");
    std::snprintf(m_Key, sizeof(m_Key), "%s", setup.secretKey ? setup.secretKey : "");
    m_KeyLength = static_cast<int32_t>(std::strlen(m_Key));
    for (int32_t i = 0; i < 4; ++i) m_Answers[i] = setup.answers[i];
    m_User = setup.user;
    m_ReportFn = setup.report;
    m_HasMaster = ResolveMaster(setup.master, &m_Master);
    return kStarted;
}

void QueryReporter::CloseSockets() {
    if (!m_Socket.IsOpen()) return;
    m_Socket.Close();
    m_Port = 0;
    SDK_SocketCleanup();
}

void QueryReporter::SetSendHook(SendHook hook, void* user) {
    m_SendHook = hook;
    m_SendUser = user;
}

void QueryReporter::Process() {
    CheckHeartbeat();
    ReceiveQueries();
}

void QueryReporter::ProcessQueries() { ReceiveQueries(); }

// Ticks wrap at 2^32: the time since the last heartbeat is the unsigned difference.
void QueryReporter::CheckHeartbeat() {
    if (!m_HasMaster || !m_Socket.IsOpen()) return;
    const uint32_t since = os::GetTickCount() - m_LastHeartbeat;
    if (!m_HeartbeatSent || since > kHeartbeatPeriod) {
        SendHeartbeat(false);
    } else if (m_StateChangeCounter > 0 && since >= kQuickHeartbeatGap) {
        SendHeartbeat(true);
        if (++m_StateChangeCounter > kQuickHeartbeats) m_StateChangeCounter = 0;
    }
}

void QueryReporter::SendHeartbeat(bool stateChanged) {
    if (!m_HasMaster || !m_Socket.IsOpen()) return;
    char text[160];
    std::snprintf(text, sizeof(text), "\\heartbeat\\%d\\gamename\\%s%s", m_Port, m_GameName,
                  stateChanged ? "\\statechanged\\1" : "");
    Send(text, static_cast<int32_t>(std::strlen(text)), m_Master);
    m_LastHeartbeat = os::GetTickCount();
    m_HeartbeatSent = true;
}

void QueryReporter::Report(const char* line) {
    if (m_ReportFn) m_ReportFn(line, m_User);
}

// The slot of an address: looked for among the few slots its hash points
// at; a new address takes an empty one, else the one with the most tokens
// (the nearest to a fresh burst, so pushing it out gains its address the
// least).
QueryReporter::Source* QueryReporter::FindSource(uint32_t address, uint32_t now) {
    uint32_t hash = (address ^ m_HashKey) * 0x9E3779B1u;
    hash ^= hash >> 15;
    Source* chosen = nullptr;
    int32_t chosenTokens = -1;
    for (int32_t i = 0; i < kSourceProbe; ++i) {
        Source& entry = m_Sources[(hash + static_cast<uint32_t>(i)) & (kSourceSlots - 1)];
        if (!entry.m_Used) {
            if (chosenTokens < kSourceBurst * kTokenUnit + 1) {
                chosen = &entry;
                chosenTokens = kSourceBurst * kTokenUnit + 1;
            }
            continue;
        }
        const uint32_t since = std::min(now - entry.m_LastTick, kMaxRefill);
        entry.m_LastTick = now;
        entry.m_Tokens = std::min<int32_t>(entry.m_Tokens + static_cast<int32_t>(since), kSourceBurst * kTokenUnit);
        if (entry.m_Address == address) return &entry;
        if (entry.m_Tokens > chosenTokens) {
            chosen = &entry;
            chosenTokens = entry.m_Tokens;
        }
    }
    *chosen = Source{address, now, kSourceBurst * kTokenUnit, 1};
    return chosen;
}

// Room for a whole reply: at most 95 packets went out in the last 1000 ms,
// so that a reply of five keeps any second within 100 (the send times are
// kept in order, newest last).
bool QueryReporter::ReplyRoom(uint32_t now) const {
    constexpr int32_t kBefore = kRepliesPerSecond - kMaxPacketsPerQuery + 1;
    if (m_SentCount < kBefore) return true;
    const int32_t index = (m_SentNext - kBefore + kRepliesPerSecond) % kRepliesPerSecond;
    return now - m_SentTimes[index] >= 1000;
}

bool QueryReporter::Admit(const os::SocketAddress& sender, uint32_t now) {
    Source* source = FindSource(sender.address, now);
    if (source->m_Tokens >= kTokenUnit && ReplyRoom(now)) {
        source->m_Tokens -= kTokenUnit;
        return true;
    }
    ReportDropped(now);
    return false;
}

void QueryReporter::ReportDropped(uint32_t now) {
    ++m_Dropped;
    if (m_DropReported && now - m_LastDropReport < 1000) return;
    char line[96];
    std::snprintf(line, sizeof(line), "QueryReporter: %d queries over budget dropped\n", m_Dropped);
    Report(line);
    m_DropReported = true;
    m_LastDropReport = now;
    m_Dropped = 0;
}

void QueryReporter::ReceiveQueries() {
    if (m_Port == 0 || !m_Socket.IsOpen()) return;
    for (int32_t i = 0; i < kMaxDatagramsPerFrame; ++i) {
        char query[kMaxQuery + 1];
        os::SocketAddress sender;
        const int32_t got = m_Socket.ReceiveFrom(query, kMaxQuery, &sender);
        if (got < 0) {
            if (!m_Socket.Readable()) break;  // nothing more waiting
            continue;                         // an error skips that datagram
        }
        query[got] = '\0';
        if (Admit(sender, os::GetTickCount())) ParseQuery(query, sender);
    }
}

void QueryReporter::ParseQuery(const char* query, const os::SocketAddress& sender) {
    if (!query) return;
    // Every packet of a reply carries its query id, and no query does: such a
    // datagram is another server's reply, sent here under a forged sender.
    // Answered, it would be answered back, and the two servers would go on
    // spending their reply budgets on each other for good.
    if (std::strstr(query, "\\queryid\\")) return;
    m_Sender = sender;
    m_Reply[0] = '\0';
    m_ReplyLength = 0;
    m_PacketNumber = 0;
    // Past the largest id the count starts again at 1: replies never carry a
    // negative or zero id, however long the server runs.
    m_QueryId = m_QueryId == std::numeric_limits<int32_t>::max() ? 1 : m_QueryId + 1;
    if (m_StateChangeCounter > 0) m_StateChangeCounter = 0;

    bool present[8] = {};
    char echo[256] = {}, challenge[256] = {}, ignored[256];
    for (int32_t k = 0; k < 8; ++k) {
        present[k] = FindValue(query, kKeywords[k], k == kEcho ? echo : k == kSecure ? challenge : ignored);
    }
    // A challenge too long for its answer gets no reply at all.
    if (present[kSecure] && std::strlen(challenge) > static_cast<size_t>(kMaxChallenge)) return;

    // Each answer once, whatever keywords overlap; "packets" sends each alone.
    bool wanted[4] = {};
    for (int32_t a = 0; a < 4; ++a) wanted[a] = present[a] || present[kStatus] || present[kPackets];
    for (int32_t a = 0; a < 4; ++a) {
        if (!wanted[a]) continue;
        Answer(a);
        if (present[kPackets] && a < 3) SendPacket(false);
    }
    if (present[kEcho]) {
        char text[300];
        std::snprintf(text, sizeof(text), "\\echo\\%s", echo);
        AppendReply(text);
    }
    if (challenge[0] && m_KeyLength > 0) {
        uint8_t data[kMaxChallenge];
        const size_t length = std::strlen(challenge);
        std::memcpy(data, challenge, length);
        SDK_EncipherChallenge(reinterpret_cast<const uint8_t*>(m_Key), static_cast<size_t>(m_KeyLength), data, length);
        char encoded[4 * (kMaxChallenge / 3 + 1) + 16] = "\\validate\\";
        SDK_Base64Encode(data, length, encoded + std::strlen(encoded));
        AppendReply(encoded);
    }
    AppendReply("\\final\\");
    SendPacket(true);
}

void QueryReporter::Answer(int32_t which) {
    if (!m_Answers[which]) return;
    m_AnswerBuffer[0] = '\0';
    m_Answers[which](m_AnswerBuffer, kBufferSize, m_User);
    m_AnswerBuffer[kBufferSize - 1] = '\0';
    // An answer that filled its buffer was cut short: its last pair may be a
    // key without its value or a cut key, which would shift every later key
    // (the end mark too) into a value. That pair goes.
    const size_t length = std::strlen(m_AnswerBuffer);
    if (length >= static_cast<size_t>(kBufferSize) - 1) {
        size_t keyStart = 0;
        int32_t slashes = 0;
        for (size_t i = 0; i < length; ++i) {
            if (m_AnswerBuffer[i] != '\\') continue;
            if (slashes % 2 == 0) keyStart = i;
            ++slashes;
        }
        m_AnswerBuffer[keyStart] = '\0';
    }
    AppendReply(m_AnswerBuffer);
}

void QueryReporter::AppendReply(const char* text) {
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    if (m_ReplyLength + length < kMaxReply) {
        AppendPiece(text, length);
        return;
    }
    if (length <= kMaxReply) {
        SendPacket(false);
        AppendPiece(text, length);
        return;
    }
    // Too long for one packet: cut before a key (an even-numbered backslash)
    // below 1350 characters; a text without one is dropped.
    int32_t cut = -1, slashes = 0;
    for (int32_t i = 0; i < std::min(length, kMaxReply); ++i) {
        if (text[i] != '\\') continue;
        if (slashes % 2 == 0 && i > 0) cut = i;
        ++slashes;
    }
    if (cut <= 0) return;
    char head[kBufferSize];
    std::memcpy(head, text, static_cast<size_t>(cut));
    head[cut] = '\0';
    AppendReply(head);
    AppendReply(text + cut);
}

void QueryReporter::AppendPiece(const char* text, int32_t length) {
    std::memcpy(m_Reply + m_ReplyLength, text, static_cast<size_t>(length));
    m_ReplyLength += length;
    m_Reply[m_ReplyLength] = '\0';
}

// A reply has at most five packets: a sixth would-be packet's text is dropped,
// so that the last one (with "\final\") always goes.
void QueryReporter::SendPacket(bool last) {
    if (m_ReplyLength == 0) return;
    if (!last && m_PacketNumber >= kMaxPacketsPerQuery - 1) {
        m_ReplyLength = 0;
        m_Reply[0] = '\0';
        return;
    }
    char packet[kBufferSize + 32];
    const int written = std::snprintf(packet, sizeof(packet), "%s\\queryid\\%d.%d", m_Reply, m_QueryId, ++m_PacketNumber);
    Send(packet, std::min<int32_t>(written, static_cast<int32_t>(sizeof(packet)) - 1), m_Sender);
    m_SentTimes[m_SentNext] = os::GetTickCount();
    m_SentNext = (m_SentNext + 1) % kRepliesPerSecond;
    m_SentCount = std::min(m_SentCount + 1, kRepliesPerSecond);
    m_ReplyLength = 0;
    m_Reply[0] = '\0';
}

void QueryReporter::Send(const char* data, int32_t length, const os::SocketAddress& to) {
    if (m_SendHook) {
        m_SendHook(data, length, to, m_SendUser);
        return;
    }
    m_Socket.SendTo(data, length, to);
}
