/*
 * Ray casts with their filters, object searches, flag changes and the packing of headings and
 * directions into message bytes, for both the server and the client build. The filters judge one
 * object or polygon at a time from its engine flags, its surface row, or the life state and team
 * of the character behind it; how that character is found differs by build. Most functions use the
 * engine pointers without a test, so these must be set first. Both object searches fill one shared
 * list, so a result must be used up before the next search.
 */
#include "common/util.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/character_base.h"
#include "common/client_shell_seam.h"
#include "common/engine_binding.h"
#include "common/item_base.h"
#include "common/surface_table.h"
#include "common/user_flags.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kRadToDeg = 180.0f / kPi;
constexpr float kDegToRad = kPi / 180.0f;

constexpr uint32_t OBJFLAG_ACTIVATABLE = 0x2000;
#if defined(KN_CLIENT_BUILD)
constexpr uint32_t FLAG1_HIGHLIGHT = 0x10000000;
constexpr uint32_t OBJFLAG_HIGHLIGHT = 0x200;
#endif

constexpr uint32_t CONTENT_SKY = 65;
constexpr float kTraceStandOff = 5.0f;

// The kind word of a character whose worn equipment counts: an Actor on the
// server, the local player's character on the client.
#if defined(KN_SERVER_BUILD)
constexpr int32_t kWearerKind = 0;
#else
constexpr int32_t kWearerKind = 2;
#endif

// Incapacitated, dying and dead characters cannot be used.
constexpr int32_t LIFE_INCAPACITATED = 4;
constexpr int32_t LIFE_DEAD = 6;

// Equipment slots and the worn devices.
constexpr int kInvEquipment1 = 6;
constexpr int kInvEquipment3 = 8;
constexpr uint32_t kItemNightVision = 70;
[[maybe_unused]] constexpr uint32_t kItemGasMask = 76;
constexpr int32_t kItemStateInUse = 7;

// Each search overwrites the list the previous one returned. The extra element leaves room for the
// closing null when kMaxFoundObjects objects are found.
ObjectHandle g_foundObjects[kMaxFoundObjects + 1];

// The range takes in state 5 as well as the two named ends, so the test depends on the numeric
// order of the life states.
bool IsDownOrDead(const CharacterBase& character) {
    const int32_t state = character.GetLifeState();
    return state >= LIFE_INCAPACITATED && state <= LIFE_DEAD;
}

// The game character behind an engine object, or null when it is none.
CharacterBase* FindCharacter(ObjectHandle object) {
#if defined(KN_SERVER_BUILD)
    // The flag is a cheap first test; the cast still gives null if the game object turns out not
    // to be a CharacterBase.
    if ((g_pEngine->GetObjectUserFlags(object) & UF_CHARACTER) == 0) return nullptr;
    return dynamic_cast<CharacterBase*>(g_pEngine->HandleToObject(object));
#else
    if (g_pClientShellCharacters == nullptr) return nullptr;
    // The client compares engine handles index by index, so an object that belongs to no listed
    // character is treated as a plain object by the use filter.
    for (int index = 0; index < kMaxClientIndices; ++index) {
        CharacterBase* character = g_pClientShellCharacters->GetOtherPlayer(index);
        if (character != nullptr && character->GetEngineObject() == object) return character;
    }
    return nullptr;
#endif
}

// Steps 3-5 of the use filters: usable objects and activatable world models.
bool AcceptsUse(ObjectHandle object) {
    uint32_t flags = 0;
    g_pEngineCommon->GetObjectFlags(object, 0, &flags);
    // A usable object must also be visible. The world-model case below asks for neither, only for
    // the activatable flag.
    if ((g_pEngine->GetObjectUserFlags(object) & UF_USABLE) && (flags & OF_VISIBLE)) return true;
    uint32_t type = 0;
    if (g_pEngineCommon->GetObjectType(object, &type) == RESULT_OK && type == OBJTYPE_WORLD_MODEL &&
        (flags & OBJFLAG_ACTIVATABLE)) {
        return true;
    }
    return false;
}

// Puts two item tables into one number range: kind 0 keeps its index and kind 1 starts at 64, so
// id 70 is kind 1, index 6. This stays unambiguous only while kind 0 indices are below 64. Other
// kinds give 0, the same number as kind 0, index 0.
uint32_t ItemIdOf(const ItemBase& item) {
    switch (item.GetItemKind()) {
        case 0: return item.GetTableIndex();
        case 1: return item.GetTableIndex() + 64;
        default: return 0;
    }
}

bool IsWornItemInUse(CharacterBase* character, uint32_t wantedId) {
    if (character == nullptr || character->GetKind() != kWearerKind) return false;
    for (int slot = kInvEquipment1; slot <= kInvEquipment3; ++slot) {
        const ItemBase* item = character->GetInventoryItem(slot);
        if (item == nullptr) continue;
#if defined(KN_CLIENT_BUILD)
        // A client slot can hold an item object that is not present; its state must not count as
        // worn.
        if (!item->IsPresent()) continue;
#endif
        if (item->GetState() == kItemStateInUse && ItemIdOf(*item) == wantedId) return true;
    }
    return false;
}

}  // namespace

#if defined(KN_CLIENT_BUILD)
ClientShellCharacters* g_pClientShellCharacters = nullptr;
#endif

// The reach is the length times the direction's own length, so a direction that is not a unit
// vector stretches it: (0, 0, 2) with length 10 ends 20 units away.
bool UTIL_CastRay(const Vector3& start, const Vector3& direction, float length, uint32_t flags,
                  ObjectHandle ignore, SegmentHit* result) {
    SegmentQuery query;
    query.m_From = start;
    query.m_To = start + direction * length;
    query.m_Flags = flags;
    query.m_FilterFn = &UTIL_RayFilterNotSelf;
    query.m_pUserData = ignore;
    SegmentHit local;
    // The engine is given a real result object even when the caller passes null and only wants to
    // know whether something was hit.
    return g_pEngine->IntersectSegment(query, result ? result : &local);
}

bool UTIL_RayFilterNotSelf(ObjectHandle object, void* ignore) {
    if (object == static_cast<ObjectHandle>(ignore)) return false;
    uint32_t type = 0;
    // An object whose type cannot be read stays in the cast; only the ignored object and
    // containers are turned down.
    if (g_pEngineCommon->GetObjectType(object, &type) != RESULT_OK) return true;
    return type != OBJTYPE_CONTAINER;
}

// The test is on UF_SOLID_MODEL, which characters carry too, so characters are turned down along
// with item models.
bool UTIL_RayFilterSkipItems(ObjectHandle object, void*) {
    return (g_pEngine->GetObjectUserFlags(object) & UF_SOLID_MODEL) == 0;
}

bool UTIL_RayFilterSkipCharacters(ObjectHandle object, void*) {
    return (g_pEngine->GetObjectUserFlags(object) & UF_CHARACTER) == 0;
}

bool UTIL_UseFilter(ObjectHandle object, void*) {
    if (object == nullptr) return false;
    // Objects with no character behind them skip the life check and are judged by their flags
    // alone.
    if (const CharacterBase* character = FindCharacter(object)) {
        if (IsDownOrDead(*character)) return false;
    }
    return AcceptsUse(object);
}

#if defined(KN_SERVER_BUILD)
bool UTIL_MedicUseFilter(ObjectHandle object, void* user) {
    if (object == nullptr) return false;
    const auto* medic = static_cast<const CharacterBase*>(user);
    if (const CharacterBase* patient = FindCharacter(object)) {
        if (IsDownOrDead(*patient)) return false;
        // AI characters that are not bots are exempt from the team test below, so a medic can use
        // them whatever their team.
        const bool nonBotAi = patient->IsAiCharacter() && !patient->IsBot();
        // Without a medic there is no team to compare, and the patient passes on to the flag test.
        if (medic != nullptr && patient->GetTeam() != medic->GetTeam() && !nonBotAi) return false;
    }
    return AcceptsUse(object);
}
#endif

namespace {
// The polygon's surface id names a surface-table row; a surface without a
// row has no flags, like the generic surface.
bool PolySurfaceLacks(PolyHandle poly, uint32_t flag) {
    // No polygon counts as refused, so both polygon filters return false for it.
    if (poly == NO_POLY) return false;
    const SurfaceInfo* row = FindSurface(g_pEngineCommon->GetSurfaceFlags(poly));
    return row == nullptr || (row->m_Flags & flag) == 0;
}
}  // namespace

bool UTIL_PolyFilterSolid(PolyHandle poly, void*) { return PolySurfaceLacks(poly, kSurfaceSkipSolidFilter); }

bool UTIL_PolyFilterOpaque(PolyHandle poly, void*) { return PolySurfaceLacks(poly, kSurfaceSkipOpaqueFilter); }

void* UTIL_GetClientObject(ObjectHandle object) {
#if defined(KN_CLIENT_BUILD)
    return g_pEngine->GetObjectRecord(object);
#else
    // The server goes through the game object, so an engine object without a BaseVirtual behind it
    // gives null.
    auto* gameObject = dynamic_cast<BaseVirtual*>(g_pEngine->HandleToObject(object));
    return gameObject ? gameObject->GetVolumeRecord() : nullptr;
#endif
}

// A radius of exactly 0 selects the point query instead of a sphere. Pass it as 0.0f: a plain 0 is
// ambiguous between this overload and the one that takes a corner pointer.
ObjectHandle* UTIL_FindObjectsAtPoint(const Vector3& point, float radius, uint32_t* count) {
    uint32_t found = radius == 0.0f
                         ? g_pEngine->FindObjectsAtPoint(point, g_foundObjects, kMaxFoundObjects)
                         : g_pEngine->FindObjectsInSphere(point, radius, g_foundObjects, kMaxFoundObjects);
    found = std::min(found, kMaxFoundObjects);  // never trust a count beyond the list
    g_foundObjects[found] = nullptr;
    if (count) *count = found;
    return g_foundObjects;
}

ObjectHandle* UTIL_FindObjectsAtPoint(const Vector3& point, const Vector3* corner, uint32_t* count) {
    uint32_t found = 0;
    if (corner == nullptr) {
        found = g_pEngine->FindObjectsAtPoint(point, g_foundObjects, kMaxFoundObjects);
    } else {
        // The corners are sorted on each axis, so any two opposite corners will do: (5, 0, 0) and
        // (1, 2, 0) give the box from (1, 0, 0) to (5, 2, 0).
        const Vector3 min(std::min(point.x, corner->x), std::min(point.y, corner->y), std::min(point.z, corner->z));
        const Vector3 max(std::max(point.x, corner->x), std::max(point.y, corner->y), std::max(point.z, corner->z));
        found = g_pEngine->FindObjectsInBox(min, max, g_foundObjects, kMaxFoundObjects);
    }
    found = std::min(found, kMaxFoundObjects);  // never trust a count beyond the list
    g_foundObjects[found] = nullptr;
    if (count) *count = found;
    return g_foundObjects;
}

Vector3 UTIL_ObjectPos(ObjectHandle object) {
    Vector3 position;
    // The result code is not passed on, so a caller cannot tell a null object from a real position
    // by the return value.
    if (object) g_pEngine->GetObjectPos(object, &position);
    return position;
}

// The dims are taken as half sizes around the position: x 10 with dims x 2 spans 8 to 12. The
// object is not tested for null, unlike in UTIL_ObjectPos.
void UTIL_GetObjectExtents(ObjectHandle object, Vector3* min, Vector3* max) {
    Vector3 position, dims;
    g_pEngine->GetObjectPos(object, &position);
    g_pEnginePhysics->GetObjectDims(object, &dims);
    if (min) *min = position - dims;
    if (max) *max = position + dims;
}

// Bits are cleared before they are set, so a bit named in both ends up set. The other bits keep
// their value, which is why a failed read returns without writing.
void ChangeObjectFlags(ObjectHandle object, uint32_t flagSet, uint32_t set, uint32_t clear) {
    uint32_t flags = 0;
    if (object == nullptr || g_pEngineCommon == nullptr) return;
    if (g_pEngineCommon->GetObjectFlags(object, flagSet, &flags) != RESULT_OK) return;
    g_pEngineCommon->SetObjectFlags(object, flagSet, (flags & ~clear) | set);
}

void ChangeUserFlags(ObjectHandle object, uint32_t set, uint32_t clear) {
    if (object == nullptr || g_pEngine == nullptr) return;
    g_pEngine->SetObjectUserFlags(object, (g_pEngine->GetObjectUserFlags(object) & ~clear) | set);
}

void UTIL_ClearObjectFlag0(ObjectHandle object) { ChangeObjectFlags(object, 0, 0, OF_VISIBLE); }

#if defined(KN_SERVER_BUILD)
void UTIL_SetObjectFlag0(ObjectHandle object) { ChangeObjectFlags(object, 0, OF_VISIBLE, 0); }
#else
void UTIL_HighlightObject(ObjectHandle object) {
    ChangeObjectFlags(object, 1, FLAG1_HIGHLIGHT, 0);
    ChangeObjectFlags(object, 0, OBJFLAG_HIGHLIGHT, 0);
    g_pEngine->SetObjectColour(object, 0.75f, 0.0f, 0.0f, 1.0f);
}

void UTIL_UnhighlightObject(ObjectHandle object) {
    ChangeObjectFlags(object, 1, 0, FLAG1_HIGHLIGHT);
    ChangeObjectFlags(object, 0, 0, OBJFLAG_HIGHLIGHT);
    // The colour goes back to plain white, not to whatever the object had before it was
    // highlighted.
    g_pEngine->SetObjectColour(object, 1.0f, 1.0f, 1.0f, 1.0f);
}
#endif

// Moves along the cubic that starts at value and rate and reaches targetValue and targetRate at t
// = 1, with rates measured per unit of t. From 0 at rate 0 towards 10 at rate 0, d is 10, h is -20
// and g is 30; t = 0.5 gives value 5 and rate 15. Both references are overwritten, so a further
// call starts a new curve from there.
void UTIL_HermiteStep(float& value, float& rate, float targetValue, float targetRate, float t) {
    const float d = targetValue - value;
    const float h = rate + targetRate - 2.0f * d;
    const float g = 3.0f * d - targetRate - 2.0f * rate;
    // Held in a local until the rate is done; this line must come first because it needs the old
    // rate.
    const float newValue = value + t * (rate + t * (g + t * h));
    rate = rate + t * (2.0f * g + 3.0f * h * t);
    value = newValue;
}

// Gives an on-off rhythm from a clock: at 2 ticks per second, 1.5 seconds is tick 3 and odd, while
// 1.3 seconds truncates to tick 2 and is even.
bool UTIL_IsOddTick(float seconds, double ticksPerSecond) {
    const double ticks = static_cast<double>(seconds) * ticksPerSecond;
    // Written as a negated comparison so that NaN fails it too. The bound lies below 2^63, which
    // keeps the cast to int64_t defined.
    if (!(std::fabs(ticks) < 9.0e18)) return false;
    return (static_cast<int64_t>(ticks) & 1) != 0;
}

#if defined(KN_CLIENT_BUILD)
int8_t UTIL_GetHeadingByte(const Rotation& rotation) {
    Vector3 right, up, forward;
    g_pEngineMath->GetRotationVectors(rotation, &right, &up, &forward);
    // Scales -pi..pi to -127..127. Facing along +x is pi/2, or 63.5, sent as 63;
    // UTIL_SetHeadingFromByte turns that back into about 89.3 degrees.
    const float heading = std::atan2(forward.x, forward.z) * 254.0f / (2.0f * kPi);
    return static_cast<int8_t>(std::clamp(std::trunc(heading), -127.0f, 127.0f));
}
#else
void UTIL_SetHeadingFromByte(int8_t heading, Rotation* rotation) {
    g_pEngineMath->SetupEuler(rotation, 0.0f, static_cast<float>(heading) * kPi / 127.0f, 0.0f);
}
#endif

// Returns true only for a hit that does not end in sky. A plain miss returns false but still sets
// the point at full distance, while a null character or a sky end zeroes the point and leaves the
// direction unwritten.
bool UTIL_TraceForward(CharacterBase* character, float distance, Vector3* point, Vector3* direction) {
    if (character == nullptr) {
        if (point) point->Set(0.0f, 0.0f, 0.0f);
        return false;
    }

    Rotation view;
    Vector3 eye, right, up, forward;
    character->GetViewRotation(&view);
    character->GetEyePosition(&eye);
    g_pEngineMath->GetRotationVectors(view, &right, &up, &forward);

    SegmentQuery query;
    query.m_From = eye;
    query.m_To = eye + forward * distance;
    query.m_Flags = 3;
    query.m_FilterFn = &UTIL_RayFilterSkipCharacters;
    SegmentHit info;

    bool hit = false;
    Vector3 end = query.m_To;
    if (g_pEngine->IntersectSegment(query, &info)) {
        // Stop short of the surface so whatever is placed there does not sink into it.
        end = eye + forward * ((info.m_Point - eye).Length() - kTraceStandOff);
        hit = true;
    }

    // Tests the final end point, so it covers a miss that ends in sky as well as a hit whose
    // pulled-back point lies there.
    if (g_pEngineCommon->GetPointContent(end) == CONTENT_SKY) {
        if (point) point->Set(0.0f, 0.0f, 0.0f);
        return false;
    }
    if (point) *point = end;
    if (direction) *direction = forward;
    return hit;
}

// Packs a direction into two bytes, pitch first: pitch in whole degrees, yaw as 0 to 255 over a
// full turn. The vector's length is lost. Direction (1, 0, 0) has yaw 90, which becomes 63.75 and
// is sent as 63; UTIL_ReadDirection gives about 88.9 degrees.
void UTIL_WriteDirection(const Vector3& direction, EngineMessage* message) {
    Vector3 d = direction;
    float pitch = 0.0f;
    float yaw = 0.0f;
    const float length = d.Length();
    // Straight up is pitch -90 like any upward look, read back as up.
    if (length != 0.0f) {  // a zero vector has no direction: written as (0, 0)
        if (length != 1.0f) d.SetLength(1.0f);
        pitch = -std::asin(std::clamp(d.y, -1.0f, 1.0f)) * kRadToDeg;
        const float z = d.z == 0.0f ? 0.0f : d.z;  // a negative zero would flip the quadrant
        if (d.x != 0.0f || z != 0.0f) {            // straight up or down has no yaw
            // atan covers only -90 to 90, so the signs pick the quadrant: x 1, z -1 gives -45 +
            // 180 = 135, and x -1, z 1 gives -45 + 360 = 315. With z 0 the quotient is infinite
            // and atan gives 90 or -90.
            yaw = std::atan(d.x / z) * kRadToDeg;
            if (z < 0.0f) yaw += 180.0f;
            else if (d.x < 0.0f) yaw += 360.0f;
        }
    }
    if (!std::isfinite(pitch) || !std::isfinite(yaw)) pitch = yaw = 0.0f;  // a non-finite input
    // The step through int matters, because casting a negative float straight to an unsigned byte
    // is undefined. Pitch -45 is sent as 211, which the reader's int8_t cast turns back into -45.
    message->WriteByte(static_cast<uint8_t>(static_cast<int>(pitch)));
    message->WriteByte(static_cast<uint8_t>(static_cast<int>(yaw / 360.0f * 255.0f)));
}

// Must mirror UTIL_WriteDirection byte for byte. Both bytes are read even when direction is null,
// so the message stays in step for whatever follows.
void UTIL_ReadDirection(EngineMessage* message, Vector3* direction) {
    const float pitch = static_cast<float>(static_cast<int8_t>(message->ReadByte()));
    const float yaw = static_cast<float>(message->ReadByte()) / 255.0f * 360.0f;
    Rotation rotation;
    g_pEngineMath->SetupEuler(&rotation, pitch * kDegToRad, yaw * kDegToRad, 0.0f);
    Vector3 right, up, forward;
    g_pEngineMath->GetRotationVectors(rotation, &right, &up, &forward);
    if (direction) *direction = forward;
}

bool UTIL_IsNightVisionActive(CharacterBase* character) {
    return IsWornItemInUse(character, kItemNightVision);
}

#if defined(KN_SERVER_BUILD)
bool UTIL_IsGasMaskActive(CharacterBase* character) {
    return IsWornItemInUse(character, kItemGasMask);
}
#endif

#if defined(KN_CLIENT_BUILD)
void UTIL_GetCameraRect(ObjectHandle camera, CameraRect* rect) {
    int left = 0, top = 0, right = 0, bottom = 0;
    g_pEngine->GetCameraRect(camera, &left, &top, &right, &bottom);
    if (rect == nullptr) return;
    rect->x = static_cast<float>(left);
    rect->y = static_cast<float>(top);
    rect->width = static_cast<float>(right - left);
    rect->height = static_cast<float>(bottom - top);
}

StringHandle UTIL_GetSpecialtyName(int32_t specialty) {
    constexpr int32_t kFirstSpecialtyName = 2359;  // IDS_SPECIALTY_0
    constexpr int32_t kLastSpecialty = 8;
    // Numbers out of range share the last name: -1 and 9 both load string 2359 + 8 = 2367.
    if (specialty < 0 || specialty > kLastSpecialty) specialty = kLastSpecialty;
    return UTIL_LoadStringById(kFirstSpecialtyName + specialty);
}
#endif
