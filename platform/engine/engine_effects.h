// Value types of the client's effect objects: particles, sprite animation
// control, model decals and the object kinds the effects create.
#pragma once

#include <cstdint>

#include "engine_types.h"

// Client object kinds of the creation record (ObjectCreateRecord::m_ObjectType).
constexpr uint16_t OBJTYPE_SPRITE = 3;
constexpr uint16_t OBJTYPE_LIGHT = 4;
constexpr uint16_t OBJTYPE_PARTICLE_SYSTEM = 6;
constexpr uint16_t OBJTYPE_LINE_SYSTEM = 8;

// One particle of a particle system, owned by the engine. The game may change
// its colour, alpha and size; the engine moves it and ages it.
struct EngineParticle {
    Vector3 m_Pos;       // relative to the system object
    Vector3 m_Velocity;
    Vector3 m_Colour;    // 0-255 per channel
    float m_Alpha = 1.0f;  // 0-1
    float m_Size = 0.0f;
    float m_Lifetime = 0.0f;       // seconds left
    float m_TotalLifetime = 0.0f;  // seconds it was given
    EngineParticle* m_pNext = nullptr;  // the system's list
};

// Particle-system flags of EngineClient::SetupParticleSystem.
constexpr uint32_t PS_BOUNCE = 0x1;
constexpr uint32_t PS_NO_LIGHT = 0x10;
constexpr uint32_t PS_ADDITIVE = 0x20;

// The animation of one sprite object.
class SpriteControl {
public:
    virtual ~SpriteControl() = default;
    virtual EngineResult GetNumFrames(uint32_t* count) = 0;
    virtual EngineResult SetCurFrame(uint32_t frame) = 0;
    // Flags: 1 playing, 4 the length is fitted to SetAnimLength; 0 stopped.
    virtual EngineResult GetFlags(uint32_t* flags) = 0;
    virtual EngineResult SetFlags(uint32_t flags) = 0;
    virtual EngineResult SetAnimLength(uint32_t milliseconds) = 0;
};

// A rectangle of a texture painted onto a model's skin: both rectangles in
// texture fractions 0-1, left, top, right, bottom.
struct ModelDecalRecord {
    ObjectHandle m_hModel = nullptr;
    const char* m_pTexture = "";
    float m_Source[4] = {};
    float m_Target[4] = {};
    uint32_t m_Flags = 0;  // 8 mirrored, 0x20 eye or badge
};

// EngineClient::AddModelDecal's answer when the model takes no more decals.
constexpr uint32_t kNoModelDecal = 255;

// Line systems, point light and poly grids (weather and water).
constexpr uint16_t OBJTYPE_POLY_GRID = 7;

// One end of a line: position relative to the line system, colour and alpha 0-1.
struct EngineLineVertex {
    Vector3 m_Pos;
    Vector3 m_Colour;
    float m_Alpha = 0.0f;
};
struct EngineLine {
    EngineLineVertex m_A;
    EngineLineVertex m_B;
};
// A line of a line system, owned by the engine; the game keeps only the handle.
struct EngineLineEntry;
using LineHandle = EngineLineEntry*;

// What the engine hands out of a poly grid: the surface's two planes of
// columns x rows bytes (row after row) and its 256-entry colour table (r, g,
// b, a, 0-1 each). The first plane holds signed heights, the second indices
// into the colour table. The pointers stay valid until the grid's size changes.
struct PolyGridData {
    int8_t* m_pHeights = nullptr;
    uint8_t* m_pShades = nullptr;
    float* m_pColourTable = nullptr;  // 256 x 4 floats
    uint32_t m_Columns = 0;
    uint32_t m_Rows = 0;
};
constexpr uint32_t kPolyGridColours = 256;
