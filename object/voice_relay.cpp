/*
 * Relays voice between team-mates by decoding each speaker's packet, mixing what a listener should
 * hear and encoding that mix again. ReceiveVoice hands a packet to Accept, which decodes it or
 * queues it; CatchUp and the timed Update then run Flush, which sends, and Promote, which takes
 * the next queued packets. Speakers and listeners are matched by letters derived from the player
 * list, so Recompute renews them before each flush. All state sits in s_Relay, including the
 * cursors through which the codec callbacks read their input. Nothing is relayed until Init has
 * opened the codec.
 */
#include "object/voice_relay.h"

#include <algorithm>
#include <cstring>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/server_services.h"
#include "object/game_server_shell.h"
#include "object/object_lists.h"
#include "platform/engine/engine_message.h"
#include "platform/engine/sndsys.h"

namespace {

constexpr int32_t kSampleRate = 8000;
constexpr int32_t kMaxSpeakers = VoiceRelay::kChannelCount;
// Samples are 16-bit, so a buffer holds two bytes for each.
constexpr int32_t kPcmOutBytes = VoiceRelay::kMaxSamples * 2;
constexpr int32_t kClientIndexCount = 36;
constexpr int32_t kIntelOfficer = 7;

// One character's talk: the packet of the current period, its decoded sound and a queue of later
// packets. A record whose m_pCharacter is null is free, which is how NewSpeaker finds a place.
struct Speaker {
    CharacterBase* m_pCharacter = nullptr;
    char m_Letter = 0;
    int32_t m_TalkMode = 0;
    uint8_t m_HasPacket = 0;
    // The talk ended with packets still waiting: no speaker until the next
    // of them is taken, so nobody waits for it and silence does not drop it.
    uint8_t m_Ended = 0;
    // The talk has ended: what it sent is relayed in order, later packets
    // wait behind it, and the record goes once all of it is relayed.
    uint8_t m_Closing = 0;
    int32_t m_PacketCount = 0;
    // The letters of those who hear this speaker, ended by a zero, hence the extra element.
    char m_Listeners[kMaxSpeakers + 1] = {};
    uint8_t m_Packet[VoiceRelay::kPacketBytes] = {};
    int32_t m_PacketLength = 0;
    int16_t m_Pcm[VoiceRelay::kMaxSamples] = {};
    int32_t m_DecodedSamples = 0;
    // Packets that arrived while this period's was taken, oldest first (a ring).
    uint8_t m_Pending[VoiceRelay::kMaxPending][VoiceRelay::kPacketBytes] = {};
    // The length and talk mode arrays run parallel to m_Pending: one slot number addresses all
    // three.
    int32_t m_PendingLength[VoiceRelay::kMaxPending] = {};
    int32_t m_PendingTalkMode[VoiceRelay::kMaxPending] = {};
    int32_t m_PendingFirst = 0;
    int32_t m_PendingCount = 0;
};

// One listener and the letters of the speakers he hears. The letters are added in the order of the
// sorted speaker list, so two listeners with the same speakers hold equal strings, and Flush can
// share one encode between them.
struct Channel {
    char m_Letter = 0;
    CharacterBase* m_pListener = nullptr;
    char m_Speakers[kMaxSpeakers + 1] = {};
};

// Packets a client index sent in its current one-second window.
struct RateWindow {
    float m_Start = 0.0f;
    int32_t m_Count = 0;
    // Tells a window that was opened at time 0 from one that was not opened yet.
    uint8_t m_Open = 0;
};

struct CodecCalls {
    SndCodecOpenFn open = nullptr;
    SndCodecCloseFn close = nullptr;
    SndCodecProcessFn process = nullptr;
    SndCodecAttributeFn attribute = nullptr;
    SndCodecSeekFn seek = nullptr;
    SndCodecPreferenceFn preference = nullptr;
};

struct RelayState {
    uint8_t m_Initialised = 0;
    uint8_t m_Enabled = 1;
    uint8_t m_StartedLibrary = 0;
    float m_Accumulated = 0.0f;
    CodecCalls m_Encoder;
    CodecCalls m_Decoder;
    SndCodecStream m_hEncoder = nullptr;
    SndCodecStream m_hDecoder = nullptr;
    Speaker m_Speakers[kMaxSpeakers];
    // Sorting moves only these pointers; the records in m_Speakers stay where they are, so a
    // Speaker pointer remains good across a sort.
    Speaker* m_Order[kMaxSpeakers] = {};  // the live records, sorted by letter
    int32_t m_SpeakerCount = 0;
    Channel m_Channels[VoiceRelay::kChannelCount];
    // The sums are 32 bits wide because 16-bit samples overflow when added: 40 speakers at 32767
    // give 1310680. EncodeMix clamps them on the way out.
    int32_t m_Mix[VoiceRelay::kMaxSamples] = {};
    int32_t m_MixLength = 0;  // samples of the mix any speaker reached
    int16_t m_PcmOut[VoiceRelay::kMaxSamples] = {};
    uint8_t m_Encoded[40] = {};
    int32_t m_EncoderPos = 0;
    // Set only while Decode runs; DecoderInput returns no data when it is null.
    const Speaker* m_pDecoding = nullptr;
    int32_t m_DecoderPos = 0;
    RateWindow m_Rates[kClientIndexCount];
    int32_t m_EncodeCount = 0;
};

RelayState s_Relay;

bool Active() { return s_Relay.m_Initialised && s_Relay.m_Enabled; }

bool IsDown(const CharacterBase* character) {
    const int32_t state = character->GetLifeState();
    return state == 4 || state == 5 || state == 6 || state == 10;
}

// The encoder reads the mixed PCM; the decoder reads the current speaker's packet.
int32_t EncoderInput(void*, void* out, int32_t bytes, int32_t) {
    if (bytes <= 0) return 0;
    const auto* pcm = reinterpret_cast<const uint8_t*>(s_Relay.m_PcmOut);
    // Hands out no more than what is left before the end of the buffer. With 100 bytes left, a
    // request for 160 gets 100, and the cursor goes back to 0 for the next call.
    const int32_t take = std::min(bytes, kPcmOutBytes - s_Relay.m_EncoderPos);
    std::memcpy(out, pcm + s_Relay.m_EncoderPos, static_cast<size_t>(take));
    s_Relay.m_EncoderPos += take;
    if (s_Relay.m_EncoderPos >= kPcmOutBytes) s_Relay.m_EncoderPos = 0;
    return take;
}

int32_t DecoderInput(void*, void* out, int32_t bytes, int32_t) {
    // A request that would run past the packet gets 0 bytes instead of a part, and the cursor goes
    // back to the start.
    if (!s_Relay.m_pDecoding || bytes <= 0 || s_Relay.m_DecoderPos >= VoiceRelay::kPacketBytes ||
        s_Relay.m_DecoderPos + bytes > VoiceRelay::kPacketBytes) {
        s_Relay.m_DecoderPos = 0;
        return 0;
    }
    std::memcpy(out, s_Relay.m_pDecoding->m_Packet + s_Relay.m_DecoderPos, static_cast<size_t>(bytes));
    s_Relay.m_DecoderPos += bytes;
    return bytes;
}

template <typename Fn>
void Bind(SndInterfaceEntry& entry, Fn* out) {
    *out = reinterpret_cast<Fn>(entry.function);
}

bool OpenCodec() {
    // The two providers are found by opposite file types: the encoder turns .RAW into .v24, the
    // decoder turns .v24 into .RAW.
    SndProvider encoder = RIB_find_files_provider("ASI codec", "Output file types", ".v24", "Input file types", ".RAW");
    SndProvider decoder = RIB_find_files_provider("ASI codec", "Input file types", ".v24", "Output file types", ".RAW");
    if (!encoder || !decoder) return false;
    SndInterfaceEntry enc[3] = {{"ASI_stream_open"}, {"ASI_stream_close"}, {"ASI_stream_process"}};
    if (RIB_request_interface(encoder, "ASI stream", 3, enc) != 0) return false;
    CodecCalls& e = s_Relay.m_Encoder;
    Bind(enc[0], &e.open);
    Bind(enc[1], &e.close);
    Bind(enc[2], &e.process);
    // The Bind calls below pick results by position, so a change to the order of this table must
    // be matched there.
    SndInterfaceEntry dec[10] = {{"ASI_stream_attribute"}, {"ASI_stream_attribute"}, {"ASI_stream_attribute"},
                                 {"ASI_stream_open"},      {"ASI_stream_seek"},      {"ASI_stream_close"},
                                 {"ASI_stream_process"},   {"ASI_stream_set_preference"}, {"ASI_stream_attribute"},
                                 {"ASI_stream_attribute"}};
    if (RIB_request_interface(decoder, "ASI stream", 10, dec) != 0) return false;
    CodecCalls& d = s_Relay.m_Decoder;
    Bind(dec[0], &d.attribute);
    Bind(dec[3], &d.open);
    Bind(dec[4], &d.seek);
    Bind(dec[5], &d.close);
    Bind(dec[6], &d.process);
    Bind(dec[7], &d.preference);
    if (!e.open || !e.close || !e.process || !d.open || !d.close || !d.process || !d.seek || !d.preference) return false;
    s_Relay.m_hEncoder = e.open(nullptr, &EncoderInput, 0);
    s_Relay.m_hDecoder = d.open(nullptr, &DecoderInput, 0);
    // A false result may leave one stream open; Init calls CloseCodec to clean up after it.
    if (!s_Relay.m_hEncoder || !s_Relay.m_hDecoder) return false;
    const uint32_t rate = kSampleRate;
    d.preference(s_Relay.m_hDecoder, "Requested sample rate", &rate);
    return true;
}

void CloseCodec() {
    // Copes with a half-opened codec, since each stream and its close function are tested. The
    // streams are closed before the tables are cleared because the close functions come from those
    // tables. A second call finds null handles and closes nothing.
    if (s_Relay.m_hEncoder && s_Relay.m_Encoder.close) s_Relay.m_Encoder.close(s_Relay.m_hEncoder);
    if (s_Relay.m_hDecoder && s_Relay.m_Decoder.close) s_Relay.m_Decoder.close(s_Relay.m_hDecoder);
    s_Relay.m_hEncoder = nullptr;
    s_Relay.m_hDecoder = nullptr;
    s_Relay.m_Encoder = CodecCalls();
    s_Relay.m_Decoder = CodecCalls();
}

// The letter of a player with a client: 'a' + its place among them; 0 when
// it is not among the first 40 (or not in the list at all).
char LetterOf(const CharacterBase* character) {
    int32_t place = 0;
    for (CharacterBase* player = ObjectLists::NextPlayer(nullptr); player; player = ObjectLists::NextPlayer(player)) {
        // Players without a client take no place: with clients on the first and third player only,
        // the third gets 'b'. ComputeListeners and BuildChannels count in the same way, and all
        // three must agree, or sound would go to the wrong player.
        if (!player->GetClient()) continue;
        if (player == character) return place < VoiceRelay::kChannelCount ? static_cast<char>('a' + place) : 0;
        ++place;
    }
    return 0;
}

// Team-mates hear each other when both are down or both are not; an
// intelligence officer hears and is heard by the whole team.
void ComputeListeners(Speaker& speaker) {
    speaker.m_Listeners[0] = '\0';
    // Any talk mode other than 1, or a speaker without a letter, gets an empty listener list. The
    // letter is tested before the character is read, so Recompute can pass a record whose
    // character has left the player list.
    if (speaker.m_TalkMode != 1 || speaker.m_Letter == 0) return;
    const CharacterBase* talker = speaker.m_pCharacter;
    int32_t count = 0, place = 0;
    for (CharacterBase* player = ObjectLists::NextPlayer(nullptr); player && place < VoiceRelay::kChannelCount;
         player = ObjectLists::NextPlayer(player)) {
        if (!player->GetClient()) continue;
        // The place moves on before the tests below, so a player who is skipped as a listener
        // still uses up his letter.
        const char letter = static_cast<char>('a' + place++);
        if (player == talker || player->GetTeam() != talker->GetTeam()) continue;
        // Not one who has yet to give the server's password.
        if (g_pGameServerShell && g_pGameServerShell->IsPasswordPending(player->GetClient())) continue;
        const bool officer = player->GetSpecialty() == kIntelOfficer || talker->GetSpecialty() == kIntelOfficer;
        if (officer || IsDown(player) == IsDown(talker)) speaker.m_Listeners[count++] = letter;
    }
    speaker.m_Listeners[count] = '\0';
}

// A stable insertion sort: at most 40 records, and no temporary buffer.
void SortSpeakers() {
    Speaker** order = s_Relay.m_Order;
    for (int32_t i = 1; i < s_Relay.m_SpeakerCount; ++i) {
        Speaker* record = order[i];
        int32_t j = i;
        // The order matters beyond tidiness: BuildChannels appends letters in it, which gives
        // equal sets of speakers equal strings.
        for (; j > 0 && order[j - 1]->m_Letter > record->m_Letter; --j) order[j] = order[j - 1];
        order[j] = record;
    }
}

// Letters move when players join or leave: every record is renamed first,
// and only a speaker still among the players is looked at.
void Recompute() {
    for (int32_t i = 0; i < s_Relay.m_SpeakerCount; ++i) {
        Speaker& speaker = *s_Relay.m_Order[i];
        // LetterOf only compares the stored pointer with the players in the list and does not read
        // through it, so a character no longer listed simply gets 0.
        speaker.m_Letter = LetterOf(speaker.m_pCharacter);
        ComputeListeners(speaker);
    }
    // Sorting waits until every record has its new letter, as a half-renamed list has no
    // meaningful order.
    SortSpeakers();
}

Speaker* FindSpeaker(const CharacterBase* character) {
    for (int32_t i = 0; i < s_Relay.m_SpeakerCount; ++i)
        if (s_Relay.m_Order[i]->m_pCharacter == character) return s_Relay.m_Order[i];
    return nullptr;
}

void DeleteSpeaker(Speaker* speaker) {
    auto** end = s_Relay.m_Order + s_Relay.m_SpeakerCount;
    auto** it = std::find(s_Relay.m_Order, end, speaker);
    // A record that is not in the list is left alone. Otherwise the later pointers move down one
    // place, so a loop over m_Order that deletes must run backwards or walk a copy. Resetting the
    // record then clears m_pCharacter, which frees it.
    if (it == end) return;
    std::copy(it + 1, end, it);
    --s_Relay.m_SpeakerCount;
    *speaker = Speaker();
}

Speaker* NewSpeaker(CharacterBase* character, int32_t talkMode) {
    // With the table full the caller gets null, and ReceiveVoice drops the packet.
    if (s_Relay.m_SpeakerCount >= kMaxSpeakers) return nullptr;
    for (Speaker& record : s_Relay.m_Speakers) {
        if (record.m_pCharacter) continue;
        record = Speaker();
        record.m_pCharacter = character;
        record.m_TalkMode = talkMode;
        record.m_Letter = LetterOf(character);
        s_Relay.m_Order[s_Relay.m_SpeakerCount++] = &record;
        SortSpeakers();
        return &record;
    }
    return nullptr;
}

void Decode(Speaker& speaker) {
    speaker.m_DecodedSamples = 0;
    if (!s_Relay.m_hDecoder) return;
    // The callback finds its input through m_pDecoding, so it is set before process runs and
    // cleared after. The cursor and the stream both go back to 0, so that reading starts at the
    // packet's first byte.
    s_Relay.m_pDecoding = &speaker;
    s_Relay.m_DecoderPos = 0;
    s_Relay.m_Decoder.seek(s_Relay.m_hDecoder, 0);
    const int32_t bytes = s_Relay.m_Decoder.process(s_Relay.m_hDecoder, speaker.m_Pcm, VoiceRelay::kMaxSamples * 2);
    s_Relay.m_pDecoding = nullptr;
    // The codec reports bytes: 320 of them are 160 samples. The clamp turns a negative result into
    // no samples and keeps the count within m_Pcm.
    speaker.m_DecodedSamples = std::clamp(bytes / 2, 0, VoiceRelay::kMaxSamples);
}

// Takes a packet for this period, or queues it behind the speaker's others
// (always, when the talk has ended: it is not taken ahead of them).
void Accept(Speaker& speaker, int32_t talkMode, const uint8_t* data, int32_t length, bool queued = false) {
    ++speaker.m_PacketCount;
    // Promote passes queued as true for a packet it has just taken out of the ring. Without it a
    // closing speaker's packet would go straight back into the queue and the talk would not end.
    if (speaker.m_HasPacket || (speaker.m_Closing && !queued)) {
        // A full ring gives up its oldest packet. In a ring of 4 with first 1 and count 4, first
        // becomes 2 and count 3, and the new packet goes to slot (2 + 3) % 4 = 1, the one just
        // freed.
        if (speaker.m_PendingCount == VoiceRelay::kMaxPending) {
            speaker.m_PendingFirst = (speaker.m_PendingFirst + 1) % VoiceRelay::kMaxPending;
            --speaker.m_PendingCount;
        }
        const int32_t slot = (speaker.m_PendingFirst + speaker.m_PendingCount++) % VoiceRelay::kMaxPending;
        std::memcpy(speaker.m_Pending[slot], data, static_cast<size_t>(length));
        speaker.m_PendingLength[slot] = length;
        speaker.m_PendingTalkMode[slot] = talkMode;
        return;
    }
    // The decoder may read the whole kPacketBytes, so a shorter packet is padded with zeros rather
    // than with the rest of the one before it.
    std::memset(speaker.m_Packet, 0, sizeof(speaker.m_Packet));
    std::memcpy(speaker.m_Packet, data, static_cast<size_t>(length));
    speaker.m_PacketLength = length;
    speaker.m_TalkMode = talkMode;
    speaker.m_Ended = 0;
    Decode(speaker);
    ComputeListeners(speaker);
    speaker.m_HasPacket = 1;
}

void AddToMix(const char* letters) {
    // Adds to whatever the mix already holds; Flush clears it when a fresh mix is needed. Mixing
    // goes by letter, so Recompute must have run since the last change of players.
    for (; *letters; ++letters) {
        for (int32_t i = 0; i < s_Relay.m_SpeakerCount; ++i) {
            const Speaker& speaker = *s_Relay.m_Order[i];
            if (speaker.m_Letter != *letters || !speaker.m_HasPacket) continue;
            for (int32_t n = 0; n < speaker.m_DecodedSamples; ++n) s_Relay.m_Mix[n] += speaker.m_Pcm[n];
            s_Relay.m_MixLength = std::max(s_Relay.m_MixLength, speaker.m_DecodedSamples);
            break;
        }
    }
}

void EncodeMix() {
    const int32_t length = s_Relay.m_MixLength;
    // The clamp works on a copy and m_Mix keeps the full sums, because Flush may add more speakers
    // to them. A sum of 40000 is sent as 32767, but a further speaker at -15000 still brings it to
    // the correct 25000.
    for (int32_t n = 0; n < length; ++n)
        s_Relay.m_PcmOut[n] = static_cast<int16_t>(std::clamp(s_Relay.m_Mix[n], -32767, 32767));
    // The encoder reads from the full buffer, so the part past this mix is silenced; otherwise the
    // end of a longer earlier mix would be heard.
    std::memset(s_Relay.m_PcmOut + length, 0, sizeof(int16_t) * static_cast<size_t>(VoiceRelay::kMaxSamples - length));
    // Every encode reads the mix just written, from its start.
    s_Relay.m_EncoderPos = 0;
    std::memset(s_Relay.m_Encoded, 0, sizeof(s_Relay.m_Encoded));
    if (s_Relay.m_hEncoder) s_Relay.m_Encoder.process(s_Relay.m_hEncoder, s_Relay.m_Encoded, VoiceRelay::kPacketBytes);
    ++s_Relay.m_EncodeCount;
}

void SendEncoded(CharacterBase* listener) {
    EngineMessage* message = nullptr;
    // When no message can be made, this listener misses one packet and the flush goes on with the
    // others.
    if (!g_pEngineCommon || g_pEngineCommon->CreateMessage(&message) != RESULT_OK || !message) return;
    message->WriteByte(VoiceRelay::kVoiceSubType);
    message->WriteByte(1);
    message->WriteByte(VoiceRelay::kPacketBytes);
    for (int32_t i = 0; i < VoiceRelay::kPacketBytes; ++i) message->WriteByte(s_Relay.m_Encoded[i]);
    g_pEngine->SendToClient(message, MID_SOUND, listener->GetClient(), 0x80);
    message->Release();
}

// True when a's string is the greater one, which makes the sort below swap the pair and so puts
// the smaller string first.
bool Before(const Channel& a, const Channel& b) { return std::strcmp(a.m_Speakers, b.m_Speakers) > 0; }

void BuildChannels() {
    Channel* channels = s_Relay.m_Channels;
    int32_t place = 0;
    for (int32_t k = 0; k < VoiceRelay::kChannelCount; ++k) channels[k] = Channel{static_cast<char>('a' + k), nullptr, {}};
    for (CharacterBase* player = ObjectLists::NextPlayer(nullptr); player && place < VoiceRelay::kChannelCount;
         player = ObjectLists::NextPlayer(player))
        if (player->GetClient()) channels[place++].m_pListener = player;
    for (int32_t i = 0; i < s_Relay.m_SpeakerCount; ++i) {
        const Speaker& speaker = *s_Relay.m_Order[i];
        if (!speaker.m_HasPacket || speaker.m_Letter == 0) continue;
        for (const char* l = speaker.m_Listeners; *l; ++l) {
            // The letter works as an index only while the channels are still in letter order, so
            // this has to be finished before the sort.
            Channel& channel = channels[*l - 'a'];
            const size_t length = std::strlen(channel.m_Speakers);
            channel.m_Speakers[length] = speaker.m_Letter;
            channel.m_Speakers[length + 1] = '\0';
        }
    }
    // Listeners who hear the same speakers mostly end up side by side.
    for (int32_t gap : {20, 10, 5, 2, 1}) {
        // Each gap is repeated until a pass swaps nothing, and equal strings are not swapped, so
        // the loop ends. The wide gaps move entries far in few steps, and the last gap of 1 leaves
        // the array fully sorted: equal strings are neighbours and "a" comes before "ab".
        for (;;) {
            bool swapped = false;
            for (int32_t k = gap; k < VoiceRelay::kChannelCount; ++k) {
                if (!Before(channels[k - gap], channels[k])) continue;
                std::swap(channels[k - gap], channels[k]);
                swapped = true;
            }
            if (!swapped) break;
        }
    }
}

void Flush() {
    // The channels are built from the letters and listener lists, so these are renewed first.
    Recompute();
    BuildChannels();
    const char* mixed = nullptr;  // the speakers in the mix and the last encode
    for (const Channel& channel : s_Relay.m_Channels) {
        if (!channel.m_pListener || channel.m_Speakers[0] == '\0') continue;
        // For the sorted strings "a", "ab", "ab", "b" the first is mixed afresh, the second only
        // adds speaker b, the third sends the same encoded packet again, and the last clears the
        // mix and starts over. That makes three encodes for four listeners.
        if (!mixed || std::strcmp(mixed, channel.m_Speakers) != 0) {
            const size_t prefix = mixed ? std::strlen(mixed) : 0;
            if (mixed && std::strncmp(mixed, channel.m_Speakers, prefix) == 0) {
                AddToMix(channel.m_Speakers + prefix);
            } else {
                std::memset(s_Relay.m_Mix, 0, sizeof(s_Relay.m_Mix));
                s_Relay.m_MixLength = 0;
                AddToMix(channel.m_Speakers);
            }
            EncodeMix();
            mixed = channel.m_Speakers;
        }
        SendEncoded(channel.m_pListener);
    }
    // The packets of this period are used up, and Promote may now fill the places from the queues.
    // Restarting the timer below means that an early flush by CatchUp also begins a new period.
    for (int32_t i = 0; i < s_Relay.m_SpeakerCount; ++i) s_Relay.m_Order[i]->m_HasPacket = 0;
    s_Relay.m_Accumulated = 0.0f;
}

void Promote() {
    // Feeding a packet may re-sort the list: walk a copy.
    Speaker* order[kMaxSpeakers];
    const int32_t count = s_Relay.m_SpeakerCount;
    std::copy(s_Relay.m_Order, s_Relay.m_Order + count, order);
    for (int32_t i = 0; i < count; ++i) {
        Speaker& speaker = *order[i];
        // At most one queued packet is taken per speaker and call, so a backlog goes out in order,
        // one packet a flush.
        if (speaker.m_PendingCount == 0 || speaker.m_HasPacket) continue;
        const int32_t slot = speaker.m_PendingFirst;
        speaker.m_PendingFirst = (speaker.m_PendingFirst + 1) % VoiceRelay::kMaxPending;
        --speaker.m_PendingCount;
        uint8_t data[VoiceRelay::kPacketBytes];
        // Copies the whole slot, though only the stored length counts: bytes past it may belong to
        // an earlier packet, and Accept does not use them.
        std::memcpy(data, speaker.m_Pending[slot], sizeof(data));
        Accept(speaker, speaker.m_PendingTalkMode[slot], data, speaker.m_PendingLength[slot], true);
    }
    // An ended talk whose queue is relayed is over.
    for (int32_t i = 0; i < count; ++i)
        if (order[i]->m_Closing && !order[i]->m_HasPacket && order[i]->m_PendingCount == 0) DeleteSpeaker(order[i]);
}

void CatchUp() {
    for (;;) {
        // Flushes ahead of the timer as soon as every speaker who has not ended has a packet. If A
        // holds one with two more queued and B holds just one, the first turn sends both and
        // promotes A's next; B then has none, so the loop stops and waits for him. Each turn uses
        // up packets, so it ends.
        int32_t talking = 0;
        for (int32_t i = 0; i < s_Relay.m_SpeakerCount; ++i) {
            const Speaker& speaker = *s_Relay.m_Order[i];
            if (speaker.m_Ended) continue;
            if (!speaker.m_HasPacket) return;
            ++talking;
        }
        if (talking == 0) return;
        Flush();
        Promote();
    }
}

// At most kPacketsPerSecond per client index in each second of game time.
bool WithinRate(const CharacterBase* speaker) {
    const int32_t index = speaker->GetPlayerIndex();
    // An index outside the table has no window to count in, so its packets are refused.
    if (index < 0 || index >= kClientIndexCount) return false;
    RateWindow& window = s_Relay.m_Rates[index];
    const float now = g_pEngine->GetTime();
    // A new window opens on the first packet, after a full second, or when the clock has gone
    // back. With a start of 12.0, a packet at 12.9 counts in the same window and one at 13.0 opens
    // the next.
    if (!window.m_Open || !(now - window.m_Start < 1.0f) || now < window.m_Start) window = RateWindow{now, 0, 1};
    // Refused packets are counted too, but they do not lengthen the window.
    return ++window.m_Count <= VoiceRelay::kPacketsPerSecond;
}

void ClearSpeakers() {
    for (Speaker& speaker : s_Relay.m_Speakers)
        if (speaker.m_pCharacter) speaker = Speaker();  // free records are clear already
    // The pointers in m_Order can stay, since entries past the count are not read.
    s_Relay.m_SpeakerCount = 0;
    for (RateWindow& window : s_Relay.m_Rates) window = RateWindow();
}

}  // namespace

void VoiceRelay::Init() {
    if (s_Relay.m_Initialised) return;
    ClearSpeakers();
    s_Relay.m_Accumulated = 0.0f;
    s_Relay.m_EncodeCount = 0;
    // m_StartedLibrary outlives a failed OpenCodec, so a later Init does not start the library a
    // second time.
    if (g_pGameServerShell && g_pGameServerShell->GetGameType() == kGameTypeMultiplayer && !s_Relay.m_StartedLibrary) {
        AIL_set_redist_directory("kestrane");
        if (AIL_startup()) s_Relay.m_StartedLibrary = 1;
    }
    if (!OpenCodec()) {
        // Releases whatever OpenCodec had managed to open. m_Initialised stays 0, so Active keeps
        // the relay idle and Init can be tried again.
        CloseCodec();
        g_pEngine->ConsolePrint("VoiceRelay::Init: the .v24 voice codec could not be opened; voice is not relayed");
        return;
    }
    s_Relay.m_Initialised = 1;
}

// The library is shut down only by the relay that started it, and once.
void VoiceRelay::Shutdown() {
    // The streams belong to the sound library, so they are closed before it is shut down.
    CloseCodec();
    if (s_Relay.m_StartedLibrary) {
        AIL_shutdown();
        s_Relay.m_StartedLibrary = 0;
    }
    ClearSpeakers();
    s_Relay.m_Initialised = 0;
}

void VoiceRelay::SetEnabled(bool on) { s_Relay.m_Enabled = on ? 1 : 0; }

void VoiceRelay::ReceiveVoice(CharacterBase* speaker, int32_t talkMode, const uint8_t* data, int32_t length) {
    // The upper limit on the length matters: Accept copies that many bytes into buffers of
    // kPacketBytes.
    if (!Active() || !speaker || !data || length <= 0 || length > kPacketBytes) return;
    // Tested before a record is looked for, so a refused packet neither creates a speaker nor
    // pushes an older packet out of a queue.
    if (!WithinRate(speaker)) return;
    Speaker* record = FindSpeaker(speaker);
    if (!record) record = NewSpeaker(speaker, talkMode);
    if (!record) return;
    Accept(*record, talkMode, data, length);
    CatchUp();
}

// The talk's last packets still reach the listeners: the one of this period
// at the next flush, the ones queued behind it one a flush after.
void VoiceRelay::EndTalk(CharacterBase* speaker) {
    if (!Active()) return;
    if (Speaker* record = FindSpeaker(speaker)) {
        if (record->m_HasPacket) {
            // The record stays until its packet and its queue are relayed; Promote then deletes
            // it. Packets of a new talk that arrive before that join the end of the queue.
            record->m_Closing = 1;
        } else if (record->m_PendingCount == 0) {
            DeleteSpeaker(record);
        } else {
            record->m_Ended = 1;
            record->m_Closing = 1;
        }
    }
    // The others may have been waiting only for this speaker, so a flush can be due now.
    CatchUp();
}

void VoiceRelay::AddPlayer(CharacterBase*) {
    if (Active()) Recompute();
}

void VoiceRelay::UpdatePlayer(CharacterBase*) {
    if (!Active()) return;
    Recompute();
    CatchUp();
}

// The index goes to the next player who enters: he starts with his own second.
void VoiceRelay::RemovePlayer(CharacterBase* player) {
    const int32_t index = player ? player->GetPlayerIndex() : -1;
    // Done before the Active test, so the window is cleared even while the relay is off.
    if (index >= 0 && index < kClientIndexCount) s_Relay.m_Rates[index] = RateWindow();
    if (!Active()) return;
    // Unlike EndTalk, this throws away the packets still waiting, since the record must not keep a
    // character who is leaving. Recompute follows because the letters of the players after him may
    // move.
    if (Speaker* record = FindSpeaker(player)) DeleteSpeaker(record);
    Recompute();
    CatchUp();
}

void VoiceRelay::Update(float frameTime) {
    if (!Active()) return;
    s_Relay.m_Accumulated += frameTime;
    if (!(s_Relay.m_Accumulated > kFlushPeriod)) return;
    // A speaker without a packet for the whole period is dropped, so that CatchUp no longer waits
    // for him. The loop runs backwards because a deletion moves later entries down: removing entry
    // 2 puts entry 3, already looked at, in its place.
    for (int32_t i = s_Relay.m_SpeakerCount - 1; i >= 0; --i)
        if (!s_Relay.m_Order[i]->m_HasPacket && !s_Relay.m_Order[i]->m_Ended) DeleteSpeaker(s_Relay.m_Order[i]);
    Flush();
    Promote();
    CatchUp();
}

bool VoiceRelay::IsInitialised() { return s_Relay.m_Initialised != 0; }
bool VoiceRelay::IsEnabled() { return s_Relay.m_Enabled != 0; }
int32_t VoiceRelay::SpeakerCount() { return s_Relay.m_SpeakerCount; }
int32_t VoiceRelay::EncodeCount() { return s_Relay.m_EncodeCount; }

int32_t VoiceRelay::PendingCount(const CharacterBase* speaker) {
    const Speaker* record = FindSpeaker(speaker);
    // Counts only the queue, not the packet held for the current period; a character without a
    // record has 0.
    return record ? record->m_PendingCount : 0;
}
