// A level's ammunition box: a world model that gives a character one more
// clip for each of its guns in the box's slots when the character uses it,
// touches it or something triggers it, and can pass the event on to one
// named object.
#pragma once

#include <cstdint>

#include "object/base_virtual.h"
#include "object/world_services.h"

class AmmoBox : public BaseVirtual {
public:
    static constexpr uint32_t kNameSize = 256;

    AmmoBox();

    void OnPrecreate(ObjectCreateRecord* record) override;
    void OnInitialUpdate(uint32_t precreateBits) override;
    // The one update: finds the object to trigger.
    void OnUpdate() override;
    void OnTouch(ObjectHandle other, uint32_t forceBits) override;
    void OnTrigger(ObjectHandle sender) override;
    void OnActivate(ObjectHandle user) override;
    virtual void OnTouchedBy(ObjectHandle toucher);

    // Refills the character's guns in the box's slots; anything else is ignored.
    void Refill(ObjectHandle character);

    TriggerFilter m_Filter;
    uint8_t m_Primary = 1;
    uint8_t m_Secondary = 1;
    uint8_t m_Sidearm = 1;
    char m_TriggerName[kNameSize] = {};
    ObjectHandle m_hTarget = nullptr;
    uint8_t m_Resolve = 1;
    char m_Name[ObjectCreateRecord::kNameSize] = {};  // for the reports

private:
    // The first update's look-up, once: at that update or at an earlier refill.
    void ResolveTarget();
};

extern ClassDefinition g_ClassDef_AmmoBox;
