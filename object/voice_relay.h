// The server's voice relay: each speaker's packet is decoded to 8 kHz PCM,
// every listener gets a mix of the speakers it may hear, encoded again, one
// packet each. Who hears whom follows team and life state. One module-wide
// relay, started at the first world load, switched per world by `voip`.
// Fixed storage throughout: nothing is allocated per packet or per flush.
#pragma once

#include <cstdint>

class CharacterBase;

class VoiceRelay {
public:
    static constexpr int32_t kPacketBytes = 35;
    static constexpr int32_t kChannelCount = 40;
    static constexpr int32_t kMaxSamples = 1800;   // decoded samples a speaker can add
    static constexpr int32_t kMaxPending = 8;      // waiting packets per speaker; the oldest goes
    static constexpr int32_t kPacketsPerSecond = 12;  // per speaker, game clock; the rest are dropped
    static constexpr float kFlushPeriod = 0.5f;
    static constexpr uint8_t kVoiceSubType = 10;

    static void Init();
    static void Shutdown();
    static void SetEnabled(bool on);
    // A voice packet of 1-35 bytes from a speaker (talk mode 1 from the client message).
    static void ReceiveVoice(CharacterBase* speaker, int32_t talkMode, const uint8_t* data, int32_t length);
    static void EndTalk(CharacterBase* speaker);
    static void AddPlayer(CharacterBase* player);
    static void UpdatePlayer(CharacterBase* player);
    static void RemovePlayer(CharacterBase* player);
    // Per frame: every half second the speakers that went silent are dropped and the rest flushed.
    static void Update(float frameTime);

    // Observers for tests and benchmarks.
    static bool IsInitialised();
    static bool IsEnabled();
    static int32_t SpeakerCount();
    static int32_t PendingCount(const CharacterBase* speaker);
    static int32_t EncodeCount();  // encodes since Init
};
