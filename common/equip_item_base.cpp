/*
 * Runs the use of one equipment item, from knife and grenade to planted bomb, as a state machine
 * over m_State and m_StateTimer, built into both the server and the client with some different
 * timings and tests. SetItem loads the table row and leaves the item put away or switched off, and
 * Activate makes it ready behind a deploy time. The input methods then refresh m_Now, move the
 * state on and report an action code through an optional pointer. Update, called repeatedly,
 * finishes what an input began once the timer has run out: it readies the next use or ends the
 * item by clearing m_Present. m_Spent marks an item that has still to be put away before it goes.
 */
#include "common/equip_item_base.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/gun_base.h"
#include "common/util.h"
#include "common/world_volumes.h"

#if defined(KN_CLIENT_BUILD)
#include "common/client_services.h"
#endif

namespace {

constexpr int32_t kSpecialtyMedic = 4;
[[maybe_unused]] constexpr int32_t kLocalPlayerKind = 2;  // CharacterBase kind word of the local player's character
[[maybe_unused]] constexpr int32_t kActorKind = 0;
constexpr uint32_t kSectorFlagBombZone = 0x2;
constexpr uint32_t kPointContentSky = 65;
constexpr uint32_t kModelSet1HandSkin = 0x400;
constexpr uint32_t kModelSet1Countdown = 0x1000;
constexpr uint32_t kModelSet1Empty = 32;
[[maybe_unused]] constexpr uint32_t kClientModelFlag20 = 0x20;

constexpr uint32_t kCommandJump = 0x10;
constexpr uint32_t kCommandRun = 0x200;
constexpr uint32_t kCommandMovement = 0x1 | 0x2 | 0x20 | 0x40 | 0x800;

constexpr float kPrimeTime = 0.5f;
constexpr float kLawMaxSpeed = 500.0f;
constexpr float kLawClearance = 551.18f;
constexpr float kPlaceDistance = 100.0f;
// Serves both as the setting a Timed C4 starts with and as what each further setting step adds.
constexpr float kTimedC4Step = 5.0f;
[[maybe_unused]] constexpr float kTimedC4Max = 60.0f;
constexpr float kDetonatorTime = 0.75f;

#if defined(KN_SERVER_BUILD)
constexpr float kThrowEarly = 0.15f;  // the server accepts a throw this much before priming ends
constexpr float kLawRaise = 0.375f;
constexpr float kDetectorTime = 0.05f;
// The slash time and the window after it differ between the builds but add up to the same moment:
// 0.47 + 0.35 here and 0.67 + 0.15 on the client are both 0.82 s after the slash began. Changing
// one value alone makes the two sides disagree on which slash is a quick one.
constexpr float kKnifeSlash = 0.47f;
constexpr float kKnifeWindow = 0.35f;
#else
// With a prime time of 0.5 s the client throws from 0.5 s on and the server already from 0.35 s,
// so a throw that reaches the server slightly ahead of its own clock is still taken.
constexpr float kThrowEarly = 0.0f;
constexpr float kLawRaise = 0.5f;
constexpr float kDetectorTime = 0.25f;
constexpr float kKnifeSlash = 0.67f;
constexpr float kKnifeWindow = 0.15f;
constexpr float kMedicReach = 150.0f;
#endif

void Emit(int32_t* code, int32_t value) {
    if (code != nullptr) *code = value;
}

// Reads the word first and writes it back with the bits added, so flags set earlier survive.
void AddFlagSet1(ObjectHandle object, uint32_t bits) {
    uint32_t flags = 0;
    g_pEngineCommon->GetObjectFlags(object, 1, &flags);
    g_pEngineCommon->SetObjectFlags(object, 1, flags | bits);
}

#if defined(KN_CLIENT_BUILD)
// The first-person model: the first "w_" or "W_" becomes "v_".
void ToViewModelName(char* path) {
    // Testing p[1] as well ends the scan before the last character, so a path of one letter or
    // none is left alone. Only the first match changes: "models\w_x" becomes "models\v_x".
    for (char* p = path; p[0] != '\0' && p[1] != '\0'; ++p) {
        if ((p[0] == 'w' || p[0] == 'W') && p[1] == '_') {
            p[0] = 'v';
            return;
        }
    }
}

// The loaded string is owned here: its text is used before the handle is freed, and a string that
// cannot be loaded shows nothing.
void ShowHelpText(const char* stringName) {
    StringHandle text = UTIL_LoadString(stringName);
    if (text == nullptr) return;
    HUD_ShowHelpText(g_pEngine->GetHStringText(text));
    g_pEngine->FreeHString(text);
}
#endif

}  // namespace

#if defined(KN_SERVER_BUILD)
EquipItemBase::EquipItemBase() : ItemBase(1) {
    m_Kind = ITEM_KIND_EQUIPMENT;
    EquipmentTable::Bind();
}
#else
EquipItemBase::EquipItemBase(bool createModel) : ItemBase(createModel) {
    m_Kind = ITEM_KIND_EQUIPMENT;
    EquipmentTable::Bind();
}
#endif

// m_TableIndex counts as an equipment row only while the kind is equipment, which is why both
// constructors set the kind.
const EquipmentInfo* EquipItemBase::GetRow() const {
    if (m_Kind != ITEM_KIND_EQUIPMENT) return nullptr;
    return EquipmentTable::Get(m_TableIndex);
}

// Without a row the answer is 0, so callers treat the item as neither worn nor barred from
// dropping.
uint32_t EquipItemBase::GetTableFlags() const {
    const EquipmentInfo* row = GetRow();
    return row ? row->m_Flags : 0;
}

uint16_t EquipItemBase::GetPrice(uint32_t id) const { return EquipmentTable::GetPrice(id); }

// Clears every trace of the previous use before the row is read, so a countdown set through
// SetCountdown has to come after this call. An id without a row leaves an item with no uses and no
// options.
void EquipItemBase::SetItem(uint32_t id, uint32_t usesWanted, uint32_t options) {
    const EquipmentInfo* row = EquipmentTable::GetById(id);
    // Ids past the rows and gun ids have no equipment row: the item is cleared.
    ItemBase::SetItemId(row != nullptr ? id : ITEM_NOTHING);

    m_Options = options & 0xFF;
    m_State = EQUIP_STATE_PUT_AWAY;
    m_StateTimer = 0.0f;
    m_DetonatorMode = 0;
    m_Spent = 0;
    m_Countdown = 0.0f;
    m_CountdownLength = 0.0f;
    m_CountdownEnd = 0.0f;
    m_CountdownTick = 0.0f;
    m_PrimeTime = 0.0f;

    if (row == nullptr) {
        m_Uses = 0;
        m_Options = 0;
        // Writes the whole flag word instead of adding to it, so the model flags of the former
        // item go too.
        if (ObjectHandle object = ItemObject()) g_pEngineCommon->SetObjectFlags(object, 1, kModelSet1Empty);
        return;
    }

    m_Present = 1;
    // A worn item knows only its on and off states in ToggleWorn, so it must not stay in the
    // put-away state set above.
    if (row->m_Flags & kEquipFlagWorn) m_State = EQUIP_STATE_WORN_OFF;
    // Reads m_Options, which therefore has to be stored before this point.
    ApplyRowToModel(*row);
    // Grenades keep the equipment kind in m_Kind; the row's kind is what the input methods test to
    // tell them apart.
    m_RowKind = row->m_Kind;
    m_Droppable = (row->m_Flags & kEquipFlagNoDrop) ? 0 : 1;

    // The marker is tested first because it is no real count. More uses than the row allows give
    // none, not the maximum: for a row of 3, asking for 2 gives 2 and asking for 4 gives 0.
    if (usesWanted == kEquipUsesFromRow) {
        m_Uses = row->m_Uses;
    } else if (usesWanted <= row->m_Uses) {
        m_Uses = static_cast<int32_t>(usesWanted);
    } else {
        m_Uses = 0;
    }

    switch (id) {
        case ITEM_TIMED_C4: m_Countdown = kTimedC4Step; break;
        case ITEM_C4_BOMB: m_Countdown = row->m_Timer; break;
        case ITEM_REMOTE_C4:
            // A Remote C4 without charges can only be the detonator of one already placed.
            if (m_Uses == 0) m_DetonatorMode = 1;
            break;
        default: break;
    }
}

// Does nothing for an item without a world object. The owner must be known beforehand, since it
// decides between first-person and world model names.
void EquipItemBase::ApplyRowToModel(const EquipmentInfo& row) {
    ObjectHandle object = ItemObject();
    if (object == nullptr) return;
    const uint32_t id = ItemIdNow();

    // A refresh keeps the model and skins as they are and only sets flags and pieces again.
    if (!(m_Options & kEquipOptionRefreshOnly)) {
        ObjectCreateRecord record;
        std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", row.m_Model);
        std::snprintf(record.m_SkinNames[0], sizeof(record.m_SkinNames[0]), "%s", row.m_Skin);
#if defined(KN_CLIENT_BUILD)
        // Only a hand-held item of the local player gets the first-person files, with the hands as
        // second skin. Worn items and those of other characters keep the names from the row.
        if (!(row.m_Flags & kEquipFlagWorn) && m_pOwner != nullptr && m_pOwner->GetKind() == kLocalPlayerKind) {
            ToViewModelName(record.m_Filename);
            ToViewModelName(record.m_SkinNames[0]);
            const char* hands = PlayerDamage::GetViewArmTexture(m_pOwner);
            std::snprintf(record.m_SkinNames[1], sizeof(record.m_SkinNames[1]), "%s", hands ? hands : "");
        }
#endif
        g_pEngineCommon->SetObjectFilenames(object, &record);
    }

    if (row.m_Flags & kEquipFlagModelSet1Bit400) {
        AddFlagSet1(object, kModelSet1HandSkin);
    }
#if defined(KN_CLIENT_BUILD)
    else if (row.m_Flags & kEquipFlagClientModel20) {
        ChangeObjectFlags(object, 0, kClientModelFlag20, 0);
    }
    // Tested apart from the flag branches above, so on the client a row with the 0x400 flag gets
    // the countdown bit as well; the server leaves it out for such a row.
    if (id == ITEM_TIMED_C4 || id == ITEM_C4_BOMB || id == ITEM_C4_DIFFUSE_BOMB) AddFlagSet1(object, kModelSet1Countdown);
#else
    if ((id == ITEM_TIMED_C4 || id == ITEM_C4_BOMB) && !(row.m_Flags & kEquipFlagModelSet1Bit400)) {
        AddFlagSet1(object, kModelSet1Countdown);
    }
#endif
    if (id == ITEM_MEDIC_PACK && m_pOwner == nullptr) {
        g_pEngineModel->SetPieceHidden(object, 1, true);
        g_pEngineModel->SetPieceHidden(object, 0, false);
    }
}

// Also called by Update and its helpers to bring up the next grenade or charge, not just when the
// item is drawn. Returns the deploy time in seconds.
float EquipItemBase::Activate() {
    ItemBase::Activate();
    m_Now = g_pEngine->GetTime();
    // The item counts as ready at once; what holds back new uses during the deploy time is the
    // timer, which UpdatePrimary and UpdateThrow test.
    m_State = EQUIP_STATE_READY;
    m_ReleasePending = 0;
    m_Input1Released = 1;
    m_Input3Released = 1;
    // Any value but 1 makes the next slash a first one, so a slash from before the switch cannot
    // be continued.
    m_KnifeStroke = 3;
    m_Spent = 0;
    m_PrimeTime = 0.0f;
    m_CountdownEnd = 0.0f;

    const EquipmentInfo* row = GetRow();
    float deploy = row ? row->m_DeployTime : 0.0f;
#if defined(KN_SERVER_BUILD)
    // The server is ready a little before the client: a deploy time of 1.0 s counts as 0.8 s here,
    // and grenades have none.
    deploy = m_RowKind == ITEM_KIND_GRENADE ? 0.0f : 0.8f * deploy;
#endif
    // Comes after the server's scaling, so the detonator takes 0.75 s in both builds.
    if (ItemIdNow() == ITEM_REMOTE_C4 && m_DetonatorMode) deploy = kDetonatorTime;
    m_StateTimer = m_Now + deploy;
    return deploy;
}

// Returns the stow time in seconds. A spent item stays present until that time has passed, when
// Update drops it.
float EquipItemBase::Deactivate() {
    ItemBase::Deactivate();
    m_Now = g_pEngine->GetTime();
    // A second call on an item already put away and spent removes it now, without waiting for the
    // timer.
    if (m_State == EQUIP_STATE_PUT_AWAY && m_Spent) {
        m_Present = 0;
        return 0.0f;
    }
    const EquipmentInfo* row = GetRow();
    const uint32_t id = ItemIdNow();
    // A Remote C4 whose charge has just been placed becomes the detonator as
    // it goes, as its next step would have made it: put away, that step is
    // lost, and with no charge left the item would go with the charge unfired.
    if (id == ITEM_REMOTE_C4 && !m_DetonatorMode && m_State == EQUIP_STATE_IN_USE) m_DetonatorMode = 1;
    // Likewise a LAW whose rocket has just left, or a Timed C4 whose last
    // charge has just been placed, is spent as it goes: kept, the empty item
    // would hold an equipment slot, and the round's reset would load it again.
    if ((id == ITEM_LAW || id == ITEM_TIMED_C4) && m_State == EQUIP_STATE_IN_USE && m_Uses <= 0) m_Spent = 1;
    float stow = row ? row->m_StowTime : 0.0f;
    // Uses the detonator mode that may have been set just above: a charge placed and then put away
    // at once is stowed as a detonator in 0.75 s.
    if ((id == ITEM_LAW && m_Uses <= 0) || (id == ITEM_REMOTE_C4 && m_DetonatorMode)) stow = kDetonatorTime;
    m_State = EQUIP_STATE_PUT_AWAY;
    m_StateTimer = m_Now + stow;
    return stow;
}

// A held item goes to the stopped state, in which Update returns early and no timer is acted on.
// Activate or SetItem takes it out again.
void EquipItemBase::StopUse() {
    if ((GetTableFlags() & kEquipFlagWorn) && m_State == EQUIP_STATE_WORN_ON) {
        UpdateVisionItem();
    } else if (m_Active) {
        m_State = EQUIP_STATE_STOPPED;
    }
}

void EquipItemBase::Reapply() {
    // Has to run before SetItem, which resets the state to switched off and would hide that the
    // item was on.
    if ((GetTableFlags() & kEquipFlagWorn) && m_State == EQUIP_STATE_WORN_ON) UpdateVisionItem();
    // Restores the full uses of the row while the refresh option keeps the model files. SetItem
    // stores the option, so it is taken out again below, or later model changes would be skipped
    // too. It must lie in the low byte, the only part SetItem keeps.
    SetItem(ItemIdNow(), kEquipUsesFromRow, m_Options | kEquipOptionRefreshOnly);
    m_Options &= ~kEquipOptionRefreshOnly;
}

void EquipItemBase::SetCountdown(float length, float start) {
    m_Now = g_pEngine->GetTime();
    m_CountdownLength = length;
    m_Countdown = start;
    // The first second is taken off one second from now, not at once: a start of 30 set at time
    // 100 turns to 29 at 101.
    m_CountdownTick = m_Now + 1.0f;
}

void EquipItemBase::CancelPlacement() {
    const uint32_t id = ItemIdNow();
    if (id != ITEM_REMOTE_C4 && id != ITEM_TIMED_C4) return;
    m_State = EQUIP_STATE_READY;
    // A timer of zero lets the owner try again immediately instead of waiting out the placing
    // time.
    m_StateTimer = 0.0f;
}

// Takes one use, never going below zero, and returns false for items whose uses are not counted
// this way. IsUseCounted names the same items, so the two must change together.
bool EquipItemBase::ConsumeUse() {
    m_Now = g_pEngine->GetTime();
    const uint32_t id = ItemIdNow();
    if (m_RowKind == ITEM_KIND_GRENADE) {
        m_Uses = std::max(0, m_Uses - 1);
        if (m_Uses == 0) m_Spent = 1;
        return true;
    }
    if (id == ITEM_REMOTE_C4 || id == ITEM_TIMED_C4 || id == ITEM_LAW) {
        // The in-use state is what tells the next Update step that a charge was really placed or a
        // rocket has left, as opposed to an attempt that came to nothing.
        m_State = EQUIP_STATE_IN_USE;
        m_Uses = std::max(0, m_Uses - 1);
        if (id == ITEM_LAW) m_StateTimer = m_Now + 0.5f;
        return true;
    }
    return false;
}

bool EquipItemBase::IsUseCounted() const {
    const uint32_t id = ItemIdNow();
    return m_RowKind == ITEM_KIND_GRENADE || id == ITEM_LAW || id == ITEM_REMOTE_C4 || id == ITEM_TIMED_C4;
}

// A bomb or medic pack at zero uses still answers false, since its uses are not counted.
bool EquipItemBase::IsSpentCounted() const { return IsUseCounted() && m_Uses <= 0; }

void EquipItemBase::PrimeGrenade(int32_t* code) {
    Emit(code, EQUIP_ACTION_PRIME);
    m_State = EQUIP_STATE_PRIMED;
    // m_PrimeTime keeps the end of priming for ReleaseGrenade, while the equal m_StateTimer lets
    // Update carry out a throw that was held back.
    m_StateTimer = m_PrimeTime = m_Now + kPrimeTime;
}

// Input 1 or 3 released while primed: throw once priming is over, else keep it pending.
void EquipItemBase::ReleaseGrenade(int32_t* code) {
    if (m_State != EQUIP_STATE_PRIMED) return;
    // Primed at 10.0, the grenade is due at 10.5. A release at 10.4 throws on the server, whose
    // limit is 10.35, but stays pending on the client until Update sees the timer pass.
    if (m_Now >= m_PrimeTime - kThrowEarly) {
        Emit(code, EQUIP_ACTION_THROW);
        m_State = EQUIP_STATE_IN_USE;
        // Blocks the next grenade for 0.85 s, after which Update readies it or removes the empty
        // item.
        m_StateTimer = m_Now + 0.85f;
    } else {
        m_ReleasePending = 1;
    }
}

// A held item's world object stays where it was picked up (only the hand
// attachment travels), so on the server a carried bomb is where its carrier is.
ObjectHandle EquipItemBase::BombPlaceObject() const {
#if defined(KN_SERVER_BUILD)
    if (m_pOwner != nullptr && m_pOwner->GetEngineObject() != nullptr) return m_pOwner->GetEngineObject();
#endif
    return ItemObject();
}

// Any failure, be it no object, no position or no zone, counts as outside. An objective zone of
// another kind does not count either.
bool EquipItemBase::InBombZone() const {
    ObjectHandle object = BombPlaceObject();
    if (object == nullptr) return false;
    Vector3 pos;
    if (g_pEngine->GetObjectPos(object, &pos) != RESULT_OK) return false;
    VolumeQuery query;
    query.Update(pos, 0.0f, pos);
    const SectorRecord* zone = query.GetObjectiveZone();
    return zone != nullptr && (zone->m_Flags & kSectorFlagBombZone);
}

// Starts healing someone else; UpdateSecondary ends it on release. The client makes its own tests
// here so that nothing starts without a target in reach that lacks health.
void EquipItemBase::PrimaryMedicPack(int32_t* code) {
    if (m_State != EQUIP_STATE_READY || m_pOwner == nullptr) return;
    if (m_pOwner->GetSpecialty() != kSpecialtyMedic) {
        g_pEngine->ConsolePrint("How the did you get a medikit? (%s) is not a Medic!", m_pOwner->GetName());
        return;
    }
#if defined(KN_CLIENT_BUILD)
    CharacterBase* target = GuiManager::GetCrosshairCharacter();
    if (target == nullptr) return;
    const int32_t life = target->GetLifeState();
    if (life != 3 && life != 4) return;
    Vector3 ownerPos;
    Vector3 targetPos;
    if (g_pEngine->GetObjectPos(m_pOwner->GetEngineObject(), &ownerPos) != RESULT_OK ||
        g_pEngine->GetObjectPos(target->GetEngineObject(), &targetPos) != RESULT_OK) {
        return;
    }
    const Vector3 d = targetPos - ownerPos;
    if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > kMedicReach) return;
    const float missing = target->GetHealLimit() - target->GetHealth();
    if (missing <= 0.0f) return;
    m_State = EQUIP_STATE_HEALING_OTHER;
    // Each missing point takes 0.07 s, so 50 points take 3.5 s.
    m_StateTimer = m_Now + missing * 0.1f * 0.7f;
#else
    // The target, distance and health tests belong to the server item.
    m_State = EQUIP_STATE_HEALING_OTHER;
#endif
    Emit(code, EQUIP_ACTION_START);
}

// Works in two presses: the first raises the launcher, and one after the raise time fires if the
// owner is steady and the view ahead is clear. The shot itself is only marked by the action state,
// which Update picks up.
void EquipItemBase::PrimaryLaw(int32_t* code) {
    if (m_State == EQUIP_STATE_READY) {
        m_State = EQUIP_STATE_PRIMED;
        m_StateTimer = m_Now + kLawRaise;
        Emit(code, EQUIP_ACTION_START);
        return;
    }
    // Reached when the input comes again before Update has dealt with the shot; it repeats the
    // start code and fires nothing more.
    if (m_State == EQUIP_STATE_ACTION) {
        Emit(code, EQUIP_ACTION_START);
        m_StateTimer = m_Now + 0.5f;
        return;
    }
#if defined(KN_CLIENT_BUILD)
    // The press that raised the launcher cleared m_Input1Released, so holding it down does not
    // fire when the raise ends.
    if (m_State != EQUIP_STATE_PRIMED || !m_Input1Released) return;
#else
    if (m_State != EQUIP_STATE_PRIMED) return;
#endif
    if (m_pOwner == nullptr) return;
    const uint32_t command = m_pOwner->GetCommandFlags();
    Vector3 velocity;
    m_pOwner->GetVelocity(&velocity);
    const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    // Holding run is allowed while standing still; it blocks only together with a movement bit.
    // The speed test also catches an owner moved without any key, as in a fall.
    if ((command & kCommandJump) || ((command & kCommandRun) && (command & kCommandMovement)) ||
        speed > kLawMaxSpeed) {
#if defined(KN_CLIENT_BUILD)
        ShowHelpText("IDS_HELPTEXT_LAW_MOVING");
#endif
        // A refused shot needs a new press on the client, which keeps the help text from being
        // repeated while the input is held.
        m_Input1Released = 0;
        return;
    }
    Vector3 eye;
    Rotation view;
    Vector3 right;
    Vector3 up;
    Vector3 forward;
    m_pOwner->GetEyePosition(&eye);
    m_pOwner->GetViewRotation(&view);
    g_pEngineMath->GetRotationVectors(view, &right, &up, &forward);
    // A hit within 551.18 units along the view refuses the shot.
    if (UTIL_CastRay(eye, forward, kLawClearance, 3, m_pOwner->GetEngineObject(), nullptr)) {
#if defined(KN_CLIENT_BUILD)
        ShowHelpText("IDS_HELPTEXT_LAW_INDOORS");
#endif
        m_Input1Released = 0;
        return;
    }
    m_State = EQUIP_STATE_ACTION;
    m_ActionFlag = 1;
    Emit(code, EQUIP_ACTION_START);
}

// Handles the press of input 1. The caller's code is written on every path, with the none code
// when nothing started.
void EquipItemBase::UpdatePrimary(int32_t* outCode) {
    int32_t code = EQUIP_ACTION_NONE;
    m_Now = g_pEngine->GetTime();
    const uint32_t id = ItemIdNow();
    const bool detonator = id == ITEM_REMOTE_C4 && m_DetonatorMode;
    // The detonator is exempt from the uses test: after the last charge is placed m_Uses is 0, and
    // that charge must still be fired.
    if (!TimerPassed() || (!detonator && m_Uses <= 0)) {
        Emit(outCode, code);
        return;
    }

    if (m_RowKind == ITEM_KIND_GRENADE) {
        if (m_State == EQUIP_STATE_READY) PrimeGrenade(&code);
    } else {
        switch (id) {
            case ITEM_MEDIC_PACK: PrimaryMedicPack(&code); break;
            case ITEM_C4_BOMB:
                // Planting can begin only in a bomb zone and takes 3 s; UpdateBomb tests the place
                // again before it completes.
                if (m_State == EQUIP_STATE_READY && InBombZone()) {
                    m_State = EQUIP_STATE_ACTION;
                    m_StateTimer = m_Now + 3.0f;
                    code = EQUIP_ACTION_START;
                }
                break;
            case ITEM_LAW: PrimaryLaw(&code); break;
            case ITEM_REMOTE_C4:
                if (m_State != EQUIP_STATE_READY) break;
                if (!m_DetonatorMode) {
                    Vector3 point;
                    Vector3 direction;
                    if (m_pOwner && UTIL_TraceForward(m_pOwner, kPlaceDistance, &point, &direction)) {
                        m_State = EQUIP_STATE_ACTION;
                        m_Placing = 1;
                        m_StateTimer = m_Now + 0.8f;
                        code = EQUIP_ACTION_START;
                    }
                } else if (m_Input1Released) {
                    m_State = EQUIP_STATE_IN_USE;
                    m_ActionFlag = 1;
                    m_StateTimer = m_Now + 0.6f;
                    code = EQUIP_ACTION_START;
                }
                break;
            case ITEM_TIMED_C4:
                if (m_State == EQUIP_STATE_READY) {
                    Vector3 point;
                    Vector3 direction;
                    if (m_pOwner && UTIL_TraceForward(m_pOwner, kPlaceDistance, &point, &direction)) {
                        m_State = EQUIP_STATE_ACTION;
                        m_Placing = 1;
                        m_StateTimer = m_Now + 1.2f;
                        code = EQUIP_ACTION_START;
                    }
                }
                break;
            case ITEM_C4_DIFFUSE_BOMB:
                if (m_State == EQUIP_STATE_ACTION) {
                    m_State = EQUIP_STATE_IN_USE;
                    code = EQUIP_ACTION_START;
                } else if (m_State == EQUIP_STATE_IN_USE) {
                    m_State = EQUIP_STATE_DISARM_ENDING;
                    m_Uses = 0;
#if defined(KN_CLIENT_BUILD)
                    m_StateTimer = m_Now + 2.5f;
#endif
                    code = EQUIP_ACTION_START;
                }
                break;
            case ITEM_LIFE_SIGNS_DETECTOR:
                m_StateTimer = m_Now + kDetectorTime;
                code = EQUIP_ACTION_START;
                break;
            case ITEM_KNIFE: {
                // m_StateTimer is the end of the last slash. After a slash at 10.0 the server's
                // timer is 10.47, so one at 10.6 is quick and gives stroke 0. The slash after that
                // is stroke 1 again, as only stroke 1 can be followed up.
                const bool quick = m_KnifeStroke == 1 && m_Now - m_StateTimer < kKnifeWindow;
                m_KnifeStroke = quick ? 0 : 1;
                m_StateTimer = m_Now + kKnifeSlash;
                code = EQUIP_ACTION_START;
                break;
            }
            default:
                if (m_State != EQUIP_STATE_READY) break;
                m_State = EQUIP_STATE_IN_USE;
                if (!(GetTableFlags() & kEquipFlagNoDrop)) {
                    --m_Uses;  // uses > 0 was checked above
                    m_StateTimer = m_Now + 0.5f;
                }
                code = EQUIP_ACTION_START;
                break;
        }
    }
    if (code == EQUIP_ACTION_START) m_Input1Released = 0;
    Emit(outCode, code);
}

// Handles the release of input 1, but an item without uses ignores it.
void EquipItemBase::UpdateSecondary(int32_t* outCode) {
    int32_t code = EQUIP_ACTION_NONE;
    m_Now = g_pEngine->GetTime();
    if (m_Uses > 0) {
        m_Input1Released = 1;
        const uint32_t id = ItemIdNow();
        if (m_RowKind == ITEM_KIND_GRENADE) {
            ReleaseGrenade(&code);
        } else if (id == ITEM_C4_BOMB) {
            // UpdateBomb sets the primed state just before its OnInput2 call, so primed means
            // planting is complete, while action means the owner let go too early.
            if (m_State == EQUIP_STATE_PRIMED) {
                code = EQUIP_ACTION_BOMB_RELEASE;
            } else if (m_State == EQUIP_STATE_ACTION) {
                code = EQUIP_ACTION_END;
                m_State = EQUIP_STATE_READY;
                m_StateTimer = 0.0f;
            }
        } else if (id == ITEM_MEDIC_PACK && m_State == EQUIP_STATE_HEALING_OTHER) {
            // The action state with 0.8 s on the timer makes Update ready the pack again
            // afterwards.
            m_State = EQUIP_STATE_ACTION;
            code = EQUIP_ACTION_END;
            m_StateTimer = m_Now + 0.8f;
        }
    }
    Emit(outCode, code);
}

void EquipItemBase::UpdateThrow(int32_t* outCode) {
    int32_t code = EQUIP_ACTION_NONE;
    m_Now = g_pEngine->GetTime();
    if (m_State == EQUIP_STATE_READY && TimerPassed() && m_Uses > 0) {
        const uint32_t id = ItemIdNow();
        if (m_RowKind == ITEM_KIND_GRENADE) {
            PrimeGrenade(&code);
        } else if (id == ITEM_KNIFE) {
            m_KnifeStroke = 2;
            m_StateTimer = m_Now + 0.7f;
            code = EQUIP_ACTION_START;
        } else if (id == ITEM_LIFE_SIGNS_DETECTOR) {
            m_StateTimer = m_Now + kDetectorTime;
            code = EQUIP_ACTION_START;
        } else if (id == ITEM_REMOTE_C4) {
            // Put away before the mode flips, so the stow time is that of the half being left.
            // UpdateRemoteC4 then brings up the other half. The uses test above means switching
            // needs a charge in hand.
            Deactivate();
            m_DetonatorMode = m_DetonatorMode ? 0 : 1;
            code = EQUIP_ACTION_START;
        } else if (id == ITEM_MEDIC_PACK) {
            if (m_pOwner != nullptr && m_pOwner->GetHealth() < m_pOwner->GetHealLimit()) {
                m_State = EQUIP_STATE_IN_USE;
                // Healing oneself takes 0.15 s for each missing point: 7.5 s for 50 points,
                // against 3.5 s for someone else.
                m_StateTimer = m_Now + (m_pOwner->GetHealLimit() - m_pOwner->GetHealth()) * 0.1f * 1.5f;
                code = EQUIP_ACTION_START;
            }
        }
#if defined(KN_CLIENT_BUILD)
        else if (id == ITEM_TIMED_C4) {
            // Stops at 60 without wrapping: 55 goes to 60, and a further step leaves it there.
            if (m_Countdown + kTimedC4Step <= kTimedC4Max) m_Countdown += kTimedC4Step;
            m_State = EQUIP_STATE_SETTING_TIMER;
            m_StateTimer = m_Now + 0.25f;
            code = EQUIP_ACTION_START;
        }
#endif
    }
    if (code == EQUIP_ACTION_START) m_Input3Released = 0;
    Emit(outCode, code);
}

// Handles the release of input 3, the counterpart of UpdateThrow.
void EquipItemBase::UpdateAltFire(int32_t* outCode) {
    int32_t code = EQUIP_ACTION_NONE;
    m_Now = g_pEngine->GetTime();
    if (m_Uses > 0) {
        m_Input3Released = 1;
        const uint32_t id = ItemIdNow();
        if (m_RowKind == ITEM_KIND_GRENADE) {
            ReleaseGrenade(&code);
        } else if (id == ITEM_TIMED_C4 && m_State == EQUIP_STATE_SETTING_TIMER && TimerPassed()) {
            m_State = EQUIP_STATE_READY;
            code = EQUIP_ACTION_END;
            m_StateTimer = m_Now + 0.1f;
        } else if (id == ITEM_MEDIC_PACK && m_State == EQUIP_STATE_IN_USE) {
            m_State = EQUIP_STATE_ACTION;
            code = EQUIP_ACTION_END;
            m_StateTimer = m_Now + 0.8f;
        }
    }
    Emit(outCode, code);
}

// Other than a worn item, nothing reacts and the none code is reported.
void EquipItemBase::ToggleWorn(int32_t* outCode) {
    int32_t code = EQUIP_ACTION_NONE;
    if (GetTableFlags() & kEquipFlagWorn) {
        GunBase* gun = m_pOwner ? m_pOwner->GetCurrentGun() : nullptr;
        const bool switchingOn = m_State == EQUIP_STATE_WORN_OFF;
        m_State = switchingOn ? EQUIP_STATE_WORN_ON : EQUIP_STATE_WORN_OFF;
        code = switchingOn ? EQUIP_ACTION_START : EQUIP_ACTION_END;
        // Applies both when switching on and when switching off.
        if (gun != nullptr && gun->m_Zoom != 0) {
            gun->m_InCallback = 1;
            gun->OnInput3();
            gun->m_InCallback = 0;
        }
        // A lit torch would blind night and thermal vision; the gas mask does not care.
        const uint32_t id = ItemIdNow();
        const bool vision = id == ITEM_NIGHT_VISION || id == ITEM_THERMAL_VISION;
        // Works one way only: switching the vision off again does not relight the torch.
        if (switchingOn && vision && gun != nullptr && (gun->m_AttachmentWord & kAttachTacLight) &&
            !(gun->m_AttachmentWord & kAttachLaser) && gun->m_LightOn) {
            // Inside a callback, so that a busy gun (reloading, cycling) still obeys.
            gun->m_InCallback = 1;
            gun->ToggleLaserLight();
            gun->m_InCallback = 0;
        }
    }
    Emit(outCode, code);
}

// Steps the item once. The order matters: a spent item goes first, then the common handling of
// grenades, launcher and held-back throws, and last the step of the particular item.
void EquipItemBase::Update() {
    if (!m_Present || m_TableIndex == kItemNoRow || m_State == EQUIP_STATE_STOPPED) return;
    m_Now = g_pEngine->GetTime();
    // The timer test gives a spent item its stow time before it disappears.
    if (m_Spent && TimerPassed()) {
        m_Present = 0;
        return;
    }

    const uint32_t id = ItemIdNow();
    const bool grenade = m_RowKind == ITEM_KIND_GRENADE;
    if (m_Droppable && m_State == EQUIP_STATE_IN_USE) {
        if (grenade && TimerPassed()) {
            m_State = EQUIP_STATE_READY;
            if (m_Uses > 0) {
                Activate();
            } else {
                m_Present = 0;
            }
        } else if (id == ITEM_LAW && TimerPassed()) {
            m_State = EQUIP_STATE_READY;
            if (m_Uses > 0) {
                Activate();
            } else {
                // The empty launcher is put away over 0.75 s, and the spent test at the top of a
                // later step then removes it.
                Deactivate();
                m_Spent = 1;
            }
        }
    } else if (m_State == EQUIP_STATE_PRIMED && m_ReleasePending && TimerPassed()) {
        OnInput2();
    }
    if (grenade || !m_Present) return;

    switch (id) {
        case ITEM_C4_BOMB: UpdateBomb(); break;
        case ITEM_C4_DIFFUSE_BOMB: UpdateDiffuseBomb(); break;
        case ITEM_REMOTE_C4: UpdateRemoteC4(); break;
        case ITEM_TIMED_C4: UpdateTimedC4(); break;
        case ITEM_LAW:
#if defined(KN_CLIENT_BUILD)
            // The client returns to aiming without counting the rocket, whereas the server takes
            // the use on this step.
            if (m_State == EQUIP_STATE_ACTION) m_State = EQUIP_STATE_PRIMED;
#else
            if (m_State == EQUIP_STATE_ACTION) ConsumeUse();
#endif
            break;
        case ITEM_MEDIC_PACK:
            if (m_State == EQUIP_STATE_ACTION && TimerPassed()) {
                m_State = EQUIP_STATE_READY;
                Activate();
            }
            break;
        default: break;
    }
}

void EquipItemBase::UpdateBomb() {
    switch (m_State) {
        case EQUIP_STATE_ACTION: {
            ObjectHandle object = BombPlaceObject();
            Vector3 pos;
            VolumeQuery query;
            // If the position cannot be read, the query stays empty and the planting is cancelled
            // below as if the zone had been left.
            if (object != nullptr && g_pEngine->GetObjectPos(object, &pos) == RESULT_OK) query.Update(pos, 0.0f, pos);
            const bool found = query.GetObjectiveZone() != nullptr;
            if (!found) {
                OnInput2();  // cancels the planting
                return;
            }
            // In an objective zone of another kind the planting neither completes nor is
            // cancelled; it waits, as it does at a point with sky content.
            if (!(query.GetObjectiveZone()->m_Flags & kSectorFlagBombZone)) return;
            if (TimerPassed() && g_pEngineCommon->GetPointContent(pos) != kPointContentSky) {
                // Primed lasts only for the OnInput2 call, which then reports the bomb's release
                // instead of a cancel. Planted is set afterwards, whatever state the call left.
                m_State = EQUIP_STATE_PRIMED;
                OnInput2();
                m_State = EQUIP_STATE_PLANTED;
#if defined(KN_SERVER_BUILD)
                // Handed over in the same step: a switch, drop or death before the
                // next one would keep a bomb item beside the planted bomb.
                if (m_pOwner != nullptr && m_pOwner->GetKind() == kActorKind) HandOverPlantedBomb();
#endif
            }
            return;
        }
        case EQUIP_STATE_PLANTED:
#if defined(KN_SERVER_BUILD)
            // Calls the hand-over again if the item is still here on a later step.
            if (m_pOwner != nullptr && m_pOwner->GetKind() == kActorKind) HandOverPlantedBomb();
#endif
            return;
        case EQUIP_STATE_IN_USE: return;
        default:
            // Every other state becomes ready with no timer, which also ends the deploy wait from
            // Activate.
            m_State = EQUIP_STATE_READY;
            m_StateTimer = 0.0f;
            return;
    }
}

void EquipItemBase::UpdateDiffuseBomb() {
    if (m_State == EQUIP_STATE_READY && TimerPassed()) {
        m_State = EQUIP_STATE_ACTION;
        m_CountdownEnd = m_Now + m_CountdownLength;
    } else if (m_State == EQUIP_STATE_IN_USE) {
        m_State = EQUIP_STATE_ACTION;
    } else if (m_State == EQUIP_STATE_DISARM_ENDING && TimerPassed()) {
        m_Present = 0;
        return;
    }
    // One step for each second passed, on the beat the countdown was set on:
    // a late frame or a long one leaves the digits no later than the fuse.
    while (m_Countdown > 0.0f && m_Now >= m_CountdownTick) {
        m_Countdown = std::max(0.0f, m_Countdown - 1.0f);
        m_CountdownTick += 1.0f;
    }
}

// Moves between charge and detonator: a placed charge brings up the detonator, and firing puts
// that away and returns to the next charge, if there is one.
void EquipItemBase::UpdateRemoteC4() {
    if (!TimerPassed()) return;
    if (m_DetonatorMode) {
        if (m_State == EQUIP_STATE_IN_USE) {
            // Must come before the mode is cleared, because Deactivate reads it for the
            // detonator's stow time.
            Deactivate();
            m_DetonatorMode = 0;
            if (m_Uses <= 0) m_Spent = 1;
        } else if (m_State == EQUIP_STATE_PUT_AWAY) {
            Activate();
        }
        return;
    }
    if (m_State == EQUIP_STATE_IN_USE || m_State == EQUIP_STATE_ACTION) {
        // Only a charge that ConsumeUse counted leads to the detonator; an attempt still in the
        // action state returns to the charge. The mode is set before Activate, which takes the
        // deploy time from it.
        if (m_State == EQUIP_STATE_IN_USE) m_DetonatorMode = 1;
        Activate();
    } else if (m_State == EQUIP_STATE_PUT_AWAY) {
        if (m_Uses > 0) {
            Activate();
        } else {
            m_Present = 0;
        }
    }
}

void EquipItemBase::UpdateTimedC4() {
    if (!TimerPassed()) return;
    if (m_State == EQUIP_STATE_IN_USE || m_State == EQUIP_STATE_ACTION) {
        // A Timed C4 needs no detonator, so it goes as soon as its last charge is placed.
        if (m_Uses <= 0) {
            m_Present = 0;
            return;
        }
        // After a placed charge the next one starts at 5 s again, while an attempt that placed
        // nothing keeps the time already set.
        if (m_State == EQUIP_STATE_IN_USE) m_Countdown = kTimedC4Step;
        m_State = EQUIP_STATE_READY;
        Activate();
    } else if (m_State == EQUIP_STATE_SETTING_TIMER) {
        // Ends a setting step once its quarter second has passed, without waiting for the input to
        // be let go.
        OnInput4();
    }
}
