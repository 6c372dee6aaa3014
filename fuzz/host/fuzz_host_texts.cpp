// Fuzzes the host's reader of the game module's host texts: the input is one
// or more texts separated by zero bytes, read into records that hold ids 1-3.
// Names stay within 30 characters, a player list creates no record and a
// console line keeps at most 1023 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_digest.h"
#include "serverhost/host_records.h"

namespace {

// The records every run starts from, made once.
const HostRecords& Start() {
    static const HostRecords start = [] {
        HostRecords records;
        for (const char* join : {"\x01\n1\n", "\x01\n2\n", "\x01\n3\n"}) ReadHostText(join, 0.0, &records);
        records.playersChanged = false;
        return records;
    }();
    return start;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HostRecords records = Start();
    knfuzz::Digest digest;
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    while (at <= input.size()) {
        size_t end = input.find('\0', at);
        if (end == std::string::npos) end = input.size();
        const std::string text = input.substr(at, end - at);
        const size_t before = records.players.size();
        const bool list = [&] {
            size_t i = 0;
            while (i < text.size() && std::strchr(" \t\r\n\v\f", text[i])) ++i;
            return i < text.size() && text[i] == 3;
        }();
        const HostTextResult result = ReadHostText(text.c_str(), 1.0, &records);
        if (list && records.players.size() != before) std::abort();
        digest.Add(static_cast<int>(result));
        at = end + 1;
    }
    for (const auto& entry : records.players) {
        const PlayerRecord& record = entry.second;
        if (std::strlen(record.name) > static_cast<size_t>(kPlayerNameChars) || record.clientId != entry.first)
            std::abort();
        digest.Add(record.clientId);
        digest.Add(record.name);
        digest.Add(record.team);
        digest.Add(record.specialty);
    }
    for (const std::string& line : records.console) {
        if (line.size() > static_cast<size_t>(kHostConsoleChars)) std::abort();
        digest.Add(line);
    }
    digest.Report(data, size);
    return 0;
}
