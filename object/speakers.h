// Ambient sound emitters that triggers switch and scripts make speak, and
// placed special effects that a trigger fires once more.
#pragma once

#include <cstdint>

#include "object/base_virtual.h"
#include "object/world_services.h"

class Speaker : public BaseVirtual {
public:
    static constexpr uint8_t kOff = 1;
    static constexpr uint8_t kOn = 2;
    static constexpr uint8_t kPlayOnce = 3;
    static constexpr uint8_t kPlayFile = 4;

    Speaker() = default;
    ~Speaker() override;
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnUpdate() override;
    void OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override;
    void OnTrigger(ObjectHandle sender) override;

    // Plays the sound file through this speaker for the requester, which is
    // told when the line has ended (or another line cut it short).
    void Speak(ObjectHandle requester, StringHandle file);
    // A client joining later starts a looping speaker as the world file says:
    // it is told when a trigger has switched it since.
    void SendStateTo(ClientHandle client) const;

    // Speakers set up since the last speaker was destroyed.
    static int32_t s_Count;

    TriggerFilter m_Filter;
    int32_t m_TicksLeft = 0;
    float m_LineStart = 0.0f;
    float m_LineLength = 0.0f;
    float m_TimeLeft = 0.0f;
    ObjectHandle m_hRequester = nullptr;
    uint8_t m_Speaking = 0;
    StringHandle m_hSound = nullptr;
    float m_Attenuation = 1.0f;
    int32_t m_Looping = 1;
    int32_t m_Volume = 100;
    int32_t m_Kind = 8;
    int32_t m_Index = 0;
    uint8_t m_On = 1;
    uint8_t m_OnByDefault = 1;
    uint8_t m_Overridable = 0;
    float m_MinRetrigDelay = 0.0f;
    float m_MaxRetrigDelay = 0.0f;

private:
    void EndLine();
};

class SpriteFX : public BaseVirtual {
public:
    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    void OnTrigger(ObjectHandle sender) override;

    int32_t m_EffectId = 0;
};

// The engine keeps speakers through a round reset, and the clients keep
// theirs: a looping one switched since the level start is switched back, and
// every client told; each retrigger gate is open again.
void Speakers_ResetAll();

extern ClassDefinition g_ClassDef_Speaker;
extern ClassDefinition g_ClassDef_SpriteFX;
