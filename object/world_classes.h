// Classes the engine itself understands (world sections, volumes, lights,
// brushes, sky, sounds ...). The module registers them so the editor shows
// their properties and the engine can create them; a few prepare their engine
// object or start an effect once and go.
#pragma once

#include <cstddef>
#include <cstdint>

#include "object/base_class.h"
#include "platform/engine/engine_types.h"

// ---------------------------------------------------------------------------
// Sound request: the engine reads fixed offsets in a 312-byte block.

struct SoundRequestFields {
    static constexpr size_t kMaxFileName = 260;

    uint32_t flags = 0;
    char fileName[kMaxFileName + 1] = {};
    uint8_t priority = 0;
    float outerRadius = 0.0f;
    float innerRadius = 0.0f;
    uint8_t volume = 0;  // sent only with kSoundRequestVolume
    Vector3 pos;

    // Where each field lies in the block (little-endian).
    static constexpr uint32_t kFlagsOffset = 0;
    static constexpr uint32_t kFileNameOffset = 4;
    static constexpr uint32_t kFileNameEndOffset = 264;  // the zero after a 260-character name
    static constexpr uint32_t kPriorityOffset = 276;
    static constexpr uint32_t kOuterRadiusOffset = 280;
    static constexpr uint32_t kInnerRadiusOffset = 284;
    static constexpr uint32_t kVolumeOffset = 288;
    static constexpr uint32_t kPosOffset = 296;
};

static_assert(sizeof(SoundRequest) == SoundRequest::kSize && SoundRequest::kSize == 312);
static_assert(SoundRequestFields::kFlagsOffset + 4 <= SoundRequestFields::kFileNameOffset);
static_assert(SoundRequestFields::kFileNameOffset + SoundRequestFields::kMaxFileName ==
              SoundRequestFields::kFileNameEndOffset);
static_assert(SoundRequestFields::kFileNameEndOffset + 1 <= SoundRequestFields::kPriorityOffset);
static_assert(SoundRequestFields::kPriorityOffset + 1 <= SoundRequestFields::kOuterRadiusOffset);
static_assert(SoundRequestFields::kOuterRadiusOffset + 4 == SoundRequestFields::kInnerRadiusOffset);
static_assert(SoundRequestFields::kInnerRadiusOffset + 4 == SoundRequestFields::kVolumeOffset);
static_assert(SoundRequestFields::kVolumeOffset + 1 <= SoundRequestFields::kPosOffset);
static_assert(SoundRequestFields::kPosOffset + 12 <= SoundRequest::kSize);

// Request flag bits; their meaning is the engine's.
constexpr uint32_t kSoundRequestBase = 0x4;
constexpr uint32_t kSoundRequestVolume = 0x40;
constexpr uint32_t kSoundRequestAmbient = 0x1;
constexpr uint32_t kSoundRequestNotAmbient = 0x2;

// Writes the fields at their offsets; every other byte is zero.
void WriteSoundRequest(const SoundRequestFields& fields, SoundRequest* out);

// ---------------------------------------------------------------------------
// Values the classes hand the engine unchanged.

constexpr uint32_t kContainerRecordFlag = 0x20000000;
constexpr uint32_t kDetailRecordFlags = 0xa02101;
constexpr uint32_t kSkyObjectUserFlag = 0x10000000;
constexpr uint32_t kSkyObjectFlag1 = 0x40;  // in flag set 1
constexpr float kSkyPointerDelay = 0.001f;

// ---------------------------------------------------------------------------
// Classes with nothing beyond BaseClass.

class WorldSection : public BaseClass {};
class InsideDef : public BaseClass {};
class OutsideDef : public BaseClass {};
class FastApproxArea : public BaseClass {};
class Light : public BaseClass {};
class ObjectLight : public BaseClass {};
class DirLight : public BaseClass {};
class Brush : public BaseClass {};
class RaySelecter : public BaseClass {};
class Zone : public BaseClass {};

// ---------------------------------------------------------------------------
// Classes that prepare their engine object or act once.

class Terrain : public BaseClass {
public:
    uint32_t OnEngineMessage(uint32_t type, void* data, float value) override;
};

class Container : public BaseClass {
public:
    uint32_t OnEngineMessage(uint32_t type, void* data, float value) override;
};

// Plays once when its engine object exists, then removes itself.
class Sound : public BaseClass {
public:
    static constexpr size_t kMaxFileName = 100;

    uint32_t OnEngineMessage(uint32_t type, void* data, float value) override;

    char m_Filename[kMaxFileName + 1] = {};
    float m_OuterRadius = 100.0f;
    float m_InnerRadius = 10.0f;
    uint8_t m_Volume = 100;  // low byte of "Volume"; 100 and above send none
    uint8_t m_Priority = 0;
    bool m_bAmbient = true;

private:
    void ReadProperties(float kind);
    void Play();
};

// Becomes the world's global light while it exists, when model sun light is set.
class StaticSunLight : public BaseClass {
public:
    ~StaticSunLight() override;
    uint32_t OnEngineMessage(uint32_t type, void* data, float value) override;

    Vector3 m_Colour{255.0f, 255.0f, 255.0f};
    float m_Intensity = 1.0f;
    bool m_bModelSunLight = true;
};

class Detail : public BaseClass {
public:
    uint32_t OnEngineMessage(uint32_t type, void* data, float value) override;
};

// Sky box settings shared by the two sky classes.
struct SkyBoxSettings {
    Vector3 m_Dims;
    float m_InnerPercent[3] = {0.1f, 0.1f, 0.1f};
    int32_t m_Index = 0;
};

class DemoSkyWorldModel : public BaseClass {
public:
    uint32_t OnEngineMessage(uint32_t type, void* data, float value) override;

    SkyBoxSettings m_Sky;
};

// Sets the sky box, then at its first update makes the named object the sky
// object and removes itself.
class SkyPointer : public BaseClass {
public:
    static constexpr size_t kMaxSkyObjectName = 99;

    uint32_t OnEngineMessage(uint32_t type, void* data, float value) override;

    SkyBoxSettings m_Sky;
    char m_SkyObjectName[kMaxSkyObjectName + 1] = {};

private:
    void PointAtSkyObject();
};

class GenericObject : public BaseClass {
public:
    uint32_t OnEngineMessage(uint32_t type, void* data, float value) override;

    float m_Intensity = 300.0f;
    float m_Colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // r, g, b, a in 0-1
};

// ---------------------------------------------------------------------------
// Class records.

extern ClassDefinition g_ClassDef_WorldSection;
extern ClassDefinition g_ClassDef_Terrain;
extern ClassDefinition g_ClassDef_Container;
extern ClassDefinition g_ClassDef_Sound;
extern ClassDefinition g_ClassDef_InsideDef;
extern ClassDefinition g_ClassDef_OutsideDef;
extern ClassDefinition g_ClassDef_FastApproxArea;
extern ClassDefinition g_ClassDef_Light;
extern ClassDefinition g_ClassDef_ObjectLight;
extern ClassDefinition g_ClassDef_DirLight;
extern ClassDefinition g_ClassDef_StaticSunLight;
extern ClassDefinition g_ClassDef_Brush;
extern ClassDefinition g_ClassDef_Detail;
extern ClassDefinition g_ClassDef_DemoSkyWorldModel;
extern ClassDefinition g_ClassDef_SkyPointer;
extern ClassDefinition g_ClassDef_RaySelecter;
extern ClassDefinition g_ClassDef_GenericObject;
extern ClassDefinition g_ClassDef_Zone;
