/*
 * Puts IPv4 sockets and name lookup behind small classes that can be polled. AsyncResolve settles
 * a dotted address in Start itself and gives another name to a detached thread, which answers
 * through a shared block that Poll reads under a mutex. Both socket classes hold one descriptor,
 * -1 while closed: Open comes before the other calls, which report failure or nothing without it.
 * For a stream, Connect starts the connection and ConnectStatus is asked until it stops giving
 * kConnectPending.
 */
#include "os_sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace os {
namespace {

// Only the port is converted, since the address is already in network order: port 80 is stored as
// the bytes 00 50 on any machine.
sockaddr_in ToSystem(const SocketAddress& address) {
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = htons(address.port);
    out.sin_addr.s_addr = address.address;
    return out;
}

}  // namespace

bool ResolveAddress(const char* name, uint16_t port, SocketAddress* out) {
    if (!out) return false;
    *out = SocketAddress{0, port};
    // A null name leaves address 0, which Bind takes as all local interfaces.
    if (!name) return true;
    in_addr parsed{};
    if (inet_pton(AF_INET, name, &parsed) == 1) {
        out->address = parsed.s_addr;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing the same address once per type; the
    // first entry is the one used.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return false;
    // The cast holds because the hints ask for AF_INET alone. The address is copied out before the
    // list is freed.
    out->address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

// `address` may be null for a mere test, and is left untouched when the text does not parse.
bool ParseDottedAddress(const char* text, uint32_t* address) {
    in_addr parsed{};
    if (!text || inet_pton(AF_INET, text, &parsed) != 1) return false;
    if (address) *address = parsed.s_addr;
    return true;
}

namespace {
std::atomic<NameLookupFn> g_nameLookup{&ResolveAddress};
}  // namespace

// Null puts ResolveAddress back, so the stored pointer is never null and the lookup thread can
// call it untested.
NameLookupFn SetNameLookup(NameLookupFn lookup) { return g_nameLookup.exchange(lookup ? lookup : &ResolveAddress); }

// Held by a shared_ptr on each side, so the block lives until the later of the thread and the
// AsyncResolve lets go. The thread can thus write its answer even after Cancel.
struct AsyncResolve::Shared {
    std::mutex mutex;
    bool done = false;
    bool found = false;
    uint32_t address = 0;
};

bool AsyncResolve::Start(const char* name, uint16_t port) {
    // An earlier lookup is dropped first; its late answer then lands in a block that Poll no
    // longer reads.
    Cancel();
    m_address = SocketAddress{0, port};
    if (ParseDottedAddress(name, &m_address.address)) {
        m_status = kDone;
        return true;
    }
    // Set before the thread is tried, so an empty name and a thread that will not start both end
    // as kFailed. The empty name still returns true, as false is kept for the missing thread.
    m_status = kFailed;
    if (!name || !*name) return true;
    auto shared = std::make_shared<Shared>();
    try {
        // The thread takes copies of the name and the lookup, as the caller's text may be gone
        // before it runs. The port goes in as 0 because m_address already holds the real one.
        std::thread([shared, text = std::string(name), lookup = g_nameLookup.load()] {
            SocketAddress found;
            const bool ok = lookup(text.c_str(), 0, &found);
            // Locked only after the lookup has returned, so Poll does not wait behind it.
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->found = ok;
            shared->address = found.address;
            shared->done = true;
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    // Pending is entered only with the block in place, because Poll uses m_shared untested in that
    // state.
    m_shared = std::move(shared);
    m_status = kPending;
    return true;
}

AsyncResolve::Status AsyncResolve::Poll(SocketAddress* out) {
    if (m_status == kPending) {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (m_shared->done) {
            m_status = m_shared->found ? kDone : kFailed;
            // Only the address is taken over; the port stays the one given to Start.
            m_address.address = m_shared->address;
        }
    }
    if (m_status == kDone && out) *out = m_address;
    return m_status;
}

// Does not stop a running thread, only lets go of its block; the thread's own copy frees it at the
// end.
void AsyncResolve::Cancel() {
    m_shared.reset();
    m_status = kIdle;
}

bool UdpSocket::Open() {
    Close();
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return m_fd >= 0;
}

void UdpSocket::Close() {
    if (m_fd >= 0) close(m_fd);
    // Back to -1, so that a second Close or the destructor cannot close a number the system has
    // since given to another file.
    m_fd = -1;
}

bool UdpSocket::Bind(const SocketAddress& local) {
    const sockaddr_in address = ToSystem(local);
    return m_fd >= 0 && bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

bool UdpSocket::Connect(const SocketAddress& peer) {
    const sockaddr_in address = ToSystem(peer);
    return m_fd >= 0 && connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

bool UdpSocket::EnableBroadcast() {
    const int on = 1;
    return m_fd >= 0 && setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) == 0;
}

// After a Bind to port 0 this tells which port the system picked.
uint16_t UdpSocket::LocalPort() const {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (m_fd < 0 || getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

bool UdpSocket::Readable() const {
    if (m_fd < 0) return false;
    pollfd entry{m_fd, POLLIN, 0};
    return poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0;
}

int32_t UdpSocket::ReceiveFrom(void* out, int32_t capacity, SocketAddress* from) {
    if (m_fd < 0 || capacity < 0) return -1;
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    // MSG_DONTWAIT is needed on the call because the descriptor itself is opened blocking. An
    // empty queue gives -1 as well, so Readable is asked first to tell it from an error; 0 is an
    // empty datagram.
    const ssize_t got = recvfrom(m_fd, out, static_cast<size_t>(capacity), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&address), &length);
    if (got < 0) return -1;
    if (from) *from = SocketAddress{address.sin_addr.s_addr, ntohs(address.sin_port)};
    return static_cast<int32_t>(got);
}

int32_t UdpSocket::SendTo(const void* data, int32_t length, const SocketAddress& to) {
    if (m_fd < 0 || length < 0) return -1;
    const sockaddr_in address = ToSystem(to);
    return static_cast<int32_t>(sendto(m_fd, data, static_cast<size_t>(length), MSG_DONTWAIT,
                                       reinterpret_cast<const sockaddr*>(&address), sizeof(address)));
}

bool TcpSocket::Open() {
    Close();
    // SOCK_NONBLOCK is what lets Connect return before the peer has answered.
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    return m_fd >= 0;
}

void TcpSocket::Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

int32_t TcpSocket::Connect(const SocketAddress& to) {
    if (m_fd < 0) return kConnectFailed;
    const sockaddr_in address = ToSystem(to);
    if (connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return kConnected;
    // An interrupted connect goes on in the background just as one in progress does, so both are
    // left to ConnectStatus.
    return errno == EINPROGRESS || errno == EINTR ? kConnectPending : kConnectFailed;
}

int32_t TcpSocket::ConnectStatus() const {
    if (m_fd < 0) return kConnectFailed;
    pollfd entry{m_fd, POLLOUT, 0};
    if (poll(&entry, 1, 0) <= 0) return kConnectPending;
    // The socket also wakes poll when the attempt fails, so the outcome is read from SO_ERROR: a
    // refused connection holds ECONNREFUSED there and gives kConnectFailed.
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return kConnectFailed;
    return (entry.revents & POLLOUT) != 0 ? kConnected : kConnectFailed;
}

bool TcpSocket::Readable() const {
    if (m_fd < 0) return false;
    pollfd entry{m_fd, POLLIN, 0};
    // A hang-up or error counts as readable so that the caller goes on to Receive and learns of it
    // there.
    return poll(&entry, 1, 0) > 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

int32_t TcpSocket::Receive(void* out, int32_t capacity) {
    if (m_fd < 0 || capacity < 0) return -1;
    const ssize_t got = recv(m_fd, out, static_cast<size_t>(capacity), MSG_DONTWAIT);
    // These codes mean that a later try may work, so they are kept apart from -1, which ends the
    // connection's use.
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? kWouldBlock : -1;
    return static_cast<int32_t>(got);
}

int32_t TcpSocket::Send(const void* data, int32_t length) {
    if (m_fd < 0 || length < 0) return -1;
    const ssize_t sent = send(m_fd, data, static_cast<size_t>(length), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? kWouldBlock : -1;
    return static_cast<int32_t>(sent);
}

}  // namespace os
