// The server-list query reporter: one UDP socket bound to the first free port
// from a base port, answers to backslash-separated status queries in packets
// of at most 1350 characters, heartbeats to the master server and the
// challenge answer that proves the game's key. The game supplies four answers
// (basic, info, rules, players). Fixed buffers; nothing is allocated per query.
//
// Queries are outside input. Each source address may send a burst of 10 and
// then one a second (kept in a hashed table of 4096 entries, so that a flood
// of addresses does not push one out to a fresh burst), and all sources
// together get at most 100 reply packets in any second: a query is taken only
// while the packets sent in the last second leave room for its reply (at most
// five packets whatever its keywords). A datagram over either budget is dropped
// before it is parsed (one console line a second at most). Up to 512 datagrams
// are read a frame, so that a flood from one address spends its own budget
// and not the others' turn.
#pragma once

#include <cstdint>

#include "platform/os/os_sockets.h"

class QueryReporter {
public:
    using AnswerFn = void (*)(char* out, int32_t size, void* user);
    using SendHook = void (*)(const char* data, int32_t length, const os::SocketAddress& to, void* user);
    using ReportFn = void (*)(const char* line, void* user);

    static constexpr int32_t kMaxReply = 1350;
    static constexpr int32_t kBufferSize = 1400;
    static constexpr int32_t kMaxQuery = 255;
    static constexpr int32_t kMaxChallenge = 128;
    static constexpr int32_t kPortsTried = 100;
    static constexpr int32_t kMaxDatagramsPerFrame = 512;
    static constexpr int32_t kMaxPacketsPerQuery = 5;
    static constexpr int32_t kSourceSlots = 4096;  // a power of two
    static constexpr int32_t kSourceProbe = 8;     // slots looked at for one address
    static constexpr int32_t kSourceBurst = 10;
    static constexpr int32_t kRepliesPerSecond = 100;  // reply packets in any 1000 ms
    static constexpr uint32_t kHeartbeatPeriod = 300000;
    static constexpr uint32_t kQuickHeartbeatGap = 30001;
    static constexpr int32_t kQuickHeartbeats = 10;
    static constexpr uint16_t kMasterPort = 27900;

    enum InitResult : int32_t { kStarted = 0, kNoSocket = 1, kNoPort = 2 };

    struct Setup {
        const char* localAddress = nullptr;  // null: any
        uint16_t basePort = 28672;           // 0: the system chooses
        const char* gameName = "kestrane";
        const char* secretKey = "";          // empty: no validate answer
        const char* master = "";             // "host[:port]"; empty: no heartbeats
        AnswerFn answers[4] = {};            // basic, info, rules, players
        void* user = nullptr;
        ReportFn report = nullptr;           // console lines
    };

    int32_t Init(const Setup& setup);
    void CloseSockets();
    // Heartbeat check, then the queries waiting.
    void Process();
    void ProcessQueries();
    void CheckHeartbeat();
    void SendHeartbeat(bool stateChanged);
    void SendStateChanged() { SendHeartbeat(true); }
    void ReceiveQueries();
    // Answers one query; replies go to the sender (through the hook when set).
    // A datagram holding a query id is a reply, not a query: never answered.
    void ParseQuery(const char* query, const os::SocketAddress& sender);
    void SetSendHook(SendHook hook, void* user);

    uint16_t GetPort() const { return m_Port; }
    int32_t GetQueryId() const { return m_QueryId; }
    // The id the count goes on from (tests reach its wrap with it).
    void SetQueryId(int32_t id) { m_QueryId = id; }
    int32_t GetStateChangeCounter() const { return m_StateChangeCounter; }
    bool HasMaster() const { return m_HasMaster; }

    // Appends `text` to `out` (capacity `size`) with every backslash made a
    // slash, so that a value can never start a key of its own.
    static void AppendValue(char* out, int32_t size, const char* text);
    // Appends formatted text, cut to the buffer.
    static void AppendFormat(char* out, int32_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

private:
    struct Source {
        uint32_t m_Address = 0;
        uint32_t m_LastTick = 0;
        int32_t m_Tokens = 0;   // thousandths of a query
        uint8_t m_Used = 0;
    };

    bool Admit(const os::SocketAddress& sender, uint32_t now);
    Source* FindSource(uint32_t address, uint32_t now);
    bool ReplyRoom(uint32_t now) const;
    void ReportDropped(uint32_t now);
    void Report(const char* line);
    void Answer(int32_t which);
    void AppendReply(const char* text);
    void AppendPiece(const char* text, int32_t length);
    void SendPacket(bool last);
    void Send(const char* data, int32_t length, const os::SocketAddress& to);

    os::UdpSocket m_Socket;
    char m_GameName[65] = {};
    char m_Key[33] = {};
    int32_t m_KeyLength = 0;
    AnswerFn m_Answers[4] = {};
    void* m_User = nullptr;
    ReportFn m_ReportFn = nullptr;
    SendHook m_SendHook = nullptr;
    void* m_SendUser = nullptr;
    os::SocketAddress m_Master;
    bool m_HasMaster = false;
    uint32_t m_LastHeartbeat = 0;
    bool m_HeartbeatSent = false;
    int32_t m_QueryId = 1;
    int32_t m_PacketNumber = 0;
    uint16_t m_Port = 0;
    int32_t m_StateChangeCounter = 1;
    // Per query.
    os::SocketAddress m_Sender;
    char m_Reply[kBufferSize] = {};
    int32_t m_ReplyLength = 0;
    char m_AnswerBuffer[kBufferSize] = {};
    // Budgets: per address, and the send times of the last reply packets.
    Source m_Sources[kSourceSlots];
    uint32_t m_HashKey = 0;
    uint32_t m_SentTimes[kRepliesPerSecond] = {};
    int32_t m_SentNext = 0;
    int32_t m_SentCount = 0;
    uint32_t m_LastDropReport = 0;
    bool m_DropReported = false;
    int32_t m_Dropped = 0;
};

// The module-wide reporter.
extern QueryReporter g_QueryReporter;
