// Voice packets through KnSound_ReceiveVoice with random lengths and orders,
// between pumps of the sound layer and talk-key changes. The layer and its
// voice channel are started once; each input reopens the channel (as a world
// entered again does) on a clock moved well past the last input's. Checks: no
// crash, and the channel stays open.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>

#include "clientshell/kn_sound.h"
#include "clientshell/sound_sets.h"
#include "clientshell/voip_channel.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_folder.h"
#include "platform/standin/sndsys/sndsys_control.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static knfuzz::FuzzFolder folder;
    static const bool started = [] {
        sndsys::SetClock(1000);
        bool ok = false;
        folder.InFolder([&] {
            ok = KnSound_Init() == 1;
            KnSound_OnEnterWorld();
        });
        return ok && VoiceSounds::Channel() != nullptr;
    }();
    if (!started) std::abort();
    // The last input's state goes: a fresh channel, and the first update never gated.
    sndsys::AdvanceClock(100000);
    KnSound_ClearWorld();
    KnSound_OnEnterWorld();
    folder.engine.ClearClientMessages();
    if (VoiceSounds::Channel() == nullptr) std::abort();
    // Each step: an operation byte, then for a chunk a length byte and its bytes.
    size_t pos = 0;
    while (pos < size) {
        const uint8_t op = data[pos++];
        switch (op % 4) {
            case 0:
            case 1: {
                const int32_t length = pos < size ? data[pos++] : 0;
                const int32_t available = static_cast<int32_t>(size - pos);
                // A length byte beyond what follows gives only what is there; lengths
                // beyond 35 are dropped unread, so they go as they are.
                KnSound_ReceiveVoice(op, data + pos, length > 35 ? length : std::min(length, available));
                pos += static_cast<size_t>(std::min(length, available));
                break;
            }
            case 2:
                sndsys::AdvanceClock(66 + op / 4);
                KnSound_Update();
                break;
            default:
                KnSound_SetTalking((op & 4) != 0, 0);
                break;
        }
    }
    folder.engine.GetCore().ClearErrors();
    folder.engine.GetCore().ClearConsoleLines();
    const VoipChannel* channel = VoiceSounds::Channel();
    if (channel == nullptr) std::abort();
    knfuzz::Digest digest;
    if (knfuzz::Digest::Enabled()) {
        for (const standin::ClientSentMessage& message : folder.engine.ClientMessages()) {
            digest.Add(message.id);
            digest.Add(message.bytes.data(), message.bytes.size());
        }
        for (int32_t i = 0; i < VoipChannel::kDecodeCount; ++i) {
            digest.Add(channel->DecodedFilled(i));
            digest.Add(channel->DecodedEntry(i), VoipChannel::kPlaybackBytes);
        }
    }
    digest.Report(data, size);
    return 0;
}
