// Helpers for a class's registration: its property array (the dummy entry
// first), its record, and its row in the table of class_registry.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/engine/server_module.h"

// Name of the dummy entry that opens every property array; the quotes belong to it.
inline constexpr char kNoPropName[] = "\"__NOPROP__!!\"";

inline PropertyDefinition NoProperty() { return PropertyDefinition().Init(kNoPropName, PROP_TEXT, 0, 0, 0, 0, "", 0); }

// Property entries by type, with their default and flags.
inline PropertyDefinition TextProperty(const char* name, uint32_t flags = 0, const char* value = "") {
    return PropertyDefinition().Init(name, PROP_TEXT, 0, 0, 0, 0, value, flags);
}
inline PropertyDefinition LongProperty(const char* name, float value, uint32_t flags = 0) {
    return PropertyDefinition().Init(name, PROP_INTEGER, 0, 0, 0, value, "", flags);
}
inline PropertyDefinition BoolProperty(const char* name, bool value, uint32_t flags = 0) {
    return PropertyDefinition().Init(name, PROP_BOOL, 0, 0, 0, value ? 1.0f : 0.0f, "", flags);
}
inline PropertyDefinition RealProperty(const char* name, float value, uint32_t flags = 0) {
    return PropertyDefinition().Init(name, PROP_NUMBER, 0, 0, 0, value, "", flags);
}
inline PropertyDefinition RotationProperty(const char* name, uint32_t flags = 0) {
    return PropertyDefinition().Init(name, PROP_ROTATION, 0, 0, 0, 0, "", flags);
}
inline PropertyDefinition TextDefaultProperty(const char* name, const char* value, uint32_t flags = 0) {
    return PropertyDefinition().Init(name, PROP_TEXT, 0, 0, 0, 0, value, flags);
}
inline PropertyDefinition ColourProperty(const char* name, float r, float g, float b, uint32_t flags = 0) {
    return PropertyDefinition().Init(name, PROP_COLOUR, r, g, b, 0, "", flags);
}

// Appends one name to an editor plug-in's list: nothing once `maxStrings`
// entries are filled, the name cut to fit `maxLength` with its end.
void AppendEditorChoice(const char* name, char** strings, uint32_t* count, uint32_t maxStrings, uint32_t maxLength);
inline PropertyDefinition VectorProperty(const char* name, float x, float y, float z, uint32_t flags = 0) {
    return PropertyDefinition().Init(name, PROP_VECTOR, x, y, z, 0, "", flags);
}

// Shared destruct function of every record: runs the destructor chain; the engine frees the memory.
void DestroyGameObject(ObjectEntryPoints* object);

template <class T>
void ConstructInPlace(void* memory) {
    if (memory) new (memory) T();
}

template <class Plugin>
EditorPlugin* MakeEditorPlugin() {
    return new (std::nothrow) Plugin();
}

// A record for class T over a property array that starts with NoProperty().
template <class T, size_t N>
constexpr ClassDefinition MakeClassDefinition(const char* name, ClassDefinition* parent, uint32_t classFlags,
                                              PropertyDefinition (&props)[N],
                                              EditorPlugin* (*pluginFactory)() = nullptr) {
    static_assert(N >= 1, "the dummy entry is part of every property array");
    return ClassDefinition{name,          parent,       classFlags,
                           ConstructInPlace<T>, DestroyGameObject, pluginFactory,
                           static_cast<int32_t>(N - 1), props + 1, static_cast<uint32_t>(sizeof(T)),
                           {0, 0}};
}
