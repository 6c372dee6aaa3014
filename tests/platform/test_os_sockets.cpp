// The socket layer's stream connections and its name lookup beside the caller.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "platform/os/os_sockets.h"

namespace {

// A listening socket on an ephemeral loopback port.
struct Listener {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    uint16_t port = 0;
    // The port is left at zero in the bind, so the system picks a free one, and getsockname then
    // reads back which it was. The number is converted to host order for the tests to use.
    Listener() {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local));
        listen(fd, 4);
        socklen_t length = sizeof(local);
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
        port = ntohs(local.sin_port);
    }
    ~Listener() { close(fd); }
};

TEST(OsSocketsTest, StreamConnectsReadsAndSurvivesAClosedPeer) {
    Listener listener;
    os::TcpSocket client;
    ASSERT_TRUE(client.Open());
    // The connection may be complete or still pending at this point, so the test rules out failure
    // and nothing more.
    ASSERT_NE(client.Connect(os::SocketAddress{os::kLoopbackAddress, listener.port}), os::TcpSocket::kConnectFailed);
    // Blocks until the connection has arrived, which is why the status below is expected to be
    // connected without polling.
    const int peer = accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    EXPECT_EQ(client.ConnectStatus(), os::TcpSocket::kConnected);
    char buffer[16];
    EXPECT_FALSE(client.Readable());
    // An open connection with nothing to read gives kWouldBlock, kept apart from the 0 further
    // down that means the peer has closed.
    EXPECT_EQ(client.Receive(buffer, sizeof(buffer)), os::TcpSocket::kWouldBlock);
    ASSERT_EQ(send(peer, "hello", 5, 0), 5);
    EXPECT_TRUE(client.Readable());
    EXPECT_EQ(client.Receive(buffer, sizeof(buffer)), 5);
    close(peer);
    // The end of the stream counts as readable, so a caller that waits for Readable gets to see
    // the 0.
    EXPECT_TRUE(client.Readable());
    EXPECT_EQ(client.Receive(buffer, sizeof(buffer)), 0);
    // Writing to a closed peer fails without a signal that would end the program.
    int result = 0;
    // The first send after the close can still succeed, because the refusal comes back only once
    // data has reached the closed end. The loop therefore repeats until a send fails, at most 10
    // times.
    for (int i = 0; i < 10 && result >= 0; ++i) result = client.Send("x", 1);
    EXPECT_EQ(result, -1);
}

TEST(OsSocketsTest, ConnectToAClosedPortFails) {
    uint16_t port = 0;
    {
        // The listener is closed at the end of this block, leaving a port number that was valid a
        // moment ago and has nobody listening.
        Listener closed;
        port = closed.port;
    }
    os::TcpSocket client;
    ASSERT_TRUE(client.Open());
    int32_t status = client.Connect(os::SocketAddress{os::kLoopbackAddress, port});
    // A refusal may arrive at once or after a pending state; the count keeps a stuck connection
    // from hanging the test.
    for (int i = 0; i < 100000 && status == os::TcpSocket::kConnectPending; ++i) status = client.ConnectStatus();
    EXPECT_EQ(status, os::TcpSocket::kConnectFailed);
}

// Named for the thread-sanitizer run.
TEST(OsSocketsTest, LookupBesideTheCallerThreads) {
    os::AsyncResolve lookup;
    os::SocketAddress found;
    ASSERT_TRUE(lookup.Start("127.0.0.2", 28900));
    // A numeric address needs no waiting: the first poll already has the result.
    EXPECT_EQ(lookup.Poll(&found), os::AsyncResolve::kDone);
    EXPECT_EQ(found, (os::SocketAddress{0x0200007f, 28900}));
    ASSERT_TRUE(lookup.Start("localhost", 80));
    os::AsyncResolve::Status status = lookup.Poll(&found);
    // Yielding gives the lookup a chance to run between polls, and the bound ends the test if it
    // never finishes.
    for (int i = 0; i < 10000000 && status == os::AsyncResolve::kPending; ++i) {
        std::this_thread::yield();
        status = lookup.Poll(&found);
    }
    EXPECT_EQ(status, os::AsyncResolve::kDone);
    EXPECT_EQ(found.port, 80);
    // Checks the first octet alone, so any loopback address in 127.x.x.x will do.
    EXPECT_EQ(found.address & 0xff, 127u);
    EXPECT_TRUE(lookup.Start("", 80));
    EXPECT_EQ(lookup.Poll(&found), os::AsyncResolve::kFailed);
    // A lookup dropped while it runs finishes alone.
    auto dropped = std::make_unique<os::AsyncResolve>();
    dropped->Start("localhost", 80);
    dropped.reset();
}

}  // namespace
