// A master server and query clients on loopback UDP for the query reporter's
// tests: the master records the heartbeats it gets and can send a server the
// "\secure\" challenge; a client sends queries and collects replies.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/os/os_sockets.h"

namespace kntest {

class LoopbackPeer {
public:
    // Bound to an ephemeral port of a loopback address: 127.0.0.x for x from 1,
    // and on through 127.0.1.0 and up for larger numbers (below 2^24 - 1).
    explicit LoopbackPeer(uint32_t host = 1) {
        m_socket.Open();
        m_address = os::SocketAddress{LoopbackHost(host), 0};
        m_socket.Bind(m_address);
        m_address.port = m_socket.LocalPort();
    }
    // 127.a.b.c with a.b.c the host number, in network byte order.
    static uint32_t LoopbackHost(uint32_t host) {
        const uint32_t bytes[4] = {127, host >> 16 & 0xff, host >> 8 & 0xff, host & 0xff};
        return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
    }
    const os::SocketAddress& Address() const { return m_address; }
    bool Bound() const { return m_address.port != 0; }
    std::string Text() const {
        std::string text = "127";
        for (int shift = 8; shift < 32; shift += 8) text += "." + std::to_string(m_address.address >> shift & 0xff);
        return text + ":" + std::to_string(m_address.port);
    }

    void SendTo(const std::string& text, uint16_t port) {
        m_socket.SendTo(text.data(), static_cast<int32_t>(text.size()), os::SocketAddress{os::kLoopbackAddress, port});
    }
    // Everything waiting now.
    std::vector<std::string> Drain() {
        std::vector<std::string> got;
        char buffer[2048];
        while (m_socket.Readable()) {
            const int32_t n = m_socket.ReceiveFrom(buffer, sizeof(buffer), nullptr);
            if (n >= 0) got.emplace_back(buffer, static_cast<size_t>(n));
        }
        return got;
    }

    void SendToAddress(const std::string& text, const os::SocketAddress& to) {
        m_socket.SendTo(text.data(), static_cast<int32_t>(text.size()), to);
    }
    // Everything waiting now, with its senders.
    std::vector<std::pair<std::string, os::SocketAddress>> DrainWithSenders() {
        std::vector<std::pair<std::string, os::SocketAddress>> got;
        char buffer[2048];
        while (m_socket.Readable()) {
            os::SocketAddress from;
            const int32_t n = m_socket.ReceiveFrom(buffer, sizeof(buffer), &from);
            if (n >= 0) got.emplace_back(std::string(buffer, static_cast<size_t>(n)), from);
        }
        return got;
    }

private:
    os::UdpSocket m_socket;
    os::SocketAddress m_address;
};

// The master: heartbeats in, a challenge out.
class FakeMaster : public LoopbackPeer {
public:
    void SendSecure(const std::string& challenge, uint16_t serverPort) { SendTo("\\secure\\" + challenge + "\\", serverPort); }
};

}  // namespace kntest
