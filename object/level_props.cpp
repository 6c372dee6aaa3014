/*
 * Reads world properties into local variables first and writes the caller's variable only on
 * success, so a default set beforehand survives an absent or unusable value. The later functions
 * look up objects by name and report links that match none or several. The string made by
 * ReadNameProp is meant to be handed to ResolveReportedName, which uses it once, then frees and
 * clears it.
 */
#include "object/level_props.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/engine_binding.h"

bool ReadRealProp(const char* name, float* out) {
    float value = 0.0f;
    if (g_pEngine->GetPropReal(name, &value) != RESULT_OK || !std::isfinite(value)) return false;
    *out = value;
    return true;
}

bool ReadBoolProp(const char* name, bool* out) {
    bool value = false;
    if (g_pEngine->GetPropBool(name, &value) != RESULT_OK) return false;
    *out = value;
    return true;
}

bool ReadLongProp(const char* name, int32_t* out) {
    int32_t value = 0;
    if (g_pEngine->GetPropLong(name, &value) != RESULT_OK) return false;
    *out = value;
    return true;
}

bool ReadVectorProp(const char* name, Vector3* out) {
    Vector3 value;
    if (g_pEngine->GetPropVector(name, &value) != RESULT_OK) return false;
    // One bad component rejects the whole vector, so the caller never gets a mix of new and
    // default parts.
    if (!std::isfinite(value.x) || !std::isfinite(value.y) || !std::isfinite(value.z)) return false;
    *out = value;
    return true;
}

bool ReadColourProp(const char* name, Vector3* out) {
    Vector3 value;
    if (g_pEngine->GetPropColour(name, &value) != RESULT_OK) return false;
    if (!std::isfinite(value.x) || !std::isfinite(value.y) || !std::isfinite(value.z)) return false;
    *out = value;
    return true;
}

bool ReadRotationProp(const char* name, Rotation* out) {
    Rotation value;
    if (g_pEngine->GetPropRotation(name, &value) != RESULT_OK) return false;
    if (!std::isfinite(value.x) || !std::isfinite(value.y) || !std::isfinite(value.z) || !std::isfinite(value.w))
        return false;
    *out = value;
    return true;
}

bool ReadTextProp(const char* name, char* out, size_t capacity) {
    // With no room even for the terminator, capacity - 1 below would wrap to a huge length.
    if (capacity == 0) return false;
    char text[PropertyValue::kTextSize] = {};
    if (g_pEngine->GetPropString(name, text, sizeof(text)) != RESULT_OK) return false;
    text[sizeof(text) - 1] = '\0';
    // Leaves room for the terminator: a text of 9 characters read into a capacity of 8 keeps its
    // first 7.
    const size_t length = std::min(std::strlen(text), capacity - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
    return true;
}

void ReadFlagProp(const char* name, uint32_t bit, uint32_t* word) {
    bool value = false;
    // For example, word 5 with bit 4 becomes 1 when the property is false and stays 5 when it is
    // true or absent.
    if (ReadBoolProp(name, &value)) *word = value ? (*word | bit) : (*word & ~bit);
}

StringHandle ReadNameProp(const char* name) {
    char text[PropertyValue::kTextSize] = {};
    // The result can be ignored because the buffer starts as zeros: a failed read gives an empty
    // string. The caller owns the returned handle.
    ReadTextProp(name, text);
    return g_pEngine->CreateHString(text);
}

ObjectHandle ResolveReportedText(const char* owner, int line, ObjectHandle self, const char* text) {
    uint32_t count = 0;
    const ObjectHandle found = FindFirstNamed(text, &count);
    // Several matches are reported too, yet the first one is still returned and used.
    if (count != 1) {
        char own[128] = {};
        g_pEngine->GetObjectNameBuf(self, own, sizeof(own));
        g_pEngine->SetErrorLocation(owner, line);
        if (count == 0)
            g_pEngine->ReportError(owner, "%s::OnUpdate: The object %s couldn't find the target named %s.\n", owner, own, text);
        else
            g_pEngine->ReportError(owner, "%s::OnUpdate: The object %s found multiple targets named %s.\nOnly one is supported.\n",
                                   owner, own, text);
    }
    return found;
}

ObjectHandle ResolveReportedName(const char* owner, int line, ObjectHandle self, StringHandle* name) {
    // A null handle is looked up as an empty name, which finds nothing and is reported. The text
    // belongs to the handle, so the string may be freed only after this call.
    const ObjectHandle found = ResolveReportedText(owner, line, self, *name ? g_pEngine->GetHStringText(*name) : "");
    if (*name) g_pEngine->FreeHString(*name);
    *name = nullptr;
    return found;
}

ObjectHandle FindFirstNamed(const char* name, uint32_t* count) {
    ObjectHandle found[32] = {};
    const uint32_t n = (name && name[0]) ? g_pEngine->FindNamedObjects(name, found, 32) : 0;
    if (count) *count = n;
    return n > 0 ? found[0] : nullptr;
}

void SendObjectOrder(ObjectHandle sender, ObjectHandle target, uint8_t id, uint32_t flags) {
    // Sends the id with an empty payload; the template handles a null target.
    SendObjectOrder(sender, target, id, flags, [](EngineMessage*) {});
}
