// A tiny game class for driving the server stand-in without the object module.
#pragma once

#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "platform/standin/standin.h"

namespace probe {

// One engine message as a probe received it; object messages are not recorded this way.
struct Event {
    uint32_t type;
    float value;
    ObjectHandle handle;  // the object's own handle when the event arrived
};

// Everything the probes saw; reset by each fixture.
struct Log {
    std::vector<Event> events;
    int destroyed = 0;
    std::function<void(ObjectEntryPoints* self, ObjectCreateRecord* record)> onPrecreate;
    std::function<void(ObjectEntryPoints* self)> onUpdate;
    std::function<void(ObjectEntryPoints* self, ObjectHandle sender, uint8_t id, EngineMessage* reader)> onMessage;
    std::function<void(ObjectEntryPoints* self)> onDestroy;
};

// The static inside an inline function gives every source file that includes this header the same
// log, built on first use.
inline Log& TheLog() {
    static Log log;
    return log;
}

// Holds no test logic of its own: it records what arrives and hands it to whichever hooks the test
// has set in the log. Each hook is checked first, since calling an empty std::function throws.
class Probe : public ObjectEntryPoints {
public:
    // The count goes up before the hook runs, so the hook already sees this object included. The
    // probe's own members are still alive at that point.
    ~Probe() override {
        ++TheLog().destroyed;
        if (TheLog().onDestroy) TheLog().onDestroy(this);
    }
    uint32_t OnEngineMessage(uint32_t type, void* data, float value) override {
        // Recorded before any hook runs, so a hook finds its own event already in the list.
        TheLog().events.push_back({type, value, m_hObject});
        // The data pointer is taken for a create record under this message type and no other.
        if (type == NOTIFY_PRECREATE && TheLog().onPrecreate)
            TheLog().onPrecreate(this, static_cast<ObjectCreateRecord*>(data));
        if (type == NOTIFY_UPDATE && TheLog().onUpdate) TheLog().onUpdate(this);
        return 1;
    }
    uint32_t OnObjectMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) override {
        if (TheLog().onMessage) TheLog().onMessage(this, sender, id, reader);
        return 1;
    }
    int payload = 0;
};

// Builds the probe in memory the caller provides, and does nothing when given null.
inline void Construct(void* memory) {
    if (memory) new (memory) Probe();
}

// Runs the virtual destructor, and so ~Probe, without freeing the memory, which stays with whoever
// provided it.
inline void Destruct(ObjectEntryPoints* object) { object->~ObjectEntryPoints(); }

// A parent class with one property and a child with the rest, to test defaults through parents.
struct Classes {
    // Entry 0 of each array is a placeholder. The class definitions point one past it and count
    // the rest: 1 for the parent, 6 for the child.
    PropertyDefinition parentProps[2];
    PropertyDefinition childProps[7];
    ClassDefinition parent{};
    ClassDefinition child{};
    // These pointers, like the child's link to its parent, refer to members of this very object,
    // so it must outlive their use and a plain copy would still point into the original.
    ClassDefinition* array[2] = {&child, &parent};

    Classes() {
        parentProps[0].Init("\"__NOPROP__!!\"", PROP_TEXT, 0, 0, 0, 0, "", 0);
        parentProps[1].Init("Name", PROP_TEXT, 0, 0, 0, 0, "noname", 0);
        childProps[0].Init("\"__NOPROP__!!\"", PROP_TEXT, 0, 0, 0, 0, "", 0);
        childProps[1].Init("Pos", PROP_VECTOR, 1, 2, 3, 0, "", 0);
        childProps[2].Init("Rotation", PROP_ROTATION, 0, 0, 0, 0, "", 0);
        childProps[3].Init("Speed", PROP_NUMBER, 0, 0, 0, 2.5f, "", 0);
        // The default of an integer property is passed as a float; 536870912 is 2 to the power 29,
        // which a float holds exactly.
        childProps[4].Init("Count", PROP_INTEGER, 0, 0, 0, 536870912.0f, "", 0);
        childProps[5].Init("Solid", PROP_BOOL, 0, 0, 0, 1.0f, "", 0);
        childProps[6].Init("Tint", PROP_COLOUR, 255, 128, 0, 0, "", 0);
        parent = {"ProbeBase", nullptr, 1, Construct, Destruct, nullptr, 1, parentProps + 1, sizeof(Probe), {0, 0}};
        child = {"Probe", &parent, 0, Construct, Destruct, nullptr, 6, childProps + 1, sizeof(Probe), {0, 0}};
    }
};

}  // namespace probe
