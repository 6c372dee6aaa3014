// Values and checks that many tests share, kept in one place so that test
// files compiled together in one batch do not define them twice.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <numbers>

#include "platform/engine/engine_types.h"

#if defined(KN_SERVER_BUILD)
#include "object/class_registry.h"
#endif

namespace kntest {

#if defined(KN_SERVER_BUILD)
constexpr bool kServer = true;
#else
constexpr bool kServer = false;
#endif

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A character's life state while it lives.
constexpr int32_t kAlive = 3;
// Character specialties.
enum Specialty : int32_t {
    kCommando = 0, kRecon = 1, kHeavy = 2, kSniper = 3, kMedic = 4, kDemoman = 5, kVip = 6, kIntel = 7
};

inline void ExpectVector(const Vector3& actual, const Vector3& expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The same check at the stand-in geometry's tighter default tolerance.
inline void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-4f) {
    ExpectVector(actual, expected, tolerance);
}

#if defined(KN_SERVER_BUILD)
// The property array of a test class without properties.
inline PropertyDefinition g_NoProps[] = {NoProperty()};
#endif

}  // namespace kntest
