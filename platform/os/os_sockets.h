// A thin layer over the system's UDP sockets: IPv4 addresses, non-blocking
// readiness tests and datagrams. Addresses hold the IPv4 address in network
// byte order and the port in host order.
#pragma once

#include <cstdint>

namespace os {

struct SocketAddress {
    uint32_t address = 0;  // network byte order; 0 any
    uint16_t port = 0;     // host order
    bool operator==(const SocketAddress&) const = default;
};

constexpr uint32_t kLoopbackAddress = 0x0100007f;  // 127.0.0.1 in network byte order on this machine

// A dotted address, or a host name looked up by name; false when neither works.
bool ResolveAddress(const char* name, uint16_t port, SocketAddress* out);

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket() { Close(); }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool Open();
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    bool Bind(const SocketAddress& local);
    // The port the socket is bound to; 0 when unknown.
    uint16_t LocalPort() const;
    // A datagram waits (zero time-out).
    bool Readable() const;
    // One datagram into `out` (cut to `capacity`); -1 on an error.
    int32_t ReceiveFrom(void* out, int32_t capacity, SocketAddress* from);
    int32_t SendTo(const void* data, int32_t length, const SocketAddress& to);

private:
    int m_fd = -1;
};

}  // namespace os
