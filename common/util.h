// The flat UTIL_ helpers shared by both modules: ray casts and their filters,
// object queries and flags, interpolation, direction encodings, string
// resources, equipment checks and the module's random numbers.
#pragma once

#include <cstdint>

#include "platform/engine/engine_interfaces.h"

class CharacterBase;

// Ray casts and filters.
bool UTIL_CastRay(const Vector3& start, const Vector3& direction, float length, uint32_t flags,
                  ObjectHandle ignore, SegmentHit* result);
bool UTIL_RayFilterNotSelf(ObjectHandle object, void* ignore);
bool UTIL_RayFilterSkipItems(ObjectHandle object, void* userData);
bool UTIL_RayFilterSkipCharacters(ObjectHandle object, void* userData);
bool UTIL_UseFilter(ObjectHandle object, void* userData);
#if defined(KN_SERVER_BUILD)
// `user` is the CharacterBase of the medic.
bool UTIL_MedicUseFilter(ObjectHandle object, void* user);
#endif
bool UTIL_PolyFilterSolid(PolyHandle poly, void* userData);
bool UTIL_PolyFilterOpaque(PolyHandle poly, void* userData);
// The polygon test of the gun's penetration trace (defined with the gun).
bool UTIL_RayFilterPenetrable(PolyHandle poly, void* userData);
// The client's names of these filters: the same functions.
inline constexpr auto& UTIL_UseRayObjectFilter = UTIL_UseFilter;
inline constexpr auto& UTIL_RayFilterEffectObject = UTIL_RayFilterSkipItems;
inline constexpr auto& UTIL_RayFilterEffectPoly = UTIL_PolyFilterSolid;
inline constexpr auto& UTIL_UseRayPolyFilter = UTIL_PolyFilterOpaque;

// Objects.
void* UTIL_GetClientObject(ObjectHandle object);
constexpr uint32_t kMaxFoundObjects = 32;
// The module-wide found-objects list (null-terminated); the next call overwrites it.
ObjectHandle* UTIL_FindObjectsAtPoint(const Vector3& point, float radius, uint32_t* count = nullptr);
// The same list: the objects at the point when `corner` is null, else those
// overlapping the box spanned by the point and the corner.
ObjectHandle* UTIL_FindObjectsAtPoint(const Vector3& point, const Vector3* corner, uint32_t* count = nullptr);
void UTIL_GetObjectExtents(ObjectHandle object, Vector3* min, Vector3* max);
// An object's position; the origin for none.
Vector3 UTIL_ObjectPos(ObjectHandle object);
// Sets and clears bits of an object's flag set (0 the object flags, 1 the
// second word), or of its user flags; nothing for an unknown object.
void ChangeObjectFlags(ObjectHandle object, uint32_t flagSet, uint32_t set, uint32_t clear);
void ChangeUserFlags(ObjectHandle object, uint32_t set, uint32_t clear);
void UTIL_ClearObjectFlag0(ObjectHandle object);
#if defined(KN_SERVER_BUILD)
void UTIL_SetObjectFlag0(ObjectHandle object);
#else
void UTIL_HighlightObject(ObjectHandle object);
void UTIL_UnhighlightObject(ObjectHandle object);
#endif

// One cubic Hermite step of `value` and `rate` towards the targets.
void UTIL_HermiteStep(float& value, float& rate, float targetValue, float targetRate, float t);

// Whether trunc(seconds x ticksPerSecond) is odd, the product taken in double:
// in float it is always even once it passes 2^24, which a clock counted in
// milliseconds reaches after 4.7 hours and one in hundredths after 46.6 hours.
bool UTIL_IsOddTick(float seconds, double ticksPerSecond);

// Headings and directions in messages.
#if defined(KN_CLIENT_BUILD)
int8_t UTIL_GetHeadingByte(const Rotation& rotation);
#else
void UTIL_SetHeadingFromByte(int8_t heading, Rotation* rotation);
#endif
bool UTIL_TraceForward(CharacterBase* character, float distance, Vector3* point, Vector3* direction);
void UTIL_WriteDirection(const Vector3& direction, EngineMessage* message);
void UTIL_ReadDirection(EngineMessage* message, Vector3* direction);

// A file reference that stays inside the data folder: relative, no "..",
// no drive or stream colon.
bool IsDataRelativePath(const char* path);

// String resources. Every handle returned is the caller's to free.
StringHandle UTIL_LoadString(const char* text);
#if defined(KN_CLIENT_BUILD)
StringHandle UTIL_LoadStringById(int32_t id);
#else
int32_t UTIL_GetStringResourceID(const char* text);
bool UTIL_IsResourceString(const char* text);
#endif

// Worn equipment.
bool UTIL_IsNightVisionActive(CharacterBase* character);
#if defined(KN_SERVER_BUILD)
bool UTIL_IsGasMaskActive(CharacterBase* character);
#endif

#if defined(KN_CLIENT_BUILD)
struct CameraRect {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};
void UTIL_GetCameraRect(ObjectHandle camera, CameraRect* rect);
StringHandle UTIL_GetSpecialtyName(int32_t specialty);
#endif

// Angles of a rotation's forward vector: looking up gives a negative pitch.
void UTIL_RotationToPitchYaw(const Rotation& rotation, float* pitch, float* yaw);
// The same angles of a forward vector: yaw = acos(z) (negative for x < 0), pitch = acos(y) - pi/2.
void UTIL_ForwardToPitchYaw(const Vector3& forward, float* pitch, float* yaw);

// The module's own multiply-with-carry generator.
struct RandomState {
    uint32_t x = 30903;
    uint32_t c = 0;
    uint32_t ah = 0;  // halves of the multiplier, cached by seeding
    uint32_t al = 0;
};
extern RandomState g_RandomState;

uint32_t UTIL_Random();
#if defined(KN_SERVER_BUILD)
void UTIL_SeedRandom();
// The seconds clock seeding reads; null restores the wall clock (seeded runs repeat with a fixed one).
using SeedClockFn = uint32_t (*)();
void UTIL_SetSeedClock(SeedClockFn clock);
#endif
