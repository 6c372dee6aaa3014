// Placed models with their render and physics options (optionally animated by
// the training scripts), and world geometry drawn with a fixed transparency.
#pragma once

#include <cstdint>
#include <memory>

#include "object/base_virtual.h"
#include "object/script_animate.h"

class Prop : public BaseVirtual {
public:
    Prop() : BaseVirtual(OBJTYPE_MODEL) {}

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override;

    std::unique_ptr<ScriptAnimTarget> m_pAnimTarget;  // attached when "ScriptAnimate" is true
    uint32_t m_BuiltFlags = 0;
    uint32_t m_BuiltFlags2 = 0;
    float m_Alpha = 1.0f;
    Vector3 m_Scale{1.0f, 1.0f, 1.0f};
    int32_t m_Animate = 1;
    int32_t m_MoveToFloor = 0;
    int32_t m_ScriptAnimate = 0;
};

class Translucent : public BaseVirtual {
public:
    Translucent() : BaseVirtual(OBJTYPE_WORLD_MODEL) {}

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;

    float m_Alpha = 1.0f;
};

extern ClassDefinition g_ClassDef_Prop;
extern ClassDefinition g_ClassDef_Translucent;
