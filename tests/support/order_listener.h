// A level object that records the object messages it receives, for tests of
// the objects that trigger, switch and credit one another.
#pragma once

#include <cstdint>
#include <vector>

#include "object/base_virtual.h"
#include "object/class_registry.h"
#include "tests/support/test_values.h"

namespace kntest {

class OrderListener : public BaseVirtual {
public:
    struct Heard {
        uint8_t id;
        ObjectHandle sender;
        uint8_t byte;          // the first byte (MID_SET_ACTIVE, MID_SET_BROKEN), else 0
        ObjectHandle object;   // the object of an objective report (id 0), else null
    };
    uint32_t OnObjectMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override {
        Heard entry{id, sender, 0, nullptr};
        if (id == 0) entry.object = reader->ReadObject();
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

}  // namespace kntest
