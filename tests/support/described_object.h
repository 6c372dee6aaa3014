// One described object read through the client's world-file reader: the
// description is written as a world file in memory and read back, `action`
// running inside the reader's callback (where the object's properties answer).
#pragma once

#if defined(KN_CLIENT_BUILD)

#include <functional>
#include <utility>

#include "common/world_object_reader.h"
#include "platform/standin/standin.h"

namespace kntest {

inline std::function<void()>& DescribedObjectAction() {
    static std::function<void()> action;
    return action;
}

inline void ReadDescribedObject(standin::Core& core, const standin::WorldObjectDesc& desc, std::function<void()> action) {
    core.SetVirtualFile("worlds/described.dat", standin::BuildWorldFile(standin::WorldFileFromDescription({desc})));
    DescribedObjectAction() = std::move(action);
    WorldObjectReader::ReadWorld("worlds/described", [](ObjectCreateRecord*) { DescribedObjectAction()(); });
    DescribedObjectAction() = nullptr;
    core.RemoveVirtualFile("worlds/described.dat");
}

}  // namespace kntest

#endif
