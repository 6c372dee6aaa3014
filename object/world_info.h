// The level-wide settings object and the intel blueprint's marker. On the
// server WorldInfo sets the world's default fog and holds the AI's two sight
// distances; Blueprint only records its position in the server shell, where
// items made at the origin are placed.
#pragma once

#include "common/world_volumes.h"
#include "object/base_virtual.h"

class WorldInfo : public BaseVirtual {
public:
    static constexpr float kDefaultSight = 3000.0f;

    WorldInfo() : BaseVirtual(0) {}
    void OnPrecreate(ObjectCreateRecord* record) override;
    // The world fog to the registry and every client (MID_WORLD_FOG).
    void OnInitialUpdate(uint32_t precreateBits) override;

    FogSettings m_Fog;
    float m_BotSight = kDefaultSight;
    float m_TransportSight = kDefaultSight;
};

class Blueprint : public BaseVirtual {
public:
    Blueprint() : BaseVirtual(0) {}
    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;

    // Where a server item created at (0, 0, 0) is placed: the last blueprint's
    // position, the origin without one.
    static Vector3 GetDefaultItemPosition();
};

extern ClassDefinition g_ClassDef_WorldInfo;
extern ClassDefinition g_ClassDef_Blueprint;
