// The sounds that belong to things: bot speech, announcements, radio
// messages, scripted two-person lines, gun and equipment sounds and the
// footstep, impact and shell sounds of every surface kind.
#pragma once

#include <cstdint>
#include <vector>

#include "common/character_node_control.h"
#include "platform/engine/engine_types.h"

class CharacterBase;
class Sample2D;
class VoipChannel;

// A list of sound names with their files, found ignoring case.
struct SoundName {
    static constexpr int kNameSize = 100;  // 99 characters and the terminator
    char m_Name[kNameSize] = {};
    const void* m_pFile = nullptr;
    SoundName* m_pNext = nullptr;
};
struct SoundNameList {
    SoundName* m_pHead = nullptr;
};
// The node of that name, or a new one without a file appended at the end.
SoundName* FindOrAddSoundName(SoundNameList& list, const char* name);
// Gives every node's file back to the cache and frees the nodes.
void FreeSoundNameList(SoundNameList& list);
// The node's file, loaded under `root` the first time; null when it cannot be.
const void* SoundNameFile(SoundName* node, const char* root);

// A speech set: up to 4 files picked at random.
template <int NameSize>
struct SpeechSet {
    static constexpr int kMaxFiles = 4;
    int32_t m_Count = 0;
    char m_Names[kMaxFiles][NameSize] = {};
    const void* m_pFiles[kMaxFiles] = {};
};

class VoiceSounds {
public:
    static constexpr int kRadioSets = 24, kAISets = 26, kGameVoiceSets = 14, kConscriptGroups = 9;
    static constexpr int kConscriptLines = 8;

    static void LoadSets();
    static void LoadConscript();
    static void FreeSets();  // gives every set file back and closes the voice channel

    static void PlayAISound(int32_t set);
    static void PlayGameVoice(int32_t set);
    static Sample2D* PlayAISpeechSample(int32_t set);
    static void PlayRadio(int32_t set);
    static bool StartConscript(int32_t group, CharacterBase* first, CharacterBase* second);
    static void PlayNextConscriptLine(int32_t interrupted);
    static void OnConscriptLineDone(int32_t interrupted);
    // Each layer update: the next line once a line without lip sync has ended.
    static void UpdateConscript();
    static void PlayCharacterSpeech(CharacterBase* character, const char* fileName, int32_t volume);
    // Scripted lines hold their files while they play; the ended ones (all,
    // when the samples are stopped or gone) give them back.
    static void ReleaseEndedSpeech(bool all);

    // Voice chat.
    static void OpenVoip();
    static void CloseVoip();
    static void SetTalking(bool on);
    static void SetVoipEnabled(bool on) { s_SendEnabled = on; }
    static void ReceiveVoice(const uint8_t* data, int32_t bytes);
    static void PumpVoip();
    static void SendVoicePacket(const uint8_t* data, int32_t bytes, bool drained);
    static VoipChannel* Channel() { return s_pChannel; }

    // The sets as read, for tests and tools.
    static SpeechSet<20> s_Radio[kRadioSets];
    static SpeechSet<32> s_AI[kAISets];
    static SpeechSet<32> s_GameVoice[kGameVoiceSets];
    struct ConscriptGroup {
        int32_t m_Count = 0;
        SoundName* m_Lines[kConscriptLines] = {};
    };
    static ConscriptGroup s_Conscript[kConscriptGroups];
    static SoundNameList s_ConscriptNames;
    static CharacterBase* s_pFirst;
    static CharacterBase* s_pSecond;
    static int32_t s_NextLine;
    static int32_t s_Group;
    static bool s_Running;
    static Sample2D* s_pLine;  // the line playing, null between lines
    static const void* s_pLineFile;
    static bool s_LineLipSynced;  // its end comes through the lip sync

    struct HeldSpeech {
        Sample2D* sample;
        const void* file;
    };
    static inline std::vector<HeldSpeech> s_HeldSpeech;

    static VoipChannel* s_pChannel;
    static bool s_Talking;
    static bool s_Drained;
    static bool s_SendEnabled;
};

// One gun row's sounds.
struct GunSoundRecord {
    static constexpr int kMaxVariations = 3;
    static constexpr int kHandlingKinds = 11;
    struct Fire {
        SoundName* m_pName = nullptr;
        float m_Inner = 0.0f, m_Outer = 0.0f;
        uint8_t m_Volume = 0;
        bool m_RandomPitch = false;
        float m_LowerPitch = 1.0f, m_UpperPitch = 1.0f;
    };
    int32_t m_Variations = 0;
    Fire m_Fire[kMaxVariations];
    float m_Inner = 0.0f, m_Outer = 0.0f;
    uint8_t m_Volume = 0;
    SoundName* m_pHandling[kHandlingKinds] = {};
};

struct EquipSoundRecord {
    static constexpr int kKinds = 6;
    float m_Inner = 0.0f, m_Outer = 0.0f;
    uint8_t m_Volume = 0;
    SoundName* m_pNames[kKinds] = {};
};

class WeaponSounds {
public:
    static constexpr int32_t kKindFire = -1, kKindSilencer = 10;
    static bool LoadGuns(int32_t count);
    static bool LoadEquipment(int32_t count);
    static void Precache();
    static void PlayGun(int32_t gun, int32_t kind, const Vector3* position, bool local);
    static bool PlayEquipment(int32_t item, int32_t kind, const Vector3* position, bool local);
    static void Free();

    static GunSoundRecord* s_pGuns;
    static int32_t s_GunCount;
    static EquipSoundRecord* s_pEquipment;
    static int32_t s_EquipCount;
    static SoundNameList s_GunNames;
    static SoundNameList s_EquipNames;
};

// The four sound kinds of every surface.
struct SurfaceSoundKind {
    static constexpr int kBaseSize = 28;  // 27 characters and the terminator
    static constexpr int kMaxVariations = 4;
    char m_Base[kBaseSize] = {};
    const void* m_pFiles[kMaxVariations] = {};
    int32_t m_Count = kMaxVariations;
    int32_t m_Volume = 0;
};
enum SurfaceSoundKindId : int32_t { SURF_FOOTSTEP = 0, SURF_IMPACT = 1, SURF_SHELL = 2, SURF_GRENADE = 3 };
struct SurfaceSoundRecord {
    SurfaceSoundKind m_Kinds[4];
};

class SurfaceSounds {
public:
    static constexpr int kRingSize = 50;
    static constexpr uint32_t kMaxWorldSurfaces = 200;

    static void Allocate(int32_t count);
    static void Set(int32_t index, const char* const bases[4], const float volumes[4], const int32_t counts[4]);
    static void Precache();
    static void ReleaseFiles();
    static void Free();
    static void PlayImpact(const Vector3& position, int32_t surface);
    static void PlayFootstep(const CharacterBase* character, int32_t surface, const Vector3& position, bool loud);
    static void PlayShell(int32_t surface, const Vector3& position);
    // The impact sound of a surface's kind, as the layer plays impact kinds 3-5 too.
    static const SurfaceSoundRecord* Get(int32_t surface);

    static SurfaceSoundRecord* s_pRecords;
    static int32_t s_Count;
    struct RingEntry {
        const CharacterBase* m_pCharacter = nullptr;
        int32_t m_Last = 0;
    };
    static RingEntry s_Ring[kRingSize];
    static int32_t s_RingCursor;
};

// The speaking character's node control: a remote character's with a bound model, else none.
CharacterNodeControl* SoundNodeControlOf(CharacterBase* character);
