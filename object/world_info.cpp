/*
 * Carries level settings from the properties of objects being created to the places that use them.
 * The engine offers those properties only during creation, so WorldInfo copies them into members
 * in OnPrecreate and publishes the fog later, in OnInitialUpdate. Blueprint keeps nothing itself:
 * its position goes into the server shell, and GetDefaultItemPosition reads it back from there.
 */
#include "object/world_info.h"

#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "object/class_registry.h"
#include "object/game_server_shell.h"
#include "object/level_props.h"
#include "object/volumes.h"

namespace {

constexpr uint32_t kWorldInfoFlag = 0x1000000;

PropertyDefinition g_WorldInfoProps[] = {
    NoProperty(),
    RotationProperty("NorthDir"),
    TextProperty("SkyPanTexture", 0x4000),
    TextProperty("Envmap", 0x4000, "textures\\envmaps\\gun02.dtx"),
    RealProperty("SkyPanSpeedX", 10.0f),
    RealProperty("SkyPanSpeedZ", 10.0f),
    RealProperty("SkyPanScaleX", 10.0f),
    RealProperty("SkyPanScaleZ", 10.0f),
    RealProperty("ClipFarZ", 65535.0f),
    ColourProperty("FogColor", 128.0f, 128.0f, 128.0f),
    RealProperty("FogNearZ", 0.0f),
    RealProperty("FogFarZ", 0.0f),
    RealProperty("SkyFogNearZ", 0.0f),
    RealProperty("SkyFogFarZ", 0.0f),
    RotationProperty("WindDir"),
    RealProperty("WindSpeed", 0.0f),
    RealProperty("Temperature", 0.5f),
    RealProperty("BotSight", WorldInfo::kDefaultSight),
    RealProperty("TransportSight", WorldInfo::kDefaultSight),
};

PropertyDefinition g_BlueprintProps[] = {
    NoProperty(),
    TextProperty("Texture", 0x4000),
    RealProperty("OriginX", 0.0f),
    RealProperty("OriginY", 0.0f),
    RealProperty("ScaleX", 1.0f),
    RealProperty("ScaleY", 1.0f),
};

}  // namespace

ClassDefinition g_ClassDef_WorldInfo =
    MakeClassDefinition<WorldInfo>("WorldInfo", &g_ClassDef_BaseVirtual, 0, g_WorldInfoProps);
ClassDefinition g_ClassDef_Blueprint =
    MakeClassDefinition<Blueprint>("Blueprint", &g_ClassDef_BaseClass, 0, g_BlueprintProps);

void WorldInfo::OnPrecreate(ObjectCreateRecord* record) {
    m_Fog = ReadFogProperties();
    // Both members already start at kDefaultSight, the same 3000 that the property table declares
    // as the default.
    ReadRealProp("BotSight", &m_BotSight);
    ReadRealProp("TransportSight", &m_TransportSight);
    // The properties above are read even without a record; only the flag needs one.
    if (record) record->m_Flags |= kWorldInfoFlag;
}

void WorldInfo::OnInitialUpdate(uint32_t /*precreateBits*/) {
    WorldVolumes::SetWorldFog(m_Fog);
    SendFogMessage(m_hObject, MID_WORLD_FOG, m_Fog);
}

void Blueprint::OnPrecreate(ObjectCreateRecord* record) {
    // Each blueprint overwrites the same vector in the shell, and without a shell the position is
    // dropped.
    if (record && g_pGameServerShell) g_pGameServerShell->SetWorldInfoVector(record->m_Pos);
}

void Blueprint::OnInitialUpdate(uint32_t /*precreateBits*/) { g_pEngine->SetDeactivationMode(m_hObject, 1); }

Vector3 Blueprint::GetDefaultItemPosition() {
    return g_pGameServerShell ? g_pGameServerShell->m_WorldInfoVector : Vector3();
}
