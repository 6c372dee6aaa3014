/*
 * Turns an entry and exit pair of node hits into body zones, a damage value and wound decals. The
 * zone rows and animation records are static and shared by all characters, while the decals sit in
 * a list on each victim. Load has to run before the first hit, because FindNode reads the zone
 * rows without checking that they were filled. For each pair PickDecal goes first: it sets the
 * zones and flags through FindNode and the gun's surface calls. ApplyDecal then reads them to
 * choose an animation, store the decal and send it to the clients.
 */
#include "object/player_damage_decals.h"

#include <cmath>
#include <cstring>
#include <new>

#include "common/engine_binding.h"
#include "common/gun_base.h"
#include "common/message_ids.h"
#include "common/parse.h"
#include "common/util.h"
#include "object/actor.h"
#include "object/object_lists.h"
#include "object/seam_trace.h"

// Zero until SetUpZones runs, so a hit before that would get a damage factor of 0. Free clears the
// ready flag but leaves the rows in place.
PlayerDamageDecalTable::ZoneRow PlayerDamageDecalTable::s_Zones[kDamageZoneCount];
bool PlayerDamageDecalTable::s_ZonesReady = false;
// ReadAnimations allocates this array and Free deletes it. s_AnimCount counts the records read,
// which can be fewer than were allocated.
PlayerDamageDecalTable::AnimRecord* PlayerDamageDecalTable::s_pAnims = nullptr;
int32_t PlayerDamageDecalTable::s_AnimCount = 0;

namespace {

constexpr const char* kShortFileName = "PlayerDamageDecals.txt";
constexpr size_t kNameSize = 64;

// Face to right foot; the left side copies the right.
const PlayerDamageDecalTable::ZoneRow kRightSideZones[DZ_LEFT_SHOULDER] = {
    {"face", 3.2f, {0.0f, 0.0f, 0.0f}},
    {"chest", 1.3f, {0.55f, 0.7f, 0.85f}},
    {"stomach", 1.15f, {0.45f, 0.65f, 0.85f}},
    {"groin", 1.05f, {0.3f, 0.5f, 0.7f}},
    {"ass", 0.8f, {0.1f, 0.3f, 0.5f}},
    {"back", 1.15f, {0.3f, 0.5f, 0.7f}},
    {"back of head", 3.2f, {0.1f, 0.3f, 0.5f}},
    {"neck", 1.6f, {0.2f, 0.4f, 0.6f}},
    {"shoulder", 1.0f, {0.3f, 0.5f, 0.7f}},
    {"upper arm", 0.6f, {0.1f, 0.3f, 0.5f}},
    {"lower arm", 0.5f, {0.0f, 0.0f, 0.3f}},
    {"hand", 0.2f, {0.0f, 0.0f, 0.0f}},
    {"upper leg", 0.75f, {0.0f, 0.3f, 0.65f}},
    {"lower leg", 0.55f, {0.0f, 0.1f, 0.3f}},
    {"foot", 0.2f, {0.0f, 0.2f, 0.4f}},
};

// `front` is the zone when the attack runs against the victim's view direction, `behind` the zone
// otherwise. Limb nodes and the neck name the same zone twice because the side makes no difference
// there.
struct NodeZone {
    const char* name;
    int32_t front;
    int32_t behind;
};
const NodeZone kNodeZones[] = {
    {"back_1", DZ_STOMACH, DZ_BACK},
    {"back_3", DZ_CHEST, DZ_BACK},
    {"pelvis", DZ_GROIN, DZ_ASS},
    {"head", DZ_FACE, DZ_BACK_HEAD},
    {"neck_base", DZ_NECK, DZ_NECK},
    {"r_collar", DZ_RIGHT_SHOULDER, DZ_RIGHT_SHOULDER},
    {"r_shoulder", DZ_RIGHT_UPPER_ARM, DZ_RIGHT_UPPER_ARM},
    {"r_elbow", DZ_RIGHT_LOWER_ARM, DZ_RIGHT_LOWER_ARM},
    {"r_middle_palm", DZ_RIGHT_HAND, DZ_RIGHT_HAND},
    {"r_upper_leg", DZ_RIGHT_UPPER_LEG, DZ_RIGHT_UPPER_LEG},
    {"r_lower_leg", DZ_RIGHT_LOWER_LEG, DZ_RIGHT_LOWER_LEG},
    {"r_ankle", DZ_RIGHT_FOOT, DZ_RIGHT_FOOT},
    {"l_collar", DZ_LEFT_SHOULDER, DZ_LEFT_SHOULDER},
    {"l_shoulder", DZ_LEFT_UPPER_ARM, DZ_LEFT_UPPER_ARM},
    {"l_elbow", DZ_LEFT_LOWER_ARM, DZ_LEFT_LOWER_ARM},
    {"l_middle_palm", DZ_LEFT_HAND, DZ_LEFT_HAND},
    {"l_upper_leg", DZ_LEFT_UPPER_LEG, DZ_LEFT_UPPER_LEG},
    {"l_lower_leg", DZ_LEFT_LOWER_LEG, DZ_LEFT_LOWER_LEG},
    {"l_ankle", DZ_LEFT_FOOT, DZ_LEFT_FOOT},
};

// The number of coverage columns in a zone row. FindNode sends an armour value of 3 or more to
// column 0, so the index stays inside the row.
constexpr uint32_t kArmourColumns = 3;
constexpr uint32_t kSurfaceFlesh = 41;
constexpr uint32_t kSurfaceKevlar = 47;
constexpr float kGrazeLength = 4.0f;
// Stands in for the measured distance from entry to exit when the gun is a shotgun. As it is above
// kGrazeLength, a shotgun hit is never a graze.
constexpr float kShotgunPath = 50.0f;
// PickDecal compares the incoming damage with this exactly, so a stab that arrives with any other
// value is judged by the slash limit.
constexpr float kKnifeStabDamage = 45.0f;

bool IsZone(int32_t zone) { return zone >= 0 && zone < kDamageZoneCount; }

bool IsHandOrFoot(int32_t zone) {
    return zone == DZ_RIGHT_HAND || zone == DZ_RIGHT_FOOT || zone == DZ_LEFT_HAND || zone == DZ_LEFT_FOOT;
}

// The exit zone of a pair that leaves through the node it entered.
int32_t MirrorZone(int32_t zone, const char* nodeName) {
    // Chest and stomach both leave through the back, so the way in from the back needs the node
    // name: "back_1" gives the stomach, another node the chest. Limbs and the neck are their own
    // mirror.
    switch (zone) {
        case DZ_FACE: return DZ_BACK_HEAD;
        case DZ_CHEST:
        case DZ_STOMACH: return DZ_BACK;
        case DZ_GROIN: return DZ_ASS;
        case DZ_ASS: return DZ_GROIN;
        case DZ_BACK: return std::strcmp(nodeName, "back_1") == 0 ? DZ_STOMACH : DZ_CHEST;
        case DZ_BACK_HEAD: return DZ_FACE;
        default: return zone;
    }
}

// The node's name on the victim's model; empty when the engine has none.
void NodeName(const Actor* victim, const ModelNodeHit* hit, char (&out)[kNameSize]) {
    out[0] = '\0';
    if (!hit || !victim) return;
    // A failed call may leave something in the buffer, so it is emptied again. The last byte is
    // then set to zero, which keeps the later strcmp calls inside the buffer.
    if (g_pEngine->GetModelNodeName(victim->GetEngineObject(), hit->m_hNode, out, kNameSize) != RESULT_OK) out[0] = '\0';
    out[kNameSize - 1] = '\0';
}

// 0-1 before the byte scales; NaN counts as 0.
float Clamp01(float value) {
    // Written as a negated test because a comparison with NaN is false. Converting NaN to an
    // integer in ApplyDecal would be undefined.
    if (!(value > 0.0f)) return 0.0f;
    return value < 1.0f ? value : 1.0f;
}

GunBase* GunOf(ItemBase* item) {
    // The kind is tested before the cast. PickDecal relies on the same split: kind 0 must be a
    // gun, and another kind is taken as a knife.
    return item && item->GetKind() == 0 ? dynamic_cast<GunBase*>(item) : nullptr;
}

bool IsShotgun(const GunBase* gun) {
    // A null gun gives false, so callers can pass the result of GunOf for a knife without a check.
    const GunInfo* row = gun ? gun->GetRow() : nullptr;
    return row && row->m_Class == GUN_CLASS_SHOTGUN;
}

}  // namespace

// ---------------------------------------------------------------------------
// Decal blocks

void DamageDecal::Write(void* block) const {
    auto* bytes = static_cast<unsigned char*>(block);
    // Copying bytes puts no alignment demand on the block. Offsets and sizes must match Read, and
    // the last field ends at byte 16.
    std::memcpy(bytes + 0, &m_Time, 4);
    std::memcpy(bytes + 4, &m_Flags, 4);
    std::memcpy(bytes + 8, &m_Animation, 4);
    std::memcpy(bytes + 12, &m_U, 2);
    std::memcpy(bytes + 14, &m_V, 2);
}

DamageDecal DamageDecal::Read(const void* block) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    DamageDecal decal;
    std::memcpy(&decal.m_Time, bytes + 0, 4);
    std::memcpy(&decal.m_Flags, bytes + 4, 4);
    std::memcpy(&decal.m_Animation, bytes + 8, 4);
    std::memcpy(&decal.m_U, bytes + 12, 2);
    std::memcpy(&decal.m_V, bytes + 14, 2);
    return decal;
}

void DamageDecalList::Release() {
    while (LinkedListNode* node = m_List.m_pHead) {
        // The node leaves the list before it goes back to the pool, so the list never holds a
        // freed block.
        m_List.Unlink(node);
        ObjectLists::FreeDecalBlock(node);
    }
}

LinkedListNode* DamageDecalList::NextBlock() {
    LinkedListNode* node = nullptr;
    // A full list takes no pool block, so a new wound still gets a place when the pool is empty.
    // The reused block holds the old decal until the caller writes over it.
    if (m_List.m_nCount >= kMaxDecals) {
        node = m_List.m_pHead;
        m_List.Unlink(node);
    } else {
        node = ObjectLists::AllocDecalBlock();
        if (!node) return nullptr;
    }
    m_List.LinkAfter(m_List.m_pTail, node);
    return node;
}

DamageDecal DamageDecalList::GetAt(int32_t position) const {
    const LinkedListNode* node = m_List.GetAt(position);
    return node && node->m_pData ? DamageDecal::Read(node->m_pData) : DamageDecal();
}

// ---------------------------------------------------------------------------
// Tables

void PlayerDamageDecalTable::SetUpZones() {
    // The right side must be copied first, because the second loop reads its rows from s_Zones.
    // There DZ_LEFT_SHOULDER takes the row of DZ_RIGHT_SHOULDER, the next left zone the row after
    // it, and so on, so both sides must keep the same order in the enum.
    for (int32_t zone = 0; zone < DZ_LEFT_SHOULDER; ++zone) s_Zones[zone] = kRightSideZones[zone];
    for (int32_t zone = DZ_LEFT_SHOULDER; zone < kDamageZoneCount; ++zone)
        s_Zones[zone] = s_Zones[zone - DZ_LEFT_SHOULDER + DZ_RIGHT_SHOULDER];
    s_ZonesReady = true;
}

// The shell's order test follows the two calls through the seam trace.
void PlayerDamageDecalTable::Load() {
    SeamTrace("PlayerDamageDecalTable::Load");
    // The ready flag is set even when the file cannot be read, so a failed read is not tried again
    // until Free has run.
    if (s_ZonesReady) return;
    SetUpZones();
    if (s_pAnims) return;
    ReadAnimations(kFileName);
}

// The next shell's first world load reads the file again, as the first one did.
void PlayerDamageDecalTable::Free() {
    SeamTrace("PlayerDamageDecalTable::Free");
    // Pointers handed out by GetAnim are dead after this. The count goes to 0 with the array,
    // which makes GetAnim and PickAnimation find nothing.
    delete[] s_pAnims;
    s_pAnims = nullptr;
    s_AnimCount = 0;
    s_ZonesReady = false;
}

// The count is bounded (the index goes out as a byte) and reading stops at
// the end of the file; otherwise the loader trusts the file after its version.
void PlayerDamageDecalTable::ReadAnimations(const char* path) {
    // The old table goes before the file is opened, so a failed open leaves an empty table, not
    // the previous one.
    delete[] s_pAnims;
    s_pAnims = nullptr;
    s_AnimCount = 0;
    int32_t count = 0;
    if (!DamageDecalFileOpen(path, &count)) return;
    if (count < 0) {
        g_pEngine->ConsolePrint("ERROR: %s NUM_DECAL_ANIMS %d is below 0; no damage anims read", kShortFileName,
                                count);
        PARSE_CloseFile();
        return;
    }
    if (count > kMaxAnims) {
        g_pEngine->ConsolePrint("ERROR: %s NUM_DECAL_ANIMS %d is above %d; the first %d are read", kShortFileName,
                                count, kMaxAnims, kMaxAnims);
        count = kMaxAnims;
    }
    // A count of 0 leaves the pointer null and takes the same way out as a failed allocation,
    // closing the file.
    if (count > 0) s_pAnims = new (std::nothrow) AnimRecord[count];
    if (!s_pAnims) {
        PARSE_CloseFile();
        return;
    }

    for (int32_t i = 0; i < count; ++i) {
        if (!PARSE_FindKey("DamageAnim")) {
            g_pEngine->ConsolePrint("ERROR: %s ends after %d of %d damage anims", kShortFileName, i, count);
            break;
        }
        AnimRecord& record = s_pAnims[i];
        const DamageDecalHead head = DamageDecalReadHead();
        record.m_Type = head.m_Type;
        record.m_Regions = static_cast<uint16_t>(head.m_Regions);
        record.m_FrameCount = static_cast<uint16_t>(head.m_FrameCount);
        record.m_Delay = head.m_Delay;
        // Raised only after a record is complete. If the file has 2 records but announces 5, five
        // are allocated and the count stays at 2, so the unread ones are never picked.
        s_AnimCount = i + 1;
    }
    PARSE_CloseFile();
}

uint32_t PlayerDamageDecalTable::RegionOfZone(int32_t zone) {
    // The default case gathers the lower arms, hands, lower legs, feet and the neck.
    switch (zone) {
        case DZ_FACE:
        case DZ_BACK_HEAD: return PDTFLAGS_HEAD;
        case DZ_CHEST:
        case DZ_STOMACH:
        case DZ_GROIN:
        case DZ_ASS:
        case DZ_BACK:
        case DZ_RIGHT_SHOULDER:
        case DZ_LEFT_SHOULDER: return PDTFLAGS_TORSO;
        case DZ_RIGHT_UPPER_ARM:
        case DZ_LEFT_UPPER_ARM:
        case DZ_RIGHT_UPPER_LEG:
        case DZ_LEFT_UPPER_LEG: return PDTFLAGS_UPPER_ARMSLEGS;
        default: return IsZone(zone) ? PDTFLAGS_LOWER_ARMSLEGS : 0;
    }
}

const PlayerDamageDecalTable::ZoneRow* PlayerDamageDecalTable::GetZone(int32_t zone) {
    return IsZone(zone) ? &s_Zones[zone] : nullptr;
}

const PlayerDamageDecalTable::AnimRecord* PlayerDamageDecalTable::GetAnim(int32_t index) {
    return index >= 0 && index < s_AnimCount ? &s_pAnims[index] : nullptr;
}

uint32_t PlayerDamageDecalTable::PickAnimation(int32_t type, uint32_t region) {
    // Two passes pick evenly among the matches without a list: count them, draw a number, then
    // walk to that match. With 3 matches and a draw of 1, the first is skipped and the second
    // returned. A single match draws no random number.
    uint32_t matches = 0;
    for (int32_t i = 0; i < s_AnimCount; ++i) {
        if (s_pAnims[i].m_Type == type && (s_pAnims[i].m_Regions & region) != 0) ++matches;
    }
    if (matches == 0) return 0;
    uint32_t wanted = matches == 1 ? 0 : UTIL_Random() % matches;
    for (int32_t i = 0; i < s_AnimCount; ++i) {
        if (s_pAnims[i].m_Type != type || (s_pAnims[i].m_Regions & region) == 0) continue;
        if (wanted == 0) return static_cast<uint32_t>(i);
        --wanted;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Hits

uint32_t PlayerDamageDecalTable::FindNode(const char* nodeName, bool front, const Actor* victim, float* damageFactor,
                                          float* coverage, int32_t* zone, int32_t knownZone) {
    const uint32_t armour = victim ? victim->GetArmour() : Actor::kArmourNone;
    const uint32_t column = armour < kArmourColumns ? armour : 0;
    const char* name = nodeName ? nodeName : "";

    // A known zone means entry and exit share a node, so the mirror decides and `front` is not
    // used.
    if (IsZone(knownZone)) {
        *zone = MirrorZone(knownZone, name);
    } else {
        for (const NodeZone& node : kNodeZones) {
            if (std::strcmp(name, node.name) == 0) {
                *zone = front ? node.front : node.behind;
                break;
            }
        }
    }
    // An unknown node keeps the caller's zone; it must still index the table.
    if (!IsZone(*zone)) *zone = DZ_CHEST;

    // Without armour the coverage is forced to 0, and PickDecal takes that as nothing to get
    // through. Column 0 is then just a valid index.
    const ZoneRow& row = s_Zones[*zone];
    *damageFactor = row.m_DamageFactor;
    *coverage = armour == Actor::kArmourNone ? 0.0f : row.m_Coverage[column];
    return armour;
}

void PlayerDamageDecalTable::PickDecal(HitPair* pair, float* damage, const Vector3* direction) {
    // These early returns leave the pair and the damage as the caller set them.
    if (!pair || !damage || !pair->m_pVictim || !pair->m_pItem || !pair->m_pEntry) return;
    Actor* victim = pair->m_pVictim;
    GunBase* gun = GunOf(pair->m_pItem);
    const bool knife = pair->m_pItem->GetKind() != 0;
    if (knife && pair->m_pItem->GetItemId() != ITEM_KNIFE) return;
    if (!knife && !gun) return;

    const bool shotgun = IsShotgun(gun);
    // The code below only ever sets these to 1, so they must start at 0 in case the pair is used
    // again.
    pair->m_GoOn = 0;
    pair->m_ExitWound = 0;
    pair->m_ShortPath = 0;

    ShotTrace* shot = pair->m_pShot;
    Vector3 attack;
    if (direction) {
        attack = *direction;
    } else if (knife || !shot) {
        return;
    } else {
        attack = shot->m_Dir;
    }
    Vector3 view;
    victim->GetViewVector(&view);
    // An attack that runs against the view gives a negative dot product. A view of (0, 0, 1) and
    // an attack of (0, 0, -1) give -1, a hit from the front.
    const bool front = view.Dot(attack) < 0.0f;

    char entryName[kNameSize];
    NodeName(victim, pair->m_pEntry, entryName);
    float f = 0.0f;
    float e = 0.0f;
    FindNode(entryName, front, victim, &f, &e, &pair->m_EntryZone, -1);

    const ModelNodeHit* exitHit = pair->m_pExit ? pair->m_pExit : pair->m_pEntry;
    float e2 = e;
    // Entry nodes starting with 'l' or 'r' are limbs: the exit zone is the entry zone, and the
    // damage factor is not averaged.
    if (knife || entryName[0] == 'l' || entryName[0] == 'r') {
        pair->m_ExitZone = pair->m_EntryZone;
        if (knife) {
            // With a coverage of 0.7 on the chest, a stab is under 0.85 and does 45 * (1 - 0.28) *
            // 1.3 = 42.12. A slash needs less than 0.7 and is stopped with 0 damage.
            const float limit = *damage == kKnifeStabDamage ? 0.85f : 0.7f;
            if (e < limit) {
                pair->m_GoOn = 1;
                *damage = *damage * (1.0f - 0.4f * e) * f;
            } else {
                *damage = 0.0f;
            }
            return;
        }
    } else {
        char exitName[kNameSize];
        NodeName(victim, exitHit, exitName);
        // Equal names mean the shot left through the node it entered, so the entry zone is
        // mirrored. Otherwise the exit is looked up with the side reversed. Chest in and back out
        // gives a factor of (1.3 + 1.15) / 2 = 1.225.
        const int32_t known = std::strcmp(entryName, exitName) == 0 ? pair->m_EntryZone : -1;
        float f2 = 0.0f;
        FindNode(exitName, !front, victim, &f2, &e2, &pair->m_ExitZone, known);
        f = (f + f2) / 2.0f;
    }
    if (!shot) return;

    // The small damage used for a graze or a bullet held by armour. It does not depend on the
    // shot's damage: a falloff of 0.6 and a factor of 1 give 2.
    const float falloffDamage = (1.0f - gun->m_Falloff) * f * 5.0f;
    const float length = shotgun ? kShotgunPath : (exitHit->m_Point - pair->m_pEntry->m_Point).Length();
    // A pair without an exit hit measures from the entry to itself, a length of 0, and so ends
    // here as a graze.
    if (!shotgun && length <= kGrazeLength) {
        pair->m_ShortPath = 1;
        pair->m_ExitWound = 1;
        if (e > 0.25f) {
            *damage = 0.0f;
        } else {
            pair->m_GoOn = 1;
            *damage = falloffDamage;
        }
        return;
    }

    // Armour comes before flesh. Coverage of 0.85 is passed as a length of 1.7, and a shot without
    // energy after it leaves m_GoOn at 0, which makes ApplyDecal choose an armour decal.
    if (e > 0.0f) {
        gun->GetSurfaceFactor(shot, 2.0f * e, kSurfaceKevlar, kSurfaceKevlar);
        if (!(shot->m_Energy > 0.0f)) {
            *damage = falloffDamage;
            return;
        }
    }
    // The damage is read after the armour call and before the flesh call, so it is the value the
    // armour call left in the shot.
    pair->m_GoOn = 1;
    *damage = f * shot->m_Damage;
    gun->GetSurfaceFactor(shot, length, kSurfaceFlesh, kSurfaceFlesh);

    if (shot->m_Energy != 0.0f) {
        if (shotgun) return;
        bool leaves = true;
        if (e2 > 0.0f) {
            gun->GetSurfaceFactor(shot, 2.0f * e2, kSurfaceKevlar, kSurfaceKevlar);
            leaves = shot->m_Energy > 0.0f;
        }
        if (leaves) pair->m_ExitWound = 1;
    }
    // Tested again because the exit armour may have used up the last energy. The damage then
    // shrinks to the part of the path covered: 5 of 10 units halves it. The length is above 4
    // here, so the division is never by zero.
    if (shot->m_Energy == 0.0f) {
        *damage *= shot->m_Distance / length;
        if (shotgun && e > 0.2f) *damage += 5.0f;
    }
}

uint32_t PlayerDamageDecalTable::ApplyDecal(HitPair* pair, int32_t attackKind) {
    if (!pair || !pair->m_pVictim) return 0;
    Actor* victim = pair->m_pVictim;
    if (!victim->GetTeamObject() || victim->GetSpecialty() > 6) return RegionOfZone(pair->m_EntryZone);

    const GunBase* gun = GunOf(pair->m_pItem);
    const bool shotgun = IsShotgun(gun);
    const GunInfo* row = gun ? gun->GetRow() : nullptr;
    // A second decal needs an exit hit of its own. A graze sets m_ExitWound too, but m_ShortPath
    // keeps it to one decal.
    const int32_t decals =
        pair->m_ExitWound && pair->m_pExit && pair->m_pExit != pair->m_pEntry && !pair->m_ShortPath ? 2 : 1;
    const float now = g_pEngine->GetTime();
    // Taken once per call, so the entry and exit decals share the same time and alternate flag.
    const bool oddTick = UTIL_IsOddTick(now, 100.0);

    uint32_t result = 0;
    for (int32_t i = 0; i < decals; ++i) {
        const ModelNodeHit* hit = i == 0 ? pair->m_pEntry : pair->m_pExit;
        const int32_t zone = i == 0 ? pair->m_EntryZone : pair->m_ExitZone;
        // Hands and feet are skipped before a block is taken, so they never push out an older
        // decal.
        if (!hit || IsHandOrFoot(zone)) continue;
        LinkedListNode* block = victim->m_DamageDecals.NextBlock();
        if (!block) return 0;

        DamageDecal decal;
        decal.m_U = static_cast<uint16_t>(Clamp01(hit->m_U) * 255.0f);
        const float v = Clamp01(hit->m_V);
        // Layout 1 keeps nine bits of v in a byte and a flag: 0.75 gives 383, stored as 127 with
        // kDecalVUpperHalf. Other layouts store 0.75 as 95 with kDecalVNarrow.
        if (hit->m_Layout == 1) {
            int32_t wide = static_cast<int32_t>(v * 511.0f);
            if (wide > 255) {
                wide -= 256;
                decal.m_Flags |= kDecalVUpperHalf;
            }
            decal.m_V = static_cast<uint16_t>(wide);
        } else {
            decal.m_V = static_cast<uint16_t>(v * 127.0f);
            decal.m_Flags |= kDecalVNarrow;
        }
        if (gun) {
            if (oddTick) decal.m_Flags |= kDecalAlternate;
            const int32_t cartridge = row ? row->m_CartridgeKind : -1;
            if (cartridge == 2) decal.m_Flags |= kDecalCartridge2;
            if (cartridge == 1 || cartridge == 4 || cartridge == 5) decal.m_Flags |= kDecalCartridge145;
        } else if (attackKind == kDecalAttackSlash1 || (attackKind == kDecalAttackStab && oddTick)) {
            decal.m_Flags |= kDecalAlternate;
        }
        decal.m_Time = now;

        // The second decal is always an exit wound. For the first, m_GoOn chooses between the
        // flesh kind and its armour counterpart.
        int32_t type = PDT_EXIT;
        if (i == 0) {
            const bool stab = attackKind == kDecalAttackStab;
            if (!gun) {
                type = pair->m_GoOn ? (stab ? PDT_STAB : PDT_CUT) : (stab ? PDT_KEV_STAB : PDT_KEV_CUT);
            } else if (shotgun) {
                type = pair->m_GoOn ? PDT_SHOT : PDT_KEV_SHOT;
            } else if (pair->m_ShortPath) {
                type = pair->m_GoOn ? PDT_GRAZE : PDT_KEV_GRAZE;
            } else {
                type = pair->m_GoOn ? PDT_ENTER : PDT_KEVELAR;
            }
        }
        const uint32_t region = RegionOfZone(zone);
        decal.m_Animation = PickAnimation(type, region);
        // A block without data stores nothing, but the decal is still sent.
        if (block->m_pData) decal.Write(block->m_pData);

        EngineMessage* message = nullptr;
        // Each field goes out as one byte, in an order the receiver has to follow. The flag bits
        // set above all fit in the low byte.
        if (g_pEngineCommon && g_pEngineCommon->CreateMessage(&message) == RESULT_OK && message) {
            message->WriteByte(static_cast<uint8_t>(victim->GetPlayerIndex()));
            message->WriteByte(static_cast<uint8_t>(decal.m_Flags));
            message->WriteByte(static_cast<uint8_t>(decal.m_Animation));
            message->WriteByte(static_cast<uint8_t>(decal.m_U));
            message->WriteByte(static_cast<uint8_t>(decal.m_V));
            g_pEngine->SendToClient(message, MID_PLAYER_DAMAGE_DECAL, nullptr, 1);
            message->Release();
        }
        result = region;
    }
    return result;
}
