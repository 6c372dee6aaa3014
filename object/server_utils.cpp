/*
 * Sends the standard object messages and answers questions about world objects by asking the
 * engine afresh on each call. Activate, deactivate and damage go through a test of the target's
 * user flags first, while a plain trigger goes straight to SendObjectMessage. Lookups through
 * LookUpName share one result buffer, so a caller that may set off another lookup has to copy its
 * results first. Floor placement rests on CastDown, and the sweeps over world objects rest on
 * WorldObjectWalk. Most functions use the engine pointer directly, so the engine must be bound
 * before they are called.
 */
#include "object/server_utils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/item_base.h"
#include "common/item_ids.h"
#include "object/inventory_server.h"
#include "common/message_ids.h"
#include "common/user_flags.h"
#include "object/team.h"
#include "object/world_services.h"

namespace {

// The result buffer every name lookup overwrites; use a result before the next lookup.
struct NameLookupBuffer {
    ObjectHandle* m_pObjects;
    uint32_t m_Capacity;
    uint32_t m_Count;
};

ObjectHandle g_NameLookupObjects[kNameLookupCapacity];
NameLookupBuffer g_NameLookup = {g_NameLookupObjects, kNameLookupCapacity, 0};

// The engine's count is cut to the buffer's capacity, so a loop over the returned count stays
// inside the array: a reported 70 becomes 64.
uint32_t LookUpName(const char* name) {
    const uint32_t found = g_pEngine->FindNamedObjects(name, g_NameLookup.m_pObjects, g_NameLookup.m_Capacity);
    g_NameLookup.m_Count = std::min(found, g_NameLookup.m_Capacity);
    return g_NameLookup.m_Count;
}

// Creates, fills, sends and releases one object message; false when none could be made.
template <class Fill>
bool SendObjectMessage(ObjectHandle sender, ObjectHandle target, uint8_t id, Fill fill) {
    EngineMessage* message = nullptr;
    if (g_pEngineCommon->CreateMessage(&message) != RESULT_OK || !message) return false;
    fill(message);
    // The payload has to be complete before this call. The release after it pairs with
    // CreateMessage above, so callers never hold the message themselves.
    g_pEngine->SendToObject(message, id, sender, target, 0);
    message->Release();
    return true;
}

bool SendIfFlagged(ObjectHandle sender, ObjectHandle target, uint32_t flag, uint8_t id) {
    if ((g_pEngine->GetObjectUserFlags(target) & flag) == 0) return false;
    // The message has no body: its id alone tells the target what to do, so the fill step writes
    // nothing.
    return SendObjectMessage(sender, target, id, [](EngineMessage*) {});
}

bool DerivesFrom(ClassHandle cls, const char* baseName) {
    // A null class answers false before the engine is asked, so callers can pass on the class of
    // an object without testing it.
    return cls && g_pEngine->IsKindOf(cls, g_pEngine->GetClass(baseName));
}

// Straight down from the point; true with the hit point filled.
bool CastDown(const Vector3& from, uint32_t flags, Vector3* hit) {
    // The ray reaches 1000 units down, so ground deeper than that counts as no ground. On a miss
    // the caller's hit point keeps its old value.
    SegmentQuery query;
    query.m_From = from;
    query.m_To = from - Vector3(0.0f, 1000.0f, 0.0f);
    query.m_Flags = flags;
    SegmentHit info;
    if (!g_pEngine->IntersectSegment(query, &info)) return false;
    *hit = info.m_Point;
    return true;
}

}  // namespace

EngineResult UTIL_ReadObjectLink(const char* propertyName, StringHandle* out) {
    char text[256] = {};
    const EngineResult result = g_pEngine->GetPropString(propertyName, text, sizeof(text));
    // Ends the buffer by hand, so that a value filling all 256 bytes is cut to 255 characters
    // instead of running on. The output string is written on failure too, so the caller has one to
    // look after in both cases.
    text[sizeof(text) - 1] = '\0';
    *out = g_pEngine->CreateHString(result == RESULT_OK ? text : "");
    return result;
}

void UTIL_TriggerObject(ObjectHandle sender, ObjectHandle target) {
    SendObjectMessage(sender, target, MID_TRIGGER, [](EngineMessage*) {});
}

bool UTIL_ActivateObject(ObjectHandle sender, ObjectHandle target) {
    return SendIfFlagged(sender, target, UF_USABLE, MID_ACTIVATE);
}

bool UTIL_DeactivateObject(ObjectHandle sender, ObjectHandle target) {
    return SendIfFlagged(sender, target, UF_USABLE, MID_DEACTIVATE);
}

// A damageable target counts as damaged even when no message could be made.
bool UTIL_DamageObject(ObjectHandle sender, ObjectHandle target, uint8_t kind, uint32_t amount, uint32_t source,
                       uint32_t extra) {
    if ((g_pEngine->GetObjectUserFlags(target) & UF_DAMAGEABLE) == 0) return false;
    SendObjectMessage(sender, target, MID_DAMAGE, [&](EngineMessage* message) {
        // Extra goes out before source, the reverse of the parameter order; a handler has to read
        // the fields in the order written here.
        message->WriteByte(kind);
        message->WriteDWord(amount);
        message->WriteDWord(extra);
        message->WriteDWord(source);
    });
    return true;
}

void UTIL_TriggerNamedObjects(ObjectHandle sender, const char* name) {
    if (!name || !name[0]) return;
    // A triggered object may look names up itself, which refills the shared
    // buffer: the found objects are copied first.
    ObjectHandle found[kNameLookupCapacity];
    const uint32_t count = LookUpName(name);
    std::copy(g_NameLookup.m_pObjects, g_NameLookup.m_pObjects + count, found);
    // The test lowers the index before the body runs, so three objects are triggered as 2, 1, 0
    // and a count of zero never enters the loop, although the index is unsigned.
    for (uint32_t i = count; i-- > 0;) UTIL_TriggerObject(sender, found[i]);
}

ObjectHandle UTIL_FindObjectByName(const char* name) {
    if (!name || !name[0]) return nullptr;
    // The handle is returned by value, so a later lookup that refills the buffer does not change
    // what the caller holds.
    return LookUpName(name) > 0 ? g_NameLookup.m_pObjects[0] : nullptr;
}

ObjectHandle UTIL_CollisionBoxParent(ObjectHandle object) {
    auto* box = object ? dynamic_cast<ModelCollisionBox*>(g_pEngine->HandleToObject(object)) : nullptr;
    if (box == nullptr || !box->m_Solid || box->m_hParent == nullptr) return nullptr;
    // A parent handle that no longer resolves to an object counts as no parent, and is dropped
    // before its user flags are read.
    if (g_pEngine->HandleToObject(box->m_hParent) == nullptr) return nullptr;
    if (!(g_pEngine->GetObjectUserFlags(box->m_hParent) & UF_USABLE)) return nullptr;  // its shown bit
    return box->m_hParent;
}

bool UTIL_IsOwnCollisionBox(ObjectHandle hit, ObjectHandle model) {
    // The user flag is tested before the cast, so a hit without it is turned away with no object
    // lookup.
    if (hit == nullptr || model == nullptr || !(g_pEngine->GetObjectUserFlags(hit) & UF_COLLISION_BOX)) return false;
    const auto* box = dynamic_cast<ModelCollisionBox*>(g_pEngine->HandleToObject(hit));
    return box != nullptr && box->m_Solid && box->m_hParent == model;
}

bool UTIL_IsCharacter(ObjectHandle object) {
    const ClassHandle cls = g_pEngine->GetObjectClass(object);
    return DerivesFrom(cls, "Actor") || DerivesFrom(cls, "aiPlayer");
}

bool UTIL_IsHumanPlayer(ObjectHandle object) {
    const ClassHandle cls = g_pEngine->GetObjectClass(object);
    if (!DerivesFrom(cls, "Actor") || DerivesFrom(cls, "aiPlayer")) return false;
    // The class test is not enough: an object of an Actor class can still answer that it is an AI
    // character, and then it does not count as human.
    const auto* character = dynamic_cast<CharacterBase*>(g_pEngine->HandleToObject(object));
    return character && !character->IsAiCharacter();
}

// Written so that a NaN coordinate fails every "inside" test. Without a
// world box from the engine only such a coordinate is outside.
bool UTIL_IsOutsideWorldBox(const Vector3& p) {
    constexpr float kAll = std::numeric_limits<float>::infinity();
    Vector3 min, max;
    // Both corners are replaced when the box cannot be read, so a partly filled answer is not
    // used. The limits are inclusive, so even an infinite coordinate lies inside the fallback box.
    if (g_pEngine == nullptr || g_pEngine->GetWorldBox(&min, &max) != RESULT_OK) {
        min = Vector3(-kAll, -kAll, -kAll);
        max = Vector3(kAll, kAll, kAll);
    }
    const bool inside =
        p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
    return !inside;
}

// Only an object floating more than its half height above the ground moves;
// it comes to rest 0.1 above it.
void UTIL_MoveToFloor(ObjectHandle object) {
    if (!object || !g_pEngine) return;
    Vector3 pos, dims, hit;
    g_pEngine->GetObjectPos(object, &pos);
    g_pEngine->GetObjectDims(object, &dims);
    if (!CastDown(pos, 7, &hit)) return;
    // With the centre at 200, a half height of 50 and ground at 100, the gap of 100 exceeds 50 and
    // the object moves to 150.1. With a gap of 50 or less it stays, so an object sunk into the
    // ground is not lifted.
    if (pos.y - hit.y <= dims.y) return;
    pos.y = hit.y + dims.y + 0.1f;
    g_pEngine->MoveObject(object, pos);
}

float UTIL_GetFloorHeight(float x, float y, float z) {
    Vector3 hit(x, y, z);
    const float height = CastDown(Vector3(x, y, z), 6, &hit) ? hit.y : y;
    // From a height of 500, ground at 420 gives 420, but ground at 380 is 120 away and gives 500.
    // A miss leaves the height equal to the point's own, so it gives 500 as well.
    return std::fabs(height - y) > 100.0f ? y : height;
}

ObjectHandle UTIL_AttachToNamedParent(ObjectHandle object, const char* name) {
    // A buffer of its own keeps this lookup from overwriting the results in the shared name
    // buffer.
    static ObjectHandle parentBuffer[1];
    if (!name || !name[0]) return nullptr;
    if (g_pEngine->FindNamedObjects(name, parentBuffer, 1) == 0) return nullptr;
    UTIL_AttachToParent(object, parentBuffer[0]);
    return parentBuffer[0];
}

void UTIL_AttachToParent(ObjectHandle child, ObjectHandle parent) {
    Vector3 childPos, parentPos;
    g_pEngine->GetObjectPos(child, &childPos);
    g_pEngine->GetObjectPos(parent, &parentPos);
    // The offset is the plain difference of the two positions, not turned by the parent's
    // rotation: a child at (10, 5, 0) and a parent at (4, 5, 0) give (6, 0, 0).
    g_pEngine->CreateAttachment(parent, child, nullptr, childPos - parentPos, Rotation(), nullptr);
}

int32_t FindTeam(const char* name, bool* said) {
    ObjectHandle found[32];
    if (!name || !name[0]) return -1;  // an empty link names no object, not every unnamed one
    if (g_pEngine->FindNamedObjects(name, found, 32) == 0) return -1;
    if (!DerivesFrom(g_pEngine->GetObjectClass(found[0]), "Team")) {
        if (!said || !*said) g_pEngine->ConsolePrint("FindTeam: \"%s\" is not a Team object", name);
        if (said) *said = true;
        return -1;
    }
    // static_cast checks nothing at run time, so it depends on the class test above; only the
    // first object found is considered.
    const auto* team = static_cast<Team*>(g_pEngine->HandleToObject(found[0]));
    return team ? team->GetTeamID() : -1;
}

bool UTIL_IsExactClass(ObjectHandle object, const char* className) {
    const ClassHandle cls = g_pEngine->GetObjectClass(object);
    char name[64] = {};
    return cls != nullptr && g_pEngine->GetClassName(cls, name, sizeof(name)) == RESULT_OK &&
           std::strcmp(name, className) == 0;
}

bool UTIL_IsKindOf(ObjectHandle object, ClassHandle base) {
    const ClassHandle cls = g_pEngine->GetObjectClass(object);
    return cls != nullptr && base != nullptr && g_pEngine->IsKindOf(cls, base);
}

// The null that ends the active list is also the value that starts the inactive one, so one call
// passes from the first list to the second. Callers must stop at the first null: a further call
// would begin the inactive list again.
ObjectHandle WorldObjectWalk::Next() {
    if (!m_Inactive) {
        m_Current = g_pEngine->GetNextObject(m_Current);
        if (m_Current) return m_Current;
        m_Inactive = true;
    }
    m_Current = g_pEngine->GetNextInactiveObject(m_Current);
    return m_Current;
}

bool UTIL_FindLastStartPoint(Vector3* position, Rotation* rotation) {
    *position = Vector3();
    *rotation = Rotation();
    bool found = false;
    WorldObjectWalk walk;
    // Every match overwrites the one before, and inactive objects come after active ones, so an
    // inactive StartPoint wins over any active one.
    for (ObjectHandle object = walk.Next(); object; object = walk.Next()) {
        if (!UTIL_IsExactClass(object, "StartPoint")) continue;
        g_pEngine->GetObjectPos(object, position);
        g_pEngine->GetObjectRotation(object, rotation);
        found = true;
    }
    return found;
}

void UTIL_RemoveObjectiveItems() {
    constexpr int32_t kItemKindObjective = 4;
    const ClassHandle itemClass = g_pEngine->GetClass("EquipItemServer");
    if (!itemClass) return;
    WorldObjectWalk walk;
    for (ObjectHandle object = walk.Next(); object; object = walk.Next()) {
        if (!UTIL_IsKindOf(object, itemClass)) continue;
        auto* item = dynamic_cast<ItemBase*>(g_pEngine->HandleToObject(object));
        if (!item || item->GetKind() != kItemKindObjective) continue;
        CharacterBase* holder = item->GetOwner();
        // The slot is emptied while the item is still in the world. An item with no holder, or
        // with one of another kind, skips this step but is removed all the same.
        if (holder && holder->GetKind() == 0 && holder->GetInventory())
            holder->GetInventory()->RemoveItem(INV_OBJECTIVE_ITEM);
        item->RemoveFromWorld();  // closed to pick-up until the engine takes it at the frame's end
    }
}

EngineMessage* NewServerMessage() {
    EngineMessage* message = nullptr;
    if (!g_pEngine || !g_pEngineCommon || g_pEngineCommon->CreateMessage(&message) != RESULT_OK) return nullptr;
    return message;
}

// Takes over a message from NewServerMessage: it must not be null, and the caller must not use or
// release it afterwards.
void SendServerMessage(EngineMessage* message, uint8_t id, ClientHandle client, uint32_t flags) {
    g_pEngine->SendToClient(message, id, client, flags);
    message->Release();
}

float ServerTime() { return g_pEngine ? g_pEngine->GetTime() : 0.0f; }
