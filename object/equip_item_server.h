// The server object of one equipment item, as the message handlers reach it.
// Only its message entries exist yet, and no class record creates one: until
// the equipment rules come, every use of an item does nothing.
#pragma once

#include <cstdint>

#include "common/equip_item_base.h"
#include "platform/engine/engine_message.h"

class EquipItemServer : public EquipItemBase {
public:
    // Client messages 0 and 27 for a held item that is not a gun.
    virtual void UsePrimary(EngineMessage* /*reader*/) {}
    // Client message 20 for held equipment (knife stab, remote charge link).
    virtual void UseSecondary(EngineMessage* /*reader*/) {}
    // Client messages 24 and 25.
    virtual void ThrowGrenade(EngineMessage* /*reader*/) {}
    virtual void ThrowFromSlot(EngineMessage* /*reader*/) {}
    // Places a Remote C4 not yet placed, or a TimedC4.
    virtual void PlaceCharge() {}

    float m_ItemTimer = 0.0f;  // a timed charge's seconds, 1-60
};
