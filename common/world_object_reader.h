// What the shared core's client build asks of the client shell while it reads
// a world's objects: the properties of the object being read. Null outside
// that reading; the client shell sets it (its world-object property reader).
#pragma once

#if defined(KN_CLIENT_BUILD)

#include <cstdint>

class WorldObjectReader {
public:
    virtual ~WorldObjectReader() = default;
    // The property's text (cut to `capacity` with its terminator); false when
    // the current object has no property of that name.
    virtual bool GetProperty(const char* name, char* out, uint32_t capacity) = 0;
};

extern WorldObjectReader* g_pWorldObjectReader;

#endif
