// Free functions that object classes share: object links read as properties,
// the standard object messages (trigger, activate, deactivate, damage) to one
// object or every object of a name, name lookups, character tests, floor
// placement, attachment and team lookup. Engine thread only.
#pragma once

#include <cstdint>

#include "platform/engine/engine_interfaces.h"

// Damage sources besides item ids.
constexpr uint32_t kDamageSourceFalling = 130;
constexpr uint32_t kDamageSourceArea = 131;
constexpr uint32_t kDamageSourceNone = 255;

// Reads a string property of the object being created into a new engine
// string (the empty text on failure, with the engine's result).
EngineResult UTIL_ReadObjectLink(const char* propertyName, StringHandle* out);

void UTIL_TriggerObject(ObjectHandle sender, ObjectHandle target);

// The engine clock in seconds (0 with no engine bound).
float ServerTime();

// A new message to fill, or null when the engine cannot make one.
EngineMessage* NewServerMessage();
// Sends a filled message to a client (null: every client) and releases it.
void SendServerMessage(EngineMessage* message, uint8_t id, ClientHandle client, uint32_t flags);
// False when the target lacks the usable user flag or no message could be made.
bool UTIL_ActivateObject(ObjectHandle sender, ObjectHandle target);
bool UTIL_DeactivateObject(ObjectHandle sender, ObjectHandle target);
// False when the target lacks the damageable user flag. The message carries
// kind, amount, extra and source in that order.
bool UTIL_DamageObject(ObjectHandle sender, ObjectHandle target, uint8_t kind, uint32_t amount, uint32_t source,
                       uint32_t extra);

// The name lookups share one module-wide result buffer of 64 objects.
constexpr uint32_t kNameLookupCapacity = 64;
// Triggers every object of the name, the last found first.
void UTIL_TriggerNamedObjects(ObjectHandle sender, const char* name);
ObjectHandle UTIL_FindObjectByName(const char* name);  // the first of that name, or null

// The model a collision box stands for: its parent while the box is solid
// and the parent is shown; null otherwise (the hit counts for nothing).
ObjectHandle UTIL_CollisionBoxParent(ObjectHandle box);
// Whether a hit object is a solid collision box of the model: the model is
// met through it, shown or not.
bool UTIL_IsOwnCollisionBox(ObjectHandle hit, ObjectHandle model);

bool UTIL_IsCharacter(ObjectHandle object);
bool UTIL_IsHumanPlayer(ObjectHandle object);

// Lowers a floating object onto the ground below it.
void UTIL_MoveToFloor(ObjectHandle object);
// The ground height under the point; the point's own height over a drop deeper than 100.
float UTIL_GetFloorHeight(float x, float y, float z);

// Attach at the objects' current offset, with no socket and no rotation.
ObjectHandle UTIL_AttachToNamedParent(ObjectHandle object, const char* name);  // the parent, or null
void UTIL_AttachToParent(ObjectHandle child, ObjectHandle parent);

// The TeamID of the "Team" object of that name; -1 when there is none.
// With `said`, a name of another kind of object is told on the console only
// while *said is false, which it then sets: for callers that ask every frame.
int32_t FindTeam(const char* name, bool* said = nullptr);

// Whether the object's class is exactly the named one (case-sensitive).
bool UTIL_IsExactClass(ObjectHandle object, const char* className);
// Whether the object's class is the given one or derives from it.
bool UTIL_IsKindOf(ObjectHandle object, ClassHandle base);

// Walks the world's active objects, then its inactive ones (objects that
// deactivated themselves at their initial update are found there).
class WorldObjectWalk {
public:
    ObjectHandle Next();

private:
    ObjectHandle m_Current = nullptr;
    bool m_Inactive = false;
};

// The position and rotation of the last object of class "StartPoint" (the
// class itself, not its spawn-object descendants); false, with (0, 0, 0) and
// the identity, when the level has none.
bool UTIL_FindLastStartPoint(Vector3* position, Rotation* rotation);

// Whether a place lies outside the world's box, or is no number at all.
bool UTIL_IsOutsideWorldBox(const Vector3& position);

// Takes every objective item out of its holder's objective slot and out of the world.
void UTIL_RemoveObjectiveItems();
