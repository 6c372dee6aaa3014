// Snow and rain: each Precip volume of the world is a system of flakes (a
// particle system) or streaks (a line system) kept only where the volume lies
// within a box around the camera, as many as the volume, its density and the
// "precip" amount ask for.
#pragma once

#include <cstdint>

#include "platform/engine/engine_types.h"

struct PrecipSystem;
using PrecipUpdateFn = void (*)(PrecipSystem& system, const Vector3& camera, const Vector3& lo, const Vector3& hi,
                                int32_t target);
using PrecipDestroyFn = void (*)(PrecipSystem& system);

struct PrecipSystem {
    ObjectHandle m_hObject = nullptr;
    PrecipUpdateFn m_pUpdate = nullptr;
    PrecipDestroyFn m_pDestroy = nullptr;
    Vector3 m_Min, m_Max;  // relative to the object once made
    float m_Scale = 1.0f;
    float m_Density = 1.0f;
    Vector3 m_Colour;  // snow 0-255, rain 0-1
    bool m_TakeLight = false;
    int32_t m_Live = 0;
};

constexpr int32_t kMaxPrecipSystems = 128;
constexpr int32_t kPrecipSnow = 0;
constexpr int32_t kPrecipRain = 1;
// Limits on what one system, and all of them, keep alive.
constexpr int32_t kMaxPrecipPerSystem = 4096;
constexpr int32_t kMaxPrecipInAll = 32768;
constexpr float kPrecipCameraReach = 4096.0f;

// The console program "precip": prints the amount, or sets it.
void Console_Precip(int argc, char** argv);
void UpdatePrecipSystems(const Vector3& cameraPos);
// A system for the volume object (its position and half-extents); null when
// refused. The system makes its own engine object.
PrecipSystem* CreatePrecipSystem(ObjectHandle volume, int32_t type, const Vector3& colour, float scale, float density,
                                 int32_t takeLight);
void ClearPrecipSystems();

// Reading for tests and the benchmark.
int32_t PrecipSystemCount();
PrecipSystem* GetPrecipSystem(int32_t index);
float PrecipAmount();
// Forgets every system without engine calls and puts the amount back (a module loaded again).
void ResetPrecipState();
