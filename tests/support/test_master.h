// A master server and game servers on loopback for the server-list client's
// tests (test-only). The master greets over TCP with "\secure\" and six random
// bytes, checks the "\validate\" answer with the shared cipher and key, and
// serves a scripted list, or the servers it heard heartbeats from, in chosen
// chunks; it can stall, trickle, reset, repeat or flood. A game server answers
// queries with scripted datagrams. Everything moves only when a test calls
// Pump, so a test interleaves both ends in one thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "serverlist/challenge.h"
#include "tests/support/fake_master.h"

namespace kntest {

// Six bytes of a list record: address (network byte order) and port.
inline std::string ListRecord(uint32_t address, uint16_t port) {
    std::string record(6, '\0');
    std::memcpy(&record[0], &address, 4);
    record[4] = static_cast<char>(port >> 8);
    record[5] = static_cast<char>(port & 0xff);
    return record;
}

inline uint32_t Dotted(int a, int b, int c, int d) {
    return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>(c) << 16 |
           static_cast<uint32_t>(d) << 24;
}

class TestMaster : public FakeMaster {
public:
    enum class Mode {
        kServe,    // greeting, then the list and "\final\" once the requests arrive
        kSilent,   // accepts and sends nothing
        kReset,    // resets the connection a pump after `resetAfter` bytes of the list
        kFlood,    // records without end
    };

    // Script.
    Mode mode = Mode::kServe;
    std::string greeting;         // empty: "\secure\" and the challenge
    std::string key = "tK3m9Q";   // the secret key the validate answer is checked with
    std::string list;             // records; empty with `fromHeartbeats`: those heard
    bool fromHeartbeats = false;
    bool final = true;
    int repeat = 1;               // the list sent this many times
    size_t chunk = 0;             // bytes sent a pump; 0: everything at once
    size_t resetAfter = 0;
    std::string challenge;        // empty: six random bytes each connection

    // What happened.
    bool validated = false;
    bool requestSeen = false;
    std::string request;
    int connections = 0;
    std::vector<os::SocketAddress> heard;

    TestMaster() {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = os::kLoopbackAddress;
        const int on = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        bind(m_listen, reinterpret_cast<sockaddr*>(&local), sizeof(local));
        listen(m_listen, 8);
        socklen_t length = sizeof(local);
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&local), &length);
        m_tcpPort = ntohs(local.sin_port);
    }
    ~TestMaster() {
        DropConnection(false);
        if (m_listen >= 0) close(m_listen);
    }
    TestMaster(const TestMaster&) = delete;
    TestMaster& operator=(const TestMaster&) = delete;

    uint16_t TcpPort() const { return m_tcpPort; }
    std::string HostAndPort() const { return "127.0.0.1:" + std::to_string(m_tcpPort); }

    // One round of the master: heartbeats, a new connection, requests in, list out.
    void Pump() {
        for (const auto& [text, from] : DrainWithSenders()) HearHeartbeat(text, from);
        if (m_conn < 0) Accept();
        if (m_conn < 0 || mode == Mode::kSilent) return;
        ReadRequests();
        if (m_conn < 0 || !requestSeen) return;
        SendSome();
    }

private:
    // "\heartbeat\<query port>\gamename\kestrane..." from the server's address.
    void HearHeartbeat(const std::string& text, const os::SocketAddress& from) {
        const std::string tag = "\\heartbeat\\";
        if (text.compare(0, tag.size(), tag) != 0) return;
        const int port = std::atoi(text.c_str() + tag.size());
        if (port <= 0 || port > 65535) return;
        const os::SocketAddress server{from.address, static_cast<uint16_t>(port)};
        for (const auto& known : heard)
            if (known == server) return;
        heard.push_back(server);
    }

    void Accept() {
        m_conn = accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (m_conn < 0) return;
        ++connections;
        const int on = 1;
        setsockopt(m_conn, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        requestSeen = false;
        validated = false;
        request.clear();
        m_out.clear();
        m_sent = 0;
        m_challenge = challenge;
        if (m_challenge.empty()) {
            std::random_device random;
            for (int i = 0; i < 6; ++i) m_challenge += static_cast<char>('A' + random() % 26);
        }
        if (mode == Mode::kSilent) return;
        const std::string hello = greeting.empty() ? "\\secure\\" + m_challenge : greeting;
        Write(hello);
    }

    void ReadRequests() {
        char buffer[1024];
        for (;;) {
            const ssize_t got = recv(m_conn, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                DropConnection(false);
                return;
            }
            if (got < 0) break;
            request.append(buffer, static_cast<size_t>(got));
        }
        if (requestSeen) return;
        const size_t at = request.find("\\list\\");
        if (at == std::string::npos || request.find("\\final\\", at) == std::string::npos) return;
        requestSeen = true;
        validated = Validate();
        if (!validated) {
            DropConnection(true);
            return;
        }
        const std::string records = list.empty() && fromHeartbeats ? HeardRecords() : list;
        for (int i = 0; i < repeat; ++i) m_out += records;
        if (final) m_out += "\\final\\";
    }

    bool Validate() const {
        const std::string tag = "\\validate\\";
        const size_t at = request.find(tag);
        if (at == std::string::npos) return false;
        const size_t end = request.find('\\', at + tag.size());
        const std::string answer = request.substr(at + tag.size(), end - at - tag.size());
        uint8_t bytes[6];
        std::memcpy(bytes, m_challenge.data(), 6);
        SDK_EncipherChallenge(reinterpret_cast<const uint8_t*>(key.data()), key.size(), bytes, 6);
        char expected[16];
        SDK_Base64Encode(bytes, 6, expected);
        return answer == expected;
    }

    std::string HeardRecords() const {
        std::string records;
        for (const auto& server : heard) records += ListRecord(server.address, server.port);
        return records;
    }

    void SendSome() {
        if (mode == Mode::kFlood) {
            std::string burst;
            for (int i = 0; i < 1000; ++i, ++m_flood)
                burst += ListRecord(Dotted(127, 10 + (m_flood >> 16 & 0xff), m_flood >> 8 & 0xff, m_flood & 0xff), 28672);
            Write(burst);
            return;
        }
        if (m_sent >= m_out.size() && mode != Mode::kReset) return;
        size_t count = chunk ? std::min(chunk, m_out.size() - m_sent) : m_out.size() - m_sent;
        if (mode == Mode::kReset) {
            // The bytes before the reset go out a pump before it.
            if (m_sent >= resetAfter) {
                DropConnection(true);
                return;
            }
            count = std::min(count, resetAfter - m_sent);
        }
        const size_t written = Write(m_out.substr(m_sent, count));
        m_sent += written;
    }

    size_t Write(const std::string& bytes) {
        if (m_conn < 0 || bytes.empty()) return 0;
        const ssize_t sent = send(m_conn, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        return sent > 0 ? static_cast<size_t>(sent) : 0;
    }

    void DropConnection(bool reset) {
        if (m_conn < 0) return;
        if (reset) {
            const linger hard{1, 0};
            setsockopt(m_conn, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
        }
        close(m_conn);
        m_conn = -1;
    }

    int m_listen = -1;
    int m_conn = -1;
    uint16_t m_tcpPort = 0;
    std::string m_challenge;
    std::string m_out;
    size_t m_sent = 0;
    uint32_t m_flood = 0;
};

// A game server on 127.0.0.x answering every query with its scripted
// datagrams; with `split`, one datagram a pump.
class TestGameServer : public LoopbackPeer {
public:
    explicit TestGameServer(uint32_t host = 1) : LoopbackPeer(host) {}

    std::vector<std::string> reply = {"\\hostname\\Test Server\\mapname\\antarctica\\gamever\\2.0\\numplayers\\1"
                                      "\\maxplayers\\16\\player_0\\Alpha\\final\\\\queryid\\1.1"};
    bool split = false;
    bool silent = false;
    int queries = 0;
    std::string lastQuery;
    os::SocketAddress lastAsker;

    void Pump() {
        for (const auto& [text, from] : DrainWithSenders()) {
            ++queries;
            lastQuery = text;
            lastAsker = from;
            if (silent) continue;
            if (split) {
                m_next = 0;
                continue;
            }
            for (const std::string& datagram : reply) SendToAddress(datagram, from);
        }
        if (split && !silent && m_next < reply.size()) SendToAddress(reply[m_next++], lastAsker);
    }

private:
    size_t m_next = SIZE_MAX;
};

}  // namespace kntest
