#include "os_sockets.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace os {
namespace {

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
    if (!name) return true;
    in_addr parsed{};
    if (inet_pton(AF_INET, name, &parsed) == 1) {
        out->address = parsed.s_addr;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return false;
    out->address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

bool UdpSocket::Open() {
    Close();
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return m_fd >= 0;
}

void UdpSocket::Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

bool UdpSocket::Bind(const SocketAddress& local) {
    const sockaddr_in address = ToSystem(local);
    return m_fd >= 0 && bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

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

}  // namespace os
