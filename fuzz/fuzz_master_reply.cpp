// Fuzzes the server-list client's internet listing with what a master server
// sends: the greeting and the list bytes arrive over a loopback connection in
// pieces the input chooses, one piece a step. Whatever comes, the listing ends
// (the connection closes at the end of the input), keeps at most its cap of
// servers, and no query goes out to the addresses it read.
//
// Input: pieces, each a length byte and that many bytes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_digest.h"
#include "platform/os/os_ticks.h"
#include "serverlist/list_records.h"
#include "serverlist/server_list.h"

namespace {

constexpr int32_t kCap = 64;

int Listener(uint16_t* port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 || listen(fd, 4) != 0) std::abort();
    socklen_t length = sizeof(local);
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    *port = ntohs(local.sin_port);
    return fd;
}

// One step; a listing that reached the querying state is halted before it
// sends a query anywhere.
int32_t Step(SdkServerList* list, os::FixedTicks& clock, knfuzz::Digest& digest) {
    const int32_t result = SdkServerList_Think(list);
    digest.Add(result);
    if (SdkServerList_GetState(list) == kSdkQuerying) SdkServerList_Halt(list);
    clock.now += 50;
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint16_t port = 0;
    static const int listener = Listener(&port);
    static os::FixedTicks clock;
    os::SetTickSource(&clock);
    clock.now = 1000;
    knfuzz::Digest digest;

    SdkServerList* list = SdkServerList_New("kestrane", "kestrane", "tK3m9Q", 5, nullptr, 0, nullptr);
    SdkServerList_SetMaxServers(list, kCap);
    const std::string master = "127.0.0.1:" + std::to_string(port);
    SdkServerList_SetMaster(list, master.c_str());
    if (SdkServerList_UpdateFromMaster(list) != kSdkNoError) std::abort();
    const int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) std::abort();
    // Each piece goes out at once, so that a step sees exactly the pieces sent before it.
    const int on = 1;
    setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));

    size_t at = 0;
    for (int pieces = 0; at < size && pieces < 256 && SdkServerList_GetState(list) != kSdkIdle; ++pieces) {
        const size_t want = data[at++];
        const size_t length = std::min(want, size - at);
        if (length) send(peer, data + at, length, MSG_NOSIGNAL);
        at += length;
        Step(list, clock, digest);
    }
    close(peer);
    for (int steps = 0; steps < 400 && SdkServerList_GetState(list) != kSdkIdle; ++steps) Step(list, clock, digest);
    if (SdkServerList_GetState(list) != kSdkIdle) std::abort();
    if (SdkServerList_Count(list) > kCap || SdkServerList_TextBytes(list) != 0) std::abort();
    for (int32_t i = 0; i < SdkServerList_Count(list); ++i) {
        const SdkServer* server = SdkServerList_GetServer(list, i);
        const uint32_t address = SdkServer_GetAddress(server);
        const uint8_t first = static_cast<uint8_t>(address & 0xff);
        if (SdkServer_GetPort(server) == 0 || first == 0 || (first & 0xf0) == 0xe0 || address == 0xffffffffu)
            std::abort();
        digest.Add(SdkServer_GetAddress(server));
        digest.Add(SdkServer_GetPort(server));
    }
    SdkServerList_Free(list);
    os::SetTickSource(nullptr);
    digest.Report(data, size);
    return 0;
}
