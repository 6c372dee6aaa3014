/*
 * Loads the names of character animations from text attribute files, turns them into engine
 * indexes on a model, and answers lookups by weapon set, body zone, slot and stance. Load comes
 * first: animation.txt fills the fixed tables and sizes the gun set array, the family files fill
 * that array, and AnimSpecialty.txt fills the specialty tables. The readers share one parser
 * position that moves forward through the open file, so the order of the read calls must match the
 * order of the sections. The two resolve methods then look the names up, and the getters return
 * the indexes they stored.
 */
#include "common/animation_data.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "common/engine_binding.h"
#include "common/parse.h"

namespace {

constexpr const char* kAnimationFile = "kestrane\\attributes\\animation.txt";
constexpr const char* kSpecialtyFile = "kestrane\\attributes\\AnimSpecialty.txt";
// The weapon-family files; the position is the file kind.
constexpr const char* kFamilyFiles[AnimationData::kFamilyFileCount] = {
    "kestrane\\attributes\\animpistol.txt", "kestrane\\attributes\\animsmg.txt",
    "kestrane\\attributes\\animassault.txt", "kestrane\\attributes\\animshotgun.txt",
    "kestrane\\attributes\\animsniper.txt", "kestrane\\attributes\\animmg.txt",
    "kestrane\\attributes\\animequip.txt"};
constexpr const char* kVersionKey = "ANIMATION_VERSION";
// One version number covers animation.txt, the family files and AnimSpecialty.txt; raising it here
// means all of them must carry the new number.
constexpr float kVersion = 1.5f;
// Every file's errors name animation.txt.
constexpr const char* kReportedFile = "animation.txt";
constexpr size_t kIdentifierSize = 64;
// Kind 14 lies past this bound, so ResolveAnimIndexes does not look it up and its index keeps the
// default -1.
constexpr int32_t kResolvedGunAnimKinds = 14;  // kinds 0-13

// The position is the id that FindName returns, so the order must match BaseMovement: "BM_LAND" is
// at position 39, the value of BM_LAND. Raising the count without adding a name leaves a null
// pointer at the end, which FindName would pass to strcmp.
constexpr const char* kBaseMovementNames[kBaseMovementCount] = {
    "BM_IDLE", "BM_WALK", "BM_WALK_STRAFE_L", "BM_WALK_STRAFE_R", "BM_RUN", "BM_RUN_STRAFE_L",
    "BM_RUN_STRAFE_R", "BM_WALK_B", "BM_WALK_B_STRAFE_L", "BM_WALK_B_STRAFE_R", "BM_RUN_B",
    "BM_RUN_B_STRAFE_L", "BM_RUN_B_STRAFE_R", "BM_STRAFE_L", "BM_STRAFE_R", "BM_STRAFE_L_RUN",
    "BM_STRAFE_R_RUN", "BM_CROUCH", "BM_CROUCH_WALK", "BM_CROUCH_WALK_STRAFE_L", "BM_CROUCH_WALK_STRAFE_R",
    "BM_CROUCH_RUN", "BM_CROUCH_RUN_STRAFE_L", "BM_CROUCH_RUN_STRAFE_R", "BM_CROUCH_WALK_B",
    "BM_CROUCH_WALK_B_STRAFE_L", "BM_CROUCH_WALK_B_STRAFE_R", "BM_CROUCH_RUN_B", "BM_CROUCH_RUN_B_STRAFE_L",
    "BM_CROUCH_RUN_B_STRAFE_R", "BM_CROUCH_STRAFE_L", "BM_CROUCH_STRAFE_R", "BM_CROUCH_STRAFE_L_RUN",
    "BM_CROUCH_STRAFE_R_RUN", "BM_LEAN_L", "BM_LEAN_R", "BM_CROUCH_LEAN_L", "BM_CROUCH_LEAN_R", "BM_JUMP",
    "BM_LAND", "BM_LAND_MOVE", "BM_JUMP_IN_AIR", "BM_CROUCH_JUMP"};

// Positions match AnimPriority, and FindPriority scans AP_VERYHIGH + 1 = 6 names, so a new
// priority needs both its enum value and its name.
constexpr const char* kPriorityNames[] = {"AP_NONE", "AP_VERYLOW", "AP_LOW", "AP_MED", "AP_HIGH", "AP_VERYHIGH"};

// The position is the slot number used to index the deploy and stow tables: "INV_SIDEARM" is slot
// 2 and "INV_OBJECTIVE_ITEM" slot 10.
constexpr const char* kSlotNames[AnimationData::kSlotCount] = {
    "INV_PRIMARY_WEAPON", "INV_SECONDARY_WEAPON", "INV_SIDEARM", "INV_GRENADE1",
    "INV_GRENADE2", "INV_GRENADE3", "INV_EQUIPMENT1", "INV_EQUIPMENT2",
    "INV_EQUIPMENT3", "INV_KNIFE", "INV_OBJECTIVE_ITEM"};

// In DamageZone order, since the position found here indexes the death tables directly.
constexpr const char* kDamageZoneNames[kDamageZoneCount] = {
    "DZ_FACE", "DZ_CHEST", "DZ_STOMACH", "DZ_GROIN", "DZ_ASS", "DZ_BACK", "DZ_BACK_HEAD", "DZ_NECK",
    "DZ_RIGHT_SHOULDER", "DZ_RIGHT_UPPER_ARM", "DZ_RIGHT_LOWER_ARM", "DZ_RIGHT_HAND", "DZ_RIGHT_UPPER_LEG",
    "DZ_RIGHT_LOWER_LEG", "DZ_RIGHT_FOOT", "DZ_LEFT_SHOULDER", "DZ_LEFT_UPPER_ARM", "DZ_LEFT_LOWER_ARM",
    "DZ_LEFT_HAND", "DZ_LEFT_UPPER_LEG", "DZ_LEFT_LOWER_LEG", "DZ_LEFT_FOOT"};

// The entry headings of one motion, in file order, with the kind each fills.
struct MotionKey {
    const char* key;
    int32_t kind;
    bool equipmentOnly;
};
// Two pairs of headings share a kind: LookUp and AimUp both fill GA_AIM_UP, LookDown and AimDown
// both fill GA_AIM_DOWN. The Aim headings are read later, so their values replace those of the
// Look headings. The rows must stay in file order because each search goes on from where the last
// one stopped.
constexpr MotionKey kMotionKeys[] = {
    {"CarryAnim", GA_CARRY, false},       {"Primary", GA_PRIMARY, false},
    {"Secondary", GA_SECONDARY, false},   {"PrimaryRelease", GA_PRIMARY_RELEASE, true},
    {"SecondaryRelease", GA_SECONDARY_RELEASE, true},
    {"Ready", GA_READY, false},           {"Reload", GA_RELOAD, false},
    {"TriggerGroup", GA_TRIGGER_GROUP, false}, {"DropAnim", GA_DROP, false},
    {"Idle1Anim", GA_IDLE1, false},       {"Idle2Anim", GA_IDLE2, false},
    {"LookUp", GA_AIM_UP, false},         {"LookDown", GA_AIM_DOWN, false},
    {"AimUp", GA_AIM_UP, false},          {"AimDown", GA_AIM_DOWN, false}};

// Indexed by stance, 0 upright and 1 crouched, the same numbers the getters take as crouched.
constexpr const char* kMotionKeysByStance[2] = {"Upright", "Crouch"};
constexpr const char* kMotionNames[GunAnimSet::kMotions] = {"Stationary", "Walk", "Run"};

// The specialty sections of AnimSpecialty.txt in file order.
struct SpecialtyKey {
    const char* key;
    int32_t specialty;
};
// File order differs from specialty order: the second section read, DemoManBaseAnim, fills table
// 5. Each number from 0 to 6 appears once, so every table has one section.
constexpr SpecialtyKey kSpecialtyKeys[AnimationData::kSpecialtyTables] = {
    {"CommandoBaseAnim", 0}, {"DemoManBaseAnim", 5}, {"MedicBaseAnim", 4}, {"SniperBaseAnim", 3},
    {"ReconBaseAnim", 1},    {"HeavyGunnerBaseAnim", 2}, {"VIPBaseAnim", 6}};

// Not owned: SetInstance only stores the pointer, and whoever created the object must destroy it.
AnimationData* g_pAnimationInstance = nullptr;

// The match is exact and case-sensitive, and the first equal name wins. The callers choose what an
// unknown name means.
int32_t FindName(const char* name, const char* const* names, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (std::strcmp(name, names[i]) == 0) return i;
    }
    return -1;
}

// A count above the records given stops at the last of them: reading on would
// only store empty records. The failed search ran to the end of the file, so
// the reader goes back to where it began and the sections after are still read.
// A record key is a whole word: "Deploy" is not the start of "DeployCrouch".
bool FindRecord(const char* key, bool plainText, const char* file, int32_t read, int32_t count) {
    // The position is saved before the search moves it, so that a failed search can be undone.
    const ParseMark mark = PARSE_Mark();
    while (plainText ? PARSE_FindText(key) : PARSE_FindKey(key)) {
        if (PARSE_AtWordEnd()) return true;
    }
    PARSE_ReturnTo(mark);
    // The numbers are the records already read and the count the file promised: with a count of 5
    // and three records present, it reports 3 of 5.
    g_pEngine->ConsolePrint("ERROR: %s ends after %d of %d %s records", file, read, count, key);
    return false;
}

// A base-animation count indexes the 43-entry tables. One the file lacks
// gives 0 with a console line, and the reader goes back to where the search
// began, so the sections after are still read.
int32_t ReadBaseAnimCount(const char* file) {
    const ParseMark mark = PARSE_Mark();
    if (!PARSE_FindText("NUM_KN_BASE_ANIM")) {
        PARSE_ReturnTo(mark);
        g_pEngine->ConsolePrint("ERROR: %s has no NUM_KN_BASE_ANIM here; no records read", file);
        return 0;
    }
    const int32_t count = PARSE_ReadInt();
    if (count >= 0 && count <= kBaseMovementCount) return count;
    // A negative count is used as 0 and one above the table size as 43, so -2 gives 0 and 50 gives
    // 43. Loops over the 43-entry tables rely on this bound.
    const int32_t used = count < 0 ? 0 : kBaseMovementCount;
    g_pEngine->ConsolePrint("ERROR: %s NUM_KN_BASE_ANIM %d is outside 0-%d; %d used", file, count,
                            kBaseMovementCount, used);
    return used;
}

// A count key the file lacks gives 0 with a console line. The failed search
// ran to the end of the file: the reader goes back to where it began, so the
// sections after are still read. The key is a whole word: "NUM_KN_STOW" is
// not the start of "NUM_KN_STOW_CROUCH".
int32_t ReadKeyedCount(const char* key) {
    // The number is returned without a range check. A negative one makes the record loops run zero
    // times, and one that is too large ends at the first record FindRecord cannot find.
    const ParseMark mark = PARSE_Mark();
    while (PARSE_FindKey(key)) {
        if (PARSE_AtWordEnd()) return PARSE_ReadInt();
    }
    PARSE_ReturnTo(mark);
    g_pEngine->ConsolePrint("ERROR: %s has no %s here; no records read", kReportedFile, key);
    return 0;
}

// The search result is not checked, so the key has to lie ahead of the reader. The capacity is
// that of the caller's buffer.
void ReadKeyedString(const char* key, char* out, size_t capacity) {
    PARSE_FindKey(key);
    PARSE_ReadString(out, capacity);
}

void ReadKeyedIdentifier(const char* key, char* out, size_t capacity) {
    PARSE_FindKey(key);
    PARSE_ReadIdentifier(out, capacity);
}

// "AnimName", "Priority", "Loop" and "WeightName" of one entry; only "TRUE" loops.
void ReadEntryFields(AnimEntry* entry) {
    char word[kIdentifierSize];
    ReadKeyedString("AnimName", entry->m_AnimName, sizeof(entry->m_AnimName));
    ReadKeyedIdentifier("Priority", word, sizeof(word));
    entry->m_Priority = AnimationData::FindPriority(word);
    ReadKeyedIdentifier("Loop", word, sizeof(word));
    entry->m_Loop = std::strcmp(word, "TRUE") == 0 ? 1 : 0;
    ReadKeyedString("WeightName", entry->m_WeightName, sizeof(entry->m_WeightName));
    // The weight set belongs to a model, so it stays -1 until ResolveEntry looks up the name just
    // read.
    entry->m_WeightSet = -1;
}

// `count` records under `key`, each "Id" and the entry fields, into the table.
void ReadBaseAnimRecords(AnimEntry* table, const char* key, int32_t count, const char* file) {
    for (int32_t i = 0; i < count; ++i) {
        if (!FindRecord(key, false, file, i, count)) break;
        char name[kIdentifierSize];
        ReadKeyedIdentifier("Id", name, sizeof(name));
        // An unknown Id comes back as BM_IDLE, so its record is stored in entry 0.
        const int32_t id = AnimationData::FindBaseMoveId(name);
        // The record is read into a fresh local, so storing it replaces the whole entry and sets
        // its animation index back to -1. When an Id occurs twice, the later record stays.
        AnimEntry read;
        ReadEntryFields(&read);
        if (id < 0 || id >= kBaseMovementCount) {
            g_pEngine->ConsolePrint("ERROR: %s %s Id %d is outside 0-%d; record skipped", file, key, id,
                                    kBaseMovementCount - 1);
            continue;
        }
        table[id] = read;
    }
}

void ReadDeathRecords(DeathAnimEntry* table, const char* countKey, const char* key) {
    const int32_t count = ReadKeyedCount(countKey);
    for (int32_t i = 0; i < count; ++i) {
        if (!FindRecord(key, false, kReportedFile, i, count)) break;
        char name[kIdentifierSize];
        ReadKeyedIdentifier("Id", name, sizeof(name));
        const int32_t zone = AnimationData::FindDamageZoneId(name);
        DeathAnimEntry read;
        ReadKeyedString("DeathName", read.m_DeathName, sizeof(read.m_DeathName));
        ReadKeyedString("IncapName", read.m_IncapName, sizeof(read.m_IncapName));
        ReadKeyedString("StandName", read.m_StandName, sizeof(read.m_StandName));
        // The names were read before this check, so the reader is already past the record when it
        // is dropped. FindDamageZoneId has printed the console line.
        if (zone < 0) continue;
        table[zone] = read;
    }
}

void ReadSlotRecords(AnimEntry* table, const char* countKey, const char* key) {
    const int32_t count = ReadKeyedCount(countKey);
    for (int32_t i = 0; i < count; ++i) {
        if (!FindRecord(key, false, kReportedFile, i, count)) break;
        char name[kIdentifierSize];
        ReadKeyedIdentifier("Id", name, sizeof(name));
        const int32_t slot = AnimationData::FindSlotId(name);
        char animName[AnimEntry::kNameSize];
        ReadKeyedString("AnimName", animName, sizeof(animName));
        if (slot < 0) continue;
        // Only the name is copied; the other fields of the slot entry are left alone. Both arrays
        // are AnimEntry::kNameSize long, so the size of the local is also that of the target.
        std::memcpy(table[slot].m_AnimName, animName, sizeof(animName));
    }
}

// An absent name gives no animation, as the engine does for unknown names.
int32_t LookUpAnim(ObjectHandle model, const char* name) {
    return name[0] ? g_pEngine->GetAnimIndex(model, name) : NO_MODEL_ANIM;
}

int32_t LookUpWeightSet(ObjectHandle model, const char* name) {
    WeightSet set = NO_WEIGHT_SET;
    // The tests run left to right: the engine's model interface is used only when there is a name
    // and the interface exists. An empty name, no interface or a failed search all end in -1.
    if (!name[0] || !g_pEngine->Model() || g_pEngine->Model()->FindWeightSet(model, name, &set) != RESULT_OK) {
        return -1;
    }
    return set;
}

// Needs the names to be loaded already. It overwrites both indexes, so a name the model lacks also
// replaces an older result.
void ResolveEntry(ObjectHandle model, AnimEntry* entry) {
    entry->m_AnimIndex = LookUpAnim(model, entry->m_AnimName);
    entry->m_WeightSet = LookUpWeightSet(model, entry->m_WeightName);
}

// The value is used directly as an index into two-element arrays, so any other nonzero number is
// refused rather than treated as crouched.
bool IsStance(int32_t crouched) { return crouched == 0 || crouched == 1; }

}  // namespace

AnimationData::~AnimationData() {
    Free();
    // The pointer is cleared only when it refers to this object, so destroying another
    // AnimationData leaves the registered one in place.
    if (g_pAnimationInstance == this) g_pAnimationInstance = nullptr;
}

AnimationData* AnimationData::Instance() { return g_pAnimationInstance; }

void AnimationData::SetInstance(AnimationData* data) { g_pAnimationInstance = data; }

// Resets the counts, the gun sets and the resolved flags, so the resolve methods must be called
// again after a reload. The fixed tables are not cleared; records read from the files overwrite
// them. LoadSpecialtyAnims runs second and replaces m_BaseAnimCount with the count from its own
// file, which then bounds the base loop in ResolveAnimIndexes.
void AnimationData::Load() {
    m_BaseAnimCount = 0;
    m_HostageAnimCount = 0;
    Free();
    m_BaseResolved = 0;
    m_HostageResolved = 0;
    LoadAnimations();
    LoadSpecialtyAnims();
}

// May be called repeatedly: the pointer is null afterwards and delete[] accepts null. With the
// count at 0, the gun getters refuse every set. Pointers handed out by GetGunAnimSet are invalid
// from here on.
void AnimationData::Free() {
    delete[] m_pGunAnimSets;
    m_pGunAnimSets = nullptr;
    m_GunAnimSetCount = 0;
}

int32_t AnimationData::FindBaseMoveId(const char* name) {
    const int32_t id = FindName(name, kBaseMovementNames, kBaseMovementCount);
    if (id >= 0) return id;
    g_pEngine->ConsolePrint("Couldn't find base animation id - %s", name);
    return BM_IDLE;
}

int32_t AnimationData::FindPriority(const char* name) {
    const int32_t priority = FindName(name, kPriorityNames, AP_VERYHIGH + 1);
    if (priority >= 0) return priority;
    g_pEngine->ConsolePrint("Couldn't find base animation id - %s", name);
    return AP_MED;
}

int32_t AnimationData::FindSlotId(const char* name) {
    const int32_t slot = FindName(name, kSlotNames, kSlotCount);
    if (slot < 0) g_pEngine->ConsolePrint("Couldn't find slot id - %s", name);
    return slot;
}

int32_t AnimationData::FindDamageZoneId(const char* name) {
    const int32_t zone = FindName(name, kDamageZoneNames, kDamageZoneCount);
    if (zone < 0) g_pEngine->ConsolePrint("Couldn't find damage zone id - %s", name);
    return zone;
}

void AnimationData::LoadAnimations() {
    // Returning here also leaves out the family files, since LoadGunAnims is called at the end of
    // this method. Load still goes on to AnimSpecialty.txt.
    if (!PARSE_OpenFile(kAnimationFile)) {
        g_pEngine->ConsolePrint("ERROR: animation.txt was not found!");
        return;
    }
    if (!PARSE_CheckVersion(kVersionKey, kVersion, kReportedFile)) return;

    m_BaseAnimCount = ReadBaseAnimCount(kReportedFile);
    ReadBaseAnimRecords(m_BaseAnims, "BaseAnim", m_BaseAnimCount, kReportedFile);
    m_HostageAnimCount = ReadKeyedCount("NUM_KN_HOSTAGE_ANIM");
    ReadBaseAnimRecords(m_HostageAnims, "HostageAnim", m_HostageAnimCount, kReportedFile);
    LoadDeathDeployStow();

    // Sets are found by item id, so no more than one per id is kept: a larger
    // count still loads every set an item can use.
    int32_t setCount = ReadKeyedCount("NUM_KN_ITEM_ANIM");
    if (setCount < 0) {
        g_pEngine->ConsolePrint("ERROR: animation.txt NUM_KN_ITEM_ANIM %d is outside 0-%d; no gun animation sets",
                                setCount, kMaxGunAnimSets);
    } else if (setCount > kMaxGunAnimSets) {
        g_pEngine->ConsolePrint("ERROR: animation.txt NUM_KN_ITEM_ANIM %d is outside 0-%d; %d used", setCount,
                                kMaxGunAnimSets, kMaxGunAnimSets);
        // A count of 300 becomes 256, so the usable set indexes are 0 to 255.
        setCount = kMaxGunAnimSets;
    }
    if (setCount > 0) {
        // Each entry starts with no animation and no name.
        m_pGunAnimSets = new (std::nothrow) GunAnimSet[setCount];
        // The count is set only once the array exists. If the allocation fails it stays 0, and
        // LoadGunAnims then skips each record instead of writing through null.
        if (m_pGunAnimSets) m_GunAnimSetCount = setCount;
    }
    PARSE_CloseFile();

    // Runs after the array has been allocated, because the family records are stored by index into
    // it, and after animation.txt is closed, because the family files are opened through the same
    // parser.
    LoadGunAnims();
}

// The calls follow the order of the sections in animation.txt. Index 0 of m_DeathAnims is upright
// and 1 crouched, as in the getters.
void AnimationData::LoadDeathDeployStow() {
    ReadDeathRecords(m_DeathAnims[0], "NUM_KN_DEATH_STAND_ANIM", "DeathAnimStanding");
    ReadDeathRecords(m_DeathAnims[1], "NUM_KN_DEATH_CROUCH_ANIM", "DeathAnimCrouch");
    ReadSlotRecords(m_DeployAnims, "NUM_KN_DEPLOY", "Deploy");
    ReadSlotRecords(m_DeployCrouchAnims, "NUM_KN_DEPLOY_CROUCH", "DeployCrouch");
    ReadSlotRecords(m_StowAnims, "NUM_KN_STOW", "Stow");
    ReadSlotRecords(m_StowCrouchAnims, "NUM_KN_STOW_CROUCH", "StowCrouch");
}

// The family files in order; the first one missing or of another version
// ends the loop.
void AnimationData::LoadGunAnims() {
    for (int32_t kind = 0; kind < kFamilyFileCount; ++kind) {
        const char* path = kFamilyFiles[kind];
        // Keeps the part after the last backslash for the messages, such as animpistol.txt. Each
        // path in kFamilyFiles must contain a backslash, since strrchr returns null without one.
        const char* file = std::strrchr(path, '\\') + 1;
        if (!PARSE_OpenFile(path)) {
            g_pEngine->ConsolePrint("ERROR: animation.txt was not found!");
            return;
        }
        if (!PARSE_CheckVersion(kVersionKey, kVersion, kReportedFile)) return;

        PARSE_FindText("NUM_KN_GUN_ANIM");
        const int32_t count = PARSE_ReadInt();
        for (int32_t i = 0; i < count; ++i) {
            if (!FindRecord("KN_Animation", true, file, i, count)) break;
            PARSE_FindText("Index");
            const int32_t index = PARSE_ReadInt();
            // A record with an unusable index is still read in full, into this scratch set, so the
            // reader moves past it to the next record. The set holds 2 x 3 x 15 = 90 entries,
            // about 10 KB of stack.
            GunAnimSet skipped;
            GunAnimSet* set = &skipped;
            if (index >= 0 && index < m_GunAnimSetCount) {
                // The index comes from the record, not from the loop, so a family file may fill
                // scattered sets. If two records share an index, the later one overwrites the
                // fields it reads.
                set = &m_pGunAnimSets[index];
            } else {
                g_pEngine->ConsolePrint("ERROR: %s KN_Animation Index %d is outside the %d gun animation sets; "
                                        "record skipped",
                                        file, index, m_GunAnimSetCount);
            }
            set->m_Index = index;
            PARSE_FindText("Name");
            PARSE_ReadString(set->m_Name, sizeof(set->m_Name));
            ReadGunAnimSet(set, kind);
        }
        PARSE_CloseFile();
    }
}

// Walks both stances and the three motions of each, reading one entry per heading. That makes 15 x
// 6 = 90 entries in the equipment file and 13 x 6 = 78 in the others.
void AnimationData::ReadGunAnimSet(GunAnimSet* set, int32_t fileKind) {
    for (int32_t stance = 0; stance < GunAnimSet::kStances; ++stance) {
        PARSE_FindText(kMotionKeysByStance[stance]);
        for (int32_t motion = 0; motion < GunAnimSet::kMotions; ++motion) {
            PARSE_FindText(kMotionNames[motion]);
            for (const MotionKey& key : kMotionKeys) {
                // The release headings are expected only in the last family file. For the other
                // families the two release entries keep their defaults: no name, index -1 and
                // AP_NONE.
                if (key.equipmentOnly && fileKind != kEquipmentFileKind) continue;
                PARSE_FindText(key.key);
                ReadGunAnimEntry(&set->m_Motions[stance][motion][key.kind]);
            }
        }
    }
}

void AnimationData::ReadGunAnimEntry(AnimEntry* entry) { ReadEntryFields(entry); }

void AnimationData::LoadSpecialtyAnims() {
    if (!PARSE_OpenFile(kSpecialtyFile)) {
        g_pEngine->ConsolePrint("ERROR: animation.txt was not found!");
        return;
    }
    if (!PARSE_CheckVersion(kVersionKey, kVersion, kReportedFile)) return;
    m_BaseAnimCount = ReadBaseAnimCount("AnimSpecialty.txt");
    // The one count read at the top of the file applies to each of the seven sections.
    for (const SpecialtyKey& key : kSpecialtyKeys) ReadSpecialtyBaseAnims(key.specialty, key.key, m_BaseAnimCount);
    PARSE_CloseFile();
}

void AnimationData::ReadSpecialtyBaseAnims(int32_t specialty, const char* key, int32_t count) {
    ReadBaseAnimRecords(m_SpecialtyBaseAnims[specialty], key, count, "AnimSpecialty.txt");
}

// Indexes resolved on one model are shared by every character, so all
// character models carry the same animation list.
void AnimationData::ResolveAnimIndexes(ObjectHandle model) {
    // Names resolved on no model would stay unresolved for every character.
    if (m_BaseResolved || !model) return;
    // Set before the lookups, so later calls return at once, whichever model they pass. Load
    // clears it.
    m_BaseResolved = 1;
    for (int32_t id = 0; id < m_BaseAnimCount; ++id) {
        ResolveEntry(model, &m_BaseAnims[id]);
        for (AnimEntry(&table)[kBaseMovementCount] : m_SpecialtyBaseAnims) {
            // Only the index is looked up for specialty entries; their weight set stays at the -1
            // given when the record was read.
            table[id].m_AnimIndex = LookUpAnim(model, table[id].m_AnimName);
        }
    }
    for (DeathAnimEntry(&stance)[kDamageZoneCount] : m_DeathAnims) {
        for (DeathAnimEntry& entry : stance) {
            entry.m_DeathAnim = LookUpAnim(model, entry.m_DeathName);
            entry.m_IncapAnim = LookUpAnim(model, entry.m_IncapName);
            entry.m_StandAnim = LookUpAnim(model, entry.m_StandName);
        }
    }
    // The four arrays decay to pointers here and lose their length, so each must have kSlotCount
    // entries.
    for (AnimEntry* table : {m_DeployAnims, m_DeployCrouchAnims, m_StowAnims, m_StowCrouchAnims}) {
        for (int32_t slot = 0; slot < kSlotCount; ++slot) {
            table[slot].m_AnimIndex = LookUpAnim(model, table[slot].m_AnimName);
        }
    }
    for (int32_t i = 0; i < m_GunAnimSetCount; ++i) {
        for (auto& stance : m_pGunAnimSets[i].m_Motions) {
            for (auto& motion : stance) {
                // Entries no file filled have empty names, so they get NO_MODEL_ANIM and a weight
                // set of -1 without a search on the model.
                for (int32_t kind = 0; kind < kResolvedGunAnimKinds; ++kind) ResolveEntry(model, &motion[kind]);
            }
        }
    }
}

void AnimationData::ResolveHostageAnimIndexes(ObjectHandle model) {
    if (m_HostageResolved || !model) return;
    m_HostageResolved = 1;
    // Goes through all 43 entries rather than m_HostageAnimCount, because that count comes from
    // ReadKeyedCount and is not limited to the table size.
    for (AnimEntry& entry : m_HostageAnims) ResolveEntry(model, &entry);
}

// The single range check behind the four gun getters, each of which supplies its own fallback for
// null. The pointer leads into the set array and lasts until the next Free or Load.
const AnimEntry* AnimationData::FindGunAnimEntry(int32_t set, int32_t kind, int32_t crouched,
                                                 int32_t motion) const {
    if (set < 0 || set >= m_GunAnimSetCount || kind < 0 || kind >= kGunAnimKindCount || !IsStance(crouched) ||
        motion < 0 || motion >= GunAnimSet::kMotions) {
        return nullptr;
    }
    return &m_pGunAnimSets[set].m_Motions[crouched][motion][kind];
}

int32_t AnimationData::GetGunAnimIndex(int32_t set, int32_t kind, int32_t crouched, int32_t motion) const {
    const AnimEntry* entry = FindGunAnimEntry(set, kind, crouched, motion);
    return entry ? entry->m_AnimIndex : -1;
}

int32_t AnimationData::GetGunAnimWeightSet(int32_t set, int32_t kind, int32_t crouched, int32_t motion) const {
    const AnimEntry* entry = FindGunAnimEntry(set, kind, crouched, motion);
    return entry ? entry->m_WeightSet : -1;
}

int32_t AnimationData::GetGunAnimLoop(int32_t set, int32_t kind, int32_t crouched, int32_t motion) const {
    const AnimEntry* entry = FindGunAnimEntry(set, kind, crouched, motion);
    return entry ? entry->m_Loop : 0;
}

int32_t AnimationData::GetGunAnimPriority(int32_t set, int32_t kind, int32_t crouched, int32_t motion) const {
    const AnimEntry* entry = FindGunAnimEntry(set, kind, crouched, motion);
    // AP_MED is only for arguments out of range. An entry in range that no file filled gives its
    // default, AP_NONE.
    return entry ? entry->m_Priority : AP_MED;
}

int32_t AnimationData::GetDeathAnimIndex(int32_t zone, int32_t crouched) const {
    if (zone < 0 || zone >= kDamageZoneCount || !IsStance(crouched)) return -1;
    // The value is -1 until ResolveAnimIndexes has run on a model.
    return m_DeathAnims[crouched][zone].m_DeathAnim;
}

int32_t AnimationData::GetDeployAnimIndex(int32_t slot, int32_t crouched) const {
    if (slot < 0 || slot >= kSlotCount || !IsStance(crouched)) return -1;
    // Upright and crouched deploys are separate tables, so crouched picks the table and slot picks
    // the entry.
    return (crouched ? m_DeployCrouchAnims : m_DeployAnims)[slot].m_AnimIndex;
}

int32_t AnimationData::GetStowAnimIndex(int32_t slot, int32_t crouched) const {
    if (slot < 0 || slot >= kSlotCount || !IsStance(crouched)) return -1;
    return (crouched ? m_StowCrouchAnims : m_StowAnims)[slot].m_AnimIndex;
}

#if defined(KN_SERVER_BUILD)
int32_t AnimationData::GetIncapAnimIndex(int32_t zone, int32_t crouched) const {
    if (zone < 0 || zone >= kDamageZoneCount || !IsStance(crouched)) return -1;
    return m_DeathAnims[crouched][zone].m_IncapAnim;
}

int32_t AnimationData::GetStandAnimIndex(int32_t zone, int32_t crouched) const {
    if (zone < 0 || zone >= kDamageZoneCount || !IsStance(crouched)) return -1;
    return m_DeathAnims[crouched][zone].m_StandAnim;
}
#endif

const GunAnimSet* AnimationData::GetGunAnimSet(int32_t set) const {
    // An id below the count that no family record filled still gives a set, one with an empty
    // name; null only means the id is out of range.
    return set >= 0 && set < m_GunAnimSetCount ? &m_pGunAnimSets[set] : nullptr;
}

const AnimEntry* AnimationData::GetSpecialtyBaseAnims(int32_t specialty) const {
    // Points to the first of 43 entries, indexed by BaseMovement. The table is part of the object,
    // so the pointer stays valid across Load, though the contents may change.
    return specialty >= 0 && specialty < kSpecialtyTables ? m_SpecialtyBaseAnims[specialty] : nullptr;
}
