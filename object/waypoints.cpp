/*
 * Loads the data of AI path nodes from the level and answers questions about it. OnPrecreate
 * copies the editor properties into members, where a missing or unusable one leaves the member's
 * default; NodeFlags, IsCheckpoint and the link getters then only read those members. Texts are
 * held as engine string handles, created through ReadText and released by the destructor. The
 * class definition for hostage hiding places, with its single property, is registered here too.
 */
#include "object/waypoints.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "common/engine_binding.h"
#include "object/class_registry.h"

namespace {

// Init takes three vector components before the number and the text, so each helper fills only the
// slot its property type uses.
PropertyDefinition Real(const char* name, float value, uint32_t flags) {
    return PropertyDefinition().Init(name, PROP_NUMBER, 0, 0, 0, value, "", flags);
}
PropertyDefinition Flag(const char* name) { return PropertyDefinition().Init(name, PROP_BOOL, 0, 0, 0, 0, "", 0); }
PropertyDefinition Text(const char* name, const char* value, uint32_t flags) {
    return PropertyDefinition().Init(name, PROP_TEXT, 0, 0, 0, 0, value, flags);
}

PropertyDefinition g_WayPointProps[] = {
    NoProperty(),
    Real("Radius", 100.0f, 0x2),
    Flag("IsDoor"),
    Flag("IsBreakable"),
    Flag("IsJump"),
    Flag("IsCrouch"),
    Flag("IsLadder"),
    Text("CheckPointType", "None", 0x20000),
    Real("WaitTime", 0.0f, 0),
    Text("TeamLink", "", 0x2000),
    Text("ObjectiveLink", "", 0x2000),
};

PropertyDefinition g_HostageHideProps[] = {
    NoProperty(),
    PropertyDefinition().Init("Dims", PROP_VECTOR, 24.0f, 72.0f, 24.0f, 0, "", 0x1004005),
};

// OnPrecreate compares against these texts letter for letter, "SpiperNest" included. An entry
// changed only here would still be offered by the editor but match no checkpoint kind.
const char* const kCheckpointTypes[] = {"None", "BotCheckPoint", "NPCCheckPoint", "SpiperNest"};

// The editor's list of checkpoint kinds.
class aiWayPointPlugin : public EditorPlugin {
public:
    uint32_t ListStringChoices(const char*, const char* propName, char** strings, uint32_t* count,
                               uint32_t maxStrings, uint32_t maxLength) override {
        if (propName == nullptr || std::strcmp(propName, "CheckPointType") != 0) return PLUGIN_NOT_HANDLED;
        for (const char* type : kCheckpointTypes) AppendEditorChoice(type, strings, count, maxStrings, maxLength);
        return RESULT_OK;
    }
};

// A string property as a new handle; the handle stays as it was when the property is absent.
void ReadText(const char* name, StringHandle* out) {
    char text[PropertyValue::kTextSize] = {};
    if (g_pEngine->GetPropString(name, text, sizeof(text)) != RESULT_OK) return;
    // The old handle is released only once the new text has been read, so *out must be null or a
    // live handle on entry. A property that is present but empty still replaces it.
    if (*out) g_pEngine->FreeHString(*out);
    *out = g_pEngine->CreateHString(text);
}

void ReadFlag(const char* name, int32_t* out) {
    bool value = false;
    if (g_pEngine->GetPropBool(name, &value) == RESULT_OK) *out = value ? 1 : 0;
}

}  // namespace

ClassDefinition g_ClassDef_aiWayPoint = MakeClassDefinition<aiWayPoint>(
    "aiWayPoint", &g_ClassDef_BaseVirtual, 0x10, g_WayPointProps, &MakeEditorPlugin<aiWayPointPlugin>);
ClassDefinition g_ClassDef_aiHostageHide =
    MakeClassDefinition<aiHostageHide>("aiHostageHide", &g_ClassDef_BaseVirtual, 0x10, g_HostageHideProps);

aiWayPoint::~aiWayPoint() {
    // Handles can be released only through the engine, so without it they are left alone.
    if (!g_pEngine) return;
    // Looping over the members' addresses lets each one be cleared as well as freed.
    for (StringHandle* handle : {&m_hNextWaypoint, &m_hTeamLink, &m_hObjectiveLink, &m_hName}) {
        if (*handle) g_pEngine->FreeHString(*handle);
        *handle = nullptr;
    }
}

// "IsCover" and "NextWaypoint" have no property rows; a world file may still carry them.
void aiWayPoint::OnPrecreate(ObjectCreateRecord* /*record*/) {
    ReadText("Name", &m_hName);
    // A radius or wait that is no number (nan, inf, too large for a float)
    // keeps its default, and so does a negative radius: no node would link to
    // it, and no walker would ever count as there.
    float radius = 0.0f;
    // Zero passes the test; -1 leaves m_Radius as it was.
    if (g_pEngine->GetPropReal("Radius", &radius) == RESULT_OK && std::isfinite(radius) && radius >= 0.0f)
        m_Radius = radius;
    ReadFlag("IsDoor", &m_IsDoor);
    ReadFlag("IsBreakable", &m_IsBreakable);
    ReadFlag("IsCover", &m_IsCover);
    ReadFlag("IsJump", &m_IsJump);
    ReadFlag("IsLadder", &m_IsLadder);
    ReadFlag("IsCrouch", &m_IsCrouch);
    char type[PropertyValue::kTextSize] = {};
    if (g_pEngine->GetPropString("CheckPointType", type, sizeof(type)) == RESULT_OK) {
        // At most one of the three comes out true, and "None" or an unknown text clears them all.
        // If the property is absent the block is skipped and the defaults stand.
        m_IsBotCheckpoint = std::strcmp(type, "BotCheckPoint") == 0;
        m_IsNpcCheckpoint = std::strcmp(type, "NPCCheckPoint") == 0;
        m_IsSniperNest = std::strcmp(type, "SpiperNest") == 0;
    }
    ReadText("NextWaypoint", &m_hNextWaypoint);
    float wait = 0.0f;
    if (g_pEngine->GetPropReal("WaitTime", &wait) == RESULT_OK && std::isfinite(wait)) m_WaitTime = wait;
    // Must come after the CheckPointType block, which sets what this asks. Ordinary nodes get no
    // link handles, even if the level gives them link texts.
    if (IsAnyCheckpoint()) {
        ReadText("TeamLink", &m_hTeamLink);
        ReadText("ObjectiveLink", &m_hObjectiveLink);
    }
}

// The traits are independent and may combine, so a crouch-height door carries both PATHNODE_DOOR
// and PATHNODE_CROUCH. Checkpoint kinds are not part of the mask; IsCheckpoint reports those.
uint32_t aiWayPoint::NodeFlags() const {
    return (m_IsDoor ? PATHNODE_DOOR : 0) | (m_IsBreakable ? PATHNODE_BREAKABLE : 0) |
           (m_IsCover ? PATHNODE_COVER : 0) | (m_IsJump ? PATHNODE_JUMP : 0) | (m_IsCrouch ? PATHNODE_CROUCH : 0) |
           (m_IsLadder ? PATHNODE_LADDER : 0);
}

// Takes one kind per call, not a mask; an unknown value is answered with false.
bool aiWayPoint::IsCheckpoint(int32_t kind) const {
    switch (kind) {
        case CHECKPOINT_BOT: return m_IsBotCheckpoint != 0;
        case CHECKPOINT_NPC: return m_IsNpcCheckpoint != 0;
        case CHECKPOINT_SNIPER_NEST: return m_IsSniperNest != 0;
        default: return false;
    }
}

// Both getters need a live engine, with no test as in the destructor. For a node that is no
// checkpoint, OnPrecreate leaves the handle at its initial value, and that is what gets passed on.
const char* aiWayPoint::TeamLink() const { return g_pEngine->GetHStringText(m_hTeamLink); }
const char* aiWayPoint::ObjectiveLink() const { return g_pEngine->GetHStringText(m_hObjectiveLink); }
