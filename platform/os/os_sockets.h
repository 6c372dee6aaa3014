// A thin layer over the system's sockets: IPv4 addresses, non-blocking
// readiness tests, datagrams, stream connections made without waiting and a
// host-name lookup on a thread of its own. Addresses hold the IPv4 address in
// network byte order and the port in host order.
#pragma once

#include <cstdint>
#include <memory>

namespace os {

struct SocketAddress {
    uint32_t address = 0;  // network byte order; 0 any
    uint16_t port = 0;     // host order
    bool operator==(const SocketAddress&) const = default;
};

constexpr uint32_t kLoopbackAddress = 0x0100007f;  // 127.0.0.1 in network byte order on this machine

// A dotted address, or a host name looked up by name; false when neither works.
// A lookup by name waits for the system's answer.
bool ResolveAddress(const char* name, uint16_t port, SocketAddress* out);
// A dotted IPv4 address only ("a.b.c.d"); false for anything else.
bool ParseDottedAddress(const char* text, uint32_t* address);

// The lookup by name that AsyncResolve's thread runs: the system's
// (ResolveAddress) unless another is put in, as tests do to hold a lookup
// back. Gives the one it replaced; a lookup already started keeps its own.
using NameLookupFn = bool (*)(const char* name, uint16_t port, SocketAddress* out);
NameLookupFn SetNameLookup(NameLookupFn lookup);

// A host-name lookup that never makes its caller wait: a dotted address is
// done at once, a name is looked up on a thread of its own. Dropping the
// lookup (or its owner) while the thread runs leaves the thread to finish
// alone.
class AsyncResolve {
public:
    enum Status { kIdle, kPending, kDone, kFailed };
    AsyncResolve() = default;
    ~AsyncResolve() { Cancel(); }
    AsyncResolve(const AsyncResolve&) = delete;
    AsyncResolve& operator=(const AsyncResolve&) = delete;

    // False when no thread could be started (the status is then kFailed).
    bool Start(const char* name, uint16_t port);
    // kDone fills `out`.
    Status Poll(SocketAddress* out);
    void Cancel();

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    Status m_status = kIdle;
    SocketAddress m_address;
};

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
    // Takes datagrams from that address only (the system drops the others).
    bool Connect(const SocketAddress& peer);
    // Lets the socket send to broadcast addresses.
    bool EnableBroadcast();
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

// A stream connection opened without waiting: Connect starts it, ConnectStatus
// tells when it is made. Reads and writes never wait, and a write to a
// connection the peer closed fails instead of raising a signal.
class TcpSocket {
public:
    static constexpr int32_t kWouldBlock = -2;
    enum ConnectResult : int32_t { kConnectFailed = -1, kConnectPending = 0, kConnected = 1 };

    TcpSocket() = default;
    ~TcpSocket() { Close(); }
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    bool Open();
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int32_t Connect(const SocketAddress& to);
    // Zero time-out.
    int32_t ConnectStatus() const;
    // Something to read, or the peer closed or failed (zero time-out).
    bool Readable() const;
    // Bytes read; 0 when the peer closed; -1 on an error; kWouldBlock when nothing waits.
    int32_t Receive(void* out, int32_t capacity);
    // Bytes written (perhaps fewer than asked); -1 on an error; kWouldBlock when full.
    int32_t Send(const void* data, int32_t length);

private:
    int m_fd = -1;
};

}  // namespace os
