#include "clientshell/sound_sets.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "clientshell/game_client_shell.h"
#include "clientshell/player_client.h"
#include "clientshell/sound_file_cache.h"
#include "clientshell/sound_layer_state.h"
#include "clientshell/sound_manager.h"
#include "clientshell/voip_channel.h"
#include "clientshell/world_sounds.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/parse.h"
#include "common/text_clean.h"
#include "common/util.h"

SpeechSet<20> VoiceSounds::s_Radio[kRadioSets];
SpeechSet<32> VoiceSounds::s_AI[kAISets];
SpeechSet<32> VoiceSounds::s_GameVoice[kGameVoiceSets];
VoiceSounds::ConscriptGroup VoiceSounds::s_Conscript[kConscriptGroups];
SoundNameList VoiceSounds::s_ConscriptNames;
CharacterBase* VoiceSounds::s_pFirst = nullptr;
CharacterBase* VoiceSounds::s_pSecond = nullptr;
int32_t VoiceSounds::s_NextLine = 0;
int32_t VoiceSounds::s_Group = 0;
bool VoiceSounds::s_Running = false;
Sample2D* VoiceSounds::s_pLine = nullptr;
const void* VoiceSounds::s_pLineFile = nullptr;
bool VoiceSounds::s_LineLipSynced = false;
VoipChannel* VoiceSounds::s_pChannel = nullptr;
bool VoiceSounds::s_Talking = false;
bool VoiceSounds::s_Drained = true;
bool VoiceSounds::s_SendEnabled = true;

GunSoundRecord* WeaponSounds::s_pGuns = nullptr;
int32_t WeaponSounds::s_GunCount = 0;
EquipSoundRecord* WeaponSounds::s_pEquipment = nullptr;
int32_t WeaponSounds::s_EquipCount = 0;
SoundNameList WeaponSounds::s_GunNames;
SoundNameList WeaponSounds::s_EquipNames;

SurfaceSoundRecord* SurfaceSounds::s_pRecords = nullptr;
int32_t SurfaceSounds::s_Count = 0;
SurfaceSounds::RingEntry SurfaceSounds::s_Ring[kRingSize];
int32_t SurfaceSounds::s_RingCursor = 0;

namespace {

constexpr uint8_t SOUND_MSG_VOICE_PACKET = 9;
constexpr uint8_t SOUND_MSG_TALK_END = 11;
constexpr uint32_t kVoiceSendFlags = 128;
constexpr int32_t kMaxSurfaceRecords = 1024;

const char* const kSurfaceFolders[4] = {"kestrane\\sounds\\surface\\footstep\\", "kestrane\\sounds\\surface\\impact\\",
                                        "kestrane\\sounds\\surface\\shell\\", "kestrane\\sounds\\surface\\grenade\\"};
const char* const kHandlingKeys[GunSoundRecord::kHandlingKinds] = {
    "ClipIn", "ClipIn2", "ClipOut", "BarrelSlideIn", "BarrelSlideOut", "SwitchOn",
    "SwitchOff", "DryFire", "HammerPull", "BarrelInOut", "Silencer"};
const char* const kEquipKeys[EquipSoundRecord::kKinds] = {"Generic1", "Generic2", "Generic3",
                                                          "Generic4", "Generic5", "Generic6"};

float Random01() { return static_cast<float>(UTIL_Random() % 10000u) / 10000.0f; }

void Console(const char* text) {
    if (g_pEngine) g_pEngine->ConsolePrint("%s", text);
}

// A count read from a file, kept within 0 and the record's capacity.
int32_t FitCount(int32_t count, int32_t capacity, const char* what) {
    if (count > capacity) {
        if (g_pEngine) g_pEngine->ConsolePrint("%s: %i entries, only %i kept\n", what, count, capacity);
        return capacity;
    }
    return std::max(count, 0);
}

uint8_t VolumeByte(float scale) { return static_cast<uint8_t>(std::clamp(SoundTrunc(scale * 127.0f), 0, 127)); }

// A random index below the count; the count is never 0 here.
int32_t RandomBelow(int32_t count) { return static_cast<int32_t>(UTIL_Random() % static_cast<uint32_t>(count)); }

template <int NameSize>
void ReadSpeechSets(const char* path, const char* fileName, SpeechSet<NameSize>* sets, int32_t setCount) {
    if (!PARSE_OpenFile(path)) {
        if (g_pEngine) g_pEngine->ConsolePrint("ERROR: %s was not found!", fileName);
        return;
    }
    // A set runs from its "Number" to the next one: a count above the files
    // given leaves the set short instead of taking the next set's files and,
    // with them, its count, which moved every later set up by one. The words
    // are read as the text search finds them, comment text included.
    SpeechSet<NameSize>* set = nullptr;
    int32_t next = 0, wanted = 0, kept = 0, read = 0;
    char word[32];
    for (;;) {
        PARSE_ReadIdentifier(word, sizeof(word));
        if (!word[0]) break;  // the end of the file
        if (std::strcmp(word, "Number") == 0) {
            if (next >= setCount) break;
            set = &sets[next++];
            wanted = PARSE_ReadInt();
            kept = FitCount(wanted, SpeechSet<NameSize>::kMaxFiles, fileName);
            set->m_Count = 0;
            read = 0;
        } else if (std::strcmp(word, "Filename") == 0) {
            // Read even when not kept, so the words of its path are no keys.
            char path[260];
            PARSE_ReadPath(path, sizeof(path));
            if (!set || read >= wanted) continue;
            if (read < kept) UTIL_CopyText(set->m_Names[set->m_Count++], NameSize, path, NameSize - 1);
            ++read;
        }
    }
    PARSE_CloseFile();
}

template <int NameSize>
void FreeSpeechSets(SpeechSet<NameSize>* sets, int32_t count) {
    for (int32_t s = 0; s < count; ++s) {
        for (const void*& file : sets[s].m_pFiles) {
            SoundFileCache::Release(file);
            file = nullptr;
        }
        sets[s] = SpeechSet<NameSize>();
    }
}

// A random file of the set, loaded under `root` the first time; null without one.
template <int NameSize>
const void* PickFile(SpeechSet<NameSize>& set, const char* root) {
    if (set.m_Count <= 0) return nullptr;
    const int32_t i = RandomBelow(set.m_Count);
    if (!set.m_pFiles[i] && set.m_Names[i][0]) set.m_pFiles[i] = SoundFileCache::Load(root, set.m_Names[i]);
    return set.m_pFiles[i];
}

// A free 2-D sample playing the file once; it returns to the pool when it ends.
Sample2D* PlaySpeech(const void* file, int32_t volume, float pitch) {
    if (!file) return nullptr;
    Sample2D* sample = g_pSoundManager->AllocSample2D();
    if (!sample) return nullptr;
    sample->Load(file, volume, false, pitch);
    sample->m_AutoFree = true;
    sample->Start();
    return sample;
}

void SendSoundMessage(const uint8_t* bytes, int32_t count) {
    if (!g_pEngine || !g_pEngineCommon) return;
    EngineMessage* message = nullptr;
    if (g_pEngineCommon->CreateMessage(&message) != RESULT_OK || !message) return;
    for (int32_t i = 0; i < count; ++i) message->WriteByte(bytes[i]);
    g_pEngine->SendMessageObject(message, MID_SOUND, kVoiceSendFlags);
    message->Release();
}

void SendTalkEnd() {
    const uint8_t end = SOUND_MSG_TALK_END;
    SendSoundMessage(&end, 1);
}

// The keys of one row are looked for only up to the end of its section: a
// key the section lacks must not be taken from the next row's, which would
// shift every later row by one.
// Nor is a value missing at the section's end: that reads empty or 0.
// False when the section holds no further key of that name.
bool ReadPathKey(const char* key, char* out, size_t capacity) {
    out[0] = '\0';
    if (!PARSE_FindKeyInBlock(key)) return false;
    PARSE_ReadPathInBlock(out, capacity);
    return true;
}

float ReadFloatKey(const char* key, float missing = 0.0f) {
    float value = missing;
    if (PARSE_FindKeyInBlock(key)) PARSE_ReadFloatInBlock(&value);
    return value;
}

SoundName* NameOrNone(SoundNameList& list, const char* path) { return path[0] ? FindOrAddSoundName(list, path) : nullptr; }

// Makes `wanted` empty records (at most 256) in place of the old ones and opens
// the weapon sound file at its version; false, with the file's message, when
// it is missing or of another version.
template <class Record>
bool StartRecords(Record*& records, int32_t& count, SoundNameList& names, int32_t wanted, const char* file,
                  const char* missingName, const char* versionName) {
    delete[] records;
    FreeSoundNameList(names);
    count = std::clamp(wanted, 0, 256);
    records = count ? new Record[count] : nullptr;
    if (!PARSE_OpenFile((std::string("kestrane\\attributes\\") + file).c_str())) {
        if (g_pEngine) g_pEngine->ConsolePrint("ERROR: %s was not found!", missingName);
        return false;
    }
    return PARSE_CheckVersion("VERSION", 1.0f, versionName);
}

}  // namespace

// ---------------------------------------------------------------------------
// Sound-name lists

SoundName* FindOrAddSoundName(SoundNameList& list, const char* name) {
    if (!name) name = "";
    SoundName** tail = &list.m_pHead;
    for (SoundName* node = list.m_pHead; node; node = node->m_pNext) {
        if (strcasecmp(node->m_Name, name) == 0) return node;
        tail = &node->m_pNext;
    }
    auto* node = new SoundName;
    UTIL_CopyText(node->m_Name, sizeof(node->m_Name), name, SoundName::kNameSize - 1);
    *tail = node;
    return node;
}

void FreeSoundNameList(SoundNameList& list) {
    while (list.m_pHead) {
        SoundName* node = list.m_pHead;
        list.m_pHead = node->m_pNext;
        SoundFileCache::Release(node->m_pFile);
        delete node;
    }
}

const void* SoundNameFile(SoundName* node, const char* root) {
    if (!node) return nullptr;
    if (!node->m_pFile && node->m_Name[0]) node->m_pFile = SoundFileCache::Load(root, node->m_Name);
    return node->m_pFile;
}

// Only the remote characters carry a node control; one without a bound model
// moves no jaw, so a line it would speak ends with its sample instead.
CharacterNodeControl* SoundNodeControlOf(CharacterBase* character) {
    if (!character || !g_pClientShell) return nullptr;
    for (OtherPlayerClient& other : g_pClientShell->m_OtherPlayers) {
        if (static_cast<CharacterBase*>(&other) != character) continue;
        return other.m_NodeControl.IsBound() ? &other.m_NodeControl : nullptr;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Speech sets

void VoiceSounds::LoadSets() {
    FreeSpeechSets(s_AI, kAISets);
    FreeSpeechSets(s_GameVoice, kGameVoiceSets);
    FreeSpeechSets(s_Radio, kRadioSets);
    ReadSpeechSets("kestrane\\attributes\\ai.txt", "ai.txt", s_AI, kAISets);
    ReadSpeechSets("kestrane\\attributes\\gamevoice.txt", "gamevoice.txt", s_GameVoice, kGameVoiceSets);
    ReadSpeechSets("kestrane\\attributes\\radio.txt", "radio.txt", s_Radio, kRadioSets);
}

void VoiceSounds::LoadConscript() {
    FreeSoundNameList(s_ConscriptNames);
    for (ConscriptGroup& group : s_Conscript) group = ConscriptGroup();
    s_Running = false;
    s_pLine = nullptr;
    if (!PARSE_OpenFile("kestrane\\attributes\\conscript.txt")) {
        Console("ERROR: conscript.txt was not found!");
        return;
    }
    // A group runs from its "NumLines" to the next one: a count above the
    // lines given leaves the group short instead of taking the next group's
    // lines, and with them its count, which moved every later group up by one.
    ConscriptGroup* group = nullptr;
    int32_t wanted = 0, read = 0;
    const auto close = [&group] {
        if (group)
            group->m_Count = std::min(group->m_Count, static_cast<int32_t>(std::count_if(
                                                          std::begin(group->m_Lines), std::end(group->m_Lines),
                                                          [](SoundName* line) { return line != nullptr; })));
    };
    char key[32];
    for (;;) {
        // The file has no blocks: a brace, in a comment or not, ends nothing.
        if (!PARSE_NextKey(key, sizeof(key))) break;
        if (std::strcmp(key, "NumLines") == 0) {
            close();
            const size_t next = group ? static_cast<size_t>(group - s_Conscript) + 1 : 0;
            if (next >= std::size(s_Conscript)) {
                group = nullptr;
                break;
            }
            group = &s_Conscript[next];
            wanted = PARSE_ReadInt();
            read = 0;
            group->m_Count = FitCount(wanted, kConscriptLines, "conscript.txt");
        } else if (std::strcmp(key, "File") == 0) {
            // Read even when not kept, so the words of its path are no keys.
            char path[260];
            PARSE_ReadPath(path, sizeof(path));
            if (!group || read >= wanted) continue;
            if (read < group->m_Count) group->m_Lines[read] = FindOrAddSoundName(s_ConscriptNames, path);
            ++read;
        }
    }
    close();
    PARSE_CloseFile();
}

void VoiceSounds::FreeSets() {
    CloseVoip();
    FreeSpeechSets(s_AI, kAISets);
    FreeSpeechSets(s_GameVoice, kGameVoiceSets);
    FreeSpeechSets(s_Radio, kRadioSets);
    FreeSoundNameList(s_ConscriptNames);
    for (ConscriptGroup& group : s_Conscript) group = ConscriptGroup();
    s_Running = false;
    s_pLine = nullptr;
}

namespace {

// A random file of the set played once at `volume`, as the kind's limit
// allows. A set without files, or whose chosen file is missing or unnamed,
// plays nothing and leaves the limit alone: the bot and announcer lines share
// it, and a line never heard would refuse the others.
template <int NameSize>
void PlayLimitedLine(SpeechSet<NameSize>& set, const char* root, int32_t kind, uint32_t interval, int32_t volume) {
    if (set.m_Count <= 0 || !SoundKindReady(kind, interval)) return;
    const void* file = PickFile(set, root);
    if (file && CanPlaySoundKind(kind, interval)) g_pSoundManager->PlayLocal(file, volume);
}

}  // namespace

// The set index is checked before the rate limit; a refusal plays nothing.
void VoiceSounds::PlayAISound(int32_t set) {
    if (set >= 0 && set < kAISets)
        PlayLimitedLine(s_AI[set], "kestrane\\sounds\\", RATE_AI_VOICE, 5000, g_SoundLevels[VOL_VOICE]);
}

void VoiceSounds::PlayGameVoice(int32_t set) {
    if (set >= 0 && set < kGameVoiceSets)
        PlayLimitedLine(s_GameVoice[set], "kestrane\\sounds\\", RATE_AI_VOICE, 5000, g_SoundLevels[VOL_VOICE]);
}

Sample2D* VoiceSounds::PlayAISpeechSample(int32_t set) {
    if (set < 0 || set >= kAISets || !CanPlaySoundKind(RATE_AI_SPEECH, 1500)) return nullptr;
    const void* file = PickFile(s_AI[set], "kestrane\\sounds\\");
    const float pitch = 1.0f + (static_cast<float>(UTIL_Random() % 100u) - 70.0f) * 0.0022222223f;
    return g_pSoundManager->CanStart() ? PlaySpeech(file, g_SoundLevels[VOL_VOICE], pitch) : nullptr;
}

void VoiceSounds::PlayRadio(int32_t set) {
    if (set >= 0 && set < kRadioSets) PlayLimitedLine(s_Radio[set], "kestrane\\sounds\\radio\\", RATE_RADIO, 500, 120);
}

bool VoiceSounds::StartConscript(int32_t group, CharacterBase* first, CharacterBase* second) {
    if (s_Running) return true;
    if (group < 0 || group >= kConscriptGroups) return false;
    s_pFirst = first;
    s_pSecond = second;
    s_Group = group;
    s_NextLine = 0;
    s_Running = true;
    PlayNextConscriptLine(0);
    return s_Running;
}

// Even lines are the first character's, odd ones the second's.
void VoiceSounds::PlayNextConscriptLine(int32_t interrupted) {
    const ConscriptGroup& group = s_Conscript[s_Group];
    s_pLine = nullptr;
    if (interrupted || s_NextLine >= group.m_Count || !g_pSoundManager->CanStart()) {
        s_Running = false;
        return;
    }
    CharacterBase* speaker = s_NextLine % 2 == 0 ? s_pFirst : s_pSecond;
    const void* file = SoundNameFile(group.m_Lines[s_NextLine], "kestrane\\");
    Sample2D* sample = PlaySpeech(file, g_SoundLevels[VOL_VOICE], 1.0f);
    if (!sample) {
        s_Running = false;
        return;
    }
    s_pLine = sample;
    s_pLineFile = file;
    CharacterNodeControl* control = SoundNodeControlOf(speaker);
    s_LineLipSynced = control && control->StartLipSync(sample, &VoiceSounds::OnConscriptLineDone);
    ++s_NextLine;
}

// A line no lip sync follows ends when its sample does (the slot freed, or
// taken by another sound).
void VoiceSounds::UpdateConscript() {
    if (!s_Running || s_LineLipSynced || !s_pLine) return;
    if (!s_pLine->m_Free && s_pLine->GetFile() == s_pLineFile && s_pLine->IsPlaying()) return;
    PlayNextConscriptLine(0);
}

// A line's end after the dialogue was stopped (the world left) starts nothing.
void VoiceSounds::OnConscriptLineDone(int32_t interrupted) {
    if (s_Running) PlayNextConscriptLine(interrupted);
}

void VoiceSounds::PlayCharacterSpeech(CharacterBase* character, const char* fileName, int32_t volume) {
    if (!fileName || !g_pSoundManager->CanStart()) return;
    const void* file = SoundFileCache::Load("kestrane\\", fileName);
    Sample2D* sample = PlaySpeech(file, g_SoundLevels[VOL_VOICE] * std::clamp(volume, 0, 127) / 127, 1.0f);
    if (!sample) {
        SoundFileCache::Release(file);
        return;
    }
    s_HeldSpeech.push_back({sample, file});
    if (CharacterNodeControl* control = character ? SoundNodeControlOf(character) : nullptr)
        control->StartLipSync(sample, nullptr);
}

void VoiceSounds::ReleaseEndedSpeech(bool all) {
    std::erase_if(s_HeldSpeech, [all](const HeldSpeech& held) {
        // A sample back in the pool, or playing something else, is done with the file.
        if (!all && !held.sample->m_Free && held.sample->GetFile() == held.file) return false;
        SoundFileCache::Release(held.file);
        return true;
    });
}

// ---------------------------------------------------------------------------
// Voice chat

void VoiceSounds::OpenVoip() {
    if (s_pChannel) return;
    auto* channel = new VoipChannel;
    if (!channel->OpenInput(VoipChannel::kBufferBytes, VoipChannel::kBufferCount, VoipChannel::kPacketBytes, 8000, 16) ||
        !channel->OpenCodec()) {
        delete channel;
        return;
    }
    s_pChannel = channel;
    channel->SetTalking(false);
    s_Talking = false;
    s_Drained = true;
}

void VoiceSounds::CloseVoip() {
    delete s_pChannel;
    s_pChannel = nullptr;
    s_Talking = false;
}

// Released with the ring already drained: the talk end goes out now; with
// audio still queued, the chunk that drains it sends it.
void VoiceSounds::SetTalking(bool on) {
    if (!s_pChannel) return;
    s_pChannel->SetTalking(on);
    s_Talking = on;
    if (!on && s_Drained && s_pChannel->CaptureEmpty()) SendTalkEnd();
}

void VoiceSounds::ReceiveVoice(const uint8_t* data, int32_t bytes) {
    if (s_pChannel) s_pChannel->QueueReceived(data, bytes);
}

void VoiceSounds::PumpVoip() {
    if (!s_pChannel || !s_pChannel->IsOpen()) return;
    uint8_t packet[VoipChannel::kPacketBytes];
    bool drained = false;
    const int32_t n = s_pChannel->EncodeNext(packet, &drained);
    if (n > 0) SendVoicePacket(packet, n, drained);
    s_pChannel->FeedPlayback();
}

void VoiceSounds::SendVoicePacket(const uint8_t* data, int32_t bytes, bool drained) {
    const bool allowed = g_pClientShell && g_pClientShell->m_ServerVoice == 1 && s_SendEnabled;
    if (!allowed || bytes <= 0 || bytes > VoipChannel::kPacketBytes) {
        s_Drained = drained;
        return;
    }
    uint8_t message[3 + VoipChannel::kPacketBytes];
    message[0] = SOUND_MSG_VOICE_PACKET;
    message[1] = 1;
    message[2] = static_cast<uint8_t>(bytes);
    std::memcpy(message + 3, data, static_cast<size_t>(bytes));
    SendSoundMessage(message, 3 + bytes);
    if (!s_Talking && drained) SendTalkEnd();
    s_Drained = drained;
}

// ---------------------------------------------------------------------------
// Guns and equipment

bool WeaponSounds::LoadGuns(int32_t count) {
    if (!StartRecords(s_pGuns, s_GunCount, s_GunNames, count, "gunsounds.txt", "gunsounds.txt", "GunSound.txt"))
        return false;
    char path[260];
    for (int32_t g = 0; g < s_GunCount; ++g) {
        GunSoundRecord& record = s_pGuns[g];
        if (!PARSE_FindKey("KN_GunSounds")) break;
        int32_t wanted = 0;
        if (PARSE_FindKeyInBlock("Variations")) PARSE_ReadIntInBlock(&wanted);
        const int32_t kept = FitCount(wanted, GunSoundRecord::kMaxVariations, "gunsounds.txt");
        record.m_Variations = 0;
        for (int32_t v = 0; v < wanted; ++v) {
            GunSoundRecord::Fire scratch;
            GunSoundRecord::Fire& fire = v < kept ? record.m_Fire[v] : scratch;
            // A count above the fire sounds given keeps those given: a variation
            // without one would make that share of the shots silent. The search
            // for one more passed the handling keys: the reader goes back to them.
            const ParseMark beforeSearch = PARSE_Mark();
            if (!ReadPathKey("FireSound", path, sizeof(path))) {
                PARSE_ReturnTo(beforeSearch);
                break;
            }
            if (v < kept) {
                fire.m_pName = NameOrNone(s_GunNames, path);
                record.m_Variations = v + 1;
            }
            fire.m_Volume = VolumeByte(ReadFloatKey("VolumeScale"));
            fire.m_Inner = ReadFloatKey("InnerDistance") * 78.74f;
            fire.m_Outer = ReadFloatKey("OuterDistance") * 78.74f;
            // A pitch not given is the file's own (1.0), not 0, which would stop the shot.
            fire.m_LowerPitch = ReadFloatKey("LowerPitch", 1.0f);
            fire.m_UpperPitch = ReadFloatKey("UpperPitch", 1.0f);
            fire.m_RandomPitch = fire.m_LowerPitch != 1.0f || fire.m_UpperPitch != 1.0f;
        }
        for (int32_t k = 0; k < GunSoundRecord::kHandlingKinds; ++k) {
            ReadPathKey(kHandlingKeys[k], path, sizeof(path));
            record.m_pHandling[k] = NameOrNone(s_GunNames, path);
        }
        record.m_Volume = VolumeByte(ReadFloatKey("VolumeScale"));
        record.m_Inner = ReadFloatKey("InnerDistance") * 78.74f;
        record.m_Outer = ReadFloatKey("OuterDistance") * 78.74f;
    }
    PARSE_CloseFile();
    return true;
}

bool WeaponSounds::LoadEquipment(int32_t count) {
    if (!StartRecords(s_pEquipment, s_EquipCount, s_EquipNames, count, "equipsounds.txt", "EquipSounds.txt",
                      "EquipSound.txt"))
        return false;
    char path[260];
    for (int32_t e = 0; e < s_EquipCount; ++e) {
        EquipSoundRecord& record = s_pEquipment[e];
        if (!PARSE_FindKey("KN_EquipSounds")) break;
        for (int32_t k = 0; k < EquipSoundRecord::kKinds; ++k) {
            ReadPathKey(kEquipKeys[k], path, sizeof(path));
            record.m_pNames[k] = NameOrNone(s_EquipNames, path);
        }
        record.m_Volume = VolumeByte(ReadFloatKey("VolumeScale"));
        record.m_Inner = ReadFloatKey("InnerDistance") * 78.74f;
        record.m_Outer = ReadFloatKey("OuterDistance") * 78.74f;
    }
    PARSE_CloseFile();
    return true;
}

void WeaponSounds::Precache() {
    if (!g_bSoundCaching) return;
    for (int32_t g = 0; g < s_GunCount; ++g) {
        GunSoundRecord& record = s_pGuns[g];
        for (int32_t v = 0; v < record.m_Variations; ++v) SoundNameFile(record.m_Fire[v].m_pName, "kestrane\\");
        for (SoundName* name : record.m_pHandling) SoundNameFile(name, "kestrane\\");
    }
}

void WeaponSounds::Free() {
    delete[] s_pGuns;
    s_pGuns = nullptr;
    s_GunCount = 0;
    delete[] s_pEquipment;
    s_pEquipment = nullptr;
    s_EquipCount = 0;
    FreeSoundNameList(s_GunNames);
    FreeSoundNameList(s_EquipNames);
}

// Fire (-1) and the silencer (10) travel and are muffled; handling (0-9) plays plainly.
void WeaponSounds::PlayGun(int32_t gun, int32_t kind, const Vector3* position, bool local) {
    if (gun < 0 || gun >= s_GunCount || kind < kKindFire || kind > kKindSilencer) return;
    const GunSoundRecord& record = s_pGuns[gun];
    const void* file = nullptr;
    int32_t volume = 0;
    float inner = 0.0f, outer = 0.0f, pitch = 1.0f, obstruction = 0.0f;
    if (kind == kKindFire || kind == kKindSilencer) {
        if (record.m_Variations <= 0) return;
        const GunSoundRecord::Fire& fire = record.m_Fire[RandomBelow(record.m_Variations)];
        if (kind == kKindFire) {
            file = SoundNameFile(fire.m_pName, "kestrane\\");
            volume = fire.m_Volume;
            inner = fire.m_Inner;
            outer = fire.m_Outer;
            if (fire.m_RandomPitch) pitch = fire.m_LowerPitch + Random01() * (fire.m_UpperPitch - fire.m_LowerPitch);
        } else {
            file = SoundNameFile(record.m_pHandling[kKindSilencer], "kestrane\\");
            volume = record.m_Volume / 2;
            inner = fire.m_Inner * 0.25f;
            outer = fire.m_Outer * 0.25f;
        }
        if (position && !local) ComputeSoundOcclusion(*position, &volume, &obstruction);
        if (kind == kKindFire) SetCombatNoise(true);
    } else {
        file = SoundNameFile(record.m_pHandling[kind], "kestrane\\");
        volume = record.m_Volume;
        inner = record.m_Inner;
        outer = record.m_Outer;
    }
    volume = ScaleByLevel(volume, VOL_3D);
    if (local)
        g_pSoundManager->Play3D(file, nullptr, false, 255, pitch, volume, outer, inner, 0.0f);
    else
        DelayedSoundQueue::AddByDistance(file, position, false, 70, pitch, volume, outer, inner, obstruction);
}

bool WeaponSounds::PlayEquipment(int32_t item, int32_t kind, const Vector3* position, bool local) {
    if (item < 0 || item >= s_EquipCount || kind < 0 || kind >= EquipSoundRecord::kKinds) return false;
    const EquipSoundRecord& record = s_pEquipment[item];
    g_pSoundManager->Play3D(SoundNameFile(record.m_pNames[kind], "kestrane\\"), local ? nullptr : position, false,
                            local ? 255 : 70, 1.0f, ScaleByLevel(record.m_Volume, VOL_3D), record.m_Outer,
                            record.m_Inner, 0.0f);
    return false;
}

// ---------------------------------------------------------------------------
// Surfaces

void SurfaceSounds::Allocate(int32_t count) {
    Free();
    s_Count = std::clamp(count, 0, kMaxSurfaceRecords);
    s_pRecords = s_Count ? new SurfaceSoundRecord[s_Count] : nullptr;
}

void SurfaceSounds::Set(int32_t index, const char* const bases[4], const float volumes[4], const int32_t counts[4]) {
    if (index < 0 || index >= s_Count) return;
    SurfaceSoundRecord& record = s_pRecords[index];
    for (int k = 0; k < 4; ++k) {
        SurfaceSoundKind& kind = record.m_Kinds[k];
        UTIL_CopyText(kind.m_Base, sizeof(kind.m_Base), bases[k] ? bases[k] : "", SurfaceSoundKind::kBaseSize - 1);
        kind.m_Volume = std::clamp(SoundTrunc(volumes[k] * 127.0f), 0, 127);
        kind.m_Count = FitCount(counts[k], SurfaceSoundKind::kMaxVariations, "surface sounds");
    }
}

const SurfaceSoundRecord* SurfaceSounds::Get(int32_t surface) {
    return surface >= 0 && surface < s_Count ? &s_pRecords[surface] : nullptr;
}

namespace {

// Variation v (0-based) of a surface kind: "<base><v+1 as two digits>.wav" in the kind's folder.
const void* SurfaceFile(SurfaceSoundKind& kind, int32_t folder, int32_t v) {
    if (!kind.m_pFiles[v] && kind.m_Base[0]) {
        char name[SurfaceSoundKind::kBaseSize + 16];
        std::snprintf(name, sizeof(name), "%s%02d.wav", kind.m_Base, v + 1);
        kind.m_pFiles[v] = SoundFileCache::Load(kSurfaceFolders[folder], name);
    }
    return kind.m_pFiles[v];
}

}  // namespace

void SurfaceSounds::Precache() {
    if (!g_bSoundCaching || !g_pEngine) return;
    uint32_t ids[kMaxWorldSurfaces];
    const uint32_t count = std::min(g_pEngine->GetWorldSurfaceTypes(ids, kMaxWorldSurfaces), kMaxWorldSurfaces);
    for (uint32_t i = 0; i < count; ++i) {
        if (ids[i] >= static_cast<uint32_t>(s_Count)) continue;
        for (int k = 0; k < 4; ++k) {
            SurfaceSoundKind& kind = s_pRecords[ids[i]].m_Kinds[k];
            for (int32_t v = 0; v < kind.m_Count; ++v) SurfaceFile(kind, k, v);
        }
    }
}

void SurfaceSounds::ReleaseFiles() {
    for (int32_t i = 0; i < s_Count; ++i)
        for (SurfaceSoundKind& kind : s_pRecords[i].m_Kinds)
            for (const void*& file : kind.m_pFiles) {
                SoundFileCache::Release(file);
                file = nullptr;
            }
}

void SurfaceSounds::Free() {
    ReleaseFiles();
    delete[] s_pRecords;
    s_pRecords = nullptr;
    s_Count = 0;
    for (RingEntry& entry : s_Ring) entry = RingEntry();
    s_RingCursor = 0;
}

// A surface whose kind has no files or a volume of 0 plays nothing and leaves
// the kind's rate limit alone: a hit on a silent surface would refuse the
// audible hits of the same burst.
void SurfaceSounds::PlayImpact(const Vector3& position, int32_t surface) {
    if (surface < 0 || surface >= s_Count) return;
    SurfaceSoundKind& kind = s_pRecords[surface].m_Kinds[SURF_IMPACT];
    if (kind.m_Count <= 0 || kind.m_Volume <= 0 || !CanPlaySoundKind(RATE_IMPACT, 20)) return;
    const void* file = SurfaceFile(kind, SURF_IMPACT, RandomBelow(kind.m_Count));
    g_pSoundManager->Play3D(file, &position, false, 100, 0.95f + 0.12f * Random01(),
                            ScaleByLevel(kind.m_Volume, VOL_3D), 1200.0f, 9.0f, 0.0f);
}

// Each character cycles through the variations; a new one takes the oldest ring entry.
void SurfaceSounds::PlayFootstep(const CharacterBase* character, int32_t surface, const Vector3& position, bool loud) {
    if (surface < 0 || surface >= s_Count) return;
    SurfaceSoundKind& kind = s_pRecords[surface].m_Kinds[SURF_FOOTSTEP];
    if (kind.m_Count <= 0) return;
    RingEntry* entry = nullptr;
    for (RingEntry& candidate : s_Ring)
        if (candidate.m_pCharacter == character && character) entry = &candidate;
    int32_t variation = 0;
    if (entry) {
        variation = (entry->m_Last + 1) % kind.m_Count;
    } else {
        entry = &s_Ring[s_RingCursor];
        entry->m_pCharacter = character;
        s_RingCursor = (s_RingCursor + 1) % kRingSize;
    }
    entry->m_Last = variation;
    const bool local = g_pClientShell && character &&
                       character == static_cast<const CharacterBase*>(g_pClientShell->GetPlayerClient());
    const int32_t volume = loud ? std::min(127, SoundTrunc(static_cast<float>(kind.m_Volume) * 1.4f))
                                : SoundTrunc(static_cast<float>(kind.m_Volume) * 0.35f);
    g_pSoundManager->Play3D(SurfaceFile(kind, SURF_FOOTSTEP, variation), local ? nullptr : &position, false,
                            local ? 250 : 100, 1.0f, ScaleByLevel(volume, VOL_3D), loud ? 3000.0f : 1500.0f,
                            loud ? 30.0f : 10.0f, 0.0f);
}

void SurfaceSounds::PlayShell(int32_t surface, const Vector3& position) {
    if (surface < 0 || surface >= s_Count) return;
    SurfaceSoundKind& kind = s_pRecords[surface].m_Kinds[SURF_SHELL];
    const int32_t volume = SoundTrunc(static_cast<float>(kind.m_Volume) * 0.75f);
    if (kind.m_Count <= 0 || volume <= 0 || !CanPlaySoundKind(RATE_SHELL, 20)) return;
    const void* file = SurfaceFile(kind, SURF_SHELL, RandomBelow(kind.m_Count));
    g_pSoundManager->Play3D(file, &position, false, 50, 1.0f, ScaleByLevel(volume, VOL_3D), 800.0f, 6.0f, 0.0f);
}

// ---------------------------------------------------------------------------
// The shared core's calls

bool KnSound_LoadGunSounds(int32_t gunCount) { return WeaponSounds::LoadGuns(gunCount); }
bool KnSound_LoadEquipSounds(int32_t equipCount) { return WeaponSounds::LoadEquipment(equipCount); }
void KnSound_SetSurfaceCount(int32_t count) { SurfaceSounds::Allocate(count); }

void KnSound_SetSurfaceSounds(int32_t surfaceId, const char* footstepSet, const char* impactSet,
                              const char* grenadeSet, const char* shellSet, const float volumes[4],
                              const int32_t variants[4]) {
    // The rows come in footstep, impact, grenade, shell order; the records keep shell before grenade.
    const char* const bases[4] = {footstepSet, impactSet, shellSet, grenadeSet};
    const float kindVolumes[4] = {volumes[0], volumes[1], volumes[3], volumes[2]};
    const int32_t kindCounts[4] = {variants[0], variants[1], variants[3], variants[2]};
    SurfaceSounds::Set(surfaceId, bases, kindVolumes, kindCounts);
}
