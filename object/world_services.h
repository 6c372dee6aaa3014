// What the server asks of the world objects, vehicles and training scripts.
// The vehicle registry lives here; the gunner has its own unit. No level
// holds a collision box of these kinds yet. The no-hostage zone is the
// server's own.
#pragma once

#include <cstdint>

#include "object/base_virtual.h"
#include "object/phantom_gunner.h"

// The vehicles whose looped engine sounds the clients play, by key.
class VehicleRegistry {
public:
    static constexpr int32_t kCapacity = 8;
    static constexpr size_t kSoundNameSize = 100;
    struct Entry {
        char m_Sound[kSoundNameSize] = {};
        float m_Radius = 0.0f;
        int32_t m_Key = -1;
        int32_t m_UseTwoSounds = 0;
        ObjectHandle m_hObject = nullptr;
        int8_t m_SoundOn = -1;  // the last switch sent to the clients; -1 none yet
    };

    // The new entry's key; -1 for no sound name or a full table.
    static int32_t Add(ObjectHandle vehicle, const char* sound, int32_t useTwoSounds, float radius);
    // Sends every registered vehicle's state again; the client is not used.
    static void BroadcastStates(ClientHandle client);
    static void Clear();
    static void SendSound(int32_t key, bool on);
    // Kept so that a client joining later is told the switch it missed.
    static void NoteSound(int32_t key, bool on);
    // Each vehicle's last sound switch, to one joining client.
    static void SendSoundStates(ClientHandle client);
    static int32_t GetCount();
    static const Entry* GetEntry(int32_t key);
};

// An invisible piece of world geometry that gives a model solid collision:
// it follows its named parent, and a trigger makes it passable or solid
// again. The game object behind an engine object whose user flags have 0x40.
class ModelCollisionBox : public BaseVirtual {
public:
    static constexpr int kNameSize = 257;

    ModelCollisionBox() : BaseVirtual(OBJTYPE_WORLD_MODEL) {}

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnTrigger(ObjectHandle sender) override;

    uint8_t m_Solid = 1;               // non-zero: the box counts
    ObjectHandle m_hParent = nullptr;  // the model it belongs to
    char m_ParentName[kNameSize] = {};
    uint8_t m_AttachPending = 1;
};

extern ClassDefinition g_ClassDef_ModelCollisionBox;

// A level volume hostages and the VIP will not be led into: its box and its
// "Active" flag, which the character code tests.
class NoHostageZone : public BaseVirtual {
public:
    static constexpr uint8_t kObjectType = 9;  // a volume

    NoHostageZone() : BaseVirtual(kObjectType) {}

    void OnPrecreate(ObjectCreateRecord* record) override;
    // Keeps the box and stops the zone's updates.
    void OnInitialUpdate(uint32_t precreateBits) override;
    bool IsActive() const { return m_Active != 0; }

    int32_t m_Active = 1;
    Vector3 m_BoxMin;
    Vector3 m_BoxMax;
};

extern ClassDefinition g_ClassDef_NoHostageZone;

// The trigger part embedded in level objects: which kinds of use and touch
// may set the object off, and how soon it may go off again.
class TriggerFilter {
public:
    static constexpr uint32_t TM_Use = 0x1;
    static constexpr uint32_t TM_ActorTouch = 0x2;
    static constexpr uint32_t TM_NActorTouch = 0x4;
    static constexpr uint32_t TM_PlayerTouch = 0x8;
    static constexpr uint32_t kTouchBits = TM_ActorTouch | TM_NActorTouch | TM_PlayerTouch;

    // Reads "RetrigDelay" and the four "TM_" flags of the object being
    // created; use makes it ray-hit, any touch flag touch-notified.
    void ReadProps(ObjectCreateRecord* record);
    // Replaces the whole mask (delay and gate stay).
    void SetMask(uint32_t mask);
    // With "TM_Use" marks the object usable (user flag value 1).
    void Apply(ObjectHandle object) const;
    // The time gate: false before the next allowed time, else it starts the delay.
    bool CanTrigger();
    bool CanUse();
    bool CanTouch(ObjectHandle toucher);

    uint32_t m_Mask = 0;
    float m_RetrigDelay = 0.0f;
    float m_NextTime = 0.0f;  // engine seconds
};

