// Fuzzes the host texts: texts from the host, renamed players (any bytes),
// team and specialty changes, joins, leaves and player lists in any order.
// Every text sent must be well formed: a join or leave is its type line and
// one number; a list is its type line, whole entries of four lines and "-1",
// within 1400 bytes with its terminator.
//
// Input: records of a tag byte. Tag % 4: 0 a host text (length byte, bytes),
// 1 a rename (player, length byte, bytes), 2 a change (player, team byte,
// specialty byte), 3 news (player, 0 join, 1 leave, 2 the list).
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_talkers.h"
#include "object/host_messages.h"

namespace {

bool IsNumberLine(const std::string& text, size_t* at) {
    const size_t end = text.find('\n', *at);
    if (end == std::string::npos || end == *at) return false;
    for (size_t i = *at; i < end; ++i)
        if (!(std::isdigit(static_cast<unsigned char>(text[i])) || (i == *at && text[i] == '-'))) return false;
    *at = end + 1;
    return true;
}

void CheckText(const std::string& text) {
    if (text.size() < 2 || text[1] != '\n' || text.size() + 1 > HostText::kListCapacity) std::abort();
    size_t at = 2;
    switch (text[0]) {
        case HostText::kClientAdded:
        case HostText::kClientRemoved:
            if (!IsNumberLine(text, &at) || at != text.size()) std::abort();
            return;
        case HostText::kPlayerList: {
            if (text.size() < 5 || text.compare(text.size() - 4, 4, "\n-1\n") != 0) std::abort();
            size_t lines = 0;
            for (size_t i = 2; i < text.size(); ++i) lines += text[i] == '\n';
            if ((lines - 1) % 4 != 0) std::abort();
            return;
        }
        default: std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static knfuzz::TempFolder folder;
    static knfuzz::Talkers world(folder);
    world.Reset();
    world.shell->m_HostRequest = 0;
    const size_t textsBefore = world.engine.ServerAppTexts().size();
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    auto bytes = [&](uint8_t length) {
        const size_t take = std::min<size_t>(length, size - at);
        std::string text(reinterpret_cast<const char*>(data + at), take);
        at += take;
        return text;
    };
    while (at < size) {
        const uint8_t tag = next();
        const int k = next() % knfuzz::Talkers::kPlayers;
        switch (tag % 4) {
            case 0: world.engine.HostMessage(bytes(static_cast<uint8_t>(k * 40 + next())).c_str()); break;
            case 1: world.players[k]->SetName(bytes(next()).c_str()); break;
            case 2:
                world.players[k]->m_Team = static_cast<int8_t>(next());
                world.players[k]->m_Specialty = static_cast<int8_t>(next());
                break;
            default:
                if (tag & 4) world.shell->NotifyHostClientAdded(world.clients[k]);
                else if (tag & 8) world.shell->NotifyHostClientRemoved(world.clients[k]);
                else {
                    world.shell->m_HostPlayerListDirty = 1;
                    world.shell->SendHostPlayerList();
                }
                break;
        }
    }
    knfuzz::Digest digest;
    const auto& texts = world.engine.ServerAppTexts();
    for (size_t i = textsBefore; i < texts.size(); ++i) {
        CheckText(texts[i]);
        digest.Add(texts[i]);
    }
    digest.Report(data, size);
    return 0;
}
