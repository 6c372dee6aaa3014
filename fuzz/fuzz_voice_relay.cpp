// Fuzzes the voice relay: voice packets of any length and content from six
// players of two teams, ends of talk, joins, leaves, team and life-state
// changes and frames, in any order. Every relayed packet must be 35 bytes
// under its three header bytes, no speaker may hold more than eight waiting
// packets and the relay never holds more than 40 speakers.
//
// Input: records of a tag byte and its arguments. Tag % 6: 0 a packet (player,
// length byte, then that many bytes), 1 end of talk (player), 2 a frame
// (hundredths of a second), 3 the relay's leave of a player, 4 its join, 5 a
// change (player, byte: team bit 0, life state bits 1-4, officer bit 5).
//
// Speed: the shell, its world and the six players are made once
// (fuzz_talkers.h); each run restarts the relay and puts the players back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/message_ids.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_talkers.h"

namespace {

constexpr int kPlayers = knfuzz::Talkers::kPlayers;
constexpr float kMaxRunTime = 5.0f;

void Check(knfuzz::Talkers& world, knfuzz::Digest& digest) {
    for (const auto& sent : world.engine.GetCore().SentWithId(MID_SOUND)) {
        if (sent.bytes.size() != 3 + VoiceRelay::kPacketBytes || sent.bytes[0] != VoiceRelay::kVoiceSubType ||
            sent.bytes[1] != 1 || sent.bytes[2] != VoiceRelay::kPacketBytes)
            std::abort();
        digest.Add(sent.bytes.data(), sent.bytes.size());
    }
    world.engine.GetCore().ClearSentMessages();
    if (VoiceRelay::SpeakerCount() > VoiceRelay::kChannelCount) std::abort();
    for (Player* player : world.players)
        if (VoiceRelay::PendingCount(player) > VoiceRelay::kMaxPending) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static knfuzz::TempFolder folder;
    static knfuzz::Talkers world(folder);
    world.Reset();
    VoiceRelay::Shutdown();
    sndsys::Reset();  // the sound library as at start, for every run
    VoiceRelay::Init();
    VoiceRelay::SetEnabled(true);
    if (!VoiceRelay::IsInitialised()) std::abort();
    knfuzz::Digest digest;
    float elapsed = 0.0f;
    size_t at = 0;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at < size) {
        const uint8_t tag = next();
        Player* player = world.players[next() % kPlayers];
        switch (tag % 6) {
            case 0: {
                const uint8_t length = next();
                const size_t take = std::min<size_t>(length, size - at);
                VoiceRelay::ReceiveVoice(player, 1, data + at, static_cast<int32_t>(take));
                at += take;
                break;
            }
            case 1: VoiceRelay::EndTalk(player); break;
            case 2: {
                const float step = static_cast<float>(tag % 50 + 1) * 0.01f;
                if (elapsed + step > kMaxRunTime) break;
                elapsed += step;
                world.engine.GetCore().SetTime(world.engine.GetCore().Time() + step);
                VoiceRelay::Update(step);
                break;
            }
            case 3: VoiceRelay::RemovePlayer(player); break;
            case 4: VoiceRelay::AddPlayer(player); break;
            default: {
                const uint8_t change = next();
                player->m_Team = change & 1;
                player->m_LifeState = (change >> 1) & 0xf;
                player->m_Specialty = (change & 0x20) ? 7 : 0;
                VoiceRelay::UpdatePlayer(player);
                break;
            }
        }
        Check(world, digest);
    }
    digest.Report(data, size);
    return 0;
}
