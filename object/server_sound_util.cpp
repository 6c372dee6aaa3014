/*
 * Builds the server's sound messages, picks who receives them, and measures WAV files. Messages
 * share one id and begin with a sub-type byte; they go to one client, to all, or to the players a
 * test accepts. Radio calls are either sent at once or queued with a random delay, and the queue
 * moves only when UpdateRadioQueue is given the frame time. The queue, the last radio call and the
 * last WAV length live in one state object, which can be reset, copied out and put back as a
 * whole.
 */
#include "object/server_sound_util.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/util.h"
#include "object/object_lists.h"
#include "object/team.h"
#include "platform/engine/engine_message.h"

namespace {

constexpr char kErrorOwner[] = "object";
constexpr char kErrorSource[] = "object/server_sound_util.cpp";
constexpr uint32_t kToAllFlags = 0x81;
constexpr uint32_t kToOneFlags = 0xa1;
constexpr uint32_t kPlayerFlags = 2;

// Zeroed with the module, so calls queued before the first update are kept.
ServerSoundUtil::State s_Sound;

// These kinds go through the queue; all others are sent at once by SendRadioMessage.
bool IsDelayedKind(int32_t kind) { return kind == 12 || (kind >= 18 && kind <= 23); }

// Left squared and compared with a squared range, which saves the square root for each listener.
float DistanceSquared(const Vector3& a, const Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

Vector3 EyeOf(const CharacterBase* character) {
    Vector3 eye;
    character->GetEyePosition(&eye);
    return eye;
}

// A new message with the sub-type written; null when none can be made.
EngineMessage* NewSoundMessage(uint8_t subType) {
    EngineMessage* message = nullptr;
    if (!g_pEngineCommon || g_pEngineCommon->CreateMessage(&message) != RESULT_OK || !message) return nullptr;
    message->WriteByte(subType);
    return message;
}

void SendAndRelease(EngineMessage* message, ClientHandle client, uint32_t flags) {
    g_pEngine->SendToClient(message, MID_SOUND, client, flags);
    message->Release();
}

// Sends the message to every player with a client that `accept` takes.
template <typename Accept>
void SendToPlayers(EngineMessage* message, Accept accept) {
    // The same message goes out once per accepted player, so it is released after the loop and not
    // inside it.
    for (CharacterBase* character = ObjectLists::NextPlayer(nullptr); character;
         character = ObjectLists::NextPlayer(character)) {
        const ClientHandle client = character->GetClient();
        if (client && accept(character)) g_pEngine->SendToClient(message, MID_SOUND, client, kPlayerFlags);
    }
    message->Release();
}

CharacterBase* LiveCharacter(ObjectHandle handle) {
    // A handle whose object is gone, or is no character, gives null.
    return handle ? dynamic_cast<CharacterBase*>(g_pEngine->HandleToObject(handle)) : nullptr;
}

// An immediate radio call: to the speaker's team (and its partner team), or
// to everyone within radio range of the speaker's eye.
void SendRadioNow(bool teamOnly, int32_t kind, CharacterBase* speaker) {
    // Remembered for queued calls too, so an immediate call is compared with whatever was sent
    // last by either path.
    s_Sound.m_hLastSpeaker = speaker->GetEngineObject();
    s_Sound.m_LastKind = kind;
    EngineMessage* message = NewSoundMessage(ServerSoundUtil::kQuickMessage);
    if (!message) return;
    message->WriteByte(static_cast<uint8_t>(kind));
    message->WriteByte(static_cast<uint8_t>(speaker->GetPlayerIndex()));
    if (teamOnly) {
        const int32_t team = speaker->GetTeam();
        const Team* teamObject = TeamMgr::GetTeam(team);
        const int32_t partner = teamObject ? teamObject->GetAlliedTeam() : -1;
        SendToPlayers(message, [&](CharacterBase* listener) {
            // The test for -1 keeps a listener whose own team is -1 from passing as a partner when
            // there is none.
            return listener->GetTeam() == team || (partner != -1 && listener->GetTeam() == partner);
        });
        return;
    }
    const Vector3 eye = EyeOf(speaker);
    constexpr float kRange2 = ServerSoundUtil::kRadioRange * ServerSoundUtil::kRadioRange;
    SendToPlayers(message, [&](CharacterBase* listener) { return DistanceSquared(EyeOf(listener), eye) < kRange2; });
}

// Puts the value together byte by byte, so neither the host's byte order nor the alignment
// matters. Bytes 10 00 00 00 in hex give 16.
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The RIFF/WAVE header walk. Every chunk is skipped by seeking to its end
// (with the pad byte of an odd size); reading stops at the end of the file.
class WavReader {
public:
    WavReader(EngineStream* stream, const char* name) : m_Stream(stream), m_Name(name) {
        // With a length of 0, SkipTo refuses the end of the format chunk and the file is turned
        // away as no WAV.
        if (m_Stream->GetLen(&m_Length) != RESULT_OK) m_Length = 0;
    }

    // Expects the format chunk straight after the 12-byte RIFF header, then walks the chunks until
    // the data chunk. The length is its byte count divided by the bytes per second. Returns false,
    // after a report, when no data chunk is reached.
    bool Read(float* length) {
        uint8_t riff[12];
        if (!ReadBytes(riff, sizeof(riff)) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
            return RefuseNotAWav();
        uint8_t header[8];
        uint8_t format[16];
        // The format data starts at 20: 12 bytes of RIFF header and 8 of chunk header. A size of
        // 16 leads on to position 36; a larger format chunk is accepted and its extra bytes
        // skipped.
        if (!ReadBytes(header, sizeof(header)) || std::memcmp(header, "fmt ", 4) != 0 || Le32(header + 4) < 16 ||
            !ReadBytes(format, sizeof(format)) || !SkipTo(ChunkEnd(20, Le32(header + 4))))
            return RefuseNotAWav();
        const uint32_t samplesPerSecond = Le32(format + 4);
        const uint32_t bytesPerSecond = Le32(format + 8);
        for (;;) {
            uint32_t start = 0;
            // The position is taken before the header is read, so the chunk's data begins at start
            // + 8.
            if (m_Stream->GetPos(&start) != RESULT_OK || !ReadBytes(header, sizeof(header)))
                return Refuse("file %s ends before its data chunk\n");
            const uint32_t size = Le32(header + 4);
            if (std::memcmp(header, "data", 4) == 0) {
                // A cut file, or one written with an unknown size, plays only
                // the bytes it holds: the length counts those.
                const uint32_t held = m_Length >= start + 8 ? m_Length - (start + 8) : 0;
                // Example: in a file of 1044 bytes with this chunk at 36, 1000 bytes are held. If
                // the header claims 4000, the length at 500 bytes per second is 2 seconds, not 8.
                if (size > held) Report("file %s holds %u bytes of its data chunk's %u\n", held, size);
                *length = Divide(std::min(size, held), bytesPerSecond);
                return true;
            }
            // The sample count gives a provisional length, which the data chunk overwrites when
            // the walk reaches it.
            if (std::memcmp(header, "fact", 4) == 0) {
                uint8_t samples[4];
                if (size < 4 || !ReadBytes(samples, sizeof(samples))) return Refuse("file %s has a short fact chunk\n");
                *length = Divide(Le32(samples), samplesPerSecond);
            } else {
                // Other chunks are reported but do not stop the walk.
                Report("file %s has an unsupported chunk: %c%c%c%c\n", header[0], header[1], header[2], header[3]);
            }
            if (!SkipTo(ChunkEnd(start + 8, size))) return Refuse("file %s ends before its data chunk\n");
        }
    }

private:
    // Computed in 64 bits so that a huge size cannot wrap. Data at 44 with size 4294967295 ends at
    // 4294967340; in 32 bits that would be 44 again, and the walk would go backwards.
    static uint64_t ChunkEnd(uint64_t dataStart, uint32_t size) { return dataStart + size + (size & 1u); }

    bool ReadBytes(uint8_t* out, uint32_t size) { return m_Stream->Read(out, size) == RESULT_OK; }

    bool SkipTo(uint64_t position) {
        // The bound comes first: a position within the 32-bit length loses nothing in the cast.
        return position <= m_Length && m_Stream->SeekTo(static_cast<uint32_t>(position)) == RESULT_OK;
    }

    // A rate of 0 gives no length rather than a division by zero.
    float Divide(uint32_t amount, uint32_t rate) {
        if (rate == 0) {
            Report("file %s has a rate of 0\n");
            return 0.0f;
        }
        // A double holds any 32-bit amount exactly, so rounding to float happens once, at the end.
        return static_cast<float>(static_cast<double>(amount) / rate);
    }

    template <typename... Args>
    void Report(const char* format, Args... args) {
        // The file name is put in as the first argument, so each format has to begin its
        // placeholders with the %s for it.
        g_pEngine->SetErrorLocation(kErrorSource, __LINE__);
        g_pEngine->ReportError(kErrorOwner, format, m_Name, args...);
    }

    bool Refuse(const char* format) {
        Report(format);
        return false;
    }

    // A file that is no WAV at all goes out at the second severity.
    bool RefuseNotAWav() {
        g_pEngine->SetErrorLocation(kErrorSource, __LINE__);
        g_pEngine->ReportFatal(kErrorOwner, "file %s does not appear to be a valid WAV\n", m_Name);
        return false;
    }

    EngineStream* m_Stream;
    const char* m_Name;
    uint32_t m_Length = 0;
};

}  // namespace

bool ServerSoundUtil::FileExists(StringHandle name) {
    EngineStream* stream = nullptr;
    if (g_pEngine->OpenFile(g_pEngine->GetHStringText(name), &stream) != RESULT_OK || !stream) return false;
    stream->Release();
    return true;
}

// A file that cannot be opened sets the last length to 0, while one that opens but is refused
// leaves the earlier length standing. Callers need the return value to tell whether
// GetLastWavLength belongs to this file.
bool ServerSoundUtil::ReadWavLength(StringHandle name) {
    const char* text = g_pEngine->GetHStringText(name);
    EngineStream* stream = nullptr;
    if (g_pEngine->OpenFile(text, &stream) != RESULT_OK || !stream) {
        g_pEngine->SetErrorLocation(kErrorSource, __LINE__);
        g_pEngine->ReportError(kErrorOwner, "couldn't open file %s\n", text);
        s_Sound.m_LastWavLength = 0.0f;
        return false;
    }
    // Works on a local copy, so a walk that fails after a fact chunk does not change the stored
    // length.
    float length = s_Sound.m_LastWavLength;
    WavReader reader(stream, text);
    const bool read = reader.Read(&length);
    stream->Release();
    // A "fact" length stays only when the data chunk follows.
    if (read) s_Sound.m_LastWavLength = length;
    return read;
}

float ServerSoundUtil::GetLastWavLength() { return s_Sound.m_LastWavLength; }

bool ServerSoundUtil::ResetLastWavLength() {
    // A negative value cannot come from a file, so it stands apart from the 0 of an unopened file
    // or a zero rate.
    s_Sound.m_LastWavLength = -1.0f;
    return true;
}

void ServerSoundUtil::PlaySoundOnObject(uint32_t soundId, const Vector3& position) {
    PlaySoundOnObjectForClient(soundId, position, nullptr);
}

void ServerSoundUtil::PlaySoundOnObjectForClient(uint32_t soundId, const Vector3& position, ClientHandle client) {
    EngineMessage* message = NewSoundMessage(kGameSound);
    if (!message) return;
    message->WriteDWord(soundId);
    message->WriteVector(position);
    // A null client addresses everyone and takes the other set of flags.
    SendAndRelease(message, client, client ? kToOneFlags : kToAllFlags);
}

// Team -1 reaches the players of all teams; players without a client are passed over in either
// case.
void ServerSoundUtil::PlayTeamSound(uint8_t voiceSet, int32_t team) {
    EngineMessage* message = NewSoundMessage(kGameVoice);
    if (!message) return;
    message->WriteByte(voiceSet);
    SendToPlayers(message, [team](CharacterBase* listener) { return team == -1 || listener->GetTeam() == team; });
}

void ServerSoundUtil::PlaySoundForClient(uint8_t voiceSet, ClientHandle client) {
    EngineMessage* message = NewSoundMessage(kGameVoice);
    if (!message) return;
    message->WriteByte(voiceSet);
    SendAndRelease(message, client, kPlayerFlags);
}

// Range is measured from the listener's eye to the given position, not to the speaker, whose index
// is merely sent along. A listener exactly at the range does not hear it.
void ServerSoundUtil::PlayVoiceAtPosition(uint8_t line, const Vector3& position, int32_t speakerIndex) {
    EngineMessage* message = NewSoundMessage(kAISpeech);
    if (!message) return;
    message->WriteByte(line);
    message->WriteDWord(static_cast<uint32_t>(speakerIndex));
    message->WriteVector(position);
    constexpr float kRange2 = kSpeechRange * kSpeechRange;
    SendToPlayers(message,
                  [&](CharacterBase* listener) { return DistanceSquared(EyeOf(listener), position) < kRange2; });
}

void ServerSoundUtil::SendRadioMessage(bool teamOnly, int32_t kind, CharacterBase* speaker) {
    if (!speaker) return;
    const ObjectHandle handle = speaker->GetEngineObject();
    if (!IsDelayedKind(kind)) {
        // Drops an immediate call that repeats the last one sent by the same speaker. Once another
        // speaker or another kind has come between, it goes out again.
        if (handle == s_Sound.m_hLastSpeaker && kind == s_Sound.m_LastKind) return;
        SendRadioNow(teamOnly, kind, speaker);
        return;
    }
    // A speaker has at most one call waiting; a second is dropped, even of another kind.
    for (const RadioEntry& entry : s_Sound.m_Queue)
        if (entry.m_Active && entry.m_hSpeaker == handle) return;
    RadioEntry& entry = s_Sound.m_Queue[s_Sound.m_NextEntry];
    entry.m_Active = 1;
    entry.m_TeamOnly = teamOnly ? 1 : 0;
    entry.m_Kind = kind;
    entry.m_hSpeaker = handle;
    // A remainder of 250 gives a delay of 1.25 seconds, so calls made together do not all sound at
    // once.
    entry.m_Delay = 1.0f + static_cast<float>(UTIL_Random() % 1000) * 0.001f;
    s_Sound.m_NextEntry = (s_Sound.m_NextEntry + 1) % kRadioQueueSize;
}

// The frame time is in seconds, like the delays. A call goes out in the first update that brings
// its delay to 0 or below, without the check for repeats that immediate calls pass.
void ServerSoundUtil::UpdateRadioQueue(float frameTime) {
    for (RadioEntry& entry : s_Sound.m_Queue) {
        if (!entry.m_Active) continue;
        entry.m_Delay -= frameTime;
        if (entry.m_Delay > 0.0f) continue;
        entry.m_Active = 0;
        s_Sound.m_NextEntry = (s_Sound.m_NextEntry + 1) % kRadioQueueSize;
        // Looked up again here, because the speaker may have been removed while the call waited;
        // it is then dropped without a message.
        if (CharacterBase* speaker = LiveCharacter(entry.m_hSpeaker)) SendRadioNow(entry.m_TeamOnly != 0, entry.m_Kind, speaker);
    }
}

// Also drops the waiting radio calls and forgets the last speaker, so the next immediate call is
// not taken for a repeat of one sent before.
void ServerSoundUtil::Reset() { s_Sound = State(); }

ServerSoundUtil::State ServerSoundUtil::Snapshot() { return s_Sound; }

// Replaces the whole state, including calls queued since the snapshot was taken.
void ServerSoundUtil::RestoreSnapshot(const State& state) { s_Sound = state; }
