/*
 * Turns engine messages into the set-up work of the world objects. On NOTIFY_PRECREATE a class
 * fills in the creation record and, where it has settings, copies its properties into members;
 * value then tells how the object is being made. On NOTIFY_INITIAL_UPDATE the class works through
 * m_hObject with the members stored earlier, so a setting has to be read in the first message to
 * count in the second. Handlers pass the message to BaseClass before doing their own part. Sound
 * and SkyPointer remove their objects once their single job is done.
 */
#include "object/world_classes.h"

#include <cmath>
#include <cstring>

#include "object/object_dll.h"

namespace {

EngineServer* Engine() { return g_pObjectDLLEngine; }

// On failure prop must not be used. Callers test the result first, which is how a missing property
// leaves the default in place.
bool ReadProp(const char* name, PropertyValue* prop) { return Engine()->GetPropGeneric(name, prop) == RESULT_OK; }

// Copies at most N - 1 characters of a property's text and ends it.
template <size_t N>
void CopyPropText(char (&dest)[N], const PropertyValue& prop) {
    // The search for the end is bounded, so a text with no zero in its first N - 1 characters is
    // cut, not overrun: a 150-character name in the 101-byte Sound::m_Filename keeps its first
    // 100. Bytes after the closing zero keep their old contents.
    const size_t length = strnlen(prop.text, N - 1);
    std::memcpy(dest, prop.text, length);
    dest[length] = '\0';
}

// A world file's real or vector that is no number (nan, inf) reads as
// absent: the default stays and never reaches the engine.
bool ReadReal(const char* name, float* out) {
    PropertyValue prop;
    // out is written only on success, so callers can pass a member that already holds its default
    // and ignore the result.
    if (!ReadProp(name, &prop) || !std::isfinite(prop.number)) return false;
    *out = prop.number;
    return true;
}

// One bad component rejects the whole vector, so a default is never mixed with values from the
// file.
bool IsFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void ReadName(ObjectCreateRecord* record) {
    PropertyValue prop;
    if (ReadProp("Name", &prop)) CopyPropText(record->m_Name, prop);
}

// Shifting puts the lowest byte first whatever the byte order of the machine: 0x12345678 is stored
// as 78 56 34 12.
void PutLE32(SoundRequest* out, uint32_t offset, uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i) out->m_Bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Copies the bit pattern; a cast to uint32_t would convert the number instead. 100.0f has the bits
// 0x42C80000 and is stored as 00 00 C8 42.
void PutFloat(SoundRequest* out, uint32_t offset, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    PutLE32(out, offset, bits);
}

// A world file's type number may be anything; the record holds 16 bits.
uint16_t ObjectTypeFromReal(float value) {
    if (!(value > 0.0f)) return 0;  // also NaN
    // Both limits are tested before the cast because converting a float outside the target's range
    // is undefined in C++. What remains is cut toward zero, so 2.9 gives 2.
    if (value >= 65535.0f) return 65535;
    return static_cast<uint16_t>(value);
}

void SetDeactivationMode(BaseClass* object, uint32_t mode) { Engine()->SetDeactivationMode(object->m_hObject, mode); }

// Reads the sky settings of a world-file object: dims, the inner percentages and the index.
void ReadSkyBox(SkyBoxSettings* sky) {
    PropertyValue prop;
    if (ReadProp("SkyDims", &prop) && IsFinite(prop.vec)) sky->m_Dims = prop.vec;
    ReadReal("InnerPercentX", &sky->m_InnerPercent[0]);
    ReadReal("InnerPercentY", &sky->m_InnerPercent[1]);
    ReadReal("InnerPercentZ", &sky->m_InnerPercent[2]);
    // An integer cannot be nan or inf, so the index needs no such check.
    if (ReadProp("Index", &prop)) sky->m_Index = prop.longValue;
}

// The outer box is the dims around the object, the inner one the dims scaled
// by the percentages; a box with a flat side sets nothing.
void SetSkyBox(ObjectHandle object, const SkyBoxSettings& sky) {
    const Vector3& d = sky.m_Dims;
    if (d.x == 0.0f || d.y == 0.0f || d.z == 0.0f) return;
    Vector3 pos;
    Engine()->GetObjectPos(object, &pos);
    // The dims are half sizes. With the object at (0, 0, 200), dims (1000, 1000, 500) and
    // percentages of 0.1, the outer box runs from (-1000, -1000, -300) to (1000, 1000, 700) and
    // the inner one from (-100, -100, 150) to (100, 100, 250).
    const Vector3 inner(sky.m_InnerPercent[0] * d.x, sky.m_InnerPercent[1] * d.y, sky.m_InnerPercent[2] * d.z);
    SkyBoxes def;
    def.m_OuterMin = pos - d;
    def.m_OuterMax = pos + d;
    def.m_InnerMin = pos - inner;
    def.m_InnerMax = pos + inner;
    Engine()->SetSkyDef(def);
}

// Both flag sets are read and ORed back, so the flags the object already has are kept.
void MarkAsSkyObject(ObjectHandle object) {
    Engine()->SetObjectUserFlags(object, Engine()->GetObjectUserFlags(object) | kSkyObjectUserFlag);
    uint32_t flags = 0;
    Engine()->Common()->GetObjectFlags(object, 1, &flags);
    Engine()->Common()->SetObjectFlags(object, 1, flags | kSkyObjectFlag1);
}

}  // namespace

void WriteSoundRequest(const SoundRequestFields& fields, SoundRequest* out) {
    using F = SoundRequestFields;
    // The clearing is needed: the name is copied without its closing zero, the volume byte is
    // written only with its flag, and the gaps between fields are not written at all.
    std::memset(out->m_Bytes, 0, sizeof(out->m_Bytes));
    PutLE32(out, F::kFlagsOffset, fields.flags);
    // Capped at 260 characters, a name starting at offset 4 ends before 264, where the closing
    // zero goes.
    const size_t nameLength = strnlen(fields.fileName, F::kMaxFileName);
    std::memcpy(out->m_Bytes + F::kFileNameOffset, fields.fileName, nameLength);
    out->m_Bytes[F::kFileNameEndOffset] = 0;
    out->m_Bytes[F::kPriorityOffset] = fields.priority;
    PutFloat(out, F::kOuterRadiusOffset, fields.outerRadius);
    PutFloat(out, F::kInnerRadiusOffset, fields.innerRadius);
    if (fields.flags & kSoundRequestVolume) out->m_Bytes[F::kVolumeOffset] = fields.volume;
    PutFloat(out, F::kPosOffset, fields.pos.x);
    PutFloat(out, F::kPosOffset + 4, fields.pos.y);
    PutFloat(out, F::kPosOffset + 8, fields.pos.z);
}

// ---------------------------------------------------------------------------

uint32_t Terrain::OnEngineMessage(uint32_t type, void* data, float value) {
    BaseClass::OnEngineMessage(type, data, value);
    if (type == NOTIFY_INITIAL_UPDATE) SetDeactivationMode(this, 1);
    return 1;
}

// Only a world-file container reads its own code and name; otherwise the
// record keeps what the engine put there.
uint32_t Container::OnEngineMessage(uint32_t type, void* data, float value) {
    BaseClass::OnEngineMessage(type, data, value);
    if (type == NOTIFY_PRECREATE) {
        auto* record = static_cast<ObjectCreateRecord*>(data);
        record->m_ObjectType = OBJTYPE_CONTAINER;
        record->m_Flags |= kContainerRecordFlag;
        if (value == CREATED_FROM_WORLD) {
            // Read into a local so that a failed read leaves the record's code alone. The cast
            // keeps the low 16 bits: 65537 becomes 1.
            int32_t code = 0;
            if (Engine()->GetPropLong("ContainerCode", &code) == RESULT_OK)
                record->m_ContainerCode = static_cast<uint16_t>(code);
            ReadName(record);
        }
    } else if (type == NOTIFY_INITIAL_UPDATE) {
        SetDeactivationMode(this, 1);
    }
    return 1;
}

uint32_t Sound::OnEngineMessage(uint32_t type, void* data, float value) {
    BaseClass::OnEngineMessage(type, data, value);
    if (type == NOTIFY_PRECREATE) {
        static_cast<ObjectCreateRecord*>(data)->m_ObjectType = 0;
        // For this message value is the kind of creation, which decides whether properties are
        // read at all.
        ReadProperties(value);
    } else if (type == NOTIFY_INITIAL_UPDATE) {
        Play();
    }
    return 1;
}

// Missing properties keep their defaults.
void Sound::ReadProperties(float kind) {
    // A sound made by code keeps whatever its members hold. Any other kind of creation reads the
    // properties, not just CREATED_FROM_WORLD.
    if (kind == CREATED_BY_CODE) return;
    PropertyValue prop;
    if (ReadProp("Filename", &prop)) CopyPropText(m_Filename, prop);
    ReadReal("OuterRadius", &m_OuterRadius);
    ReadReal("InnerRadius", &m_InnerRadius);
    if (ReadProp("Volume", &prop)) m_Volume = static_cast<uint8_t>(prop.longValue);
    if (ReadProp("Priority", &prop)) m_Priority = static_cast<uint8_t>(prop.longValue);
    if (ReadProp("Ambient", &prop)) m_bAmbient = prop.boolValue;
}

void Sound::Play() {
    SoundRequestFields fields;
    // Exactly one of the two ambient bits is set. A default sound sends 0x4 | 0x1 = 0x5; one that
    // is not ambient and has volume 50 sends 0x4 | 0x2 | 0x40 = 0x46.
    fields.flags = kSoundRequestBase | (m_bAmbient ? kSoundRequestAmbient : kSoundRequestNotAmbient);
    if (m_Volume < 100) {
        fields.flags |= kSoundRequestVolume;
        fields.volume = m_Volume;
    }
    // Guards the copy below, which takes the whole 101-byte array with its closing zero into one
    // of 261 bytes.
    static_assert(kMaxFileName <= SoundRequestFields::kMaxFileName);
    std::memcpy(fields.fileName, m_Filename, sizeof(m_Filename));
    fields.priority = m_Priority;
    fields.outerRadius = m_OuterRadius;
    fields.innerRadius = m_InnerRadius;
    Engine()->GetObjectPos(m_hObject, &fields.pos);

    SoundRequest request;
    WriteSoundRequest(fields, &request);
    Engine()->PlaySound(request);
    // Comes last because the position is fetched through the same handle; by now the request holds
    // copies of everything it needs.
    Engine()->RemoveObject(m_hObject);
}

// ---------------------------------------------------------------------------

StaticSunLight::~StaticSunLight() {
    // Undoes the initial update under the same switch, so m_bModelSunLight must not change in
    // between. The engine pointer is tested because an object can be destroyed outside any engine
    // message.
    if (m_bModelSunLight && Engine()) Engine()->SetGlobalLight(nullptr);
}

uint32_t StaticSunLight::OnEngineMessage(uint32_t type, void* data, float value) {
    BaseClass::OnEngineMessage(type, data, value);
    if (type == NOTIFY_PRECREATE) {
        static_cast<ObjectCreateRecord*>(data)->m_ObjectType = 0;
        if (value == CREATED_FROM_WORLD) {
            PropertyValue prop;
            if (ReadProp("LightColor", &prop)) m_Colour = prop.vec;
            ReadReal("Intensity", &m_Intensity);
            if (ReadProp("ModelSunLight", &prop)) m_bModelSunLight = prop.boolValue;
        }
    } else if (type == NOTIFY_INITIAL_UPDATE) {
        if (m_bModelSunLight) Engine()->SetGlobalLight(m_hObject);
        SetDeactivationMode(this, 1);
    }
    return 1;
}

uint32_t Detail::OnEngineMessage(uint32_t type, void* data, float value) {
    BaseClass::OnEngineMessage(type, data, value);
    if (type == NOTIFY_PRECREATE) {
        auto* record = static_cast<ObjectCreateRecord*>(data);
        record->m_ObjectType = OBJTYPE_WORLD_MODEL;
        if (value == CREATED_FROM_WORLD) ReadName(record);
        // Added however the object was made, unlike the name, and ORed so that flags already in
        // the record stay.
        record->m_Flags |= kDetailRecordFlags;
    } else if (type == NOTIFY_INITIAL_UPDATE) {
        SetDeactivationMode(this, 2);
    }
    return 1;
}

// ---------------------------------------------------------------------------

uint32_t DemoSkyWorldModel::OnEngineMessage(uint32_t type, void* data, float value) {
    BaseClass::OnEngineMessage(type, data, value);
    if (type == NOTIFY_PRECREATE) {
        auto* record = static_cast<ObjectCreateRecord*>(data);
        record->m_ObjectType = OBJTYPE_WORLD_MODEL;
        if (value == CREATED_FROM_WORLD) {
            ReadSkyBox(&m_Sky);
            ReadName(record);
        }
    } else if (type == NOTIFY_INITIAL_UPDATE) {
        // With flat dims this sets no box, yet the object still becomes the sky object through the
        // calls that follow.
        SetSkyBox(m_hObject, m_Sky);
        MarkAsSkyObject(m_hObject);
        Engine()->SetSkyObject(m_hObject, m_Sky.m_Index);
        SetDeactivationMode(this, 1);
    }
    return 1;
}

uint32_t SkyPointer::OnEngineMessage(uint32_t type, void* data, float value) {
    BaseClass::OnEngineMessage(type, data, value);
    if (type == NOTIFY_PRECREATE) {
        auto* record = static_cast<ObjectCreateRecord*>(data);
        record->m_ObjectType = 0;
        if (value == CREATED_FROM_WORLD) {
            ReadSkyBox(&m_Sky);
            ReadName(record);
            PropertyValue prop;
            if (ReadProp("SkyObjectName", &prop)) CopyPropText(m_SkyObjectName, prop);
        }
    } else if (type == NOTIFY_INITIAL_UPDATE) {
        SetSkyBox(m_hObject, m_Sky);
        // The named object may not exist yet at this point, so the search is left to a first
        // update shortly afterwards.
        Engine()->SetNextUpdate(m_hObject, kSkyPointerDelay);
    } else if (type == NOTIFY_UPDATE) {
        PointAtSkyObject();
    }
    return 1;
}

// An empty name names no object, so it finds none.
void SkyPointer::PointAtSkyObject() {
    ObjectHandle target = nullptr;
    // There is room for one handle, so if several objects share the name only one is used.
    if (m_SkyObjectName[0] != '\0' && Engine()->FindNamedObjects(m_SkyObjectName, &target, 1) == 1 && target) {
        Engine()->SetSkyObject(target, m_Sky.m_Index);
        MarkAsSkyObject(target);
    }
    // Runs whether or not a target was found, so a failed search is not repeated.
    Engine()->RemoveObject(m_hObject);
}

// ---------------------------------------------------------------------------

// Reads its properties however it was made; those missing keep their defaults.
uint32_t GenericObject::OnEngineMessage(uint32_t type, void* data, float value) {
    BaseClass::OnEngineMessage(type, data, value);
    if (type == NOTIFY_PRECREATE) {
        auto* record = static_cast<ObjectCreateRecord*>(data);
        PropertyValue prop;
        // Without the property the record keeps the type it came with.
        if (ReadProp("ObjectType", &prop)) record->m_ObjectType = ObjectTypeFromReal(prop.number);
        ReadReal("Intensity", &m_Intensity);
        const char* const channels[4] = {"R", "G", "B", "A"};
        for (int i = 0; i < 4; ++i) {
            // Hides the message's own value inside the loop. The division happens only after a
            // successful read, because the stored default is already on the 0-1 scale; 127.5 in
            // the file becomes 0.5.
            float value = 0.0f;
            if (ReadReal(channels[i], &value)) m_Colour[i] = value / 255.0f;
        }
    } else if (type == NOTIFY_INITIAL_UPDATE) {
        const Vector3 colour(m_Colour[0], m_Colour[1], m_Colour[2]);
        // The intensity serves as the light's radius. Alpha has no place in the light colour and
        // goes only into the object colour below.
        Engine()->SetLightRadiusColour(m_hObject, m_Intensity, colour);
        Engine()->SetObjectColour(m_hObject, m_Colour[0], m_Colour[1], m_Colour[2], m_Colour[3]);
    }
    return 1;
}
