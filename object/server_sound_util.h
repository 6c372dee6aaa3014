// The calls that make clients play sounds (the server plays none itself):
// game sounds at a position, voice sets for a team or a client, AI speech
// heard near a position and radio calls, some delayed; and the length of a
// WAV file read from its header, for timing scripted speech.
#pragma once

#include <cstdint>

#include "platform/engine/engine_types.h"

class CharacterBase;

class ServerSoundUtil {
public:
    // `MID_SOUND` sub-types written here.
    static constexpr uint8_t kGameSound = 2;
    static constexpr uint8_t kQuickMessage = 8;
    static constexpr uint8_t kAISpeech = 12;
    static constexpr uint8_t kGameVoice = 19;

    static constexpr int32_t kRadioQueueSize = 4;
    static constexpr float kSpeechRange = 480.0f;
    static constexpr float kRadioRange = 3000.0f;

    // True when the named file opens.
    static bool FileExists(StringHandle name);
    // True for a readable WAV; its length in seconds becomes the last length
    // (0 when the file does not open; unchanged when its header is refused).
    static bool ReadWavLength(StringHandle name);
    static float GetLastWavLength();
    static bool ResetLastWavLength();

    // A game sound at a position, heard by every client.
    static void PlaySoundOnObject(uint32_t soundId, const Vector3& position);
    // The same, heard by one client only.
    static void PlaySoundOnObjectForClient(uint32_t soundId, const Vector3& position, ClientHandle client);
    // A voice set to every player of a team that has a client; team -1 reaches every player.
    static void PlayTeamSound(uint8_t voiceSet, int32_t team);
    static void PlaySoundForClient(uint8_t voiceSet, ClientHandle client);
    // An AI speech line for the players whose eyes are within 480 units of the position.
    static void PlayVoiceAtPosition(uint8_t line, const Vector3& position, int32_t speakerIndex);
    // A radio call: kinds 12 and 18-23 wait 1-2 s in the queue, the rest go at once.
    static void SendRadioMessage(bool teamOnly, int32_t kind, CharacterBase* speaker);
    // Per frame: sends the queued calls that are due.
    static void UpdateRadioQueue(float frameTime);

    // Back to the module's start: empty queue, no last call, no WAV length.
    static void Reset();

    // The queue, the last call and the WAV length, for a fixture that puts
    // the module back between runs (the fuzz targets).
    static constexpr int32_t kNoKind = 25;
    struct RadioEntry {
        uint8_t m_TeamOnly = 0;
        int32_t m_Kind = 0;
        ObjectHandle m_hSpeaker = nullptr;  // resolved when the call fires: the speaker may have left
        uint8_t m_Active = 0;
        float m_Delay = 0.0f;
    };
    struct State {
        float m_LastWavLength = -1.0f;
        RadioEntry m_Queue[kRadioQueueSize];
        int32_t m_NextEntry = 0;
        ObjectHandle m_hLastSpeaker = nullptr;
        int32_t m_LastKind = kNoKind;
    };
    static State Snapshot();
    static void RestoreSnapshot(const State& state);
};
