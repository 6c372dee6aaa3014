// Readers of the world properties of the object being created. World files
// are outside input: a real that is not finite reads as absent (the default
// stays) and texts are bounded copies, always terminated.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/engine/engine_types.h"

// Each returns true and writes *out only when the property is present (and,
// for reals, vectors and colours, finite).
bool ReadRealProp(const char* name, float* out);
bool ReadBoolProp(const char* name, bool* out);
bool ReadLongProp(const char* name, int32_t* out);
bool ReadVectorProp(const char* name, Vector3* out);
bool ReadColourProp(const char* name, Vector3* out);
bool ReadRotationProp(const char* name, Rotation* out);
// Copies at most capacity - 1 characters; an absent property leaves out as it was.
bool ReadTextProp(const char* name, char* out, size_t capacity);

template <size_t N>
bool ReadTextProp(const char* name, char (&out)[N]) {
    return ReadTextProp(name, out, N);
}

// A bit of a word from a boolean property: set when true, cleared when false,
// left when absent.
void ReadFlagProp(const char* name, uint32_t bit, uint32_t* word);

// The first object of the name (room for 32, as the level objects look them
// up), or null for an empty name or none; *count gets how many were found.
ObjectHandle FindFirstNamed(const char* name, uint32_t* count = nullptr);

// A text property as a new engine string (the empty text when absent).
StringHandle ReadNameProp(const char* name);
// Resolves a link name at a script object's first update: the first object
// found; none or several are reported as "<owner>::OnUpdate: The object <self>
// couldn't find / found multiple targets named <name>" with the owner as the
// source and the caller's line. The name string is freed and cleared.
ObjectHandle ResolveReportedName(const char* owner, int line, ObjectHandle self, StringHandle* name);
// The same for a name held as text (not freed).
ObjectHandle ResolveReportedText(const char* owner, int line, ObjectHandle self, const char* text);

// An object message with the given send flags; the filler writes the payload.
// Nothing is sent when no message can be made.
template <class Fill>
void SendObjectOrder(ObjectHandle sender, ObjectHandle target, uint8_t id, uint32_t flags, Fill fill);
void SendObjectOrder(ObjectHandle sender, ObjectHandle target, uint8_t id, uint32_t flags);

#include "common/engine_binding.h"
#include "object/server_utils.h"

template <class Fill>
void SendObjectOrder(ObjectHandle sender, ObjectHandle target, uint8_t id, uint32_t flags, Fill fill) {
    if (target == nullptr) return;
    EngineMessage* message = NewServerMessage();
    if (message == nullptr) return;
    fill(message);
    g_pEngine->SendToObject(message, id, sender, target, flags);
    message->Release();
}
