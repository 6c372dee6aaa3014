// Wound, eye and badge decals painted on the remote characters' skins, and
// the client skin tables they are placed by.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "clientshell/game_client_shell.h"
#include "clientshell/seam_trace.h"
#include "common/affiliations.h"
#include "common/character_base.h"
#include "common/client_scenario.h"
#include "common/client_services.h"
#include "common/damage_decal_names.h"
#include "common/engine_binding.h"
#include "common/parse.h"

namespace {

constexpr const char* kSource = "clientshell\\player_damage";
constexpr const char* kViewArmFile = "kestrane\\attributes\\ViewArmTextures.txt";
constexpr const char* kDecalTexture = "sprites/DecalDTX/PlayerDamage.dtx";
// 1.5 has an exact float form, so the loader can compare the version read from the file for
// equality.
constexpr float kSkinVersion = 1.5f;
// More than any real file holds: a count beyond is read no further.
constexpr int32_t kMaxFrames = 1024;
constexpr int32_t kMaxArmTextures = 256;

// Decal record flags.
constexpr uint8_t kFace = 0x01;
// The wound message gives x and y as single bytes, while the skin is 256 wide and 512 tall. This
// flag and the next add 256 to reach positions beyond 255.
constexpr uint8_t kAddX = 0x02;
constexpr uint8_t kAddY = 0x04;
// Paints the final frame straight away and keeps Update from stepping the record.
constexpr uint8_t kLastFrame = 0x08;
// The picture is flipped left to right, and its hot spot has to be flipped with it to stay on the
// hit point.
constexpr uint8_t kMirror = 0x10;
// Shrinks the picture by 5 per cent on top of the zone's own scale; the next flag enlarges it by
// 5.
constexpr uint8_t kSmaller = 0x20;
constexpr uint8_t kLarger = 0x40;
// Eyes are placed with this flag. ApplyCustomDecal places a badge with no flags at all, so a badge
// is recognised by its animation index kBadgeAnim instead.
constexpr uint8_t kEyeOrBadge = 0x80;

// The position in this list is the specialty number, which indexes the arrays of a skin record.
// The order must not change.
constexpr const char* kSpecialtyNames[PlayerDamage::kSpecialties] = {"COMMANDO", "RECON",   "HEAVYGUNNER", "SNIPER",
                                                                     "MEDIC",    "DEMOMAN", "VIP"};
constexpr const char* kEyeColours[] = {"EC_DKBROWN", "EC_HAZEL", "EC_GREEN", "EC_BLUE"};
constexpr const char* kArmLayouts[] = {"VAM_TYPEA", "VAM_TYPEB", "VAM_TYPEC", "VAM_TYPED"};
// The two built-in skin layouts: four zones (x0, y0, x1, y1) each.
constexpr uint16_t kLayoutZones[2][4][4] = {
    {{0, 0, 255, 144}, {0, 255, 255, 423}, {0, 145, 90, 255}, {91, 145, 181, 255}},
    {{0, 0, 255, 312}, {0, 0, 0, 0}, {0, 314, 90, 422}, {91, 314, 181, 422}},
};
// Per zone: wide, tall.
constexpr float kZoneScales[4][2] = {{1.0f, 1.0f}, {0.96f, 0.91f}, {0.9f, 0.9f}, {0.9f, 0.9f}};

template <size_t N>
int32_t IndexOf(const char* const (&names)[N], const char* text) {
    // The match is exact, including upper and lower case. -1 says that the name is unknown, and
    // each caller decides what that means.
    for (size_t i = 0; i < N; ++i) {
        if (std::strcmp(names[i], text) == 0) return static_cast<int32_t>(i);
    }
    return -1;
}

// A number inside a record's block: one missing at the block's end reads 0,
// not the next record's first number.
int32_t ReadNumber() {
    int32_t value = 0;
    PARSE_ReadIntInBlock(&value);
    return value;
}
uint16_t ReadWord() { return static_cast<uint16_t>(ReadNumber()); }
// An identifier inside a record's block; empty when the block ends first.
void ReadName(char* out, size_t capacity) {
    out[0] = '\0';
    PARSE_ReadIdentifierInBlock(out, capacity);
}

// Wounds swapped for their armoured variant while blood is off.
int32_t ArmouredType(int32_t type) {
    // Entry and exit wounds share one armoured type, while the others have their own. A type not
    // listed comes back unchanged, which the caller takes as nothing to swap.
    switch (type) {
    case PDT_ENTER:
    case PDT_EXIT: return PDT_KEVELAR;
    case PDT_SHOT: return PDT_KEV_SHOT;
    case PDT_GRAZE: return PDT_KEV_GRAZE;
    case PDT_CUT: return PDT_KEV_CUT;
    case PDT_STAB: return PDT_KEV_STAB;
    case PDT_SHRAPNEL: return PDT_KEV_SHRAPNEL;
    default: return type;
    }
}

PlayerDamage::DecalRecord* RecordOf(LinkedListNode* node) {
    return node ? static_cast<PlayerDamage::DecalRecord*>(node->m_pData) : nullptr;
}

void RemoveEngineDecal(CharacterBase* character, const PlayerDamage::DecalRecord& record) {
    // Without a character or its engine object there is no model to take the decal from, and only
    // the record is left for the caller to release.
    if (ObjectHandle model = character ? character->GetEngineObject() : nullptr)
        g_pEngine->RemoveModelDecal(model, record.m_DecalId);
}

}  // namespace

// ---------------------------------------------------------------------------
// Tables

PlayerDamage::PlayerDamage() {
    ClientSeamTrace("PlayerDamage::PlayerDamage");
    LoadAttributes();
    // All records are made once, each with a list node that points at it. From then on the nodes
    // just move between m_Free and the characters' lists. If the allocation fails the pool stays
    // empty, and GetFreeDecal refuses each request.
    m_pRecords = new (std::nothrow) DecalRecord[kRecordCount];
    if (!m_pRecords) return;
    for (int32_t i = 0; i < kRecordCount; ++i) m_Free.InsertAfter(m_Free.m_pTail)->m_pData = &m_pRecords[i];
}

PlayerDamage::~PlayerDamage() {
    // The lists are emptied before the record array is deleted, since their nodes point into it.
    for (CharacterDecals& list : m_Lists) list.m_List.RemoveAll();
    m_Free.RemoveAll();
    delete[] m_pRecords;
    FreeTables();
}

void PlayerDamage::FreeTables() {
    delete[] m_pSkins;
    m_pSkins = nullptr;
    m_SkinCount = 0;
    delete[] m_pArmTextures;
    m_pArmTextures = nullptr;
    m_ArmTextureCount = 0;
    // The animation pointer is cleared only if it points at the table owned here. Each pointer is
    // set to null after its delete, so the method can be called repeatedly, as a reload and the
    // destructor do.
    if (m_pDamageAnims == m_pAnimStore) m_pDamageAnims = nullptr;
    delete[] m_pAnimStore;
    m_pAnimStore = nullptr;
    delete[] m_pFrameStore;
    m_pFrameStore = nullptr;
    m_DamageAnimCount = 0;
}

// A failure ends the load: the later files are not read.
void PlayerDamage::LoadAttributes() {
    FreeTables();
    // Skins come first, then arm textures, then animations. The file is closed on the next line
    // whichever step ended the load.
    if (LoadSkins() && LoadViewArmTextures()) LoadDamageAnims();
    PARSE_CloseFile();
}

// The client's fields of the "Info" lines. The count is bounded by the
// affiliations the file holds.
bool PlayerDamage::LoadSkins() {
    if (!PARSE_OpenFile(kAffiliationFile)) {
        g_pEngine->ConsolePrint("ERROR: affiliation.txt was not found!");
        return false;
    }
    PARSE_FindText("AFFILIATION_VERSION");
    if (PARSE_ReadFloat() != kSkinVersion) {
        g_pEngine->ConsolePrint("ERROR: affiliation.txt is the wrong version for this code build! Please get the latest.");
        return false;
    }
    PARSE_FindKey("NUM_KN_AFFILIATIONS");
    int32_t count = PARSE_ReadInt();
    // An empty list is not a failure: the other files are still read, and SkinOf then finds no
    // record.
    if (count <= 0) return true;
    if (count > kMaxAffiliations) count = kMaxAffiliations;
    // Records are collected here and copied to m_pSkins only at the end, so an aborted parse
    // leaves no half-filled table.
    std::vector<SkinRecord> skins;
    char text[32];
    // A record's keys and values are looked for only inside its own block: a
    // record short of its skin key, a value or the closing ';' of its last
    // line must not take the next record's and move every later one up.
    for (int32_t i = 0; i < count && PARSE_FindKey("KN_Affiliations"); ++i) {
        SkinRecord record;
        // A record without a skin still takes its place with default values, because the index in
        // this table has to match the affiliation's index.
        if (!PARSE_FindKeyInBlock("SkinName")) {
            skins.push_back(record);
            continue;
        }
        while (PARSE_FindKeyInBlock("Info")) {
            ReadName(text, sizeof(text));
            // The name at the start of the line picks the specialty that the rest of it fills in,
            // so the lines can come in any order.
            const int32_t s = IndexOf(kSpecialtyNames, text);
            if (s < 0) {
                g_pEngine->ConsolePrint(
                    "ERROR: There is a CLIENT problem processing team %d in Affiliation.txt! Parse aborted!", i);
                return false;
            }
            // This number is not used here, but it must be read to keep the following fields in
            // step.
            ReadNumber();
            record.m_Layout[s] = static_cast<uint8_t>(ReadNumber());
            record.m_SecondEye[s][0] = ReadWord();
            record.m_SecondEye[s][1] = ReadWord();
            record.m_FirstEye[s][0] = ReadWord();
            record.m_FirstEye[s][1] = ReadWord();
            ReadName(text, sizeof(text));
            const int32_t colour = IndexOf(kEyeColours, text);
            // An unknown colour gets 4, one past the four named ones. It is used as a frame
            // number, and ApplyDecalToActor paints nothing if the eye animation has no such frame.
            record.m_EyeColour[s] = colour < 0 ? 4 : colour;
            record.m_EyeSize[s] = static_cast<uint8_t>(ReadNumber());
            record.m_Badge[s][0] = ReadWord();
            record.m_Badge[s][1] = ReadWord();
            ReadName(text, sizeof(text));
            const int32_t arms = IndexOf(kArmLayouts, text);
            // An unknown arm layout keeps the default that the record was made with.
            if (arms >= 0) record.m_ArmLayout[s] = arms;
            record.m_ArmTexture[s] = static_cast<uint8_t>(ReadNumber());
            PARSE_SkipToInBlock(';');
        }
        skins.push_back(record);
    }
    if (skins.empty()) return true;
    m_pSkins = new (std::nothrow) SkinRecord[skins.size()];
    if (!m_pSkins) return true;
    std::copy(skins.begin(), skins.end(), m_pSkins);
    m_SkinCount = static_cast<int32_t>(skins.size());
    return true;
}

bool PlayerDamage::LoadViewArmTextures() {
    if (!PARSE_OpenFile(kViewArmFile)) {
        g_pEngine->ConsolePrint("ERROR: ViewArmTextures.txt was not found!");
        return false;
    }
    PARSE_FindKey("NUM_VIEWARM_TEXTURES");
    int32_t count = PARSE_ReadInt();
    // As with the skins, a list with no entries counts as loaded, so the damage animations are
    // still read.
    if (count <= 0) return true;
    if (count > kMaxArmTextures) count = kMaxArmTextures;
    std::vector<std::array<char, kFileNameSize>> names;
    // The count in the file is only an upper limit. If it says 40 and 35 names follow, 35 are
    // kept.
    for (int32_t i = 0; i < count && PARSE_FindKey("FileName"); ++i) {
        std::array<char, kFileNameSize> name{};
        PARSE_ReadPath(name.data(), name.size());
        names.push_back(name);
    }
    if (names.empty()) return true;
    m_pArmTextures = new (std::nothrow) char[names.size()][kFileNameSize];
    if (!m_pArmTextures) return true;
    for (size_t i = 0; i < names.size(); ++i) std::memcpy(m_pArmTextures[i], names[i].data(), kFileNameSize);
    m_ArmTextureCount = static_cast<int32_t>(names.size());
    return true;
}

// Animations and frames are bounded by what the file holds: a count beyond
// its records reads no further.
void PlayerDamage::LoadDamageAnims() {
    int32_t count = 0;
    if (!DamageDecalFileOpen(kDamageDecalFile, &count) || count <= 0) return;
    if (count > kMaxDamageDecalAnims) count = kMaxDamageDecalAnims;
    std::vector<PlayerDamageAnim> anims;
    // Holds the index of each animation's first frame and not a pointer, because the frames vector
    // moves its storage as it grows.
    std::vector<size_t> firstFrame;
    std::vector<std::array<uint16_t, 6>> frames;
    for (int32_t i = 0; i < count && PARSE_FindKey("DamageAnim"); ++i) {
        PlayerDamageAnim anim;
        const DamageDecalHead head = DamageDecalReadHead();
        anim.m_Type = head.m_Type;
        anim.m_ZoneFlags = static_cast<uint8_t>(head.m_Regions);
        const int32_t wanted = head.m_FrameCount;
        anim.m_Delay = head.m_Delay;
        firstFrame.push_back(frames.size());
        int32_t read = 0;
        // A frame's values are looked for inside the record: one it lacks reads 0.
        for (; read < wanted && read < kMaxFrames && PARSE_FindKeyInBlock("Decal"); ++read) {
            // Six words a frame: the first four are the edges of the picture on the texture sheet
            // (x0, y0, x1, y1), the last two its hot spot, the point that is laid on the hit.
            std::array<uint16_t, 6> frame{};
            if (PARSE_FindKeyInBlock("Dims")) {
                for (int k = 0; k < 4; ++k) frame[k] = ReadWord();
            }
            if (PARSE_FindKeyInBlock("HotSpot")) {
                frame[4] = ReadWord();
                frame[5] = ReadWord();
            }
            frames.push_back(frame);
        }
        // The number of frames found is kept, not the number announced. A record that claims 8 but
        // holds 5 gets 5, so tests against m_FrameCount stay within the stored frames.
        anim.m_FrameCount = static_cast<uint16_t>(read);
        anims.push_back(anim);
    }
    if (anims.empty()) return;
    m_pAnimStore = new (std::nothrow) PlayerDamageAnim[anims.size()];
    if (!frames.empty()) m_pFrameStore = new (std::nothrow) uint16_t[frames.size()][6];
    // The animations are useless without their frames, so both arrays are needed. FreeTables drops
    // the skins and arm textures loaded before as well.
    if (!m_pAnimStore || (!frames.empty() && !m_pFrameStore)) {
        FreeTables();
        return;
    }
    for (size_t f = 0; f < frames.size(); ++f) std::memcpy(m_pFrameStore[f], frames[f].data(), sizeof(m_pFrameStore[f]));
    for (size_t i = 0; i < anims.size(); ++i) {
        m_pAnimStore[i] = anims[i];
        // The frames now have their final address, so indexes can become pointers. If the first
        // animation has 3 frames, the second one's start at m_pFrameStore[3]. An animation without
        // frames gets null, which ApplyDecalToActor tests for.
        m_pAnimStore[i].m_pFrames = anims[i].m_FrameCount ? &m_pFrameStore[firstFrame[i]] : nullptr;
    }
    m_pDamageAnims = m_pAnimStore;
    m_DamageAnimCount = static_cast<int32_t>(anims.size());
}

// The skin record of a character's affiliation (its team's; 0 without a
// team) when it is loaded and the specialty is 0-6.
const PlayerDamage::SkinRecord* PlayerDamage::SkinOf(CharacterBase* character) const {
    if (!character) return nullptr;
    const int32_t specialty = character->GetSpecialty();
    // The caller may index the per-specialty arrays of the returned record without another check,
    // because an out-of-range specialty ends here.
    if (specialty < 0 || specialty >= kSpecialties) return nullptr;
    int32_t index = 0;
    if (const ClientTeam* team = g_ClientTeamManager.FindTeam(character->GetTeam())) {
        const Affiliation* first = g_ClientTeamManager.GetAffiliations().GetRecord(0);
        // The team holds a pointer into the affiliation table, and its distance from record 0 is
        // the index of the skin record. A team without an affiliation uses skin 0.
        index = team->m_pAffiliation && first ? static_cast<int32_t>(team->m_pAffiliation - first) : 0;
    }
    return GetSkinRecord(index);
}

const char* PlayerDamage::GetViewArmTexture(CharacterBase* character) {
    return g_pClientShell ? g_pClientShell->m_PlayerDamage.ViewArmTextureOf(character) : nullptr;
}

// A texture index beyond the file's list gives its first entry.
const char* PlayerDamage::ViewArmTextureOf(CharacterBase* character) const {
    // With no names loaded there is not even a first entry to fall back on. Past this test the
    // result is a valid name.
    if (m_ArmTextureCount == 0) return nullptr;
    const SkinRecord* skin = SkinOf(character);
    const int32_t index = skin ? skin->m_ArmTexture[character->GetSpecialty()] : 0;
    return m_pArmTextures[index < m_ArmTextureCount ? index : 0];
}

int32_t PlayerDamage::GetViewArmType(CharacterBase* character) {
    const SkinRecord* skin = SkinOf(character);
    const int32_t type = skin ? skin->m_ArmLayout[character->GetSpecialty()] : 0;
    // A type outside the four known layouts gives layout 0, so callers need not check it.
    return type >= 0 && type <= 3 ? type : 0;
}

int32_t PlayerDamage::GetSkinLayout(CharacterBase* character) {
    if (!character || !character->GetEngineObject()) return -1;
    // Specialty 8 lies beyond the skin records, so it has to be answered before SkinOf, which
    // would find nothing and lead to -1.
    if (character->GetSpecialty() == 8) return 255;
    const SkinRecord* skin = SkinOf(character);
    const int32_t layout = skin ? skin->m_Layout[character->GetSpecialty()] : -1;
    // A layout above 1 has no zone table and is reported as -1, the same as no skin.
    return layout <= 1 ? layout : -1;
}

// ---------------------------------------------------------------------------
// Records

PlayerDamage::CharacterDecals* PlayerDamage::ListOf(CharacterBase* character, bool create) {
    if (!character) return nullptr;
    CharacterDecals* unused = nullptr;
    // The search goes on past the first empty list, since the character's own list may come later;
    // taking the empty one at once could give him two. An emptied list keeps its old owner until
    // another character claims it.
    for (CharacterDecals& list : m_Lists) {
        if (list.m_pOwner == character) return &list;
        if (!unused && list.m_List.m_nCount == 0) unused = &list;
    }
    // Null means that the character has no list and none was asked for, or that each list is in
    // use by somebody else.
    if (!create || !unused) return nullptr;
    unused->m_pOwner = character;
    return unused;
}

const PlayerDamage::CharacterDecals* PlayerDamage::ListOf(CharacterBase* character) const {
    for (const CharacterDecals& list : m_Lists) {
        if (character && list.m_pOwner == character) return &list;
    }
    return nullptr;
}

int32_t PlayerDamage::GetDecalCount(CharacterBase* character) const {
    const CharacterDecals* list = ListOf(character);
    return list ? list->m_List.m_nCount : 0;
}

const PlayerDamage::DecalRecord* PlayerDamage::GetDecal(CharacterBase* character, int32_t position) const {
    const CharacterDecals* list = ListOf(character);
    return list ? RecordOf(list->m_List.GetAt(position)) : nullptr;
}

// Back to the pool; the engine decal is the caller's.
void PlayerDamage::ReleaseNode(CharacterDecals& list, LinkedListNode* node) {
    // The node moves together with the record it points at. The engine decal has to be removed as
    // a separate step, before the id in the record is lost to its next user.
    list.m_List.Unlink(node);
    m_Free.LinkAfter(m_Free.m_pTail, node);
}

PlayerDamage::DecalRecord* PlayerDamage::GetFreeDecal(CharacterBase* character) {
    // An empty pool refuses at once, even for a character whose own list is full and could have
    // recycled a wound.
    if (!m_Free.m_pHead) return nullptr;
    CharacterDecals* list = ListOf(character, true);
    if (!list) return nullptr;
    if (list->m_List.m_nCount < kMaxPerCharacter) {
        LinkedListNode* node = m_Free.m_pHead;
        m_Free.Unlink(node);
        list->m_List.LinkAfter(list->m_List.m_pTail, node);
        *RecordOf(node) = DecalRecord();
        return RecordOf(node);
    }
    // The list is full, so the oldest wound gives way: nodes join at the tail, which puts the
    // oldest nearest the head. Eyes and badge are passed over, and if nothing else is in the list
    // there is no record to give.
    for (LinkedListNode* node = list->m_List.m_pHead; node; node = node->m_pNext) {
        DecalRecord* record = RecordOf(node);
        if (record->m_Anim == kEyeAnim || record->m_Anim == kBadgeAnim) continue;
        list->m_List.Unlink(node);
        list->m_List.LinkAfter(list->m_List.m_pTail, node);
        // The old picture must leave the model before the record is reset, because the reset wipes
        // the decal id needed to remove it.
        RemoveEngineDecal(character, *record);
        *record = DecalRecord();
        return record;
    }
    return nullptr;
}

// The record is the tail of the character's list (GetFreeDecal put it there).
static LinkedListNode* TailOf(LinkedList& list, const PlayerDamage::DecalRecord* record) {
    // Starting from the tail finds a record that was just handed out on the first step.
    for (LinkedListNode* node = list.m_pTail; node; node = node->m_pPrev) {
        if (node->m_pData == record) return node;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Painting

// Indexes from the files and the world are checked: a layout above 1, a
// frame beyond the animation (an eye colour beyond the eye frames) paint nothing.
bool PlayerDamage::ApplyDecalToActor(DecalRecord* record, CharacterBase* character, const char* texture) {
    const PlayerDamageAnim* anim = record ? GetDamageAnim(record->m_Anim) : nullptr;
    const SkinRecord* skin = SkinOf(character);
    ObjectHandle model = character ? character->GetEngineObject() : nullptr;
    if (!anim || !skin || !model || anim->m_FrameCount == 0 || !anim->m_pFrames) return false;
    // The count is at least 1 here, so the last frame's index is valid. A stored frame number is
    // checked on the next line.
    const int32_t frameIndex = (record->m_Flags & kLastFrame) ? anim->m_FrameCount - 1 : record->m_Frame;
    if (frameIndex >= anim->m_FrameCount) return false;
    const uint16_t* frame = anim->m_pFrames[frameIndex];
    const int32_t specialty = character->GetSpecialty();
    const int32_t layout = skin->m_Layout[specialty];
    if (layout > 1) return false;

    ModelDecalRecord decal;
    decal.m_hModel = model;
    // A custom texture is taken only for the custom decal type. Without one, or for the other
    // types, the shared sheet is used.
    decal.m_pTexture = texture && anim->m_Type == PDT_CUSTOMDECAL ? texture : kDecalTexture;
    float region[4];
    float wide = 1.0f, tall = 1.0f;
    const float x = record->m_X, y = record->m_Y;
    // Eyes and face wounds go on the face skin, whose width differs by specialty, so the area
    // comes from the skin record and not from the zones.
    if (record->m_Flags & (kEyeOrBadge | kFace)) {
        region[0] = 0.0f;
        region[1] = 0.0f;
        region[2] = skin->m_EyeSize[specialty];
        region[3] = 127.0f;
        if (record->m_Flags & kEyeOrBadge) {
            wide = tall = 0.38f;
            decal.m_Flags |= 0x20;
        }
    } else {
        // The first zone that holds the point sets the area and scale. In layout 0 the point (50,
        // 145) falls in zone 2, while (200, 200) lies in none and nothing is painted.
        int32_t zone = 0;
        for (; zone < 4; ++zone) {
            const uint16_t* z = kLayoutZones[layout][zone];
            if (x >= z[0] && x <= z[2] && y >= z[1] && y <= z[3]) break;
        }
        if (zone == 4) return false;
        for (int k = 0; k < 4; ++k) region[k] = kLayoutZones[layout][zone][k];
        wide = kZoneScales[zone][0];
        tall = kZoneScales[zone][1];
    }

    float source[4];
    for (int k = 0; k < 4; ++k) source[k] = static_cast<float>(frame[k]);
    float hotX = frame[4];
    if (record->m_Flags & kMirror) {
        // Mirrored within the picture: with edges 10 and 50 and the hot spot at 20, the flipped
        // hot spot is 10 + 50 - 20 = 40.
        hotX = static_cast<float>(frame[2] + frame[0]) - hotX;
        decal.m_Flags |= 8;
    }
    float target[4];
    // The picture is shifted so that its hot spot lies on the hit point. With source edges 10 to
    // 50, the hot spot at 20 and x = 100, it covers 90 to 130.
    target[0] = x - (hotX - source[0]);
    target[1] = y - (frame[5] - source[1]);
    target[2] = target[0] + (source[2] - source[0]);
    target[3] = target[1] + (source[3] - source[1]);
    if (target[0] < 0.0f) target[0] = 0.0f;
    if (target[1] < 0.0f) target[1] = 0.0f;
    if (record->m_Flags & kLarger) wide *= 1.05f, tall *= 1.05f;
    if (record->m_Flags & kSmaller) wide *= 0.95f, tall *= 0.95f;
    const float scale[2] = {wide, tall};
    for (int axis = 0; axis < 2; ++axis) {
        // Scaling is done about the middle: 90 to 130 at 0.9 has its centre at 110 and half a
        // width of 18, so it becomes 92 to 128.
        const float centre = (target[axis] + target[axis + 2]) / 2.0f;
        const float half = (target[axis + 2] - target[axis]) * scale[axis] / 2.0f;
        target[axis] = centre - half;
        target[axis + 2] = centre + half;
    }
    // The parts beyond the region go, with the same share of the source.
    for (int axis = 0; axis < 2; ++axis) {
        const float length = target[axis + 2] - target[axis];
        const float sourceLength = source[axis + 2] - source[axis];
        // This guards the divisions below. Written as a negation, it also stops a length that is
        // not a number.
        if (!(length > 0.0f)) return false;
        if (target[axis] < region[axis]) {
            // Target 80 to 120 against an area starting at 90 loses a quarter. A source of 0 to 40
            // then starts at 10, so the picture is cut and not squeezed. Both cuts use the lengths
            // taken before either was made.
            source[axis] += sourceLength * (region[axis] - target[axis]) / length;
            target[axis] = region[axis];
        }
        if (target[axis + 2] > region[axis + 2]) {
            source[axis + 2] -= sourceLength * (target[axis + 2] - region[axis + 2]) / length;
            target[axis + 2] = region[axis + 2];
        }
        // Nothing is left when the picture lies wholly outside the area.
        if (!(target[axis + 2] > target[axis])) return false;
    }
    const bool eyeSkin = (record->m_Flags & (kEyeOrBadge | kFace)) != 0;
    const float skinW = eyeSkin ? static_cast<float>(skin->m_EyeSize[specialty]) : 256.0f;
    // Skin positions are divided by the size of the skin they lie on, and the source by the size
    // of its texture, to get fractions for the engine. Even places in the four values are x and
    // odd ones are y.
    const float skinH = eyeSkin ? 128.0f : 512.0f;
    if (!(skinW > 0.0f)) return false;
    const float texW = anim->m_Type == PDT_CUSTOMDECAL ? 32.0f : anim->m_Type == PDT_COUNTDOWN ? 256.0f : 512.0f;
    const float texH = anim->m_Type == PDT_CUSTOMDECAL || anim->m_Type == PDT_COUNTDOWN ? 32.0f : 256.0f;
    for (int k = 0; k < 4; ++k) {
        decal.m_Target[k] = target[k] / (k % 2 ? skinH : skinW);
        decal.m_Source[k] = source[k] / (k % 2 ? texH : texW);
    }
    const uint32_t id = g_pEngine->AddModelDecal(decal);
    // The engine has no decal left to give. The record gets no id, and callers seeing false return
    // it to the pool.
    if (id == kNoModelDecal) {
        g_pEngine->SetErrorLocation(kSource, __LINE__);
        g_pEngine->ReportError("PlayerDamage", "ERROR: BD_MAX_NUM_DECALS_REACHED!(PlayerDamage::ApplyDecalToActor)");
        return false;
    }
    // The id is stored only after success; it is what later removes this one decal from the model.
    record->m_DecalId = id;
    return true;
}

// A new record at the end of the character's list, painted; on failure it goes back.
bool PlayerDamage::PlaceDecal(CharacterBase* character, uint8_t flags, uint16_t anim, uint16_t frame, uint16_t x,
                              uint16_t y, const char* texture, LinkedListNode** out) {
    DecalRecord* record = GetFreeDecal(character);
    if (!record) return false;
    CharacterDecals* list = ListOf(character, false);
    LinkedListNode* node = TailOf(list->m_List, record);
    record->m_Flags = flags;
    record->m_Anim = anim;
    record->m_Frame = frame;
    record->m_X = x;
    record->m_Y = y;
    // The time for the first frame runs from here; Update compares it with the animation's delay.
    record->m_FrameStart = g_pEngine->GetTime();
    // On failure the record goes back to the pool. If a full list had recycled an old wound for
    // it, that wound is already gone from the model and does not return.
    if (!ApplyDecalToActor(record, character, texture)) {
        ReleaseNode(*list, node);
        return false;
    }
    if (out) *out = node;
    return true;
}

void PlayerDamage::OnDamageMessage(CharacterBase* character, EngineMessage* reader) {
    ClientSeamTracef("PlayerDamage::OnDamageMessage %d", character ? character->GetPlayerIndex() : -1);
    if (!reader) return;
    uint8_t flags = reader->ReadByte();
    uint16_t anim = reader->ReadByte();
    uint16_t x = reader->ReadByte();
    uint16_t y = reader->ReadByte();
    // The index comes from the server and is checked before the table is read with it. A character
    // who is not known is dropped here as well.
    if (reader->IsOverrun() || !character || anim >= m_DamageAnimCount) return;
    // Only wounds come this way: an eye, digit or badge animation would stay
    // through deaths and rounds and never make room for a wound.
    if (m_pDamageAnims[anim].m_Type > PDT_KEV_SHRAPNEL) return;
    // With blood switched off, face wounds are not shown and body wounds take the first animation
    // of the armoured type. If the file has none of that type, animation 0 is used.
    if (g_pClientShell && !g_pClientShell->GetGameSettings().m_BloodSpray) {
        if (flags & kFace) return;
        const int32_t type = ArmouredType(m_pDamageAnims[anim].m_Type);
        if (type != m_pDamageAnims[anim].m_Type) {
            anim = 0;
            for (int32_t i = 0; i < m_DamageAnimCount; ++i) {
                if (m_pDamageAnims[i].m_Type == type) {
                    anim = static_cast<uint16_t>(i);
                    break;
                }
            }
        }
    }
    // A byte of 40 with the flag set becomes 296.
    if (flags & kAddX) x += 256;
    if (flags & kAddY) y += 256;
    PlaceDecal(character, flags, anim, 0, x, y, nullptr, nullptr);
}

void PlayerDamage::Update(CharacterBase* const* characters, int32_t count) {
    ClientSeamTrace("PlayerDamage::Update");
    if (!characters) return;
    const float now = g_pEngine->GetTime();
    for (int32_t i = 0; i < count; ++i) {
        CharacterBase* character = characters[i];
        if (!character || character->GetPlayerIndex() == -1) continue;
        const int32_t state = character->GetLifeState();
        CharacterDecals* list = ListOf(character, false);
        // Wounds are stepped only in life states 3 to 6. In other states they keep the frame they
        // have.
        if (!list || state < 3 || state > 6) continue;
        LinkedListNode* next = nullptr;
        for (LinkedListNode* node = list->m_List.m_pHead; node; node = next) {
            // Saved beforehand because ReleaseNode links the node into the pool, after which its
            // next pointer no longer leads along this list.
            next = node->m_pNext;
            DecalRecord* record = RecordOf(node);
            const PlayerDamageAnim* anim = GetDamageAnim(record->m_Anim);
            // The badge keeps its picture: only wounds step through frames.
            if (!anim || (record->m_Flags & (kEyeOrBadge | kLastFrame)) || record->m_Anim == kBadgeAnim ||
                record->m_Frame + 1 >= anim->m_FrameCount)
                continue;
            // At most one frame is stepped per call, and the next delay counts from now, so a long
            // pause does not make the animation rush to catch up.
            if (now - record->m_FrameStart < anim->m_Delay) continue;
            // The old frame is removed before the new one is painted, or both would show. If
            // painting fails the model holds nothing for this record any more, so it is released.
            RemoveEngineDecal(character, *record);
            ++record->m_Frame;
            record->m_FrameStart = now;
            if (!ApplyDecalToActor(record, character, nullptr)) ReleaseNode(*list, node);
        }
    }
}

void PlayerDamage::ClearActor(CharacterBase* character) {
    ClientSeamTrace("PlayerDamage::ClearActor");
    if (!character) return;
    // The model loses its decals in one call, so the records are then released without removing
    // each engine decal.
    if (ObjectHandle model = character->GetEngineObject()) g_pEngine->RemoveAllModelDecals(model);
    if (CharacterDecals* list = ListOf(character, false)) {
        while (LinkedListNode* node = list->m_List.m_pHead) ReleaseNode(*list, node);
    }
    // The other player may still hold references to eyes or a badge whose records have just gone
    // back to the pool, so he is told to drop them.
    if (auto* other = dynamic_cast<OtherPlayerClient*>(character)) other->ForgetSkinDecals();
}

void PlayerDamage::ClearWounds(CharacterBase* character) {
    ClientSeamTracef("PlayerDamage::ClearWounds %d", character ? character->GetPlayerIndex() : -1);
    CharacterDecals* list = ListOf(character, false);
    if (!list) return;
    LinkedListNode* next = nullptr;
    for (LinkedListNode* node = list->m_List.m_pHead; node; node = next) {
        next = node->m_pNext;
        const PlayerDamageAnim* anim = GetDamageAnim(RecordOf(node)->m_Anim);
        // Types past the wound range, such as eyes and badge, stay on. A record whose animation
        // can no longer be found is removed with the wounds.
        if (anim && anim->m_Type > PDT_KEV_SHRAPNEL) continue;
        RemoveEngineDecal(character, *RecordOf(node));
        ReleaseNode(*list, node);
    }
}

bool PlayerDamage::ApplyEyes(CharacterBase* character, int32_t decals[2]) {
    ClientSeamTracef("PlayerDamage::ApplyEyes %d", character ? character->GetPlayerIndex() : -1);
    if (s_EyesFail || !character || !decals) return false;
    const int32_t state = character->GetLifeState();
    const int32_t specialty = character->GetSpecialty();
    const SkinRecord* skin = SkinOf(character);
    if ((state != 3 && state != 7 && state != 10) || specialty > 5 || !skin) return false;
    // Eyes need a face skin wider than 128 and a position for the first eye; the position (0, 0)
    // means that the skin has none.
    if (skin->m_EyeSize[specialty] <= 128 || (skin->m_FirstEye[specialty][0] == 0 && skin->m_FirstEye[specialty][1] == 0))
        return false;
    const int32_t colour = skin->m_EyeColour[specialty];
    // The colour serves as a frame number, and this check keeps the narrowing to 16 bits below
    // from changing it.
    if (colour < 0 || colour > 0xffff) return false;
    LinkedListNode* first = nullptr;
    LinkedListNode* second = nullptr;
    const uint16_t frame = static_cast<uint16_t>(colour);
    if (!PlaceDecal(character, kFace | kEyeOrBadge, kEyeAnim, frame, skin->m_FirstEye[specialty][0],
                    skin->m_FirstEye[specialty][1], nullptr, &first))
        return false;
    if (!PlaceDecal(character, kFace | kEyeOrBadge, kEyeAnim, frame, skin->m_SecondEye[specialty][0],
                    skin->m_SecondEye[specialty][1], nullptr, &second)) {
        // Both eyes or neither: if the second cannot be painted, the first is taken off the model
        // and its record released.
        RemoveEngineDecal(character, *RecordOf(first));
        ReleaseNode(*ListOf(character, false), first);
        return false;
    }
    // The caller gets the engine's decal ids, not the records, and only when both eyes are in
    // place.
    decals[0] = static_cast<int32_t>(RecordOf(first)->m_DecalId);
    decals[1] = static_cast<int32_t>(RecordOf(second)->m_DecalId);
    return true;
}

void PlayerDamage::RemoveEyes(CharacterBase* character) {
    ClientSeamTracef("PlayerDamage::RemoveEyes %d", character ? character->GetPlayerIndex() : -1);
    CharacterDecals* list = ListOf(character, false);
    if (!list) return;
    LinkedListNode* next = nullptr;
    for (LinkedListNode* node = list->m_List.m_pHead; node; node = next) {
        next = node->m_pNext;
        // A badge has no flags set, so it stays when the eyes are taken away.
        if (!(RecordOf(node)->m_Flags & kEyeOrBadge)) continue;
        RemoveEngineDecal(character, *RecordOf(node));
        ReleaseNode(*list, node);
    }
}

bool PlayerDamage::ApplyCustomDecal(CharacterBase* character, const char* file) {
    ClientSeamTracef("PlayerDamage::ApplyCustomDecal %d %s", character ? character->GetPlayerIndex() : -1,
                     file ? file : "");
    if (!character) return false;
    const int32_t state = character->GetLifeState();
    const int32_t specialty = character->GetSpecialty();
    const SkinRecord* skin = SkinOf(character);
    if (state == 0 || state == 1 || state == 8 || specialty > 5 || !skin) return false;
    LinkedListNode* node = nullptr;
    // With no flags the badge is treated as a body decal: its point has to lie in one of the zones
    // of the skin layout, and it gets that zone's scale. The given file is used as its texture if
    // the animation has the custom decal type.
    if (!PlaceDecal(character, 0, kBadgeAnim, 0, skin->m_Badge[specialty][0], skin->m_Badge[specialty][1], file,
                    &node))
        return false;
    // The other player keeps the node as a handle to his badge, and RemoveCustomDecal takes such a
    // node back.
    if (auto* other = dynamic_cast<OtherPlayerClient*>(character)) other->SetBadgeDecal(node);
    return true;
}

// The badge a character holds: the node must still be one of its badge records.
void PlayerDamage::RemoveCustomDecal(void* decal) {
    if (!decal) return;
    for (CharacterDecals& list : m_Lists) {
        for (LinkedListNode* node = list.m_List.m_pHead; node; node = node->m_pNext) {
            // The pointer is compared with the nodes in use and is not followed itself, so a
            // handle whose node has gone back to the pool matches nothing. A node that now carries
            // a wound fails the animation test.
            if (node != decal || RecordOf(node)->m_Anim != kBadgeAnim) continue;
            RemoveEngineDecal(list.m_pOwner, *RecordOf(node));
            ReleaseNode(list, node);
            return;
        }
    }
}
