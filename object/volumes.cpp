/*
 * Turns volume objects placed in the level editor into engine objects tagged with a container code
 * and, for sectors, fog and no-objective-item zones, into records held by WorldVolumes. The work
 * is split by time: OnPrecreate reads the editor properties and edits the creation record, while
 * OnInitialUpdate does what needs the finished object, such as measuring its box or sending the
 * fog message. The pointer the registry hands back is kept in m_pRecord; it may be null, so later
 * steps test it before use. The property tables and choice plugins at the top feed the class
 * definitions and tell the editor what can be set.
 */
#include "object/volumes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/string_id_table.h"
#include "common/util.h"
#include "object/class_registry.h"
#include "object/server_utils.h"

namespace {

constexpr uint32_t kClimbableFlags = kVolumeRecordFlag;
constexpr uint32_t kNoPlayerZoneFlags = kVolumeRecordFlag | OF_SOLID;
constexpr uint32_t kNoPlayerZoneFlags2 = 0x40000;
constexpr uint32_t kTouchVolumeFlags = kVolumeRecordFlag | 0x1000000 | OF_TOUCH_NOTIFY;  // sectors and fog
constexpr uint32_t kNoObjectiveItemFlags = kVolumeRecordFlag | OF_TOUCH_NOTIFY;
constexpr uint32_t kInactiveMode = 1;

// The sector attribute properties, in the order of their bits.
const char* const kSectorAttributes[] = {"SA_Extraction", "SA_BombTarget", "SA_VIPExtraction"};

const char* const kPrecipTypes[] = {"Snow", "Rain"};
// The ReverbType default in g_SoundEnvProps, "GENERIC", has to stay one of these names, or the
// editor would start from a value its own list does not offer.
const char* const kReverbTypes[] = {
    "GENERIC",  "PADDEDCELL",      "ROOM",    "BATHROOM",      "LIVINGROOM", "STONEROOM", "AUDITORIUM",
    "CONCERTHALL", "CAVE",         "ARENA",   "HANGAR",        "CARPETEDHALLWAY", "HALLWAY", "STONECORRIDOR",
    "ALLEY",    "FOREST",          "CITY",    "MOUNTAINS",     "QUARRY",     "PLAIN",     "PARKINGLOT",
    "SEWERPIPE", "UNDERWATER",     "DRUGGED", "DIZZY",         "PSYCHOTIC"};
// An array and not a pointer, so that sizeof minus the terminator gives the prefix length, 10.
constexpr char kSectorNamePrefix[] = "IDS_SECTOR";

// The editor list of one property: a fixed list of names.
template <const char* Property, auto& Names>
class FixedChoicePlugin : public EditorPlugin {
public:
    uint32_t ListStringChoices(const char*, const char* propName, char** strings, uint32_t* count, uint32_t maxStrings,
                               uint32_t maxLength) override {
        // One plugin is asked about any property of its class; the ones it has no list for must be
        // declined here, not answered with an empty list.
        if (propName == nullptr || std::strcmp(propName, Property) != 0) return PLUGIN_NOT_HANDLED;
        for (const char* name : Names) AppendEditorChoice(name, strings, count, maxStrings, maxLength);
        return RESULT_OK;
    }
};

// Named arrays, because a string literal cannot be a template argument; the template compares
// their text, not their address.
constexpr char kTypeProperty[] = "Type";
constexpr char kReverbProperty[] = "ReverbType";
using PrecipPlugin = FixedChoicePlugin<kTypeProperty, kPrecipTypes>;
using SoundEnvPlugin = FixedChoicePlugin<kReverbProperty, kReverbTypes>;

// "SectorName": every compiled-in string-id name that starts with IDS_SECTOR, in table order.
class SectorPlugin : public EditorPlugin {
public:
    uint32_t ListStringChoices(const char*, const char* propName, char** strings, uint32_t* count, uint32_t maxStrings,
                               uint32_t maxLength) override {
        if (propName == nullptr || std::strcmp(propName, "SectorName") != 0) return PLUGIN_NOT_HANDLED;
        const StringIdTable::Row* rows = StringIdTable::Rows();
        // Only the first 10 characters are compared, so the bare prefix and any longer name both
        // pass.
        for (int i = 0; i < StringIdTable::Count(); ++i)
            if (std::strncmp(rows[i].name, kSectorNamePrefix, sizeof(kSectorNamePrefix) - 1) == 0)
                AppendEditorChoice(rows[i].name, strings, count, maxStrings, maxLength);
        return RESULT_OK;
    }
};

// Shared by Climbable and NoPlayerZone. PrepareBox also reads "Rotation", which has no row in this
// table.
PropertyDefinition g_SurfaceProps[] = {NoProperty(), LongProperty("Surface", -1.0f)};

// The three SA_ rows must be spelled as in kSectorAttributes, since Sector::OnPrecreate looks them
// up by those names.
PropertyDefinition g_SectorProps[] = {
    NoProperty(),
    LongProperty("Attrib", 0.0f, 0x60),
    BoolProperty("SA_Extraction", false, 0x40),
    BoolProperty("SA_BombTarget", false, 0x40),
    BoolProperty("SA_VIPExtraction", false, 0x40),
    TextProperty("Team", 0x2040),
    TextProperty("SectorName", 0x40000),
    TextProperty("SectorIcon", 0x4000),
};

// The defaults are repeated in ReadFogProperties for objects that lack a property; 128 and 65535
// must be changed in both places.
PropertyDefinition g_FogProps[] = {
    NoProperty(),
    ColourProperty("FogColor", 128.0f, 128.0f, 128.0f),
    RealProperty("ClipFarZ", 65535.0f),
    RealProperty("FogNearZ", 0.0f),
    RealProperty("FogFarZ", 0.0f),
    RealProperty("SkyFogNearZ", 0.0f),
    RealProperty("SkyFogFarZ", 0.0f),
};

PropertyDefinition g_NoObjectiveItemProps[] = {NoProperty()};

PropertyDefinition g_PrecipProps[] = {
    NoProperty(),
    TextProperty("Type", 0x20000, "Snow"),
    ColourProperty("Color", 255.0f, 255.0f, 255.0f),
    BoolProperty("TakeLight", false),
    RealProperty("Scale", 1.0f),
    RealProperty("Density", 1.0f),
};

PropertyDefinition g_SoundEnvProps[] = {
    NoProperty(),
    TextProperty("ReverbType", 0x20000, "GENERIC"),
    RealProperty("ReverbDepth", 0.0f),
    RealProperty("AirDensity", 0.0f),
    TextProperty("AmbientSound", 0x4000),
    TextProperty("AmbientBusySound", 0x4000),
    RealProperty("VolumePercent", 1.0f),
    RealProperty("AmbientFadeTime", 0.0f),
};

// A colour component as a byte: held to 0-255 before the cut, so that 300
// does not wrap to 44 and 255.9 stays 255.
uint8_t ColourByte(float value) {
    // Written as a negated test so that nan, for which every comparison is false, ends here as 0
    // along with negative values; converting nan to an integer is undefined.
    if (!(value > 0.0f)) return 0;
    return static_cast<uint8_t>(std::trunc(std::min(value, 255.0f)));
}

// A distance that is no number (nan, inf, too large for a float) keeps its
// default: the clients drop a fog message holding one.
void ReadReal(const char* name, float* out) {
    float value = 0.0f;
    // Nothing is written on failure, so the caller must have put the default in *out beforehand.
    if (g_pEngine->GetPropReal(name, &value) == RESULT_OK && std::isfinite(value)) *out = value;
}

// A missing property is treated as empty text and still goes through handle creation. The caller
// takes charge of the handle and must free it or pass it on.
StringHandle ReadTextHandle(const char* name, bool localised) {
    char text[PropertyValue::kTextSize] = {};
    if (g_pEngine->GetPropString(name, text, sizeof(text)) != RESULT_OK) text[0] = '\0';
    return localised ? UTIL_LoadString(text) : g_pEngine->CreateHString(text);
}

// The object's box from its position and half-extents.
void ReadBox(ObjectHandle object, Vector3* min, Vector3* max) {
    // Needs a live object, hence the calls from OnInitialUpdate. The box is axis-aligned: position
    // (100, 0, 0) with half-extents (24, 72, 24) gives (76, -72, -24) to (124, 72, 24).
    Vector3 position, dims;
    g_pEngine->GetObjectPos(object, &position);
    g_pEngine->GetObjectDims(object, &dims);
    *min = position - dims;
    *max = position + dims;
}

}  // namespace

ClassDefinition g_ClassDef_Climbable =
    MakeClassDefinition<Climbable>("Climbable", &g_ClassDef_BaseVirtual, 0, g_SurfaceProps);
ClassDefinition g_ClassDef_NoPlayerZone =
    MakeClassDefinition<NoPlayerZone>("NoPlayerZone", &g_ClassDef_BaseVirtual, 0, g_SurfaceProps);
ClassDefinition g_ClassDef_Sector =
    MakeClassDefinition<Sector>("Sector", &g_ClassDef_BaseVirtual, 0, g_SectorProps, &MakeEditorPlugin<SectorPlugin>);
ClassDefinition g_ClassDef_Fog = MakeClassDefinition<Fog>("Fog", &g_ClassDef_BaseVirtual, 0, g_FogProps);
ClassDefinition g_ClassDef_NoObjectiveItem =
    MakeClassDefinition<NoObjectiveItem>("NoObjectiveItem", &g_ClassDef_BaseVirtual, 0, g_NoObjectiveItemProps);
// Precip and SoundEnv add no handlers on the server, so their property rows and choice lists are
// all that is defined for them here.
ClassDefinition g_ClassDef_Precip =
    MakeClassDefinition<Precip>("Precip", &g_ClassDef_BaseClass, 0x2, g_PrecipProps, &MakeEditorPlugin<PrecipPlugin>);
ClassDefinition g_ClassDef_SoundEnv = MakeClassDefinition<SoundEnv>("SoundEnv", &g_ClassDef_BaseClass, 0x2,
                                                                    g_SoundEnvProps, &MakeEditorPlugin<SoundEnvPlugin>);

void PrepareVolumeRecord(ObjectCreateRecord* record, uint32_t flags, uint16_t containerCode) {
    // The "%s" keeps a percent sign in an object name from being read as a format, and the size
    // cuts a name too long for the field.
    std::snprintf(record->m_Filename, sizeof(record->m_Filename), "%s", record->m_Name);
    record->m_SkinNames[0][0] = '\0';
    // Flags are added to those already in the record, but the container code is overwritten; a
    // caller that wants to keep the code has to pass the record's own.
    record->m_Flags |= flags;
    record->m_ContainerCode = containerCode;
}

// Only the colour and ClipFarZ are preset here. The other four distances fall back on the initial
// values of FogSettings, because ReadReal leaves its target alone when it fails.
FogSettings ReadFogProperties() {
    FogSettings fog;
    fog.m_Red = fog.m_Green = fog.m_Blue = 128;
    fog.m_ClipFarZ = 65535.0f;
    Vector3 colour;
    if (g_pEngine->GetPropColour("FogColor", &colour) == RESULT_OK) {
        fog.m_Red = ColourByte(colour.x);
        fog.m_Green = ColourByte(colour.y);
        fog.m_Blue = ColourByte(colour.z);
    }
    ReadReal("ClipFarZ", &fog.m_ClipFarZ);
    ReadReal("FogNearZ", &fog.m_FogNearZ);
    ReadReal("FogFarZ", &fog.m_FogFarZ);
    ReadReal("SkyFogNearZ", &fog.m_SkyFogNearZ);
    ReadReal("SkyFogFarZ", &fog.m_SkyFogFarZ);
    return fog;
}

void SendFogMessage(ObjectHandle object, uint8_t id, const FogSettings& fog) {
    EngineMessage* message = g_pEngine->StartSpecialEffectMessage(object);
    if (message == nullptr) return;
    message->WriteByte(id);
    message->WriteByte(fog.m_Red);
    message->WriteByte(fog.m_Green);
    message->WriteByte(fog.m_Blue);
    // This order is the message layout: the id, red, green and blue bytes, then these five floats.
    // A reader has to take them in the same sequence.
    for (float value : {fog.m_ClipFarZ, fog.m_FogNearZ, fog.m_FogFarZ, fog.m_SkyFogNearZ, fog.m_SkyFogFarZ})
        message->WriteFloat(value);
    g_pEngine->EndMessage(message);
}

// ---------------------------------------------------------------------------
// Climbable and NoPlayerZone

void BoxVolume::PrepareBox(ObjectCreateRecord* record, uint32_t flags, uint16_t containerCode) {
    PrepareVolumeRecord(record, flags, containerCode);
    g_pEngine->GetPropRotation("Rotation", &m_Rotation);
    // The editor's facing now lives in m_Rotation alone. With the model left unturned, the
    // axis-aligned box from ReadBox fits it.
    record->m_Rotation = Rotation();
}

void BoxVolume::OnInitialUpdate(uint32_t /*precreateBits*/) {
    g_pEngine->SetDeactivationMode(m_hObject, kInactiveMode);
    // Measured once, so both corners are meaningless before this call and do not follow the object
    // if it moves later.
    ReadBox(m_hObject, &m_BoxMin, &m_BoxMax);
}

void Climbable::OnPrecreate(ObjectCreateRecord* record) {
    if (record == nullptr) return;
    PrepareBox(record, kClimbableFlags, kVolumeClimbable);
}

void NoPlayerZone::OnPrecreate(ObjectCreateRecord* record) {
    if (record == nullptr) return;
    // Passing the record's own code back makes the overwrite in PrepareVolumeRecord change
    // nothing.
    PrepareBox(record, kNoPlayerZoneFlags, record->m_ContainerCode);
    record->m_Flags2 |= kNoPlayerZoneFlags2;
}

// ---------------------------------------------------------------------------
// Sector

Sector::~Sector() {
    // The engine pointer may already be gone when objects are destroyed. Only the object's own
    // name is freed; the sector and team names went to the registry with the record.
    if (m_hName && g_pEngine) g_pEngine->FreeHString(m_hName);
    m_hName = nullptr;
}

void Sector::OnPrecreate(ObjectCreateRecord* record) {
    if (record == nullptr) return;
    PrepareVolumeRecord(record, kTouchVolumeFlags, kVolumeSector);
    SectorRecord sector;
    for (uint32_t bit = 0; bit < std::size(kSectorAttributes); ++bit) {
        bool set = false;
        // An absent attribute leaves its bit as SectorRecord set it, while a present one forces it
        // on or off. Bit n belongs to entry n: extraction and VIP extraction alone give 1 | 4 = 5.
        if (g_pEngine->GetPropBool(kSectorAttributes[bit], &set) != RESULT_OK) continue;
        sector.m_Flags = set ? (sector.m_Flags | (1u << bit)) : (sector.m_Flags & ~(1u << bit));
    }
    m_hName = ReadTextHandle("Name", false);
    sector.m_Name = ReadTextHandle("SectorName", true);
    sector.m_TeamName = ReadTextHandle("Team", false);
    sector.m_Active = 1;
    // The registry keeps a copy, so from here on changes must go through m_pRecord; the local
    // sector no longer counts.
    m_pRecord = WorldVolumes::AddSector(sector);
    if (m_pRecord == nullptr) {
        // A refused record's strings stay ours.
        g_pEngine->FreeHString(sector.m_Name);
        g_pEngine->FreeHString(sector.m_TeamName);
        return;
    }
    // The object does not exist yet and cannot be measured, so the box has no extent until
    // OnInitialUpdate fills it.
    m_pRecord->m_BoxMin = m_pRecord->m_BoxMax = Vector3();
}

void Sector::OnInitialUpdate(uint32_t /*precreateBits*/) {
    g_pEngine->SetDeactivationMode(m_hObject, kInactiveMode);
    if (m_pRecord) {
        ReadBox(m_hObject, &m_pRecord->m_BoxMin, &m_pRecord->m_BoxMax);
        m_pRecord->m_Object = m_hObject;
    }
    // Looked up once, so that OnTouch need not search by name at each contact. OnTouch ignores
    // everything while this is null.
    m_hActorClass = g_pEngine->GetClass("Actor");
}

void Sector::OnTouch(ObjectHandle other, uint32_t forceBits) {
    if (other == nullptr || m_hActorClass == nullptr) return;
    const ClassHandle cls = g_pEngine->GetObjectClass(other);
    if (cls == nullptr || !g_pEngine->IsKindOf(cls, m_hActorClass)) return;
    // The touch is turned round: the character gets this sector's handle as the other party and
    // does the noting itself. The cast yields null for an object that is not a BaseVirtual.
    if (auto* character = dynamic_cast<BaseVirtual*>(g_pEngine->HandleToObject(other)))
        character->OnTouch(m_hObject, forceBits);
}

// Walks the world objects and lets the cast pick out the sectors; one the registry refused has no
// record and is skipped. Only m_Active is restored, while flags, names and box stay.
void Sectors_ResetAll() {
    WorldObjectWalk walk;
    for (ObjectHandle object = walk.Next(); object; object = walk.Next())
        if (auto* sector = dynamic_cast<Sector*>(g_pEngine->HandleToObject(object)); sector && sector->m_pRecord)
            sector->m_pRecord->m_Active = 1;
}

void Sector::OnMessage(ObjectHandle /*sender*/, uint8_t id, EngineMessage* reader) {
    if (id != MID_SET_ACTIVE || reader == nullptr) return;
    const uint8_t value = reader->ReadByte();
    // An overrun shows only after the read, so the byte must not be used before this test; a
    // message too short would otherwise switch the sector.
    if (reader->IsOverrun() || m_pRecord == nullptr) return;
    // The message value is the inverse of m_Active: 0 stores 1 and 1 stores 0. Any other value,
    // such as 2, changes nothing.
    if (value == 0) m_pRecord->m_Active = 1;
    else if (value == 1) m_pRecord->m_Active = 0;
}

// ---------------------------------------------------------------------------
// Fog and NoObjectiveItem

void Fog::OnPrecreate(ObjectCreateRecord* record) {
    if (record == nullptr) return;
    PrepareVolumeRecord(record, kTouchVolumeFlags, kVolumeFog);
    m_pRecord = WorldVolumes::AddFog(ReadFogProperties());
}

void Fog::OnInitialUpdate(uint32_t /*precreateBits*/) {
    // Sent here and not in OnPrecreate because the message is started on the object's handle. Fog
    // the registry refused is not announced.
    if (m_pRecord) SendFogMessage(m_hObject, MID_FOG_VOLUME, *m_pRecord);
}

void NoObjectiveItem::OnPrecreate(ObjectCreateRecord* record) {
    if (record == nullptr) return;
    PrepareVolumeRecord(record, kNoObjectiveItemFlags, kVolumeNoObjectiveItem);
    // The record is a single 32-bit value that starts at 0, not a structure as for sectors and
    // fog.
    m_pRecord = WorldVolumes::AddNoObjectiveItem(0);
}

void NoObjectiveItem::OnInitialUpdate(uint32_t /*precreateBits*/) {
    g_pEngine->SetDeactivationMode(m_hObject, kInactiveMode);
}
