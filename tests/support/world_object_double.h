// The client shell's world-object property reader, standing in over one
// world description: the properties of the object set as current.
#pragma once

#if defined(KN_CLIENT_BUILD)

#include <cstdio>

#include "common/world_object_reader.h"
#include "platform/standin/standin.h"

namespace kntest {

class DescriptionReader : public WorldObjectReader {
public:
    // Makes `desc` the object being read, for as long as the reader is installed.
    explicit DescriptionReader(const standin::WorldObjectDesc& desc) : m_desc(desc) {
        m_previous = g_pWorldObjectReader;
        g_pWorldObjectReader = this;
    }
    ~DescriptionReader() override { g_pWorldObjectReader = m_previous; }
    DescriptionReader(const DescriptionReader&) = delete;
    DescriptionReader& operator=(const DescriptionReader&) = delete;

    bool GetProperty(const char* name, char* out, uint32_t capacity) override {
        for (const auto& [key, value] : m_desc.properties) {
            if (key != name) continue;
            if (capacity > 0) std::snprintf(out, capacity, "%s", value.c_str());
            return true;
        }
        return false;
    }

private:
    standin::WorldObjectDesc m_desc;
    WorldObjectReader* m_previous = nullptr;
};

}  // namespace kntest

#endif
