// Fuzzes the query reporter's answer to one datagram: the input also gives a
// player name, a server name and how often the players' answer repeats the
// name, so values of any bytes and answers of any length meet any query.
// Per datagram: at most five packets, each at most 1350 characters before
// its "\queryid\<id>.<n>" with n counting from 1, and "\final\" ending the
// last packet only.
//
// Input: name bytes up to a zero byte, server-name bytes up to a zero byte,
// one repeat byte, then the query (cut to 255 bytes).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_digest.h"
#include "serverlist/query_reporter.h"

namespace {

std::string g_Name, g_Server;
int g_Repeats = 0;
std::vector<std::string> g_Packets;

void Basic(char* out, int32_t size, void*) { QueryReporter::AppendFormat(out, size, "\\gamename\\kestrane\\gamever\\2.0"); }
void Info(char* out, int32_t size, void*) {
    QueryReporter::AppendFormat(out, size, "\\hostname\\");
    QueryReporter::AppendValue(out, size, g_Server.c_str());
}
void Rules(char* out, int32_t size, void*) { QueryReporter::AppendFormat(out, size, "\\timelimit\\30\\admin\\x"); }
void Players(char* out, int32_t size, void*) {
    for (int i = 0; i < g_Repeats; ++i) {
        QueryReporter::AppendFormat(out, size, "\\player_%d\\", i);
        QueryReporter::AppendValue(out, size, g_Name.c_str());
    }
}
void Record(const char* data, int32_t length, const os::SocketAddress&, void*) { g_Packets.emplace_back(data, length); }

std::string TakeText(const uint8_t* data, size_t size, size_t* at) {
    const size_t start = *at;
    while (*at < size && data[*at] != 0) ++*at;
    std::string text(reinterpret_cast<const char*>(data + start), *at - start);
    if (*at < size) ++*at;
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QueryReporter* reporter = [] {
        static QueryReporter instance;
        QueryReporter::Setup setup;
        setup.basePort = 0;
        setup.secretKey = "abcdef";
        setup.answers[0] = Basic;
        setup.answers[1] = Info;
        setup.answers[2] = Rules;
        setup.answers[3] = Players;
        if (instance.Init(setup) != QueryReporter::kStarted) std::abort();
        instance.SetSendHook(Record, nullptr);
        return &instance;
    }();
    size_t at = 0;
    g_Name = TakeText(data, size, &at);
    g_Server = TakeText(data, size, &at);
    g_Repeats = at < size ? data[at++] : 0;
    const std::string query(reinterpret_cast<const char*>(data + at),
                            std::min<size_t>(size - at, QueryReporter::kMaxQuery));
    g_Packets.clear();
    reporter->ParseQuery(query.c_str(), os::SocketAddress{});

    if (g_Packets.size() > static_cast<size_t>(QueryReporter::kMaxPacketsPerQuery)) std::abort();
    knfuzz::Digest digest;
    for (size_t i = 0; i < g_Packets.size(); ++i) {
        const std::string& packet = g_Packets[i];
        const std::string id = "\\queryid\\" + std::to_string(reporter->GetQueryId()) + "." + std::to_string(i + 1);
        if (packet.size() < id.size() || packet.compare(packet.size() - id.size(), id.size(), id) != 0) std::abort();
        const std::string body = packet.substr(0, packet.size() - id.size());
        if (body.size() > static_cast<size_t>(QueryReporter::kMaxReply)) std::abort();
        // Names and echoed query values may hold the final key anywhere: the marker is what ends a packet.
        const std::string marker = "\\final\\";
        const bool ended =
            body.size() >= marker.size() && body.compare(body.size() - marker.size(), marker.size(), marker) == 0;
        if (ended != (i + 1 == g_Packets.size())) std::abort();
        digest.Add(body);
    }
    digest.Report(data, size);
    return 0;
}
