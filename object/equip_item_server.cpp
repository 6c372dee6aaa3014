// The server item's own uses: healing, the knife, the detector, the bomb
// defusing kit, worn devices and charge detonation; its class records and
// the equipment spawner. Throws, launches and placements live in
// equip_item_throws.cpp.
#include "object/equip_item_server.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/engine_binding.h"
#include "common/log.h"
#include "common/message_ids.h"
#include "common/user_flags.h"
#include "common/util.h"
#include "object/actor.h"
#include "object/ai_services.h"
#include "object/class_registry.h"
#include "object/game_server_shell.h"
#include "object/gun_server.h"
#include "object/object_lists.h"
#include "object/player_damage_decals.h"
#include "object/server_seams.h"
#include "object/server_utils.h"
#include "object/team.h"

namespace {

// The single %s takes the owner's name when CheckAttackOrigin builds the report.
constexpr const char* kKnifeFarText =
    "CHEATER?!: Player %s is trying to knife when his body(on the server) is over 10ft away.";
// Passed to ReportCheat as its line argument, so a report from the primary attack can be told from
// one raised by the secondary attack.
constexpr int kKnifePrimaryLine = 617;
constexpr int kKnifeStabLine = 947;
// Greatest distance, inclusive, between the attack origin a client sends and the server's own
// position for the body.
constexpr float kKnifeCheckReach = 240.0f;

constexpr uint32_t kEquipSendOwner = 1;
constexpr float kHealStep = 10.0f;
constexpr float kHealReach = 150.0f;
// Shortest gaps between two heals of kHealStep: at most 10 points every 0.7 for a patient, every
// 1.5 for the medic himself.
constexpr float kHealOtherInterval = 0.7f;
constexpr float kHealSelfInterval = 1.5f;
constexpr int32_t kReviveCash = 200;
constexpr int32_t kHealCash = 25;
constexpr int32_t kEventRevive = 14;
constexpr int32_t kEventHealOther = 15;
constexpr int32_t kEventHealSelf = 16;
constexpr int32_t kLifeAlive = 3;

constexpr float kKnifeReach = 115.0f;
// Longer than kKnifeReach on purpose: the first ray only has to meet the object within 115, and
// the model nodes may lie deeper behind that point, up to 150 from the eye.
constexpr float kKnifeNodeReach = 150.0f;
constexpr float kStabDamage = 45.0f;
constexpr float kSlashDamage = 25.0f;
constexpr uint32_t kKnifeFlags = 7;
constexpr uint32_t kKnifeNodesCharacter = 3;
constexpr uint32_t kKnifeNodesObject = 1;
constexpr uint32_t kFlags1HitBoxes = 0x4000;
constexpr uint32_t kKnifeNodeHits = 8;
constexpr float kDegreesToRadians = 3.14159265f / 180.0f;
// The kinds given to the team's scan record when the detector is drawn and when it is put away.
// The two calls must stay paired, or the record keeps the player in the wrong kind.
constexpr int32_t kLsdKindUp = 2;
constexpr int32_t kLsdKindDown = 1;

// Shared by the item and its spawner, whose OnPrecreate methods both read EquipmentId from it.
PropertyDefinition g_EquipItemProps[] = {
    NoProperty(),
    TextProperty("EquipmentId", 0x20000),
    TextProperty("PlaceHolder", 0x4000),
};

// Fills the editor's choice list for EquipmentId with the names in the equipment table. Any other
// property, or a null name, is reported as not handled.
class EquipNamePlugin : public EditorPlugin {
public:
    uint32_t ListStringChoices(const char*, const char* propName, char** strings, uint32_t* count,
                               uint32_t maxStrings, uint32_t maxLength) override {
        if (propName == nullptr || std::strcmp(propName, "EquipmentId") != 0) return PLUGIN_NOT_HANDLED;
        return EquipItemServer::ListEquipmentNames(strings, count, maxStrings, maxLength);
    }
};

bool IsFinite3(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The medic's ray meets only shown characters; the medic himself and world
// polygons let it through.
bool HealRayFilter(ObjectHandle object, void* medic) {
    if (object == static_cast<ObjectHandle>(medic)) return false;
    const uint32_t flags = g_pEngine->GetObjectUserFlags(object);
    return (flags & UF_CHARACTER) && (flags & UF_USABLE);
}
bool HealRayPassesPolygons(PolyHandle, void*) { return false; }

// The scan record of the owner's team, or null when there is no owner, no game shell, or a team
// number outside 0 to 3. The range test comes before the index, so a character without a valid
// team never reaches the array.
TeamLSDData* OwnerScanRecord(const CharacterBase* owner) {
    if (owner == nullptr || g_pGameServerShell == nullptr) return nullptr;
    const int32_t team = owner->GetTeam();
    return team >= 0 && team < 4 ? &g_pGameServerShell->m_TeamLSD[team] : nullptr;
}

}  // namespace

// Both classes use the same property table and plugin, so a placed item and a spawner offer the
// same equipment names.
ClassDefinition g_ClassDef_EquipItemServer = MakeClassDefinition<EquipItemServer>(
    "EquipItemServer", &g_ClassDef_BaseClass, 0, g_EquipItemProps, &MakeEditorPlugin<EquipNamePlugin>);
ClassDefinition g_ClassDef_EquipItemSpawner = MakeClassDefinition<EquipItemSpawner>(
    "EquipItemSpawner", &g_ClassDef_BaseClass, 0, g_EquipItemProps, &MakeEditorPlugin<EquipNamePlugin>);

// Appends names after those already counted in *count, which is not reset here. With *count at 2
// and maxStrings at 5, at most three names are added. A null slot ends the list early, and a name
// longer than maxLength - 1 characters is cut.
uint32_t EquipItemServer::ListEquipmentNames(char** strings, uint32_t* count, uint32_t maxStrings,
                                             uint32_t maxLength) {
    if (strings == nullptr || count == nullptr || maxLength == 0) return RESULT_OK;
    EquipmentTable::Bind();
    for (uint32_t row = 0; row < EquipmentTable::Count() && *count < maxStrings; ++row) {
        if (strings[*count] == nullptr) break;
        std::snprintf(strings[*count], maxLength, "%s", EquipmentTable::Get(row)->m_Name);
        ++*count;
    }
    return RESULT_OK;
}

// Exact, case-sensitive match; the first row wins if a name occurs twice. Row 0 is a valid answer,
// so callers must test for >= 0 and not for non-zero.
int32_t EquipItemServer::FindRow(const char* name) {
    if (name == nullptr) return -1;
    EquipmentTable::Bind();
    for (uint32_t row = 0; row < EquipmentTable::Count(); ++row) {
        if (std::strcmp(EquipmentTable::Get(row)->m_Name, name) == 0) return static_cast<int32_t>(row);
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Life of the item

EquipItemServer::EquipItemServer() = default;

// Only remembers the table row; the id itself is set in OnInitialUpdate. An item without the
// property, or with an unknown name, keeps -1 and waits for a SetItemId call, as the one from the
// spawner's Respawn.
void EquipItemServer::OnPrecreate(ObjectCreateRecord* record) {
    ItemBase::OnPrecreate(record);
    char name[PropertyValue::kTextSize] = {};
    m_PlacedRow = -1;
    if (g_pEngine->GetPropString("EquipmentId", name, sizeof(name)) == RESULT_OK) m_PlacedRow = FindRow(name);
}

void EquipItemServer::OnInitialUpdate(uint32_t /*precreateBits*/) {
    // Equipment ids start at kItemFirstEquipmentId, so row 0 becomes that id and row 2 the id two
    // above it. Respawn relies on the same sum.
    if (m_PlacedRow >= 0) SetItemId(static_cast<uint32_t>(m_PlacedRow) + kItemFirstEquipmentId);
    InitPhysics();
}

// Null both without an owner and for an owner that is not an Actor, so callers need one test only.
Actor* EquipItemServer::GetOwnerActor() const { return dynamic_cast<Actor*>(m_pOwner); }

// A medic pack changes its look once somebody holds it: piece 1 is shown and piece 0 hidden.
// Taking the owner away leaves the pieces as they are.
void EquipItemServer::SetOwner(CharacterBase* owner) {
    ItemBase::SetOwner(owner);
    if (owner != nullptr && GetItemId() == ITEM_MEDIC_PACK && m_hObject != nullptr) {
        g_pEngineModel->SetPieceHidden(m_hObject, 1, false);
        g_pEngineModel->SetPieceHidden(m_hObject, 0, true);
    }
}

// Clears what belongs to the item's previous use. It must run after the base has taken the new id,
// because the piece test reads GetItemId(). Hiding piece 1 of the Remote C4 matches what Activate
// shows outside detonator mode.
void EquipItemServer::CommonReset() {
    m_LinkedGrenade.Clear();
    m_WireCode = m_FirstHint = m_SecondHint = kNoWire;
    if (GetItemId() == ITEM_REMOTE_C4 && m_hObject != nullptr) g_pEngineModel->SetPieceHidden(m_hObject, 1, true);
}

void EquipItemServer::SetItem(uint32_t id, uint32_t usesWanted, uint32_t options) {
    EquipItemBase::SetItem(id, usesWanted, options);
    CommonReset();
}

void EquipItemServer::SetItemIdWithData(uint32_t id, uint32_t usesWanted) {
    EquipItemBase::SetItem(id, usesWanted, 0);
    CommonReset();
}

// Toggles the worn device and tells whether its state really changed, so a caller can see a toggle
// that had no effect.
bool EquipItemServer::UpdateVisionItem() {
    const int32_t before = m_State;
    ToggleWorn(nullptr);
    return m_State != before;
}

// The linked grenade is released before the base step runs.
void EquipItemServer::Reapply() {
    if (GrenadeBase* grenade = m_LinkedGrenade.Get()) ObjectLists::ReleaseGrenade(grenade);
    EquipItemBase::Reapply();  // a worn device in use is switched off first
}

void EquipItemServer::Hide() {
    // Only a device that is on is toggled: toggling one that is off would switch it on. This has
    // to come before Clear(), while the item's id and state can still be read.
    if ((GetTableFlags() & kEquipFlagWorn) && m_State == EQUIP_STATE_WORN_ON) UpdateVisionItem();
    Clear();
}

// The base step runs first and its deploy value is returned unchanged; the rest only brings the
// scan record or the model into line with the item now in hand.
float EquipItemServer::Activate() {
    const float deploy = EquipItemBase::Activate();
    const uint32_t id = GetItemId();
    if (id == ITEM_LIFE_SIGNS_DETECTOR) {
        if (TeamLSDData* record = OwnerScanRecord(m_pOwner)) record->SetSource(m_pOwner->GetPlayerIndex(), kLsdKindUp);
    } else if (id == ITEM_REMOTE_C4 && m_hObject != nullptr) {
        // The two pieces are opposites: in detonator mode piece 1 is shown and piece 0 hidden,
        // otherwise the other way round.
        g_pEngineModel->SetPieceHidden(m_hObject, 1, !m_DetonatorMode);
        g_pEngineModel->SetPieceHidden(m_hObject, 0, m_DetonatorMode != 0);
    }
    return deploy;
}

// Putting the defusing kit away lets go of the bomb, and tells the owner
// once: a kit put away twice on its way out (a drop takes it out of the hand
// after laying it down) says nothing the second time, and the bomb's own
// release tells its carrier in place of the kit.
float EquipItemServer::Deactivate() {
    // Read ahead of the base call, so the test below knows whether the kit was in the hand on
    // entry.
    const bool wasActive = m_Active != 0;
    float stow = EquipItemBase::Deactivate();
    const uint32_t id = GetItemId();
    if (id == ITEM_C4_DIFFUSE_BOMB) {
        // With the code gone, CutWire accepts no wire as right until SetCountdown draws a new one.
        m_WireCode = m_FirstHint = m_SecondHint = kNoWire;
        GrenadeBase* bomb = KitBomb();
        // With no bomb to let go of, 0 is returned in place of the base's stow value.
        if (bomb == nullptr) return 0.0f;
        if (!wasActive) return stow;
        // True when ReleaseCarrier will itself tell this owner: he is the bomb's carrier and the
        // fuse is running. Otherwise the message is sent here. A carrier whose bomb has fuse end 0
        // gets a 0 byte; an owner who is not the carrier, with the fuse end at 42, gets a 1.
        const bool releaseTells = bomb->GetCarrier() != nullptr && bomb->GetCarrier() == GetOwnerActor() &&
                                  bomb->GetFuseEnd() != 0.0f;
        ClientHandle client = m_pOwner ? m_pOwner->GetClient() : nullptr;
        if (client != nullptr && !releaseTells) {
            if (EngineMessage* message = NewServerMessage()) {
                message->WriteObject(bomb->m_hObject);
                message->WriteByte(bomb->GetFuseEnd() != 0.0f ? 1 : 0);
                SendServerMessage(message, MID_BOMB_FX, client, kEquipSendOwner);
            }
        }
        // Has to follow the test above, which still needs the carrier. It also runs for owners
        // without a client, who are sent no message.
        bomb->ReleaseCarrier();
    } else if (id == ITEM_LIFE_SIGNS_DETECTOR) {
        if (TeamLSDData* record = OwnerScanRecord(m_pOwner))
            record->SetSource(m_pOwner->GetPlayerIndex(), kLsdKindDown);
    }
    return stow;
}

// Drawing the wire code is part of setting the kit's countdown.
void EquipItemServer::SetCountdown(float length, float start) {
    EquipItemBase::SetCountdown(length, start);
    // 21 is a multiple of 3, so each code takes seven of the 21 remainders and all three are
    // equally likely for an even draw. A draw of 40 gives 19, then wire code 1.
    m_WireCode = static_cast<int32_t>(UTIL_Random() % 21 % 3);
}

// Decides whether a local input may act. For the gated items a client's use arrives as a message
// through UsePrimary or UseSecondary, so acting on the input as well would step the item twice.
// Items held by characters without a client, or by nobody, act at once, and m_ForcedUse opens the
// gate while OnOwnerDeath runs.
bool EquipItemServer::InputsAct() const {
    const uint32_t id = GetItemId();
    const bool gated = m_RowKind == ITEM_KIND_GRENADE || id == ITEM_KNIFE || id == ITEM_C4_DIFFUSE_BOMB ||
                       id == ITEM_LIFE_SIGNS_DETECTOR || id == ITEM_REMOTE_C4 || id == ITEM_LAW;
    if (!gated || m_ForcedUse) return true;
    return m_pOwner == nullptr || m_pOwner->GetClient() == nullptr;
}

// Runs one of the base class's state steps and returns the action it reports. The code starts as
// NONE, so a step that writes nothing counts as no action. A PRIME result also stamps the time the
// charge began.
int32_t EquipItemServer::Step(void (EquipItemBase::*step)(int32_t*)) {
    int32_t code = EQUIP_ACTION_NONE;
    (this->*step)(&code);
    if (code == EQUIP_ACTION_PRIME) m_ChargeStart = m_Now;
    return code;
}

EquipItemServer* EquipItemServer::FromHandle(ObjectHandle object) {
    return object ? dynamic_cast<EquipItemServer*>(g_pEngine->HandleToObject(object)) : nullptr;
}

// A handle that is not an equipment item gives a default-made Vector3, with no sign of failure.
Vector3 EquipItemServer::PositionOf(ObjectHandle object) {
    Vector3 position;
    if (FromHandle(object) != nullptr) g_pEngine->GetObjectPos(object, &position);
    return position;
}

// Returns the first live bomb in list order, or null when none is planted.
GrenadeBase* EquipItemServer::FindPlantedBomb() {
    for (GrenadeBase* g = ObjectLists::NextGrenade(nullptr); g; g = ObjectLists::NextGrenade(g)) {
        if (g->IsLive() && g->GetKind() == GRENADE_BOMB) return g;
    }
    return nullptr;
}

// A kit never bound to a bomb takes whichever one is planted. A kit that was bound answers only
// for its own: if that bomb is gone, no longer live or of another kind, the result is null and not
// some other bomb.
GrenadeBase* EquipItemServer::KitBomb() const {
    if (m_KitBomb.m_hObject == nullptr) return FindPlantedBomb();
    GrenadeBase* bomb = m_KitBomb.Get();
    return bomb != nullptr && bomb->IsLive() && bomb->GetKind() == GRENADE_BOMB ? bomb : nullptr;
}

// Sends the owner's client one byte, the item id, under message number id. Owners without a client
// are skipped silently.
void EquipItemServer::SendItemByte(uint8_t id) {
    ClientHandle client = m_pOwner ? m_pOwner->GetClient() : nullptr;
    if (client == nullptr) return;
    EngineMessage* message = NewServerMessage();
    if (message == nullptr) return;
    message->WriteByte(static_cast<uint8_t>(GetItemId()));
    SendServerMessage(message, id, client, kEquipSendOwner);
}

// ---------------------------------------------------------------------------
// Inputs

void EquipItemServer::OnPrimary() {
    // InputsAct must be asked first: Step moves the item's state, so a refused input may not reach
    // it.
    if (!InputsAct() || Step(&EquipItemBase::UpdatePrimary) != EQUIP_ACTION_START) return;
    const bool withClient = m_pOwner != nullptr && m_pOwner->GetClient() != nullptr;
    switch (GetItemId()) {
        // Zero lies before any running clock, so the first heal is due in the next Update without
        // waiting out an interval.
        case ITEM_MEDIC_PACK: m_NextHealTime = 0.0f; break;
        case ITEM_LAW:
            if (!withClient && m_State == EQUIP_STATE_ACTION) LaunchLaw(nullptr, nullptr);
            break;
        case ITEM_REMOTE_C4:
            // Both tests read the state after the step. Outside detonator mode the press places a
            // charge, in detonator mode it sets the placed ones off.
            if (!m_DetonatorMode && m_State == EQUIP_STATE_ACTION && !withClient) {
                PlaceCharge();
            } else if (m_DetonatorMode && m_State == EQUIP_STATE_IN_USE) {
                DetonatePlacedCharges();
            }
            break;
        case ITEM_TIMED_C4:
            if (m_State == EQUIP_STATE_ACTION && !withClient) PlaceCharge();
            break;
        case ITEM_KNIFE: KnifeAttack(nullptr, nullptr); break;
        case ITEM_C4_DIFFUSE_BOMB:
            // Without a planted bomb there is nothing to defuse.
            if (m_State == EQUIP_STATE_IN_USE && m_Now >= m_CountdownEnd) {
                if (GrenadeBase* bomb = KitBomb()) {
                    bomb->DetonateBomb();
                    UpdatePrimary(nullptr);
                }
            }
            break;
        case ITEM_LIFE_SIGNS_DETECTOR:
            if (m_pOwner) UTIL_CycleState(OwnerScanRecord(m_pOwner), m_pOwner->GetPlayerIndex(), 0);
            break;
        default: break;
    }
}

// Compares the origin a client claims with the position the server holds for his body. One 200
// units away is accepted, one 300 away is reported and refused. Without an Actor as owner it
// refuses with no report.
bool EquipItemServer::CheckAttackOrigin(const Vector3& origin, int line) {
    Actor* owner = GetOwnerActor();
    if (owner == nullptr) return false;
    Vector3 body;
    g_pEngine->GetObjectPos(owner->m_hObject, &body);
    // A non-finite origin is no closer than a far one.
    if (IsFinite3(origin) && (origin - body).Length() <= kKnifeCheckReach) return true;
    char text[256];
    std::snprintf(text, sizeof(text), kKnifeFarText, owner->GetName());
    ReportCheat(line, text);
    return false;
}

// Each item reads its fields before its step runs: a short message changes nothing.
void EquipItemServer::UsePrimary(EngineMessage* reader) {
    if (reader == nullptr) return;
    // Kept from before the step, so the second switch handles the same item whose fields were
    // read.
    const uint32_t id = GetItemId();
    Vector3 origin;
    Vector3 direction;
    uint8_t value = 0;
    // Raising the LAW sends no aim (and launches nothing): only a raised one reads it.
    const bool aimedLaw = id == ITEM_LAW && m_State != EQUIP_STATE_READY;
    switch (id) {
        case ITEM_KNIFE:
            origin = reader->ReadVectorC();
            UTIL_ReadDirection(reader, &direction);
            break;
        case ITEM_REMOTE_C4:
        case ITEM_C4_DIFFUSE_BOMB: value = reader->ReadByte(); break;
        case ITEM_LAW:
            if (!aimedLaw) break;
            origin = reader->ReadVectorC();
            direction = reader->ReadVectorB();
            break;
        default: break;
    }
    if (reader->IsOverrun()) return;
    // Tested before the step, so a refused direction leaves the LAW raised and unfired.
    if (aimedLaw && !CheckClientDirection(&direction, kLawDirectionLine)) return;

    if (Step(&EquipItemBase::UpdatePrimary) != EQUIP_ACTION_START) return;
    switch (id) {
        case ITEM_KNIFE:
            // The step has already run by now: a refused origin costs the player the stroke but
            // hurts nobody.
            if (CheckAttackOrigin(origin, kKnifePrimaryLine)) KnifeAttack(&origin, &direction);
            break;
        case ITEM_REMOTE_C4:
            // The byte sent must agree with the server's own state: START counts only outside
            // detonator mode, THROW only inside it. A THROW that arrives outside detonator mode
            // does nothing here.
            if (!m_DetonatorMode && m_State == EQUIP_STATE_ACTION && value == EQUIP_ACTION_START) {
                if (m_pOwner != nullptr && m_pOwner->GetClient() == nullptr) PlaceCharge();
            } else if (m_DetonatorMode && m_State == EQUIP_STATE_IN_USE && value == EQUIP_ACTION_THROW) {
                DetonatePlacedCharges();
            }
            break;
        case ITEM_C4_DIFFUSE_BOMB:
            if (m_State == EQUIP_STATE_IN_USE) CutWire(value);
            break;
        case ITEM_LAW:
            if (aimedLaw && m_State == EQUIP_STATE_ACTION) LaunchLaw(&origin, &direction);
            break;
        default: break;
    }
}

// The right wire defuses the bomb; any other value sets it off. A kit with no
// wire code drawn (put away, then drawn again) has no right wire.
void EquipItemServer::CutWire(int32_t wire) {
    // With wire code 1, wire 1 defuses, while 0 and 2 explode. Without a live bomb nothing happens
    // and the kit does not step.
    GrenadeBase* bomb = KitBomb();
    if (bomb == nullptr) return;
    // The second test keeps an undrawn code from counting as a match.
    if (wire == m_WireCode && m_WireCode != kNoWire) {
        // Despite its name this is the defusing call; the blast is Explode() below.
        bomb->DetonateBomb();
    } else {
        // The kit is marked gone before the blast, which may kill its owner while this call is
        // still running.
        m_Present = 0;
        bomb->Explode(nullptr);
    }
    UpdatePrimary(nullptr);
}

// Cuts a wire without a client message. The bomb is looked up before the step, so a kit with
// nothing to defuse keeps its state. True means that a wire was cut, not that it was the right
// one.
bool EquipItemServer::TryDefuse(int32_t wire) {
    if (GetItemId() != ITEM_C4_DIFFUSE_BOMB || m_State != EQUIP_STATE_IN_USE) return false;
    if (KitBomb() == nullptr || Step(&EquipItemBase::UpdatePrimary) != EQUIP_ACTION_START) return false;
    CutWire(wire);
    return true;
}

void EquipItemServer::OnSecondary() {
    if (!InputsAct() || Step(&EquipItemBase::UpdateThrow) != EQUIP_ACTION_START) return;
    switch (GetItemId()) {
        case ITEM_MEDIC_PACK: m_NextHealTime = 0.0f; break;
        case ITEM_KNIFE: KnifeAttack(nullptr, nullptr); break;
        case ITEM_REMOTE_C4: m_LinkedGrenade.Clear(); break;
        case ITEM_LIFE_SIGNS_DETECTOR:
            // Passes 1 where the primary input passes 0.
            if (m_pOwner) UTIL_CycleState(OwnerScanRecord(m_pOwner), m_pOwner->GetPlayerIndex(), 1);
            break;
        default: break;
    }
}

void EquipItemServer::UseSecondary(EngineMessage* reader) {
    if (reader == nullptr) return;
    const uint32_t id = GetItemId();
    Vector3 origin;
    Vector3 direction;
    uint8_t placed = 0;
    if (id == ITEM_KNIFE) {
        origin = reader->ReadVectorC();
        UTIL_ReadDirection(reader, &direction);
    } else if (id == ITEM_REMOTE_C4) {
        placed = reader->ReadByte();
    }
    if (reader->IsOverrun()) return;
    // A byte equal to the server's mode means both sides already agree; stepping then would put
    // them out of line.
    if (id == ITEM_REMOTE_C4 && placed == m_DetonatorMode) return;

    if (Step(&EquipItemBase::UpdateThrow) != EQUIP_ACTION_START) return;
    switch (id) {
        case ITEM_MEDIC_PACK: m_NextHealTime = 0.0f; break;
        case ITEM_KNIFE:
            if (CheckAttackOrigin(origin, kKnifeStabLine)) KnifeAttack(&origin, &direction);
            break;
        case ITEM_REMOTE_C4:
            // The link is dropped only if the step has left the item outside detonator mode.
            if (!m_DetonatorMode) m_LinkedGrenade.Clear();
            break;
        // The detector's client has told its new scan mode already (178),
        // as it does for a step up: stepping here again would move it twice.
        default: break;
    }
}

// Every placed Remote C4 charge of the owner goes off. The charges are
// gathered first: a blast may kill and start other detonations.
void EquipItemServer::DetonatePlacedCharges() {
    Actor* owner = GetOwnerActor();
    if (owner == nullptr) return;
    GrenadeBase* charges[ObjectLists::kGrenadeCount];
    int32_t count = 0;
    for (GrenadeBase* g = ObjectLists::NextGrenade(nullptr); g && count < ObjectLists::kGrenadeCount;
         g = ObjectLists::NextGrenade(g)) {
        if (g->IsLive() && g->GetKind() == GRENADE_REMOTE_C4 && g->GetLauncher() == owner) charges[count++] = g;
    }
    for (int32_t i = 0; i < count; ++i) {
        // Tested again because an earlier blast in this loop may have used up a later charge. If
        // the first of three takes the second with it, the second is skipped and the third still
        // goes off.
        if (charges[i]->IsLive() && charges[i]->GetKind() == GRENADE_REMOTE_C4) charges[i]->Explode(nullptr);
    }
}

// ---------------------------------------------------------------------------
// Frame update: healing and the defusing kit's hints

void EquipItemServer::Update() {
    if (m_pOwner == nullptr) return;
    // A plant under way is called off once its planter is out of play (the
    // round's end freezes him), as a defuse under way is let go then.
    if (GetItemId() == ITEM_C4_BOMB && m_State == EQUIP_STATE_ACTION) {
        const Actor* planter = GetOwnerActor();
        if (planter != nullptr && planter->GetLifeState() != kLifeAlive) OnInput2();
    }
    EquipItemBase::Update();
    // Id, state and owner are all looked at after the base update, which may have changed them.
    const uint32_t id = GetItemId();
    if (m_State == EQUIP_STATE_HEALING_OTHER) {
        HealOther();
    } else if (id == ITEM_MEDIC_PACK && m_State == EQUIP_STATE_IN_USE) {
        HealSelf();
    }
    if (id == ITEM_C4_DIFFUSE_BOMB && m_pOwner != nullptr && m_pOwner->GetClient() != nullptr &&
        m_State != EQUIP_STATE_READY) {
        RevealHints();
    }
}

// A patient is a living or downed character short of his heal limit, not
// fading, not invincible, on the medic's team (or the team record says so),
// or an AI character that is not a bot; never an enemy.
void EquipItemServer::HealOther() {
    // Runs every frame while healing, so looking away or losing the patient ends it at once, even
    // between two heals.
    Actor* medic = GetOwnerActor();
    if (medic == nullptr) return;
    Vector3 eye;
    Vector3 forward;
    medic->GetEyePosition(&eye);
    medic->GetForward(&forward);
    SegmentQuery query;
    query.m_From = eye;
    query.m_To = eye + forward * kHealReach;
    query.m_Flags = 3;
    query.m_FilterFn = &HealRayFilter;
    query.m_PolyFilterFn = &HealRayPassesPolygons;
    query.m_pUserData = medic->m_hObject;
    SegmentHit hit;
    Actor* patient = nullptr;
    if (g_pEngine->IntersectSegment(query, &hit) && hit.m_hObject != nullptr) {
        patient = dynamic_cast<Actor*>(g_pEngine->HandleToObject(hit.m_hObject));
    }
    bool valid = false;
    bool civilian = false;
    if (patient != nullptr) {
        const int32_t life = patient->GetLifeState();
        auto* ai = dynamic_cast<aiPlayer*>(patient);
        civilian = patient->IsAiCharacter() && !patient->IsBot();
        const Team* record = patient->GetTeamObject();
        const bool team = patient->GetTeam() == medic->GetTeam() || (record && record->GetTeamID() == medic->GetTeam());
        // Life state 3 is living and 4 is downed. The invincible test applies only to an aiPlayer.
        valid = (life == 3 || life == 4) && !(ai && ai->m_IsInvincible) && patient->GetHealth() < patient->GetHealLimit() &&
                patient->m_TransitionMode == 0 && (team || civilian);
    }
    if (!valid) {
        Throw();  // the second input's step ends the healing
        SendItemByte(MID_EQUIP_USE_85);
        return;
    }
    if (m_Now < m_NextHealTime) return;
    // Read before Heal, which may change the life state that it tests.
    const bool revive = patient->GetLifeState() == 4 && !patient->IsGettingUp();  // paid once per revive
    const float amount = patient->Heal(kHealStep);
    m_NextHealTime = m_Now + kHealOtherInterval;
    if (revive) {
        medic->AddCash(kReviveCash);
        if (g_pServerLog) g_pServerLog->LogReviveEvent(kEventRevive, medic, patient);
    }
    // A civilian's plain heal earns nothing. Reviving a team mate pays 200 and then 25, 225 in
    // all; reviving a civilian pays 200; a plain heal of a team mate pays 25.
    if (!civilian) medic->AddCash(kHealCash);
    if (g_pServerLog) g_pServerLog->LogHealEvent(kEventHealOther, medic, patient, amount);
}

void EquipItemServer::HealSelf() {
    Actor* owner = GetOwnerActor();
    if (owner == nullptr) return;
    // Tested ahead of the timer, so a full owner stops healing at once and does not wait out the
    // rest of the 1.5 interval.
    if (owner->GetHealth() >= owner->GetHealLimit()) {
        ThrowRolled();  // the fourth input's step ends the healing
        SendItemByte(MID_EQUIP_USE_86);
        return;
    }
    if (m_Now < m_NextHealTime) return;
    const float amount = owner->Heal(kHealStep);
    m_NextHealTime = m_Now + kHealSelfInterval;
    if (g_pServerLog) g_pServerLog->LogHealEvent(kEventHealSelf, owner, owner, amount);
}

void EquipItemServer::SendHint(int32_t wire) {
    ClientHandle client = m_pOwner ? m_pOwner->GetClient() : nullptr;
    if (client == nullptr) return;
    EngineMessage* message = NewServerMessage();
    if (message == nullptr) return;
    message->WriteByte(static_cast<uint8_t>(wire));
    SendServerMessage(message, MID_C4_DECAL, client, kEquipSendOwner);
}

// The first wrong wire in the second half of the defuse time, the other at
// its end; neither before the defuse has begun.
void EquipItemServer::RevealHints() {
    // The code indexes the tables below, so only 0 to 2 may pass.
    if (m_WireCode < 0 || m_WireCode > 2 || m_CountdownEnd == 0.0f) return;
    // With a length of 10 and an end at 50, the first hint comes just after 45.
    if (m_FirstHint == kNoWire && m_CountdownLength * 0.5f > m_CountdownEnd - m_Now) {
        // The clock's parity picks which of the two wrong wires is shown first.
        const bool odd = UTIL_IsOddTick(m_Now, 1000.0);
        static constexpr int32_t kFirstHints[3][2] = {{2, 1}, {2, 0}, {0, 1}};  // [code][odd]
        m_FirstHint = kFirstHints[m_WireCode][odd ? 1 : 0];
        SendHint(m_FirstHint);
    }
    // Relies on the block above having run: after a long frame both hints can fall due in one
    // call, and the second is worked out from the first.
    if (m_SecondHint == kNoWire && m_Now >= m_CountdownEnd) {
        static constexpr int32_t kSecondHints[3][2] = {{1, 2}, {0, 2}, {0, 1}};  // [code][first is the marked wire]
        static constexpr int32_t kMarkedFirst[3] = {1, 0, 0};
        // Picks the wrong wire not yet shown. With code 1 on an odd tick the first hint is 0,
        // which is the marked wire, so the second is 2 and wire 1 is left as the right one.
        m_SecondHint = kSecondHints[m_WireCode][m_FirstHint == kMarkedFirst[m_WireCode] ? 1 : 0];
        SendHint(m_SecondHint);
    }
}

// ---------------------------------------------------------------------------
// The knife

void EquipItemServer::KnifeAttack(const Vector3* origin, const Vector3* direction) {
    // A null origin or direction means there is no client aim, and the owner's own eye and forward
    // vector are used. The attack hurts at most one object: the tries go on only while nothing has
    // been damaged.
    Actor* owner = GetOwnerActor();
    if (owner == nullptr) return;
    Vector3 from;
    Vector3 aim;
    if (origin) {
        from = *origin;
    } else {
        owner->GetEyePosition(&from);
    }
    if (direction) {
        aim = *direction;
    } else {
        owner->GetForward(&aim);
    }
    // Unit length makes -aim.y the sine of the pitch.
    aim.SetLength(1.0f);
    // Looking down gives a positive pitch: an aim.y of -0.5 yields 30 degrees. The clamp stops a
    // rounding error just past 1 from turning asin into NaN.
    const float pitch = std::asin(std::clamp(-aim.y, -1.0f, 1.0f));
    // Straight up or down has no heading, so yaw is fixed at 0.
    const float yaw = aim.x != 0.0f || aim.z != 0.0f ? std::atan2(aim.x, aim.z) : 0.0f;

    struct Try {
        float pitch, yaw;
    };
    // Offsets in degrees added to the aim. A stab tries only the straight line; a slash tries that
    // first and then two points on a diagonal, which the other slash mirrors.
    static constexpr Try kStab[] = {{0, 0}};
    static constexpr Try kSlashRight[] = {{0, 0}, {4, 8}, {-4, -8}};
    static constexpr Try kSlashLeft[] = {{0, 0}, {4, -8}, {-4, 8}};
    const Try* tries = m_KnifeStroke == 2 ? kStab : (m_KnifeStroke == 1 ? kSlashRight : kSlashLeft);
    const int32_t tryCount = m_KnifeStroke == 2 ? 1 : 3;
    const float damage = m_KnifeStroke == 2 ? kStabDamage : kSlashDamage;
    const uint32_t itemId = GetItemId();

    for (int32_t i = 0; i < tryCount; ++i) {
        Rotation rotation;
        g_pEngineMath->SetupEuler(&rotation, pitch + tries[i].pitch * kDegreesToRadians,
                                  yaw + tries[i].yaw * kDegreesToRadians, 0.0f);
        Vector3 right, up, dir;
        g_pEngineMath->GetRotationVectors(rotation, &right, &up, &dir);
        SegmentQuery query;
        query.m_From = from;
        query.m_To = from + dir * kKnifeReach;
        query.m_Flags = kKnifeFlags;
        query.m_FilterFn = &UTIL_RayFilterNotSelf;
        query.m_pUserData = owner->m_hObject;
        SegmentHit hit;
        if (!g_pEngine->IntersectSegment(query, &hit) || hit.m_hObject == nullptr) continue;
        ObjectHandle object = hit.m_hObject;
        uint32_t flags = g_pEngine->GetObjectUserFlags(object);
        // A collision box stands in for the object that owns it, so both handle and flags are
        // swapped for the parent's before the tests below.
        if (flags & UF_COLLISION_BOX) {
            object = UTIL_CollisionBoxParent(object);
            if (object == nullptr) continue;
            flags = g_pEngine->GetObjectUserFlags(object);
        }
        if (!(flags & UF_DAMAGEABLE)) continue;
        // Captures by reference, so it damages the parent when a collision box was hit.
        auto damageObject = [&] {
            UTIL_DamageObject(owner->m_hObject, object, 0, static_cast<uint32_t>(damage), itemId, 0);
        };
        uint32_t flags1 = 0;
        g_pEngineCommon->GetObjectFlags(object, 1, &flags1);
        // Without a solid model or hit boxes there are no nodes to test, and the first ray's hit
        // is enough.
        if (!(flags & UF_SOLID_MODEL) || !(flags1 & kFlags1HitBoxes)) {
            damageObject();
            return;
        }
        const bool character = (flags & UF_CHARACTER) != 0;
        ModelNodeHit nodes[kKnifeNodeHits];
        const uint32_t count = std::min(
            kKnifeNodeHits, g_pEngine->IntersectModelNodes(object, from, from + dir * kKnifeNodeReach,
                                                           character ? kKnifeNodesCharacter : kKnifeNodesObject,
                                                           nodes, kKnifeNodeHits));
        // The ray met the object's bounds but none of its nodes, as when it passes beside an arm;
        // the next angle is tried.
        if (count == 0) continue;
        auto* victim = character ? dynamic_cast<Actor*>(g_pEngine->HandleToObject(object)) : nullptr;
        if (victim == nullptr) {
            damageObject();
            return;
        }
        HitPair pair;
        pair.m_pVictim = victim;
        pair.m_pEntry = &nodes[0];
        pair.m_pItem = this;
        // A copy, since PickDecal takes it by pointer and may change it; the effect and the damage
        // both use the result.
        float pairDamage = damage;
        PlayerDamageDecalTable::PickDecal(&pair, &pairDamage, &dir);
        const int32_t attack = m_KnifeStroke == 2 ? kDecalAttackStab : (m_KnifeStroke == 1 ? kDecalAttackSlash2 : kDecalAttackSlash1);
        // Both decal calls take the pair by pointer and may fill it in, so they come before
        // m_EntryZone is read for the damage.
        const uint32_t region = PlayerDamageDecalTable::ApplyDecal(&pair, attack);
        UTIL_SendImpactFX(&pair, victim, region, pairDamage);
        victim->TakeDamage(pairDamage, owner, &dir, pair.m_EntryZone, static_cast<int32_t>(itemId));
        return;
    }
}

// ---------------------------------------------------------------------------
// The owner's death

void EquipItemServer::OnOwnerDeath() {
    // Lets the uses below through InputsAct even for an owner with a client, whose messages would
    // otherwise be needed. It must be cleared again on the way out, or local inputs would stay
    // open.
    m_ForcedUse = 1;
    const uint32_t id = GetItemId();
    if (id == ITEM_REMOTE_C4 && m_DetonatorMode) {
        DetonatePlacedCharges();
    } else if (m_RowKind == ITEM_KIND_GRENADE && m_State == EQUIP_STATE_PRIMED) {
        m_PrimeTime = g_pEngine->GetTime();  // released now: the throw is due at once
        m_ReleasePending = 0;
        Throw();
    } else if (id == ITEM_LAW || m_RowKind == ITEM_KIND_GRENADE) {
        // A grenade not yet primed, or a LAW, is simply put away, and the pending release is
        // cancelled so that nothing leaves the hand of the dead.
        m_State = EQUIP_STATE_PUT_AWAY;
        m_ReleasePending = 0;
        m_ActionFlag = 0;
    } else if (id == ITEM_MEDIC_PACK && m_State == EQUIP_STATE_HEALING_OTHER) {
        // The pack stays in the hand of the body: a healing left running would go
        // on, with no key pressed, once the medic is got up again.
        Throw();
        SendItemByte(MID_EQUIP_USE_85);
    } else if (id == ITEM_MEDIC_PACK && m_State == EQUIP_STATE_IN_USE) {
        ThrowRolled();
        SendItemByte(MID_EQUIP_USE_86);
    }
    m_ForcedUse = 0;
}

// Entry point for callers that hold only an ItemBase; a null item or one of another class is
// ignored.
void EquipItemServer_OnOwnerDeath(ItemBase* item) {
    if (auto* equipment = dynamic_cast<EquipItemServer*>(item)) equipment->OnOwnerDeath();
}

// ---------------------------------------------------------------------------
// The spawner

void EquipItemSpawner::OnPrecreate(ObjectCreateRecord* record) {
    if (record == nullptr) return;
    record->m_ObjectType = 0;
    record->m_Flags = 0;
    record->m_Flags2 = 0x100;
    char name[PropertyValue::kTextSize] = {};
    m_ItemId = -1;
    if (g_pEngine->GetPropString("EquipmentId", name, sizeof(name)) == RESULT_OK) {
        const int32_t row = EquipItemServer::FindRow(name);
        if (row >= 0) m_ItemId = row + static_cast<int32_t>(kItemFirstEquipmentId);
    }
}

// Creates one item at the spawner's place when one is due. m_Due is cleared only at the very end,
// so if the class is missing or the creation fails, a later call tries again.
void EquipItemSpawner::Respawn() {
    if (!m_Due || m_ItemId < 0 || m_hObject == nullptr) return;
    ClassHandle cls = g_pEngine->GetClass("EquipItemServer");
    if (cls == nullptr) return;
    ObjectCreateRecord record;
    g_pEngine->GetObjectPos(m_hObject, &record.m_Pos);
    g_pEngine->GetObjectRotation(m_hObject, &record.m_Rotation);
    auto* item = dynamic_cast<EquipItemServer*>(g_pEngine->CreateObject(cls, &record));
    if (item == nullptr) return;
    // The id comes from the spawner and replaces whatever the new object set up for itself on
    // creation.
    item->SetItemId(static_cast<uint32_t>(m_ItemId));
    item->SetSpawner(this);
    m_hCurrentItem = item->m_hObject;
    // Puts the item back on the spawner's exact position, wherever creation and setup have left
    // it.
    if (item->m_hObject != nullptr) g_pEngine->SetObjectPos(item->m_hObject, record.m_Pos);
    m_Due = 0;
}
