#include <algorithm>
#include <cmath>
#include <ctime>
#include <numbers>

#include "common/engine_binding.h"
#include "common/util.h"

namespace {
constexpr uint32_t kMultiplier = 0x6AC690C5u;  // 1791398085
}  // namespace

RandomState g_RandomState;

void UTIL_RotationToPitchYaw(const Rotation& rotation, float* pitch, float* yaw) {
    Vector3 right, up, forward;
    g_pEngineMath->GetRotationVectors(rotation, &right, &up, &forward);
    UTIL_ForwardToPitchYaw(forward, pitch, yaw);
}

void UTIL_ForwardToPitchYaw(const Vector3& forward, float* pitch, float* yaw) {
    // Rounding can leave a unit component just outside acos's domain.
    const float fz = std::clamp(forward.z, -1.0f, 1.0f);
    const float fy = std::clamp(forward.y, -1.0f, 1.0f);
    float y = std::acos(fz);
    if (forward.x < 0.0f) y = -y;
    if (yaw) *yaw = y;
    if (pitch) *pitch = std::acos(fy) - std::numbers::pi_v<float> / 2.0f;
}

// Until seeded the multiplier halves are 0, so the carry is 1 from the second call on.
uint32_t UTIL_Random() {
    RandomState& s = g_RandomState;
    const uint32_t result = kMultiplier * s.x + s.c;
    const uint32_t xl = s.x & 0xFFFFu;
    const uint32_t xh = s.x >> 16;
    uint32_t carry = ((s.ah * xl) >> 16) + ((s.al * xh) >> 16) + s.ah * xh;
    if (s.al * xl >= 0u - carry) carry += 1;
    s.x = result;
    s.c = carry;
    return result;
}

#if defined(KN_SERVER_BUILD)
namespace {
// Only the low 32 bits of the clock matter: time_t is wider here than the game assumed.
uint32_t WallClock() { return static_cast<uint32_t>(std::time(nullptr)); }
SeedClockFn g_SeedClock = WallClock;
}  // namespace

void UTIL_SetSeedClock(SeedClockFn clock) { g_SeedClock = clock ? clock : WallClock; }

void UTIL_SeedRandom() {
    const uint32_t t1 = g_SeedClock();
    const uint32_t t2 = g_SeedClock();
    RandomState& s = g_RandomState;
    if ((t1 << 16) != 0) s.x = t1 << 16;
    s.c = (~t2) << 16;
    s.ah = kMultiplier >> 16;
    s.al = kMultiplier & 0xFFFFu;
}
#endif
