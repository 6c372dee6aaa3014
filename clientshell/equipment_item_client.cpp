// The client equipment item: set-up of its view model, the four inputs and
// what each action code plays and sends, the per-frame digits, progress bar
// and wire cursor, worn devices, the view-model keys and the timer buttons.
#include "clientshell/equipment_item_client.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "clientshell/fx_manager.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/hud.h"
#include "clientshell/kn_sound.h"
#include "clientshell/lsd_nodes.h"
#include "clientshell/player_client.h"
#include "clientshell/vision_mode.h"
#include "common/engine_binding.h"
#include "common/item_ids.h"
#include "common/message_ids.h"
#include "common/surface_table.h"
#include "common/util.h"
#include "platform/engine/engine_effects.h"
#include "platform/engine/engine_message.h"

namespace {

constexpr uint32_t kSendFlags = 1;
// Seconds from the press to the looping part of a heal. It matches the 649 ms given to the pack's
// "primary" and "secondary" animations in FirstPersonSetUp, so the loop starts just as the opening
// one runs out. Change them together.
constexpr float kMedicLoopDelay = 0.65f;
// A button that stays down steps the timer at most once in this many seconds, four steps a second.
constexpr float kTimerStepPeriod = 0.25f;
// The range in whole seconds that the timer buttons and PlaceC4Trace keep to. The upper end also
// has to fit the single byte the time is sent in.
constexpr int32_t kTimerMin = 1;
constexpr int32_t kTimerMax = 60;
constexpr int32_t kBreathingSound = 63;
// The texture that both kinds of kit decal, the progress strip and the wire pictures, cut their
// source rectangles from.
constexpr const char* kKitSkin = "/skins/ObjectiveItems/v_C4Diffuse.dtx";

// The kit's wires on the screen, as fractions of its width and height.
constexpr float kWireLeft[3] = {0.314453f, 0.404297f, 0.488281f};
// The three spans do not touch: wire 0 ends at 0.355 and wire 1 starts at 0.404. A cursor in a gap
// is therefore over no wire, and at most one wire can match.
constexpr float kWireRight[3] = {0.355469f, 0.447266f, 0.53125f};
constexpr float kWireTop = 0.592448f;
constexpr float kWireBottom = 0.738281f;

float Now() { return g_pEngine->GetTime(); }

// One message object to the server; nothing is sent when it cannot be made.
template <class Fill>
void SendToServer(uint8_t id, Fill fill) {
    // The callback writes the payload between creation and sending and has finished before this
    // returns, so callers may capture their locals by reference. Release must follow the send, as
    // it gives up the reference taken at creation.
    EngineMessage* message = nullptr;
    if (g_pEngineCommon->CreateMessage(&message) != RESULT_OK || !message) return;
    fill(*message);
    g_pEngine->SendMessageObject(message, id, kSendFlags);
    message->Release();
}

void SendEmpty(uint8_t id) {
    SendToServer(id, [](EngineMessage&) {});
}

void SendByte(uint8_t id, uint8_t value) {
    SendToServer(id, [value](EngineMessage& m) { m.WriteByte(value); });
}

// The engine hands back all three axes of a rotation; only the forward one is kept.
Vector3 ForwardOf(const Rotation& rotation) {
    Vector3 right, up, forward;
    g_pEngineMath->GetRotationVectors(rotation, &right, &up, &forward);
    return forward;
}

void ShellSpriteFX(const SpriteFXRequest& request) {
    if (g_pClientShell) g_pClientShell->GetFXManager().CreateSpriteFX(request);
}
// The last argument is true exactly when no position is given, so a sound without a place is told
// apart from one in the world.
void ShellEquipSound(int32_t row, int32_t kind, const Vector3* position) {
    KnSound_PlayEquipSound(row, kind, position, position == nullptr);
}
void ShellGameSound(int32_t id, const Vector3& position) { KnSound_PlayGameSound(id, &position); }
void ShellShatter(ObjectHandle glass, const Vector3& pos, const Vector3& direction) {
    if (g_pClientShell) g_pClientShell->GetFXManager().ShatterGlassPane(glass, pos, direction);
}

// The knife's ray: objects without user flag 4 that carry engine flag 0x2000.
bool KnifeObjectFilter(ObjectHandle object, void*) {
    // Starts at zero so that a query which leaves it untouched makes the ray pass the object by.
    uint32_t flags = 0;
    g_pEngineCommon->GetObjectFlags(object, 0, &flags);
    return !(g_pEngine->GetObjectUserFlags(object) & 0x4) && (flags & 0x2000);
}

// Surfaces bullets pass are struck; others unless they are see-through for opaque tests.
bool KnifePolyFilter(PolyHandle poly, void*) {
    const SurfaceInfo* surface = FindSurface(g_pEngine->GetSurfaceFlags(poly));
    // A polygon whose surface flags match no table row counts as solid and stops the knife.
    if (!surface) return true;
    return surface->m_PenetrationFactor > 0.0f || !(surface->m_Flags & kSurfaceSkipOpaqueFilter);
}

// For these ids Activate sends -1 to the HUD for both the ammunition type and the rounds loaded.
// Every other id goes through AmmunitionType and shows m_Uses, so a new item without a count has
// to be listed here.
bool ShowsNoAmmunition(uint32_t id) {
    switch (id) {
        case ITEM_LAW: case ITEM_KNIFE: case ITEM_CROSS: case ITEM_C4_BOMB: case ITEM_C4_DIFFUSE_BOMB:
        case ITEM_ANTARCTICA_OBJECT1: case ITEM_ANTARCTICA_OBJECT2: case ITEM_MEDIC_PACK:
        case ITEM_LIFE_SIGNS_DETECTOR:
            return true;
        default: return false;
    }
}

// The HUD's number for the kind of ammunition. An id that is not listed falls back to 8, so a new
// throwable or charge needs a case of its own.
int32_t AmmunitionType(uint32_t id) {
    switch (id) {
        case ITEM_SMOKE_GRENADE: return 11;
        case ITEM_GAS_GRENADE: return 10;
        case ITEM_FLASH_GRENADE: return 9;
        case ITEM_REMOTE_C4: return 13;
        case ITEM_TIMED_C4: return 12;
        default: return 8;
    }
}

// Whether the local player wears a device of that id other than `self`.
bool WearsOther(const ItemBase* self, uint32_t id) {
    // The goggles and the gas mask share the HUD overlays, so ToggleWornItem asks this when one
    // comes off, to learn whether another still needs its frame. Only slots 6 to 8 are searched,
    // and without a shell or a local player the answer is no.
    PlayerClient* player = g_pClientShell ? g_pClientShell->GetPlayerClient() : nullptr;
    if (!player) return false;
    for (int32_t slot = 6; slot <= 8; ++slot) {
        const ItemBase* item = player->GetInventoryClient().GetPresentItem(slot);
        if (!item || item == self || item->GetState() != EQUIP_STATE_WORN_ON) continue;
        if (item->GetItemId() == id) return true;
    }
    return false;
}

// A view-model animation of an entry and its length in milliseconds (< 0: none given).
struct AnimEntry {
    int32_t entry;
    // Null keeps the index already in the view model's table, so that only the length is set. The
    // deploy and stow entries use this.
    const char* name;
    float milliseconds;
};

}  // namespace

const EquipmentItemOutputs kEquipmentItemShellOutputs = {ShellSpriteFX, ShellEquipSound, ShellGameSound, ShellShatter};
// The sprite effects, equipment sounds, game sounds and glass breaking of the item go through this
// table rather than straight to the shell. It can be replaced, and the constant above holds the
// values to put back. A replacement has to fill each pointer, as callers do not test them for
// null.
EquipmentItemOutputs g_EquipmentItemOutputs = kEquipmentItemShellOutputs;

EquipmentItemClient::EquipmentItemClient(bool createModel) : EquipItemBase(createModel) {}

EquipmentItemClient::~EquipmentItemClient() {
    // The breathing loop otherwise ends only when the mask is toggled off, so an item destroyed
    // while worn has to stop it here.
    if (m_pBreathing) KnSound_DestroyLoop(m_pBreathing);
}

// ---------------------------------------------------------------------------
// Set-up

void EquipmentItemClient::SetItemId(uint32_t id) {
    // An empty item has no row to take a number of uses from, so it gets zero. Any other id passes
    // the marker that asks for the row's own number.
    if (id == ITEM_NOTHING) {
        SetItemIdWithData(id, 0);
        return;
    }
    SetItemIdWithData(id, kEquipUsesFromRow);
}

void EquipmentItemClient::SetItemIdWithData(uint32_t id, uint32_t usesWanted) {
    // SetItem has to come first: the view-model set-up reads the row, the model handle and the
    // options it leaves behind.
    SetItem(id, usesWanted, 0);
    FirstPersonSetUp();
}

void EquipmentItemClient::FirstPersonSetUp() {
    const EquipmentInfo* row = GetRow();
    // Worn devices are never held in view, and a refresh-only set has loaded no model, so neither
    // gets a view model. Returning here also leaves the decal ids and digits as they were.
    if (!row || !m_hModel || (row->m_Flags & kEquipFlagWorn) || (m_Options & kEquipOptionRefreshOnly)) return;
    // Six floats in two groups of three, handed to Init as two separate pointers.
    const float* placement = row->m_ViewModelPlacement;
    m_ViewModel.Init(m_pOwner, m_hModel, placement, placement + 3, row->m_PresentationPair[0],
                     row->m_PresentationPair[1], -1);
    m_ViewModel.SetHandSkins();
    // A freshly set model carries no decals yet, so the old ids are dropped without being removed.
    // For the decals -1 means none, and 0 in m_DigitsShown means no number has been drawn.
    m_ProgressDecal = -1;
    std::fill(std::begin(m_WireDecals), std::end(m_WireDecals), -1);
    m_DigitsShown = 0.0f;
    m_CursorZone = kNoZone;

    const uint32_t id = GetItemId();
    std::vector<AnimEntry> entries;
    // Entry numbers are fixed slots shared with the rest of the class. For named actions they must
    // agree with the table in PlayNamed; grenades are played by number instead, 7 for the pin, 8
    // for UpdateSecondary's throw and 9 for UpdateAltFire's.
    if (m_RowKind == ITEM_KIND_GRENADE) {
        entries = {{7, "pullpin", 500}, {8, "firehigh", 850}, {9, "firelow", 850}};
    } else {
        switch (id) {
            case ITEM_LAW: entries = {{7, "primary", 500}, {8, "fire", 500}, {9, "stow1", 750}}; break;
            case ITEM_KNIFE: entries = {{7, "primary", 670}, {10, "secondary", 699}, {11, "primary2", 670}}; break;
            case ITEM_REMOTE_C4:
                entries = {{7, "primary", 800}, {9, "stow1", 750}, {11, "primary2", 600}, {13, "deploy1", 750}};
                break;
            case ITEM_TIMED_C4:
                entries = {{7, "primary", 1200}, {10, "secondary", 250}, {14, "secondary2", 250}};
                break;
            case ITEM_C4_BOMB: entries = {{7, "primary", 3000}}; break;
            case ITEM_C4_DIFFUSE_BOMB:
                entries = {{7, "primary", 2500}, {11, "primary2", 2500}, {12, "primary3", 2500}};
                break;
            case ITEM_MEDIC_PACK:
                // The two looping entries get no length here because it depends on how long each
                // heal lasts. SetAnimLengthOf supplies it when the heal starts.
                entries = {{7, "primary", 649}, {10, "secondary", 649}, {11, "primary2", -1},
                           {12, "primary3", 800}, {14, "secondary2", -1}, {15, "secondary3", 800}};
                break;
            case ITEM_LIFE_SIGNS_DETECTOR: entries = {{7, "primary", 250}, {10, "secondary", 250}}; break;
            default: entries = {{7, "primary", -1}}; break;
        }
    }
    // The row gives deploy and stow times in seconds and animation lengths are in milliseconds, so
    // 0.75 becomes 750.
    entries.push_back({ViewModel::DEPLOY0, nullptr, row->m_DeployTime * 1000.0f});
    entries.push_back({ViewModel::STOW0, nullptr, row->m_StowTime * 1000.0f});

    ModelAnim* anims = m_ViewModel.m_Anims;
    for (const AnimEntry& e : entries) {
        if (e.name) anims[e.entry] = g_pEngine->GetAnimIndex(m_hModel, e.name);
        if (m_ViewModel.m_pTracker && anims[e.entry] != NO_MODEL_ANIM && e.milliseconds >= 0.0f)
            g_pEngineModel->SetAnimLength(m_ViewModel.m_pTracker, static_cast<uint32_t>(e.milliseconds),
                                          anims[e.entry]);
    }
    // An animation the model lacks falls back to entry 0, so Play can be called with any entry.
    // This must stay after the loop above: run earlier, a missing deploy animation would pass the
    // check there and put its length on entry 0's animation.
    for (int32_t i = 0; i < ViewModel::kAnimCount; ++i)
        if (anims[i] == NO_MODEL_ANIM) anims[i] = anims[0];
    g_pEngineModel->SetViewModelParams(m_hModel, static_cast<float>(row->m_PresentationPair[0]),
                                       static_cast<float>(row->m_PresentationPair[1]));
}

void EquipmentItemClient::Reapply() {
    HideViewModel();
    // The shared re-apply switches a worn device off (through ToggleWornItem)
    // and sets the item again without loading its model.
    EquipItemBase::Reapply();
}

void EquipmentItemClient::Clear() {
    // Order matters here. The device is switched off while the item still knows its id and state,
    // the decals go while the model handle is still set, and only then is the item emptied.
    if ((GetTableFlags() & kEquipFlagWorn) && m_State == EQUIP_STATE_WORN_ON) ToggleWornItem();
    RemoveKitDecals();
    if (m_DigitsShown != 0.0f && m_hModel && g_pClientShell)
        g_pClientShell->GetFXManager().RemoveModelDecalsOf(m_hModel);
    m_DigitsShown = 0.0f;
    EquipItemBase::SetItem(ITEM_NOTHING, 0, 0);
}

void EquipmentItemClient::RemoveKitDecals() {
    int32_t* decals[] = {&m_ProgressDecal, &m_WireDecals[0], &m_WireDecals[1], &m_WireDecals[2]};
    for (int32_t* decal : decals) {
        // The id is forgotten even when there is no model left to remove the decal from, so a
        // stale id can't be used on the next model.
        if (*decal != -1 && m_hModel) g_pEngine->RemoveModelDecal(m_hModel, static_cast<uint32_t>(*decal));
        *decal = -1;
    }
}

void EquipmentItemClient::HideViewModel() {
    ClientSeamTracef("EquipmentItemClient::HideViewModel %u", GetItemId());
    m_ViewModel.Hide();
    // Out of the hand, a press whose release went to another item is over.
    m_PrimaryHeld = 0;
    HUD_StartProgressBar(0.0f);
}

// ---------------------------------------------------------------------------
// Small helpers

void EquipmentItemClient::Play(int32_t entry) { m_ViewModel.Play(entry); }

// Turns an animation name into its fixed entry in the view model's table. A name that is not
// listed plays nothing, and a listed one that the model lacks plays entry 0 through the fallback
// made in FirstPersonSetUp.
void EquipmentItemClient::PlayNamed(const char* name) {
    static constexpr struct {
        const char* name;
        int32_t entry;
    } kNames[] = {{"primary", 7}, {"fire", 8}, {"stow1", 9}, {"secondary", 10}, {"primary2", 11},
                  {"primary3", 12}, {"deploy1", 13}, {"secondary2", 14}, {"secondary3", 15}};
    for (const auto& n : kNames) {
        if (std::strcmp(n.name, name) == 0) return Play(n.entry);
    }
}

void EquipmentItemClient::SetAnimLengthOf(const char* name, float milliseconds) {
    if (!m_hModel || !m_ViewModel.m_pTracker) return;
    // Looks the animation up on the model rather than in the view model's table. There a missing
    // name would yield entry 0's animation, and its length would be changed by mistake.
    const ModelAnim anim = g_pEngine->GetAnimIndex(m_hModel, name);
    if (anim == NO_MODEL_ANIM) return;
    // A heal's length comes from health values the server sent: kept to 0 .. an hour.
    const float length = std::clamp(milliseconds, 0.0f, 3600000.0f);
    // clamp lets a NaN through, and converting one to an integer is undefined, so it becomes 0
    // here.
    const uint32_t whole = std::isfinite(length) ? static_cast<uint32_t>(length) : 0;
    g_pEngineModel->SetAnimLength(m_ViewModel.m_pTracker, whole, anim);
}

void EquipmentItemClient::EquipSound(int32_t kind, const Vector3* position) {
    // The table index picks the row of sounds and kind the sound within it, so this works only
    // once SetItem has found the item's row.
    g_EquipmentItemOutputs.equipSound(static_cast<int32_t>(m_TableIndex), kind, position);
}

// The pin pulled, with the slot the grenade is in.
void EquipmentItemClient::SendPrime() {
    auto* player = dynamic_cast<PlayerClient*>(m_pOwner);
    // An owner that is not the local player's class has no inventory to ask, and slot 0 is sent.
    const int32_t slot = player ? player->GetInventoryClient().GetCurrentSlot() : 0;
    SendByte(MID_LAW_FIRE, static_cast<uint8_t>(slot));
}

// Common end of both grenade throws. It aims from the owner's view, plays the throw, lets the idle
// animation run again after the pin had stopped it, and sends the aim with the charge. The flag
// chooses the animation, the message id and how the direction is packed.
void EquipmentItemClient::SendThrow(bool fromSlot) {
    HUD_StartProgressBar(0.0f);
    Vector3 point, direction;
    UTIL_TraceForward(m_pOwner, 100.0f, &point, &direction);
    if (point == Vector3(0.0f, 0.0f, 0.0f)) return;  // the sky: no throw
    Play(fromSlot ? 9 : 8);
    SetIdleAllowed(true);
    ViewModel::RestartIdleTimer();
    // Hundredths of a second since the charge started, within a word.
    const float held = std::clamp((m_Now - m_PrimeTime) * 100.0f, 0.0f, 65535.0f);
    const uint16_t charge = std::isfinite(held) ? static_cast<uint16_t>(std::lround(held)) : 0;
    SendToServer(fromSlot ? MID_GRENADE_THROW_FROM_SLOT : MID_GRENADE_THROW, [&](EngineMessage& m) {
        // The receiver has to read in this order: point, direction, charge. The direction is
        // packed differently in the two messages, so a change to either one has to be made on both
        // ends.
        m.WriteVectorC(point);
        if (fromSlot) m.WriteVectorB(direction);
        else m.WriteVector(direction);
        m.WriteWord(charge);
    });
}

void EquipmentItemClient::ShowPiece(const char* name, bool shown) {
    // Asking for a piece on an item with no model, or for a name the model lacks, does nothing.
    // The engine call takes "hidden", hence the inverted flag.
    ModelPiece piece = NO_MODEL_PIECE;
    if (m_hModel && g_pEngineModel->FindPiece(m_hModel, name, &piece) == RESULT_OK)
        g_pEngineModel->SetPieceHidden(m_hModel, piece, !shown);
}

// ---------------------------------------------------------------------------
// Inputs

void EquipmentItemClient::UpdatePrimary() {
    ClientSeamTracef("EquipmentItemClient::PrimaryHeld %u", GetItemId());
    // Put away, the item is out of the hand even before the switch completes:
    // the knife and the detector would act without a ready state, and the
    // server would apply the detector's step to the item it already holds.
    if (!m_Active) return;
    const uint32_t id = GetItemId();
    // The knife and the two charges act once per press. Other items reach the shared item again on
    // each call while the button is down, and it decides whether anything starts.
    if ((id == ITEM_KNIFE || id == ITEM_REMOTE_C4 || id == ITEM_TIMED_C4) && m_PrimaryHeld) return;
    int32_t code = EQUIP_ACTION_NONE;
    // The shared item moves the state on and answers with an action code. The code below only
    // plays and sends what follows from it, so m_State is already the new state in each case.
    EquipItemBase::UpdatePrimary(&code);
    if (code == EQUIP_ACTION_PRIME) {
        SendPrime();
        Play(7);
        // Idle stays off while the pin is out, or the idle animation could replace the held pose.
        // SendThrow and the END branches of the release inputs turn it on again.
        SetIdleAllowed(false);
        HUD_StartProgressBar(1.3f);
    } else if (code == EQUIP_ACTION_START) {
        ViewModel::RestartIdleTimer();
        switch (id) {
            case ITEM_LAW:
                // The launcher passes here twice. Becoming primed plays the opening animation and
                // sends an empty message. The later shot sends the same id with the eye position
                // and view direction, so the payload tells the two apart.
                if (m_State == EQUIP_STATE_PRIMED) {
                    Play(7);
                    SetIdleAllowed(false);
                    SendEmpty(MID_WEAPON_FIRE);
                } else if (m_State == EQUIP_STATE_ACTION) {
                    Vector3 eye, forward(0.0f, 0.0f, 1.0f);
                    if (m_pOwner) {
                        m_pOwner->GetEyePosition(&eye);
                        Rotation view;
                        m_pOwner->GetViewRotation(&view);
                        forward = ForwardOf(view);
                    }
                    EquipItemBase::UpdatePrimary(nullptr);
                    SendToServer(MID_WEAPON_FIRE, [&](EngineMessage& m) {
                        m.WriteVectorC(eye);
                        m.WriteVectorB(forward);
                    });
                }
                break;
            case ITEM_KNIFE:
                // Only the swing and its sound happen here. The strike itself is traced and sent
                // by MeleeTrace, which chooses its message from the same m_KnifeStroke.
                PlayNamed(m_KnifeStroke == 1 ? "primary" : "primary2");
                EquipSound(UTIL_IsOddTick(m_Now, 1000.0) ? 0 : 1);
                break;
            case ITEM_REMOTE_C4:
                // One message id serves both uses of this item: it carries 3 with the armed flag
                // off, when the charge is being placed, and 2 with the flag on. Idle is stopped
                // only for the placing.
                if (!m_DetonatorMode && m_State == EQUIP_STATE_ACTION) {
                    PlayNamed("primary");
                    SetIdleAllowed(false);
                    SendByte(MID_WEAPON_FIRE, 3);
                } else if (m_DetonatorMode && m_State == EQUIP_STATE_IN_USE) {
                    PlayNamed("primary2");
                    SendByte(MID_WEAPON_FIRE, 2);
                }
                break;
            case ITEM_TIMED_C4:
                // Nothing is sent at the press. The chosen time goes out later from PlaceC4Trace,
                // once a surface has been found in reach.
                if (m_State == EQUIP_STATE_ACTION) {
                    PlayNamed("primary");
                    ViewModel::RestartIdleTimer();
                }
                break;
            case ITEM_LIFE_SIGNS_DETECTOR:
                PlayNamed("primary");
                ViewModel::RestartIdleTimer();
                LSDData::CycleScanMode(0);
                SendByte(MID_WEAPON_FIRE, 3);
                break;
            case ITEM_C4_DIFFUSE_BOMB:
                // A cut needs the cursor on a wire. m_CursorZone indexes the names below, so
                // kNoZone must never be less than kWireCount. The second shared update moves the
                // item past its start, and the chosen wire is sent later by UseDiffuseKit.
                if (m_State == EQUIP_STATE_IN_USE && m_CursorZone < kWireCount) {
                    EquipItemBase::UpdatePrimary(nullptr);
                    static constexpr const char* kCuts[kWireCount] = {"primary", "primary2", "primary3"};
                    PlayNamed(kCuts[m_CursorZone]);
                }
                break;
            case ITEM_MEDIC_PACK:
                // The loop fills what is left of the heal after the opening animation. With the
                // state timer 4 seconds ahead it gets 4 - 0.65 = 3.35 seconds, or 3350 ms. Update
                // starts it at m_LoopStartTime.
                SetAnimLengthOf("primary2", (m_StateTimer - m_Now - kMedicLoopDelay) * 1000.0f);
                PlayNamed("primary");
                m_LoopStartTime = m_Now + kMedicLoopDelay;
                SetIdleAllowed(false);
                break;
            default:
                Play(7);
                // Three seconds, the same as the 3000 ms "primary" animation of this item.
                if (id == ITEM_C4_BOMB) HUD_StartProgressBar(3.0f);
                break;
        }
    }
    // Set whatever the shared item answered, so a knife or charge press that led to nothing is not
    // tried again until the button has been let go.
    m_PrimaryHeld = 1;
}

// The primary button let go. Clearing m_PrimaryHeld lets the knife and the charges act on the next
// press. The shared item then says whether a use ended early or a primed grenade is thrown. A
// stopped heal plays its closing animation, other items go back to idle.
void EquipmentItemClient::UpdateSecondary() {
    ClientSeamTracef("EquipmentItemClient::PrimaryReleased %u", GetItemId());
    m_PrimaryHeld = 0;
    int32_t code = EQUIP_ACTION_NONE;
    EquipItemBase::UpdateSecondary(&code);
    if (code == EQUIP_ACTION_END) {
        if (GetItemId() == ITEM_MEDIC_PACK) PlayNamed("primary3");
        else Play(ViewModel::IDLE0);
        SetIdleAllowed(true);
        ViewModel::RestartIdleTimer();
        HUD_StartProgressBar(0.0f);
    } else if (code == EQUIP_ACTION_THROW) {
        SendThrow(false);
    }
}

// The second button let go, the counterpart of UpdateSecondary. It closes a heal with "secondary3"
// and throws a grenade in the from-slot way. It leaves m_PrimaryHeld alone, since that belongs to
// the other button.
void EquipmentItemClient::UpdateAltFire() {
    ClientSeamTracef("EquipmentItemClient::SecondaryReleased %u", GetItemId());
    int32_t code = EQUIP_ACTION_NONE;
    EquipItemBase::UpdateAltFire(&code);
    if (code == EQUIP_ACTION_END) {
        if (GetItemId() == ITEM_MEDIC_PACK) PlayNamed("secondary3");
        else Play(ViewModel::IDLE0);
        SetIdleAllowed(true);
        ViewModel::RestartIdleTimer();
        HUD_StartProgressBar(0.0f);
    } else if (code == EQUIP_ACTION_THROW) {
        SendThrow(true);
    }
}

// The second button pressed or held. It primes a grenade just as the primary does, and the button
// released afterwards decides which throw is made. For other items a START code begins the
// secondary action.
void EquipmentItemClient::UpdateThrow() {
    ClientSeamTracef("EquipmentItemClient::SecondaryHeld %u", GetItemId());
    int32_t code = EQUIP_ACTION_NONE;
    EquipItemBase::UpdateThrow(&code);
    if (code == EQUIP_ACTION_PRIME) {
        SendPrime();
        Play(7);
        SetIdleAllowed(false);
        HUD_StartProgressBar(1.3f);
        return;
    }
    if (code != EQUIP_ACTION_START) return;
    switch (GetItemId()) {
        case ITEM_KNIFE:
        case ITEM_TIMED_C4:
            PlayNamed("secondary");
            ViewModel::RestartIdleTimer();
            break;
        case ITEM_LIFE_SIGNS_DETECTOR:
            PlayNamed("secondary");
            ViewModel::RestartIdleTimer();
            LSDData::CycleScanMode(1);
            // This id is shared: the detector sends it empty, the remote charge with one byte and
            // the knife's slash with two vectors. What the payload means therefore depends on the
            // item.
            SendEmpty(MID_KNIFE_ATTACK);
            break;
        case ITEM_MEDIC_PACK:
            // Same sum as for the primary heal, but for the other loop: this one belongs to
            // EQUIP_STATE_IN_USE, while "primary2" belongs to EQUIP_STATE_HEALING_OTHER.
            SetAnimLengthOf("secondary2", (m_StateTimer - m_Now - kMedicLoopDelay) * 1000.0f);
            PlayNamed("secondary");
            m_LoopStartTime = m_Now + kMedicLoopDelay;
            SetIdleAllowed(false);
            break;
        case ITEM_REMOTE_C4:
            // The shared item has stowed it and turned the armed flag over.
            SendByte(MID_KNIFE_ATTACK, m_DetonatorMode);
            break;
        default: break;
    }
}

// ---------------------------------------------------------------------------
// Frame

void EquipmentItemClient::UpdateDigits(uint16_t tensX, uint16_t unitsX, uint16_t y) {
    // The number on the model is redrawn only when the countdown has changed. Since 0 also stands
    // for "nothing drawn", a countdown of 0 on a fresh model draws no digits. The fraction is cut
    // off when drawing, so 12.7 shows as 12.
    if (m_Countdown == m_DigitsShown || !g_pClientShell) return;
    g_pClientShell->GetFXManager().AddLCDNumbersToModel(m_hModel, tensX, y, unitsX, y, 1.05f,
                                                        static_cast<int32_t>(m_Countdown));
    m_DigitsShown = m_Countdown;
}

void EquipmentItemClient::Update() {
    if (!m_hModel) return;
    // The shared update comes first, so the digits, bar and cursor below work from this frame's
    // state and countdown.
    EquipItemBase::Update();
    const uint32_t id = GetItemId();
    if (id != ITEM_C4_DIFFUSE_BOMB) m_ViewModel.Update();
    const float now = Now();
    switch (id) {
        case ITEM_TIMED_C4:
            UpdateDigits(58, 74, 24);
            // m_TimerStepTime is when the next step is due, not when the last one was made. A step
            // at 10.0 sets it to 10.25, and if no button call has followed by 10.35 the button
            // counts as let go. Idle then plays, and 0 makes the next press a first one.
            if (m_TimerStepTime != 0.0f && now - m_TimerStepTime > 0.1f) {
                Play(ViewModel::IDLE0);
                m_TimerStepTime = 0.0f;
            }
            break;
        case ITEM_C4_BOMB: UpdateDigits(179, 195, 78); break;
        case ITEM_C4_DIFFUSE_BOMB:
            UpdateDigits(179, 195, 78);
            if (m_State == EQUIP_STATE_IN_USE || m_State == EQUIP_STATE_ACTION ||
                m_State == EQUIP_STATE_DISARM_ENDING)
                UpdateKitProgress();
            if (m_State == EQUIP_STATE_ACTION) UpdateKitCursor();
            break;
        case ITEM_MEDIC_PACK:
            // Zero means no loop is waiting. The state tells which button began the heal, and so
            // which of the two loops had its length set.
            if ((m_State == EQUIP_STATE_IN_USE || m_State == EQUIP_STATE_HEALING_OTHER) && m_Now >= m_LoopStartTime &&
                m_LoopStartTime != 0.0f) {
                PlayNamed(m_State == EQUIP_STATE_HEALING_OTHER ? "primary2" : "secondary2");
                // Moves the start 500 seconds on, far past the end of the heal, so the loop is not
                // restarted on each frame.
                m_LoopStartTime += 500.0f;  // once per use
            }
            break;
        default: break;
    }
}

// The defusal bar: a strip of the kit's skin that grows 72 texels over the defuse.
void EquipmentItemClient::UpdateKitProgress() {
    const float remaining = m_CountdownEnd - Now();
    // The bar moves only after another half second has passed since m_ProgressShown. Writing the
    // tests in the negative also turns a NaN away.
    if (!(remaining > 0.0f) || !(remaining <= m_ProgressShown - 0.5f)) return;
    // Stored before the decal work, so when that fails the next attempt and its error report wait
    // for another half second instead of coming every frame.
    m_ProgressShown = remaining;
    uint32_t width = 0, height = 0;
    if (m_ProgressDecal == -1) {
        if (g_pEngine->GetModelTextureSize(m_hModel, 0, &width, &height) != RESULT_OK || width == 0 || height == 0) {
            g_pEngine->SetErrorLocation(__FILE__, __LINE__);
            g_pEngine->ReportError("EquipmentItemClient",
                                   "ERROR: Theres a problem with a texture on a model that is to be decaled!2"
                                   "(EquipItemClient::Update)");
            return;
        }
        ModelDecalRecord record;
        record.m_hModel = m_hModel;
        record.m_pTexture = kKitSkin;
        // Texels 26 to 28 across and 122 to 152 down, divided by the skin's size since decals take
        // fractions. The strip starts two texels wide and is widened by later calls.
        const float source[4] = {26.0f / width, 122.0f / height, 28.0f / width, 152.0f / height};
        const float target[4] = {0.478516f, 0.890625f, 0.580078f, 0.916016f};
        std::copy(std::begin(source), std::end(source), record.m_Source);
        std::copy(std::begin(target), std::end(target), record.m_Target);
        const uint32_t decal = g_pEngine->AddModelDecal(record);
        if (decal == kNoModelDecal) {
            g_pEngine->SetErrorLocation(__FILE__, __LINE__);
            g_pEngine->ReportError("EquipmentItemClient",
                                   "ERROR: BD_MAX_NUM_DECALS_REACHED!2(EquipItemClient::Update)");
            return;
        }
        m_ProgressDecal = static_cast<int32_t>(decal);
        return;
    }
    if (m_CountdownLength <= 0.0f || g_pEngine->GetModelTextureSize(m_hModel, 0, &width, &height) != RESULT_OK ||
        width == 0 || height == 0)
        return;
    // With 2.5 of 10 seconds left this is 0.75, so the strip's right edge lies at 26 + 54 = 80
    // texels. The clamp keeps that edge between 26 and 98 even if the end time and the length
    // disagree.
    const float done = std::clamp(1.0f - remaining / m_CountdownLength, 0.0f, 1.0f);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float rect[4] = {26.0f / w, 122.0f / h, (26.0f + 72.0f * done) / w, 152.0f / h};
    g_pEngine->SetModelDecalRect(m_hModel, m_ProgressDecal, rect);
}

int32_t EquipmentItemClient::WireZoneAt(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return kNoZone;
    const float fx = static_cast<float>(x) / static_cast<float>(width);
    const float fy = static_cast<float>(y) / static_cast<float>(height);
    if (fy < kWireTop || fy > kWireBottom) return kNoZone;
    for (int32_t wire = 0; wire < kWireCount; ++wire)
        if (fx >= kWireLeft[wire] && fx <= kWireRight[wire]) return wire;
    return kNoZone;
}

void EquipmentItemClient::UpdateKitCursor() {
    // Left at zero if the engine gives no size, in which case WireZoneAt reports no wire.
    uint32_t width = 0, height = 0;
    g_pEngine->GetScreenSurfaceDims(g_pEngine->GetScreenSurface(), &width, &height);
    const int32_t zone = WireZoneAt(GuiCursor::GetX(), GuiCursor::GetY(), static_cast<int32_t>(width),
                                    static_cast<int32_t>(height));
    // The system cursor is touched only when the zone changes, not on each frame. The zone is
    // stored even without a loaded kit cursor, because the cut depends on it.
    if (zone == m_CursorZone) return;
    m_CursorZone = zone;
    if (m_KitCursor) SetKitCursor(zone != kNoZone);
}

void EquipmentItemClient::SetKitCursor(bool overWire) {
    os::Windows& windows = os::CurrentWindows();
    if (overWire) {
        const os::CursorHandle previous = windows.SetCursor(m_KitCursor);
        // Going straight from one wire to another finds the kit cursor already set. Saving that as
        // the standard one would lose the cursor that has to be put back later.
        if (previous != m_KitCursor) m_StandardCursor = previous;
    } else if (m_StandardCursor) {
        windows.SetCursor(m_StandardCursor);
    }
}

// ---------------------------------------------------------------------------
// Worn devices

bool EquipmentItemClient::ToggleWornItem() {
    ClientSeamTracef("EquipmentItemClient::ToggleWornItem %u", GetItemId());
    int32_t code = EQUIP_ACTION_NONE;
    // The shared call changes the worn state and answers START for on, END for off or NONE for no
    // change. Everything after it only brings vision, overlays and sounds into line, and the
    // return value says whether anything changed.
    ToggleWorn(&code);
    const uint32_t id = GetItemId();
    VisionMode* vision = g_pClientShell ? g_pClientShell->GetVisionMode() : nullptr;
    const bool on = code == EQUIP_ACTION_START;
    if (code == EQUIP_ACTION_START || code == EQUIP_ACTION_END) {
        switch (id) {
            case ITEM_NIGHT_VISION:
            case ITEM_THERMAL_VISION: {
                // The number serves both as the vision mode and as the overlay's kind, with night
                // 0 and thermal 1. The gas mask branch relies on the same order in its goggles
                // array.
                const int32_t mode = id == ITEM_NIGHT_VISION ? 0 : 1;
                const ObjectHandle wearer = m_pOwner ? m_pOwner->GetEngineObject() : nullptr;
                if (on) {
                    if (vision) vision->Set(mode, true, wearer);
                    HUD_SetScopeOverlay(1, mode);
                    HUD_SetVisionOverlay(1, 100);
                    EquipSound(0);
                } else {
                    // There is one overlay for all worn devices, so it is cleared completely first
                    // and then put back for a gas mask that is still on. In the other order the
                    // clearing would wipe out the mask's frame.
                    HUD_SetVisionOverlay(0, 100);
                    HUD_SetScopeOverlay(0, 0);
                    // A gas mask still worn keeps its frame.
                    if (WearsOther(this, ITEM_GAS_MASK)) HUD_SetScopeOverlay(1, 1);
                    if (mode == 0) EquipSound(1);
                    if (vision) vision->Set(mode, false, wearer);
                    if (mode == 1) EquipSound(1);
                }
                break;
            }
            case ITEM_GAS_MASK:
                if (on) {
                    HUD_SetScopeOverlay(1, 1);
                    EquipSound(0);
                    Vector3 position;
                    if (m_pOwner) m_pOwner->GetPosition(&position);
                    // The test keeps a loop that is already running. Replacing its handle would
                    // leave the old sound playing with nothing left to stop it.
                    if (!m_pBreathing) m_pBreathing = KnSound_CreateLoopAt(kBreathingSound, position);
                } else {
                    HUD_SetVisionOverlay(0, 100);
                    HUD_SetScopeOverlay(0, 0);
                    // Goggles still worn (their vision still on) keep their frame and noise.
                    const uint32_t goggles[2] = {ITEM_NIGHT_VISION, ITEM_THERMAL_VISION};
                    for (int32_t kind = 0; kind < 2; ++kind) {
                        if (!WearsOther(this, goggles[kind])) continue;
                        HUD_SetScopeOverlay(1, kind);
                        HUD_SetVisionOverlay(1, 100);
                        // The first match wins, since only one frame can show; night vision is
                        // looked for before thermal.
                        break;
                    }
                    EquipSound(1);
                    if (m_pBreathing) KnSound_DestroyLoop(m_pBreathing);
                    m_pBreathing = nullptr;
                }
                break;
            default: break;
        }
    }
    // Placed after the vision change above, so the skins are applied again once the new mode has
    // been set.
    if (id == ITEM_THERMAL_VISION) RefreshInfraRedSkins();
    return code != EQUIP_ACTION_NONE;
}

void EquipmentItemClient::FollowWearer() {
    // Only a gas mask that is on has a loop, so this does nothing for other items. Without it the
    // breathing would stay at the place where the mask was put on.
    if (!m_pBreathing || !m_pOwner) return;
    Vector3 position;
    m_pOwner->GetPosition(&position);
    KnSound_MoveLoop(m_pBreathing, position);
}

void EquipmentItemClient::RefreshInfraRedSkins() {
    GameClientShell* shell = g_pClientShell;
    if (!shell) return;
    for (int32_t i = 0; i < kOtherPlayerCount; ++i) {
        OtherPlayerClient* other = shell->GetOtherPlayer(i);
        if (!other || !other->GetModelObject()) continue;
        // Kept from going negative before it is passed on as a skin layout, so a player with none
        // gets layout 0.
        const int32_t layout = std::max(0, shell->m_PlayerDamage.GetSkinLayout(other));
        const int32_t specialty = other->GetSpecialty();
        // Players with a specialty from 0 to 6 get 1 as the third argument, those outside that
        // range 0. The held item is handled separately below with its own arguments.
        IRSkins::Apply(other->GetModelObject(), 0, specialty >= 0 && specialty <= 6 ? 1 : 0, layout);
    }
    PlayerClient* local = shell->GetPlayerClient();
    ItemBase* held = local ? local->GetInventoryClient().GetHeldItem() : nullptr;
    if (held && held->GetModelObject()) IRSkins::Apply(held->GetModelObject(), 1, 0, 0);
}

// ---------------------------------------------------------------------------
// Drawing, stowing, placing and confirmed uses

float EquipmentItemClient::Activate() {
    m_ViewModel.Deploy();
    const float deploy = EquipItemBase::Activate();
    const uint32_t id = GetItemId();
    switch (id) {
        case ITEM_REMOTE_C4:
            // With the flag on, the charge is already out and the item is drawn as its detonator.
            // Otherwise the bomb piece is shown again, since PlayFireEffects or TakeUsePutAway may
            // have hidden it on this model.
            if (m_DetonatorMode) {
                PlayNamed("deploy1");
                SetIdleAllowed(false);
            } else {
                ShowPiece("bomb", true);
            }
            break;
        case ITEM_TIMED_C4:
            ShowPiece("bomb", true);
            ShowPiece("lcdscreen", true);
            break;
        case ITEM_C4_DIFFUSE_BOMB:
            GuiCursor::SetActive(true);
            // Starts from the full time, so UpdateKitProgress first adds the strip half a second
            // into the countdown. If no length is known, the current countdown is used in its
            // place.
            m_ProgressShown = m_CountdownLength > 0.0f ? m_CountdownLength : m_Countdown;
            m_KitCursor = os::CurrentWindows().LoadCursorA(g_hClientInstance, os::kGameCursorResource);
            break;
        // Set to 2 while the detector is in hand and back to 1 in Deactivate; the two calls have
        // to stay paired.
        case ITEM_LIFE_SIGNS_DETECTOR: LSDData::SetLocalSourceQueryType(2); break;
        default: break;
    }
    m_CursorZone = kNoZone;
    m_TimerStepTime = 0.0f;
    if (ShowsNoAmmunition(id)) {
        HUD_SetAmmoDisplay(-1, nullptr, 0);
        HUD_SetRoundsLoaded(-1);
    } else {
        HUD_SetAmmoDisplay(AmmunitionType(id), nullptr, 0);
        HUD_SetRoundsLoaded(m_Uses);
    }
    HUD_SetSpareAmmo(-1);
    return deploy;
}

float EquipmentItemClient::Deactivate() {
    m_ViewModel.PlayStowAnim();
    const float stow = EquipItemBase::Deactivate();
    switch (GetItemId()) {
        case ITEM_LAW:
            // Played after the normal stow has been started, so with one use left it takes that
            // animation's place.
            if (m_Uses == 1) PlayNamed("stow1");
            break;
        case ITEM_REMOTE_C4:
            if (m_DetonatorMode) {
                PlayNamed("stow1");
                SetIdleAllowed(true);
                ViewModel::RestartIdleTimer();
            }
            break;
        case ITEM_C4_DIFFUSE_BOMB:
            GuiCursor::SetActive(false);
            // A dialog open over the HUD (the escape menu) keeps its cursor.
            GUI_KeepDialogInput();
            // Set only if the cursor was ever over a wire, so a kit put away without that leaves
            // the system cursor alone. Clearing both handles makes the next Activate start afresh.
            if (m_StandardCursor) os::CurrentWindows().SetCursor(m_StandardCursor);
            m_StandardCursor = nullptr;
            m_KitCursor = nullptr;
            m_CursorZone = kNoZone;
            break;
        case ITEM_LIFE_SIGNS_DETECTOR: LSDData::SetLocalSourceQueryType(1); break;
        default: break;
    }
    HUD_HideAmmo();
    HUD_StartProgressBar(0.0f);
    return stow;
}

void EquipmentItemClient::CancelPlacement() {
    EquipItemBase::CancelPlacement();
    const uint32_t id = GetItemId();
    // The two charges may be in the middle of their placing animation, so they are sent back to
    // idle.
    if (id == ITEM_REMOTE_C4 || id == ITEM_TIMED_C4) Play(ViewModel::IDLE0);
}

void EquipmentItemClient::PlayFireEffects() {
    ClientSeamTracef("EquipmentItemClient::PlayFireEffects %u", GetItemId());
    // ConsumeUse decides whether the use counts. When it refuses, nothing is played and the bomb
    // piece stays visible.
    if (!ConsumeUse()) return;
    const uint32_t id = GetItemId();
    if (id == ITEM_LAW) {
        PlayNamed("fire");
        SetIdleAllowed(true);
        ViewModel::RestartIdleTimer();
        EquipSound(0);
        ModelSocket socket = NO_MODEL_SOCKET;
        Transform tip;
        if (!m_hModel || g_pEngineModel->FindSocket(m_hModel, "barrel_tip", &socket) != RESULT_OK ||
            g_pEngineModel->GetSocketTransform(m_hModel, socket, &tip, true) != RESULT_OK)
            return;
        SpriteFXRequest flash;
        // The flash is tied to the barrel socket in view space, so it moves with the weapon. The
        // smoke below gets a fixed position and direction from the socket and stays where it was
        // made.
        flash.m_Flags = kFXViewSpace | kFXPrimary | kFXAttached;
        flash.m_Sfx = 352;
        flash.m_hObject = m_hModel;
        flash.m_Node = static_cast<int32_t>(socket);
        g_EquipmentItemOutputs.spriteFX(flash);
        SpriteFXRequest smoke;
        smoke.m_Flags = kFXPrimary;
        smoke.m_Sfx = 29;
        smoke.m_Pos = tip.m_Pos;
        smoke.m_Normal = ForwardOf(tip.m_Rot);
        smoke.m_Scale = 1.4f;
        g_EquipmentItemOutputs.spriteFX(smoke);
    } else if (id == ITEM_REMOTE_C4 || id == ITEM_TIMED_C4) {
        // The placed charge leaves the hand at once. Activate shows the pieces again for the next
        // one.
        ShowPiece("bomb", false);
        if (id == ITEM_TIMED_C4) ShowPiece("lcdscreen", false);
    }
}

bool EquipmentItemClient::TakeUsePutAway() {
    // Takes a use for an item that is no longer in hand. The state and timer are saved and put
    // back, so that nothing ConsumeUse does to them can start an action on an item put away.
    const int32_t state = m_State;
    const float timer = m_StateTimer;
    if (!ConsumeUse()) return false;
    m_State = state;
    m_StateTimer = timer;
    if (GetItemId() == ITEM_REMOTE_C4) {
        // With the flag set, the next Activate draws the detonator instead of another charge.
        m_DetonatorMode = 1;
        ShowPiece("bomb", false);
    }
    return true;
}

// ---------------------------------------------------------------------------
// View-model keys

void EquipmentItemClient::MeleeTrace() {
    ClientSeamTrace("EquipmentItemClient::MeleeTrace");
    if (!m_pOwner) return;
    Vector3 eye;
    Rotation view;
    m_pOwner->GetEyePosition(&eye);
    m_pOwner->GetViewRotation(&view);
    const Vector3 forward = ForwardOf(view);
    SegmentQuery query;
    query.m_From = eye;
    // The knife reaches 115 units from the eye along the view.
    query.m_To = eye + forward * 115.0f;
    query.m_Flags = 7;
    query.m_FilterFn = KnifeObjectFilter;
    query.m_PolyFilterFn = KnifePolyFilter;
    SegmentHit hit;
    const bool struck = g_pEngine->IntersectSegment(query, &hit);

    const bool slash = m_KnifeStroke == 2;
    // Sent before the result is looked at, so the server hears of misses too. It gets only the eye
    // and the direction, never the local hit, which serves just for effects and sound. Stroke 2
    // uses the second id.
    SendToServer(slash ? MID_KNIFE_ATTACK : MID_WEAPON_FIRE, [&](EngineMessage& m) {
        m.WriteVectorC(eye);
        UTIL_WriteDirection(forward, &m);
    });
    if (!struck) return;

    SpriteFXRequest effect;
    effect.m_Flags = kFXPrimary;
    effect.m_Sfx = slash ? 169 : 168;
    effect.m_Pos = hit.m_Point;
    effect.m_Normal = hit.m_PlaneNormal;
    // One of the three sounds 47, 48 and 49, picked at random.
    const int32_t scrape = 47 + static_cast<int32_t>(UTIL_Random() % 3);
    bool showEffect = true;
    if (hit.m_hPoly != NO_POLY) {
        g_EquipmentItemOutputs.gameSound(scrape, hit.m_Point);
        const SurfaceInfo* surface = FindSurface(hit.m_SurfaceFlags);
        // A surface with this flag still makes a sound but shows no mark. A surface without a
        // table row does show one.
        showEffect = !surface || !(surface->m_Flags & kSurfaceSkipSolidFilter);
    }
    if (hit.m_hObject) {
        uint32_t flags1 = 0;
        const uint32_t user = g_pEngine->GetObjectUserFlags(hit.m_hObject);
        if (g_pEngineCommon->GetObjectFlags(hit.m_hObject, 1, &flags1) == RESULT_OK && (flags1 & 0x1000)) {
            g_EquipmentItemOutputs.shatter(hit.m_hObject, hit.m_Point, forward);
        } else if (hit.m_hPoly == NO_POLY && (user & 0x10)) {
            g_EquipmentItemOutputs.gameSound((user & 0x4) ? 50 : scrape, hit.m_Point);
        }
    }
    if (showEffect) g_EquipmentItemOutputs.spriteFX(effect);
}

void EquipmentItemClient::UseDiffuseKit() {
    ClientSeamTrace("EquipmentItemClient::UseDiffuseKit");
    // Only a cut in progress gets through; a call in any other state is ignored.
    if (GetItemId() != ITEM_C4_DIFFUSE_BOMB || m_State != EQUIP_STATE_DISARM_ENDING) return;
    m_StateTimer = Now() + 5.0f;
    EquipSound(5);
    // The wire chosen when the cut began. Update moves the zone only in EQUIP_STATE_ACTION, so
    // shifting the mouse during the cutting animation can't change what is sent.
    SendByte(MID_WEAPON_FIRE, static_cast<uint8_t>(m_CursorZone));
}

void EquipmentItemClient::PlaceC4Trace() {
    ClientSeamTrace("EquipmentItemClient::PlaceC4Trace");
    const uint32_t id = GetItemId();
    if (id != ITEM_TIMED_C4 && id != ITEM_REMOTE_C4) return;
    Vector3 point, direction;
    // A surface within 100 units lets the charge be placed, and the server is told. No use is
    // taken here; that happens in PlayFireEffects.
    if (UTIL_TraceForward(m_pOwner, 100.0f, &point, &direction)) {
        if (id == ITEM_TIMED_C4) {
            // Clamped again before sending, because the countdown is a float that is not set by
            // the buttons alone. A value of 0.4 is cut to 0 and then raised to 1.
            const int32_t seconds = std::clamp(static_cast<int32_t>(m_Countdown), kTimerMin, kTimerMax);
            SendByte(MID_SET_ITEM_TIMER, static_cast<uint8_t>(seconds));
        } else {
            SendEmpty(MID_SET_ITEM_TIMER);
        }
        return;
    }
    Play(ViewModel::IDLE0);
    // Nothing in reach: the animation is dropped and the state timer is set to the present, so no
    // waiting time is left over from the attempt.
    m_StateTimer = m_Now;
}

// ---------------------------------------------------------------------------
// Timer buttons

void EquipmentItemClient::IncreaseTimer() {
    ClientSeamTrace("EquipmentItemClient::IncreaseTimer");
    if (GetItemId() != ITEM_TIMED_C4) return;
    const float now = Now();
    // Calls that come before the next step is due are ignored, so the pace does not depend on the
    // frame rate. The first call after a pause finds 0 here, acts at once and plays the press
    // animation.
    if (m_TimerStepTime != 0.0f && now < m_TimerStepTime) return;
    if (m_TimerStepTime == 0.0f) PlayNamed("secondary");
    // Whole seconds only, stopping at 60. The change stays on this client, where UpdateDigits
    // shows it, until PlaceC4Trace sends the final value.
    m_Countdown = static_cast<float>(std::min(kTimerMax, static_cast<int32_t>(m_Countdown) + 1));
    ViewModel::RestartIdleTimer();
    m_TimerStepTime = now + kTimerStepPeriod;
}

void EquipmentItemClient::DecreaseTimer() {
    ClientSeamTrace("EquipmentItemClient::DecreaseTimer");
    if (GetItemId() != ITEM_TIMED_C4) return;
    const float now = Now();
    if (m_TimerStepTime != 0.0f && now < m_TimerStepTime) return;
    if (m_TimerStepTime == 0.0f) PlayNamed("secondary");
    // Stops at 1, so the buttons can never set a charge to zero seconds. The pace and the press
    // animation work as in IncreaseTimer, through the same m_TimerStepTime.
    m_Countdown = static_cast<float>(std::max(kTimerMin, static_cast<int32_t>(m_Countdown) - 1));
    ViewModel::RestartIdleTimer();
    m_TimerStepTime = now + kTimerStepPeriod;
}

// ---------------------------------------------------------------------------
// Server messages

void EquipmentItemClient::AddC4Decal(uint8_t wire) {
    ClientSeamTracef("EquipmentItemClient::AddC4Decal %u", wire);
    // The wire number comes from a message and indexes m_WireDecals, so it is checked before any
    // use.
    if (wire >= kWireCount || !m_hModel) return;
    uint32_t width = 0, height = 0;
    if (g_pEngine->GetModelTextureSize(m_hModel, 0, &width, &height) != RESULT_OK || width == 0 || height == 0) {
        g_pEngine->SetErrorLocation(__FILE__, __LINE__);
        g_pEngine->ReportError("EquipmentItemClient",
                               "ERROR: Theres a problem with a texture on a model that is to be decaled!"
                               "(EquipItemClient::Update)");
        return;
    }
    // The pictures stand side by side in the skin, 52 texels wide with one texel between them:
    // wire 1 takes texels 53 to 105. All three are drawn to the same target on the model.
    const float x = 53.0f * static_cast<float>(wire);
    ModelDecalRecord record;
    record.m_hModel = m_hModel;
    record.m_pTexture = kKitSkin;
    const float source[4] = {x / width, 0.0f, (x + 52.0f) / width, 52.0f / height};
    const float target[4] = {0.310547f, 0.0f, 0.412109f, 0.101562f};
    std::copy(std::begin(source), std::end(source), record.m_Source);
    std::copy(std::begin(target), std::end(target), record.m_Target);
    const uint32_t decal = g_pEngine->AddModelDecal(record);
    if (decal == kNoModelDecal) {
        g_pEngine->SetErrorLocation(__FILE__, __LINE__);
        g_pEngine->ReportError("EquipmentItemClient", "ERROR: BD_MAX_NUM_DECALS_REACHED!(EquipItemClient::Update)");
        return;
    }
    // The old decal goes only after the new one has been added, so a failure above leaves the
    // earlier picture and its id in place.
    if (m_WireDecals[wire] != -1) g_pEngine->RemoveModelDecal(m_hModel, static_cast<uint32_t>(m_WireDecals[wire]));
    m_WireDecals[wire] = static_cast<int32_t>(decal);
}

void EquipmentItemClient::OtherPlayerFireLAW(EngineMessage* reader) {
    ClientSeamTrace("EquipmentItemClient::OtherPlayerFireLAW");
    if (!reader) return;
    // The three fields are read in the order they were written and only then checked, since an
    // overrun can be seen only after reading.
    const uint8_t item = reader->ReadByte();
    const uint8_t shooterIndex = reader->ReadByte();
    const ObjectHandle launcher = reader->ReadObject();
    if (reader->IsOverrun() || item != ITEM_LAW || !launcher) return;
    // Only a client index names a shooter; 255 and anything else name none.
    OtherPlayerClient* shooter = nullptr;
    if (shooterIndex < kOtherPlayerCount && g_pClientShell) {
        shooter = g_pClientShell->GetOtherPlayer(shooterIndex);
        if (shooter && !shooter->GetModelObject()) shooter = nullptr;
    }
    if (shooter) shooter->MarkRecoil();
    // The other player's launcher is borrowed as this item's model. The refresh-only option sets
    // the item without loading a model of its own, and the flag is taken off again afterwards.
    // SetItem is needed because EquipSound below reads the table index.
    m_hModel = launcher;
    EquipItemBase::SetItem(ITEM_LAW, kEquipUsesFromRow, kEquipOptionRefreshOnly);
    m_Options &= ~kEquipOptionRefreshOnly;

    ModelSocket socket = NO_MODEL_SOCKET;
    Transform tip;
    if (g_pEngineModel->FindSocket(launcher, "barrel_tip", &socket) == RESULT_OK &&
        g_pEngineModel->GetSocketTransform(launcher, socket, &tip, true) == RESULT_OK) {
        // Aimed as a remote shot: the shooter's pitch with its body's yaw, or the launcher's yaw.
        Rotation turn;
        g_pEngine->GetObjectRotation(shooter ? shooter->GetModelObject() : launcher, &turn);
        float pitch = 0.0f, yaw = 0.0f;
        FX_GetDirectionAngles(ForwardOf(turn), &pitch, &yaw);
        // The direction is put together from two sources: the body's rotation gives the yaw, while
        // the pitch comes from the shooter and is capped at 90 degrees. Without a shooter both
        // come from the launcher.
        const float aimPitch = shooter ? std::min(shooter->GetPitch(), 90.0f) : pitch;
        constexpr float kDegToRad = 3.14159265f / 180.0f;
        Rotation aim;
        g_pEngineMath->SetupEuler(&aim, aimPitch * kDegToRad, yaw * kDegToRad, 0.0f);
        const Vector3 direction = ForwardOf(aim);

        SpriteFXRequest flash;
        flash.m_Flags = kFXPrimary | kFXAttached;
        flash.m_Sfx = 353;
        flash.m_Pos = tip.m_Pos;
        flash.m_Normal = direction;
        flash.m_hObject = launcher;
        flash.m_Node = static_cast<int32_t>(socket);
        g_EquipmentItemOutputs.spriteFX(flash);
        SpriteFXRequest light;
        light.m_Flags = kFXPrimary;
        light.m_Sfx = 30;
        light.m_Pos = tip.m_Pos;
        light.m_Normal = direction;
        g_EquipmentItemOutputs.spriteFX(light);
        EquipSound(0, &tip.m_Pos);
    }
    // The launcher is not this item's own. Left set, a later Clear or Update would act on another
    // player's object. This line is reached whether or not the socket was found.
    m_hModel = nullptr;
}
