// Fuzzes the server-list client with what LAN peers and game servers send:
// answers to the LAN broadcast, then replies to the status queries, from four
// peers on loopback. The list keeps each peer once, within its caps, and
// reports each answer once.
//
// Input: datagrams, each a byte (peer in its low two bits; bit 2: sent after
// the search, as a query reply; bit 3: one more step first), a length byte
// and that many bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/fuzz_digest.h"
#include "platform/os/os_ticks.h"
#include "serverlist/list_records.h"
#include "serverlist/server_list.h"
#include "tests/support/fake_master.h"

namespace {

constexpr int kPeers = 4;

struct Seen {
    int answers = 0;
    knfuzz::Digest* digest = nullptr;
};

void OnEvent(SdkServerList*, int32_t message, void* user, SdkServer* server, int32_t percentage) {
    auto* seen = static_cast<Seen*>(user);
    seen->digest->Add(message);
    if (message != kSdkServerUpdated) return;
    ++seen->answers;
    seen->digest->Add(percentage);
    seen->digest->Add(SdkServer_GetStringValue(server, "hostname", "?"));
    seen->digest->Add(SdkServer_GetPlayerValue(server, 0, "player", "?"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<kntest::LoopbackPeer> peers[kPeers];
    if (!peers[0])
        for (int i = 0; i < kPeers; ++i) peers[i] = std::make_unique<kntest::LoopbackPeer>(i + 1);
    static os::FixedTicks clock;
    os::SetTickSource(&clock);
    clock.now = 1000;
    for (auto& peer : peers) peer->DrainWithSenders();
    knfuzz::Digest digest;
    Seen seen{0, &digest};

    SdkServerList* list = SdkServerList_New("kestrane", "kestrane", "tK3m9Q", 5, OnEvent, 0, &seen);
    SdkServerList_SetBroadcastAddress(list, "127.0.0.1");
    const uint16_t port = peers[0]->Address().port;
    if (SdkServerList_SearchLAN(list, port, port, 1) != kSdkNoError) std::abort();
    const auto asked = peers[0]->DrainWithSenders();
    if (asked.empty()) std::abort();
    const os::SocketAddress lan = asked[0].second;
    os::SocketAddress askers[kPeers] = {};

    size_t at = 0;
    for (int count = 0; at + 2 <= size && count < 256; ++count) {
        const uint8_t control = data[at++];
        const size_t want = data[at++];
        const size_t length = std::min(want, size - at);
        const std::string datagram(reinterpret_cast<const char*>(data + at), length);
        at += length;
        const int peer = control & 3;
        if (control & 8) {
            SdkServerList_Think(list);
            clock.now += 100;
        }
        if (control & 4) {
            // Past the search: the queries out, the replies in.
            if (SdkServerList_GetState(list) == kSdkLanSearch) {
                clock.now += kSdkLanListenTime + 1;
                SdkServerList_Think(list);
                SdkServerList_Think(list);
            }
            for (int i = 0; i < kPeers; ++i)
                for (const auto& [text, from] : peers[i]->DrainWithSenders()) askers[i] = from;
            if (askers[peer].port) peers[peer]->SendToAddress(datagram, askers[peer]);
        } else {
            peers[peer]->SendToAddress(datagram, lan);
        }
        SdkServerList_Think(list);
    }
    SdkServerList_Halt(list);
    for (int steps = 0; steps < 4 && SdkServerList_GetState(list) != kSdkIdle; ++steps) SdkServerList_Think(list);
    if (SdkServerList_GetState(list) != kSdkIdle) std::abort();
    if (SdkServerList_Count(list) > kPeers || seen.answers > kPeers) std::abort();
    if (SdkServerList_TextBytes(list) > kSdkMaxTextPerList) std::abort();
    digest.Add(SdkServerList_Count(list));
    SdkServerList_Free(list);
    os::SetTickSource(nullptr);
    digest.Report(data, size);
    return 0;
}
