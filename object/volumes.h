// The level's registered volumes: ladders and no-player zones that keep their
// box, sectors, fog and no-objective-item zones that register a record in the
// world-volume registry, and two client-read classes the server only names.
// Each tags its engine object with its container code so that point queries
// can tell what lies where.
#pragma once

#include <cstdint>

#include "common/world_volumes.h"
#include "object/base_virtual.h"

// The container object flag every volume here carries.
constexpr uint32_t kVolumeRecordFlag = 0x20000000;

// The creation step the volumes share: the engine model is the object's own
// name, no skin, the class's flags ORed in and its container code written.
void PrepareVolumeRecord(ObjectCreateRecord* record, uint32_t flags, uint16_t containerCode);

// A volume that keeps its box and the editor's facing.
class BoxVolume : public BaseVirtual {
public:
    BoxVolume() : BaseVirtual(9) {}
    void OnInitialUpdate(uint32_t precreateBits) override;

    Vector3 m_BoxMin;
    Vector3 m_BoxMax;
    Rotation m_Rotation;  // "Rotation" of the editor; the world model itself is not turned

protected:
    // The shared creation step, with "Rotation" kept and the model left unturned.
    void PrepareBox(ObjectCreateRecord* record, uint32_t flags, uint16_t containerCode);
};

// A ladder, which the climbing AI reads. No other volume is one: the AI takes
// the nearest object of this class as the ladder it climbs.
class Climbable : public BoxVolume {
public:
    void OnPrecreate(ObjectCreateRecord* record) override;
};

// A solid zone characters cannot enter; the container code stays the record's.
class NoPlayerZone : public BoxVolume {
public:
    void OnPrecreate(ObjectCreateRecord* record) override;
};

// The engine keeps sectors through a round reset: each one a script switched
// off starts the next round switched on again, as the level made it.
void Sectors_ResetAll();

class Sector : public BaseVirtual {
public:
    Sector() : BaseVirtual(9) {}
    ~Sector() override;
    void* GetVolumeRecord() override { return m_pRecord; }
    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    // Characters of class Actor (or derived) note the sector they stand in.
    void OnTouch(ObjectHandle other, uint32_t forceBits) override;
    // MID_SET_ACTIVE: 0 switches the sector on, 1 off.
    void OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override;

    SectorRecord* m_pRecord = nullptr;  // the registry's copy; null when it was full
    StringHandle m_hName = nullptr;     // the object's own "Name"
    ClassHandle m_hActorClass = nullptr;
    bool m_TeamNameSaid = false;  // its "Team" names no team object, and the console was told
};

class Fog : public BaseVirtual {
public:
    Fog() : BaseVirtual(9) {}
    void* GetVolumeRecord() override { return m_pRecord; }
    void OnPrecreate(ObjectCreateRecord* record) override;
    // Tells every client about the fog (MID_FOG_VOLUME) when it was registered.
    void OnInitialUpdate(uint32_t precreateBits) override;

    FogSettings* m_pRecord = nullptr;
};

class NoObjectiveItem : public BaseVirtual {
public:
    NoObjectiveItem() : BaseVirtual(9) {}
    void* GetVolumeRecord() override { return m_pRecord; }
    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;

    uint32_t* m_pRecord = nullptr;
};

// Weather and sound environments: the client reads their properties.
class Precip : public BaseClass {};
class SoundEnv : public BaseClass {};

// A fog record from fog properties: the colour (each component held to
// 0-255, then cut to a whole byte) and the five distances, over the defaults
// 128, 128, 128, 65535 and zeros; missing properties keep their default.
FogSettings ReadFogProperties();
// The fog record as a special-effect message of the object (id, colour bytes, five floats).
void SendFogMessage(ObjectHandle object, uint8_t id, const FogSettings& fog);

extern ClassDefinition g_ClassDef_Climbable;
extern ClassDefinition g_ClassDef_NoPlayerZone;
extern ClassDefinition g_ClassDef_Sector;
extern ClassDefinition g_ClassDef_Fog;
extern ClassDefinition g_ClassDef_NoObjectiveItem;
extern ClassDefinition g_ClassDef_Precip;
extern ClassDefinition g_ClassDef_SoundEnv;
