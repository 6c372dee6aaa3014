// The client's reader of a world file's object list ("<world>.dat"): one
// callback per object with its creation record; the callback asks for the
// object's further properties by name. Client build only.
#pragma once

#if defined(KN_CLIENT_BUILD)

#include <cstdint>

#include "platform/engine/engine_types.h"

class WorldObjectReader {
public:
    using Callback = void (*)(ObjectCreateRecord* record);

    static constexpr uint32_t kNameLength = 79;    // property names kept
    static constexpr uint32_t kStringLength = 599;  // string values kept
    static constexpr uint32_t kTypeCount = 8;       // property types 0-7

    // Reads "<worldName>.dat" and calls `callback` for each object; a file
    // that cannot be opened or read ends with a console line, objects already
    // handed on staying handled.
    static void ReadWorld(const char* worldName, Callback callback);
    // RESULT_OK when the object being read has the property (the value filled
    // in every form), RESULT_NOT_FOUND otherwise. Only valid inside the callback.
    static EngineResult GetProperty(const char* name, PropertyValue* value);
    // Text "%f" of the number, the number, and it truncated (saturating, NaN 0)
    // as long and bool.
    static void SetNumber(PropertyValue* value, float number);
};

#endif
