// Level effects: switchable lights and sprites, decals stuck onto the world,
// view shakers, vortices that pull characters, and water surfaces the client
// draws from the world.
#pragma once

#include <cstdint>

#include "object/base_virtual.h"
#include "object/world_services.h"

class DynamicLight : public BaseVirtual {
public:
    DynamicLight() : BaseVirtual(4) {}
    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnTrigger(ObjectHandle sender) override;

    TriggerFilter m_Filter;
    Vector3 m_Colour{1.0f, 1.0f, 1.0f};
    float m_Radius = 128.0f;
};

class Sprite : public BaseVirtual {
public:
    Sprite() : BaseVirtual(3) {}
    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnTrigger(ObjectHandle sender) override;

    TriggerFilter m_Filter;
    Vector3 m_Colour{1.0f, 1.0f, 1.0f};
    float m_Alpha = 1.0f;
    uint8_t m_StartsVisible = 1;  // the level's "Visible", for the round reset
};

class Decal : public BaseVirtual {
public:
    static constexpr float kReach = 65536.0f;

    Decal() : BaseVirtual(3) {}
    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
};

class Shaker : public BaseVirtual {
public:
    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnTrigger(ObjectHandle sender) override;

    TriggerFilter m_Filter;
    float m_Duration = 1.0f;
    float m_Radius = 1024.0f;
    float m_Magnitude = 16.0f;
};

class Vortex : public BaseVirtual {
public:
    static constexpr float kEndless = 1e37f;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnTrigger(ObjectHandle sender) override;

    TriggerFilter m_Filter;
    float m_Duration = 1.0f;
    float m_Radius = 1024.0f;
    float m_Magnitude = 16.0f;
    int32_t m_Continuous = 0;
    float m_EndTime = 0.0f;  // 0 off
    float m_StartEndTime = 0.0f;  // the end time the level starts it with
};

// Only carries the properties the client reads from the world.
class PolyGridWave : public BaseVirtual {};

// The engine keeps sprites, shakers and vortices through a round reset (lights
// it makes again): each is put back as the level made it, shown or hidden,
// running or still, with its retrigger gate open.
void EffectObjects_ResetAll();

extern ClassDefinition g_ClassDef_DynamicLight;
extern ClassDefinition g_ClassDef_Sprite;
extern ClassDefinition g_ClassDef_Decal;
extern ClassDefinition g_ClassDef_Shaker;
extern ClassDefinition g_ClassDef_Vortex;
extern ClassDefinition g_ClassDef_PolyGridWave;
