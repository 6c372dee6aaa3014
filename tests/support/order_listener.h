// A level object that records the object messages it receives, for tests of
// the objects that trigger, switch and credit one another; and the trainee
// those objects credit (the character at client index 0).
#pragma once

#include <cstdint>
#include <vector>

#include "common/character_base.h"
#include "object/base_virtual.h"
#include "object/class_registry.h"
#include "object/client_index_table.h"
#include "tests/support/test_values.h"

namespace kntest {

class OrderListener : public BaseVirtual {
public:
    struct Heard {
        uint8_t id;
        ObjectHandle sender;
        uint8_t byte;          // the first byte (MID_SET_ACTIVE, MID_SET_BROKEN, a loss's task), else 0
        ObjectHandle object;   // the character of an objective report (id 0) or loss (id 2), else null
    };
    uint32_t OnObjectMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override {
        Heard entry{id, sender, 0, nullptr};
        if (id == 0) entry.object = reader->ReadObject();
        if (id == 2) {
            entry.byte = reader->ReadByte();
            entry.object = reader->ReadObject();
        }
        if (id == MID_SET_ACTIVE || id == MID_SET_BROKEN) entry.byte = reader->ReadByte();
        heard.push_back(entry);
        return 1;
    }
    std::vector<uint8_t> Ids() const {
        std::vector<uint8_t> ids;
        for (const Heard& h : heard) ids.push_back(h.id);
        return ids;
    }
    std::vector<Heard> heard;
};

inline ClassDefinition g_OrderListenerClass =
    MakeClassDefinition<OrderListener>("KnOrderListener", &g_ClassDef_BaseVirtual, 0, g_NoProps);

class TraineeCharacter : public CharacterBase {
public:
    ObjectHandle GetEngineObject() const override { return m_hObject; }
};

inline ClassDefinition g_TraineeClass =
    MakeClassDefinition<TraineeCharacter>("Actor", &g_ClassDef_BaseVirtual, 0, g_NoProps);

// A listener of that name in the engine's world.
template <class Engine>
OrderListener* MakeOrderListener(Engine& engine, const char* name) {
    return dynamic_cast<OrderListener*>(
        engine.HandleToObject(engine.CreateWorldObject({"KnOrderListener", {{"Name", name}}})));
}

// A trainee in the engine's world, given client index 0 when that is free.
template <class Engine>
ObjectHandle MakeTrainee(Engine& engine) {
    auto* trainee = dynamic_cast<TraineeCharacter*>(engine.HandleToObject(engine.CreateWorldObject({"Actor", {}})));
    ClientIndexTable::Assign(trainee, false);
    return trainee->m_hObject;
}

}  // namespace kntest
