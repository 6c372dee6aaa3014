// The local player's lifecycle, its frame and the state it reports.
#include "clientshell/player_client.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "clientshell/crosshairs.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/hud.h"
#include "clientshell/kn_sound.h"
#include "clientshell/lsd_nodes.h"
#include "clientshell/object_notices.h"
#include "clientshell/other_player_client.h"
#include "clientshell/vision_mode.h"
#include "common/anim_controller.h"
#include "common/engine_binding.h"
#include "common/equipment_table.h"
#include "common/gun_table.h"
#include "common/message_ids.h"
#include "common/player_movement.h"
#include "common/surface_table.h"
#include "common/util.h"

namespace cf = command_flags;

// Runs the local player: its life states, the frame's input, movement, view and sound, and the
// reports to the server. ChangeLifeState records a state, and the next Update sees that it differs
// from m_PreviousLifeState and calls RunTransition once. Update then gathers m_Commands, moves the
// body, derives the eye point and ends most paths in SendStateUpdate, with m_Latched holding short
// key presses until a report is due. Team, specialty and health come from m_pOwnEntry and have
// fallback values without it. Init creates the movement, animation and volume helpers, and
// OnClassMessage ties the first two to the body.
bool PlayerClient::s_RunToggle = false;
// The elapsed time seen by the previous SendStateUpdate call, set to zero when a report is due.
// Comparing against it shows whether the clock still advances.
float PlayerClient::s_KeptElapsed = 0.0f;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegreesPerRadian = 180.0f / kPi;
// Height of the eye above the object's position, used where a model has no eye socket.
constexpr float kEyeFallback = 63.0f;
constexpr float kHeadroom = 92.0f;
constexpr float kMaxShake = 16.0f;
// Seconds between state reports, so about eight a second while the clock runs normally.
constexpr float kStateInterval = 0.125f;
constexpr float kReportMove = 0.5f;
// A drop up to this height does no damage; above kFootstepDrop it still sounds as a footstep.
constexpr float kSafeDrop = 250.0f;
constexpr float kFootstepDrop = 30.0f;

float Now() { return g_pEngine->GetTime(); }

// A uniform value in [0, 1).
float Random01() { return static_cast<float>(UTIL_Random() % 65536u) / 65536.0f; }

const char* const kSittingNames[6] = {"1_noWeapon_sitting_animation", "2_noWeapon_sitting_animation",
                                      "3_noWeapon_sitting_animation", "4_noWeapon_sitting_animation",
                                      "5_onWeapon_sitting_animation", "onWeapon_sitting_idle"};

// Fails for a null object, a socket the model lacks, or a transform the engine cannot give, so
// callers need only one test before using the result.
bool SocketTransform(ObjectHandle object, const char* name, Transform* out) {
    ModelSocket socket = NO_MODEL_SOCKET;
    if (!object || g_pEngineModel->FindSocket(object, name, &socket) != RESULT_OK) return false;
    return g_pEngineModel->GetSocketTransform(object, socket, out, true) == RESULT_OK;
}

}  // namespace

bool GetModelEyePoint(ObjectHandle model, Vector3* eye) {
    if (!model || !eye) return false;
    Transform socket;
    if (SocketTransform(model, "eyeball", &socket)) {
        Vector3 right, up, forward;
        g_pEngineMath->GetRotationVectors(socket.m_Rot, &right, &up, &forward);
        // The socket's forward turned a quarter turn in the horizontal plane: a forward of (0, 0,
        // 1) gives (1, 0, 0), and the eye point ends up 8 units along x from the socket.
        Vector3 flat(forward.z, 0.0f, -forward.x);
        const float length = std::sqrt(flat.x * flat.x + flat.z * flat.z);
        // A socket facing straight up or down has no horizontal part; the vector then stays zero
        // and the eye point is the socket itself.
        if (length > 0.0f) flat = flat * (1.0f / length);
        *eye = socket.m_Pos + flat * 8.0f;
    } else {
        // Without an eye socket: the position raised as the local eye is.
        g_pEngine->GetObjectPos(model, eye);
        eye->y += kEyeFallback;
    }
    return true;
}

PlayerClient::PlayerClient() {
    m_Kind = 2;
    m_Inventory.SetOwner(this);
    // Without the engine there is no body, and m_hClientObject is left as it was initialized; the
    // destructor and Update both test it.
    if (!g_pEngine) return;
    ObjectCreateRecord record;
    record.m_ObjectType = 1;
    record.m_Flags = 0x8B2700;
    record.m_Flags2 = 0x10;
    if (g_pEngineMath) g_pEngineMath->SetupEuler(&record.m_Rotation, 0.0f, 0.0f, 0.0f);
    std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", "/models/base_model.abc");
    for (int i = 0; i < 3; ++i)
        std::snprintf(record.m_SkinNames[i], sizeof(record.m_SkinNames[i]), "%s", "/skins/default.dtx");
    m_hClientObject = g_pEngine->CreateObject(&record);
}

// May follow Term, which nulls the same pointers and the body's handle, so nothing is released
// twice.
PlayerClient::~PlayerClient() {
    delete m_pMovement;
    delete m_pAnim;
    delete m_pVolumes;
    if (m_hClientObject && g_pEngine) g_pEngine->RemoveObject(m_hClientObject);
}

// CharacterBase overrides: health, team and specialty live in the own record,
// which the server's player entries and class answers keep.

int32_t PlayerClient::GetTeam() const { return m_pOwnEntry ? m_pOwnEntry->GetTeam() : -1; }
// Without an own record the value is dropped, not kept for later.
void PlayerClient::SetTeam(int32_t team) {
    if (m_pOwnEntry) m_pOwnEntry->SetTeam(team);
}
int32_t PlayerClient::GetSpecialty() const { return m_pOwnEntry ? m_pOwnEntry->GetSpecialty() : 8; }  // 8: none
void PlayerClient::SetSpecialty(int32_t specialty) {
    if (m_pOwnEntry) m_pOwnEntry->SetSpecialty(specialty);
}
float PlayerClient::GetHealth() const { return m_pOwnEntry ? m_pOwnEntry->GetHealth() : 0.0f; }
float PlayerClient::GetHealLimit() const { return m_pOwnEntry ? m_pOwnEntry->GetHealLimit() : 0.0f; }

// An angle with no value in degrees is not taken: the view input would keep
// it for good, and the state report would send no heading.
void PlayerClient::SetPitch(float pitch) {
    // The test is on the degrees because the conversion itself can overflow: 1e37 radians is a
    // finite float, but times 57.3 it exceeds the float range and becomes infinite. A refused
    // angle leaves both the radians and the degrees at their old values.
    const float degrees = pitch * kDegreesPerRadian;
    if (!std::isfinite(degrees)) return;
    m_Pitch = pitch;
    m_PitchDegrees = degrees;
}

void PlayerClient::SetYaw(float yaw) {
    const float degrees = yaw * kDegreesPerRadian;
    if (!std::isfinite(degrees)) return;
    m_Yaw = yaw;
    m_YawDegrees = degrees;
}

// A yaw of many turns is taken within one, facing the same way: at such a
// size the mouse's and the turn keys' small steps would no longer change it.
void PlayerClient::SetViewFromServer(float pitch, float yaw) {
    constexpr double kTurn = 6.283185307179586;
    // The remainder keeps its sign: 7.0 becomes about 0.717 and -7.0 about -0.717. A yaw that is
    // not finite skips this and is refused by SetYaw, so the old heading stays.
    if (std::isfinite(yaw * kDegreesPerRadian) && std::fabs(yaw) > kTurn)
        yaw = static_cast<float>(std::fmod(static_cast<double>(yaw), kTurn));
    SetPitch(pitch);
    SetYaw(yaw);
}

// The rotation is taken from the camera, not from m_Pitch and m_Yaw, so it includes whatever else
// has turned the view. Without a camera the last values stay.
void PlayerClient::UpdateEyePosition() {
    if (!m_hCamera) return;
    g_pEngine->GetObjectRotation(m_hCamera, &m_ViewRotation);
    Vector3 right, up;
    g_pEngineMath->GetRotationVectors(m_ViewRotation, &right, &up, &m_ForwardVec);
}

bool PlayerClient::IsGassed() const { return m_pShell && m_pShell->GetFXManager().IsGasEffectActive(); }

// Needs both a gun in the current slot and a held item; callers must expect null, as when
// equipment is in hand.
GunBase* PlayerClient::GetCurrentGun() const {
    return m_Inventory.GetGun(m_Inventory.GetCurrentSlot()) && m_Inventory.GetHeldItem()
               ? m_Inventory.GetGun(m_Inventory.GetCurrentSlot())
               : nullptr;
}

bool PlayerClient::IsGuiCursorActive() { return GuiCursor::IsActive(); }

bool PlayerClient::OnHudScreen() { return GUI_GetScreen() == kScreenHud; }

// Lifecycle.

void PlayerClient::Init(GameClientShell* shell, EngineClient*, ObjectHandle camera) {
    ClientSeamTrace("PlayerClient::Init");
    m_pShell = shell;
    m_hCamera = camera;
    delete m_pMovement;
    delete m_pAnim;
    delete m_pVolumes;
    m_pMovement = new PlayerMovement();
    m_pAnim = new AnimController();
    m_pVolumes = new VolumeQuery();
    m_SpawnFlag = 0;
    if (shell) SetName(shell->GetGameSettings().GetPlayerName());
}

// The pointers are nulled after the deletes because Update tests them each frame and Init deletes
// them again.
void PlayerClient::Term() {
    ClientSeamTrace("PlayerClient::Term");
    delete m_pMovement;
    delete m_pAnim;
    delete m_pVolumes;
    m_pMovement = nullptr;
    m_pAnim = nullptr;
    m_pVolumes = nullptr;
    m_SpawnFlag = 0;
    if (m_hClientObject) g_pEngine->RemoveObject(m_hClientObject);
    m_hClientObject = nullptr;
}

void PlayerClient::OnEnterWorld() {
    ClientSeamTrace("PlayerClient::OnEnterWorld");
    ClearHeldCommands();
    // Held commands are cleared here and once more by Update when m_Joined is set, so keys pressed
    // while joining do not carry over into play.
    m_InputResetPending = 1;
    m_Joined = 0;
    const int32_t mode = m_pShell ? m_pShell->GetGameMode() : -1;
    if (mode == kGameModeMission || mode == kGameModeBotGame)
        m_pShell->GetGameSettings().SetSPDifficulty(m_pShell->GetGameSettings().m_Difficulty);
}

// With the body's handle nulled, Update returns before it moves or reports anything.
void PlayerClient::OnExitWorld() {
    ClientSeamTrace("PlayerClient::OnExitWorld");
    if (m_hClientObject) g_pEngine->RemoveObject(m_hClientObject);
    m_hClientObject = nullptr;
    KnSound_ClearWorld();
    m_InputResetPending = 1;
    m_Joined = 0;
}

// A new shake replaces a running one. Update fades it out linearly by the share of the duration
// that is left.
void PlayerClient::StartViewShake(float duration, float strength) {
    ClientSeamTracef("PlayerClient::StartTimedAction %g %g", duration, strength);
    m_ShakeEnd = Now() + duration;
    m_ShakeDuration = duration;
    m_ShakeStrength = strength;
}

// The string handle is created here and must be freed here, after the message has been sent.
void PlayerClient::SendName() {
    ClientSeamTrace("PlayerClient::SendName");
    EngineMessage* message = g_pEngine->StartMessage(MID_PLAYER_INFO);
    if (!message) return;
    StringHandle name = g_pEngine->CreateHString(GetName());
    message->WriteHString(name);
    // The server keeps this byte as whether the player takes other players'
    // badges, as it came with the join: a 0 would stop later joiners' badges.
    message->WriteByte(static_cast<uint8_t>(m_pShell ? m_pShell->GetGameSettings().m_AllowDownloads : 0));
    g_pEngine->SendMessage(message);
    if (name) g_pEngine->FreeHString(name);
}

void PlayerClient::ResetInput() {
    ClientSeamTrace("PlayerClient::ResetInput");
    ClearHeldInput();
}

// Clears the latched presses as well as the held ones; otherwise the next state report would still
// carry a key pressed before the reset.
void PlayerClient::ClearHeldInput() {
    m_PrimaryActive = m_SecondaryActive = 0;
    m_UseArmed = m_SuicideArmed = 1;
    ClearHeldCommands();
    HUD_SetSpectatorMode(0);
    HUD_SetDeadMode(0);
    m_Latched = 0;
}

// Life states.

void PlayerClient::ChangeLifeState(int32_t state) {
    ClientSeamTracef("PlayerClient::ChangeLifeState %d", state);
    // Update runs a transition only when the two states differ, so a call with the state already
    // held starts none.
    m_PreviousLifeState = m_LifeState;
    // Down, dying or looking through a team-mate's eyes, the gun in hand
    // leaves its scope (and tells the server): no key can lower it there, a
    // gun kept into a revival is not left marked scoped, nor does a rising
    // scope come up by itself then, and the scope's angle, mouse scale and
    // overlay do not stay on the team-mate's view.
    if (GunBase* gun = state == 4 || state == 5 || state == 8 ? GetCurrentGun() : nullptr) gun->EndZoom();
    if (state == 5) {
        // Every device worn together (a gas mask with goggles) goes off; also
        // when dying from incapacitation or during a switch, where a
        // selection would be refused.
        for (int32_t slot = 6; slot <= 8; ++slot) {
            const ItemBase* item = m_Inventory.GetPresentItem(slot);
            const uint32_t id = item ? item->GetItemId() : ITEM_NOTHING;
            if (item && item->GetState() == EQUIP_STATE_WORN_ON &&
                (id == ITEM_THERMAL_VISION || id == ITEM_NIGHT_VISION || id == ITEM_GAS_MASK))
                m_Inventory.ToggleWornSlot(slot);
        }
        ViewModel::ResetZoom();
    }
    if (state == 6 && m_pShell) m_pShell->GetFXManager().StopGasEffect();
    // Down or dead in the air: that fall is over; a revived player does not land it.
    if (state == 4 || state == 5) m_Falling = m_JumpMarker = 0;
    // Set last, so that leaving the scope and taking off the worn devices above still happen in
    // the old state.
    m_LifeState = state;
}

// Called by Update at the start of the frame, while m_PreviousLifeState still holds the state
// being left. The shell, its view and the animation may be missing, and states without a case
// change nothing here.
void PlayerClient::RunTransition(int32_t state) {
    PlayerView* view = m_pShell ? &m_pShell->GetPlayerView() : nullptr;
    switch (state) {
    case 3:
        // Also from the round end's freeze (or spectating) when the death view
        // still follows the body: the player died before the round ended.
        if (m_PreviousLifeState == 4 || m_PreviousLifeState == 6 ||
            (view && view->GetMode() == PlayerView::MODE_CHASE_BEHIND)) {
            if (view) {
                view->Init(m_hClientObject, this);
                view->SetMode(PlayerView::MODE_FIRST_PERSON);
            }
            if (m_pAnim) {
                m_pAnim->m_DeathZone = -1;
                m_pAnim->EndDeath();
            }
            HUD_Flash(0, 255, 0, 0, 1.0f);
        }
        // Up from down or dying without the server's end-of-down message (an
        // officer's post taken while down): the HUD leaves its dead mode too.
        if (m_PreviousLifeState == 4 || m_PreviousLifeState == 5) HUD_SetDeadMode(0);
        m_IntelView = false;
        m_ThirdPerson = 0;
        // Gives back 0x2000, which going down or dying took away, and 0x20000, which states 10 and
        // 11 clear along with it.
        ChangeObjectFlags(m_hClientObject, 0, 0x22000, 0);
        ClearHeldCommands();
        if (m_pShell) m_pShell->UpdateViewModelVisibility();
        break;
    case 4:
        HUD_SetDeadMode(1);
        // Down, the own gun is not drawn, as when dead.
        if (m_pShell) m_pShell->UpdateViewModelVisibility();
        // The latched bits go too, so a key pressed just before the fall is not reported
        // afterwards.
        m_Commands = m_Latched = 0;
        // A crouch key held into the fall is let go of here: released later,
        // it would ask a standing player to stand up.
        m_Crouched = m_CrouchKeyHeld = 0;
        ChangeObjectFlags(m_hClientObject, 0, 0, 0x2000);
        HUD_SetObjectiveIcon(-1);
        break;
    case 5:
        ChangeObjectFlags(m_hClientObject, 0, 0, 0x2000);
        KnSound_StartDeafness(0, 0.0f);
        m_NextJumpTime = 0.0f;
        // While this is set, Update no longer clears flag 0x1 on the replicated body each frame,
        // so the body can be seen from the chase view.
        m_ThirdPerson = 1;
        if (m_pShell) m_pShell->UpdateViewModelVisibility();
        m_Commands = m_Latched = 0;
        if (m_pAnim) m_pAnim->PlayDeathAnim(0);
        if (view) {
            // The chase view follows the replicated body; the first-person cases use the local
            // object instead.
            view->Init(g_pEngine->GetClientObject(), this);
            view->SetMode(PlayerView::MODE_CHASE_BEHIND);
        }
        m_Roll = 0.0f;
        // A quarter of pi, 45 degrees in radians.
        m_Pitch = 0.785398f;
        m_PrimaryActive = m_SecondaryActive = 0;
        m_UseArmed = m_SuicideArmed = 1;
        HUD_SetObjectiveIcon(-1);
        break;
    case 6:
        m_Crouched = m_CrouchKeyHeld = m_StandUpRequested = 0;
        // The animation starts afresh on the body; Update does nothing more with the player while
        // he is in this state.
        if (m_pAnim) m_pAnim->Init(m_hClientObject, m_pMovement, this, 0);
        HUD_SetObjectiveIcon(-1);
        break;
    case 7:
        ClearHeldInput();
        // ClearHeldInput resets only the key state, so the held item has to be told separately
        // that its trigger is released.
        if (ItemBase* held = m_Inventory.GetHeldItem()) held->PrimaryReleased();
        // Kept so that Update can put the same offset back on every frame of this state.
        if (view) m_SavedViewOffset = view->GetViewOffset();
        // Back from spectating the own gun shows again.
        if (m_pShell) m_pShell->UpdateViewModelVisibility();
        break;
    case 8:
        // Through a team-mate's eyes the own gun is not drawn.
        if (m_pShell) m_pShell->UpdateViewModelVisibility();
        break;
    case 10:
    case 11:
        m_Pitch = 0.0f;
        m_Roll = 0.0f;
        // Placed for a new life: the body is no longer dead, also when it came
        // here from the round end's freeze or its reset's own step was passed over.
        if (m_pAnim) {
            m_pAnim->m_DeathZone = -1;
            m_pAnim->EndDeath();
        }
        if (view) {
            view->Init(m_hClientObject, this);
            view->SetMode(PlayerView::MODE_FIRST_PERSON);
        }
        HUD_Flash(0, 255, 0, 0, 1.0f);
        // Comes after the view's Init, so the offset for a crouching or sitting body is set on the
        // view as it was just set up.
        UpdateSpectatorViewOffset();
        ChangeObjectFlags(m_hClientObject, 0, 0, 0x22000);
        m_ThirdPerson = 0;
        HUD_SetSpectatorMode(1);
        if (m_pShell) m_pShell->UpdateViewModelVisibility();
        break;
    default:
        break;
    }
}

// The frame.

void PlayerClient::SetObjectRotation(float pitch, float yaw) {
    if (!m_hClientObject) return;
    Rotation rotation;
    g_pEngineMath->SetupEuler(&rotation, pitch, yaw, 0.0f);
    g_pEngine->SetObjectRotation(m_hClientObject, rotation);
}

// Hearing follows the view angles, not the body's rotation; the callers choose the point, which is
// the eye in normal play and the body's position otherwise.
void PlayerClient::SetListener(const Vector3& position) { KnSound_SetListener(1, position, m_Pitch, m_Yaw); }

// Steps run in a fixed order and many states return early. State 8, the officer (specialty 7) and
// states 4, 6, 7, 10 and 11 leave before the movement step, and only states 3 and 5 move the body.
void PlayerClient::Update() {
    ClientSeamTrace("PlayerClient::Update");
    // Mouse movement that no view takes this frame (the GUI cursor has the
    // mouse, the defusal kit is in hand, the player is out of play) is let
    // go: left with the engine it would turn the view all at once as soon
    // as the view takes the mouse again.
    bool mouseTaken = false;
    // The destructor runs at whichever return ends the frame. It holds a reference, so it sees the
    // final value of mouseTaken and not the false it started with.
    struct DropUntakenMouse {
        const bool& taken;
        ~DropUntakenMouse() {
            float x = 0.0f, y = 0.0f;
            if (!taken) g_pEngine->GetPlayerInput(&x, &y);
        }
    } dropUntakenMouse{mouseTaken};
    if (m_pOwnEntry) {
        m_Health = m_pOwnEntry->GetHealth();
        m_HealthCap = m_pOwnEntry->GetHealthCap();
    }
    // The second half of the reset that OnEnterWorld and OnExitWorld ask for; it waits until the
    // player has joined and then runs once.
    if (m_InputResetPending && m_Joined) {
        m_InputResetPending = 0;
        ClearHeldCommands();
    }
    if (!m_hClientObject) return;
    LSDData::Think();
    g_pEngine->GetObjectPos(m_hClientObject, &m_Pos);
    // What the player wears sounds where he is.
    for (int32_t slot = 6; slot <= 8; ++slot)
        if (EquipmentItemClient* worn = m_Inventory.GetEquipment(slot)) worn->FollowWearer();
    const float now = Now();
    // Runs before anything below reads the state, and before m_PreviousLifeState is overwritten,
    // because the transition depends on the state being left.
    if (m_LifeState != m_PreviousLifeState) RunTransition(m_LifeState);
    m_PreviousLifeState = m_LifeState;
    ObjectHandle body = g_pEngine->GetClientObject();
    if (body && !m_ThirdPerson) ChangeObjectFlags(body, 0, 0x8000, 0x1);
    m_FrameTimeValue = g_pEngine->GetFrameTime();
    // The commands are built from zero each frame; a key that is still down has to add its bit
    // again.
    m_PreviousCommands = m_Commands;
    m_Commands = 0;

    // With the defusal kit in hand only item commands run: the player neither moves nor turns, and
    // no state report goes out from here.
    if (m_Inventory.GetCurrentItemId() == ITEM_C4_DIFFUSE_BOMB) {
        HandleItemCommands();
        return;
    }
    const int32_t state = m_LifeState;
    const bool cursor = IsGuiCursorActive();
    if (state != 4 && state != 5 && state != 6 && state != 7 && state != 10 && state != 11) {
        UpdateMoveInput();
        // A press shorter than the report interval would be gone from m_Commands when the next
        // report is due. Its bit waits here until SendStateUpdate has taken it.
        m_Latched |= m_Commands & cf::kLatchMask;
        // Must come before the movement step, because the test can put the crouch bit back into
        // this frame's commands.
        if (m_StandUpRequested) TestHeadroom();
        if (!cursor) {
            UpdateViewAngles();
            mouseTaken = true;
        }
    }
    if ((state == 10 || state == 11) && !cursor) {
        UpdateViewAngles();
        mouseTaken = true;
    }
    if (state == 8) {
        UpdateEyeView();
        return;
    }
    // The officer has no walking body here: the camera is placed at his position with his view
    // angles, or shows another player's eye, and the rest of the frame is skipped.
    if (GetSpecialty() == 7) {
        if (m_ViewThrough) {
            UpdateEyeView();
            return;
        }
        if (ObjectHandle camera = m_pShell ? m_pShell->GetCamera() : nullptr) {
            Rotation rotation;
            g_pEngineMath->SetupEuler(&rotation, m_Pitch, m_Yaw, 0.0f);
            g_pEngine->SetObjectRotation(camera, rotation);
            g_pEngine->SetObjectPos(camera, m_Pos);
        }
        SendStateUpdate();
        return;
    }
    switch (state) {
    case 4:
        // The mouse on a menu over the downed player does not turn his view.
        if (!cursor) {
            UpdateViewAnglesB();
            mouseTaken = true;
        }
        // A downed player can still use item commands, but this path sends no state report.
        HandleItemCommands();
        SetListener(m_Pos);
        return;
    case 6:
        return;
    case 7:
        m_Commands = 0;
        if (m_pShell) {
            const Vector3& offset = m_SavedViewOffset;
            // Put back each frame, so nothing else that moves the view offset has a lasting effect
            // in this state.
            m_pShell->GetPlayerView().SetViewOffset(offset.x, offset.y, offset.z);
        }
        if (m_pAnim) m_pAnim->Update(m_hClientObject, 0, m_Pitch, m_Yaw, m_FrameTimeValue);
        if (OnHudScreen()) HandleItemCommands();
        SetListener(m_Pos);
        SendStateUpdate();
        return;
    case 10:
    case 11:
        UpdateSpectatorViewOffset();
        // Only the yaw is applied, so the body stays upright while the spectator looks up or down.
        SetObjectRotation(0.0f, m_Yaw);
        if (OnHudScreen()) HandleItemCommands();
        SetListener(m_Pos);
        SendStateUpdate();
        return;
    default:
        break;
    }

    SetObjectRotation(m_Pitch, m_Yaw);
    if ((state == 3 || state == 5) && m_pMovement) {
        Rotation rotation;
        g_pEngineMath->SetupEuler(&rotation, m_Pitch, m_Yaw, 0.0f);
        // The movement code works on the commands first; the physics step below then yields the
        // offset that is actually applied. The order matters, since UpdateMovement takes no
        // commands itself.
        m_pMovement->Update(m_Commands, m_pVolumes ? m_pVolumes->m_Mask : 0, m_FrameTimeValue, &rotation, this);
        // Overlapping characters stop blocking just for this one physics step, and the loop after
        // it makes them block again.
        UnblockOverlappingPlayers();
        MoveInfo move;
        move.m_hObject = m_hClientObject;
        move.m_FrameTime = m_FrameTimeValue;
        g_pEnginePhysics->UpdateMovement(&move);
        // A step of a tenth of a unit or less is kept, not dropped, until the
        // steps add up to more: at a high frame rate every step of a slow
        // walk is that short, and the body stood still at its speed.
        const Vector3 d = m_MoveCarry + move.m_Offset;
        // Compares squares: 0.01 is 0.1 squared. Steps of 0.04 along one axis add up to 0.04 and
        // 0.08, which are kept, and then to 0.12, whose square 0.0144 passes and moves the body.
        if (d.x * d.x + d.y * d.y + d.z * d.z > 0.01f) {
            Vector3 current;
            g_pEngine->GetObjectPos(m_hClientObject, &current);
            m_Pos = current + d;
            g_pEnginePhysics->TeleportObject(m_hClientObject, m_Pos, 0);
            m_MoveCarry = Vector3();
        } else {
            m_MoveCarry = d;
        }
        for (ObjectHandle model : m_Unblocked) {
            // The list is filled from the front, so the first null entry ends it.
            if (!model) break;
            ChangeObjectFlags(model, 0, 0x2000, 0);
        }
    }
    if (m_pVolumes) {
        // Taken after the move, so the volumes are looked up for the place where the body now
        // stands.
        Vector3 min, max;
        UTIL_GetObjectExtents(m_hClientObject, &min, &max);
        m_pVolumes->Update(min, &max, m_Pos);
    }
    if (m_pAnim) m_pAnim->Update(m_hClientObject, m_Commands, m_Pitch, m_Yaw, m_FrameTimeValue);

    // The eye socket is looked up once per model.
    if (!m_EyeSocketLooked) {
        m_EyeSocketLooked = true;
        if (g_pEngineModel->FindSocket(m_hClientObject, "eyeball", &m_EyeSocket) != RESULT_OK)
            m_EyeSocket = NO_MODEL_SOCKET;
    }
    Vector3 eye = m_Pos + Vector3(0.0f, kEyeFallback, 0.0f);
    Transform socket;
    if (m_EyeSocket != NO_MODEL_SOCKET &&
        g_pEngineModel->GetSocketTransform(m_hClientObject, m_EyeSocket, &socket, true) == RESULT_OK)
        eye = socket.m_Pos;
    if (now < m_ShakeEnd && m_ShakeDuration != 0.0f) {
        // Half the strength times the share of time left, at most 16 units. With a duration of 2
        // and a strength of 20, one second before the end gives 0.5 * 20 * 0.5 = 5, and each axis
        // shifts by up to 5 units either way.
        const float amplitude = std::min(kMaxShake, (m_ShakeEnd - now) / m_ShakeDuration * m_ShakeStrength * 0.5f);
        eye.x += (Random01() * 2.0f - 1.0f) * amplitude;
        eye.y += (Random01() * 2.0f - 1.0f) * amplitude;
        eye.z += (Random01() * 2.0f - 1.0f) * amplitude;
    }
    m_ShakenEye = eye;
    // Read again after the move, so the fall check and the report use the engine's position and
    // not the computed one.
    g_pEngine->GetObjectPos(m_hClientObject, &m_Pos);
    SetListener(eye);
    g_pEnginePhysics->GetVelocity(m_hClientObject, &m_Vel);
    UpdateFalling();
    if (OnHudScreen()) HandleItemCommands();
    // Latched a second time because the item commands just above can add bits after the first
    // latch.
    m_Latched |= m_Commands & cf::kLatchMask;
    SendStateUpdate();
    UpdateEyePosition();
    UpdateHud();
}

void PlayerClient::UpdateHud() {
    const ItemBase* held = m_Inventory.GetHeldItem();
    if (held) {
        // -1 stands for no count, as with a held item that has neither rounds nor uses.
        int32_t rounds = -1, spare = -1;
        if (const GunBase* gun = m_Inventory.GetGun(m_Inventory.GetCurrentSlot())) {
            // A chambered round is added unless the gun has the open magazine flag: 30 in the
            // magazine and one chambered show as 31, but as 30 on such a gun.
            const bool open = (gun->GetTableFlags() & kGunFlagOpenMagazine) != 0;
            rounds = gun->m_Magazine + (gun->m_Chambered && !open ? 1 : 0);
            spare = gun->m_Spare;
        } else if (const auto* item = m_Inventory.GetEquipment(m_Inventory.GetCurrentSlot())) {
            const int32_t category = item->GetEquipType();
            if (category == 2 || category == 3) rounds = item->m_Uses;
        }
        HUD_SetRoundsLoaded(rounds);
        HUD_SetSpareAmmo(spare);
    }
    // The factor turns radians into degrees.
    HUD_SetCompassHeading(m_Yaw * 57.2957763671875f);
    int32_t icon = -1;
    if (const SectorRecord* zone = m_pVolumes ? m_pVolumes->GetObjectiveZone() : nullptr) {
        // A zone with team -1 counts for either side; a zone of the other team shows no icon.
        if (zone->m_TeamId == -1 || zone->m_TeamId == GetTeam()) {
            // Either of the bits 0x1 and 0x4 gives icon 0, and they win over 0x2 when both are
            // set.
            if (zone->m_Flags & 0x5) icon = 0;
            else if (zone->m_Flags & 0x2) icon = 2;
        }
    }
    HUD_SetSectorIcon(icon);
}

// Standing up needs 92 units above each corner of the character's box.
void PlayerClient::TestHeadroom() {
    Vector3 dims;
    g_pEnginePhysics->GetObjectDims(m_hClientObject, &dims);
    const float xs[2] = {m_Pos.x - dims.x, m_Pos.x + dims.x};
    const float zs[2] = {m_Pos.z - dims.z, m_Pos.z + dims.z};
    for (float x : xs)
        for (float z : zs) {
            SegmentHit hit;
            if (UTIL_CastRay(Vector3(x, m_Pos.y, z), Vector3(0.0f, 1.0f, 0.0f), kHeadroom, 7, m_hClientObject, &hit)) {
                m_Crouched = 1;
                m_Commands |= cf::kCrouch;
                return;
            }
        }
    m_Crouched = 0;
    m_StandUpRequested = 0;
    // Also taken out of the commands already gathered, so the player rises in this frame's
    // movement.
    m_Commands &= ~cf::kCrouch;
}

// Two boxes that already overlap would hold each other in place. Flag 0x2000 is taken off such
// characters for the physics step, and m_Unblocked remembers which ones so that Update can restore
// it.
void PlayerClient::UnblockOverlappingPlayers() {
    for (ObjectHandle& model : m_Unblocked) model = nullptr;
    if (!m_pShell) return;
    Vector3 dims;
    g_pEnginePhysics->GetObjectDims(m_hClientObject, &dims);
    const Vector3 min = m_Pos - dims, max = m_Pos + dims;
    int32_t count = 0;
    for (int32_t i = 0; i < kOtherPlayerCount; ++i) {
        OtherPlayerClient* other = m_pShell->GetOtherPlayer(i);
        ObjectHandle model = other ? other->GetEngineObject() : nullptr;
        // The own record is skipped, since its model is the player himself and would overlap every
        // time.
        if (!model || other == m_pOwnEntry) continue;
        Vector3 pos, half;
        g_pEngine->GetObjectPos(model, &pos);
        g_pEnginePhysics->GetObjectDims(model, &half);
        const Vector3 omin = pos - half, omax = pos + half;
        // The comparisons are strict: boxes that merely touch do not overlap, and such a character
        // keeps blocking.
        const bool overlaps = min.x < omax.x && max.x > omin.x && min.y < omax.y && max.y > omin.y &&
                              min.z < omax.z && max.z > omin.z;
        uint32_t flags = 0;
        // A model without the flag is not listed; otherwise the restore after the step would give
        // it a flag it never had.
        if (!overlaps || g_pEngineCommon->GetObjectFlags(model, 0, &flags) != RESULT_OK || !(flags & 0x2000)) continue;
        g_pEngineCommon->SetObjectFlags(model, 0, flags & ~0x2000u);
        m_Unblocked[count++] = model;
    }
}

void PlayerClient::SendStateUpdate() {
    const float now = Now();
    const float elapsed = now - m_LastStateTime;
    // The change since the last call. Almost none means that the clock stands still; a report then
    // goes out on each call, because the interval would never be reached.
    const float growth = elapsed - s_KeptElapsed;
    s_KeptElapsed = elapsed;
    const int32_t state = m_LifeState;
    if (state == 0) return;
    // A negative elapsed time means the clock was set back, as it can be with a new world; waiting
    // for the interval could then take very long.
    if (!(elapsed > kStateInterval || elapsed < 0.0f || growth < 0.00001f)) return;
    s_KeptElapsed = 0.0f;
    // Keys held now together with those pressed and released since the last report.
    const uint32_t word = m_Latched | m_Commands;
    const bool officer = GetSpecialty() == 7;
    EngineMessage* message = nullptr;
    if (state == 3 && !officer) {
        const bool moved = std::fabs(m_Pos.x - m_RefPosition.x) > kReportMove ||
                           std::fabs(m_Pos.y - m_RefPosition.y) > kReportMove ||
                           std::fabs(m_Pos.z - m_RefPosition.z) > kReportMove;
        // Walking that ends within half a unit of the last reported place still sends the
        // position, so the server gets the exact stopping point.
        const bool stopped = (m_RefCommands & cf::kMoving) && !(m_Commands & cf::kMoving);
        // Bit 1 announces the position and bit 8 the command word. The flag byte is written before
        // them because it tells the reader which of the two follow.
        if (moved || stopped) m_UpdateFlags |= 1;
        m_UpdateFlags |= 8;
        if ((message = g_pEngine->StartMessage(MID_PLAYER_UPDATE))) {
            message->WriteByte(static_cast<uint8_t>(state));
            message->WriteByte(m_UpdateFlags);
            if (m_UpdateFlags & 1) message->WriteVector(m_Pos);
            if (m_UpdateFlags & 8) message->WriteDWord(word);
            Rotation rotation;
            g_pEngineMath->SetupEuler(&rotation, m_Pitch, m_Yaw, m_Roll);
            message->WriteByte(static_cast<uint8_t>(UTIL_GetHeadingByte(rotation)));
            message->WriteVector(m_Vel);
            // The factor is 1 / 1.4, so 1.4 radians or more is sent as 100. A pitch of 0.9 gives
            // 64.28 and is cut to 64; -0.9 gives -64, which travels as the byte 192.
            const float pitch = std::clamp(m_Pitch * 0.7142857f, -1.0f, 1.0f) * 100.0f;
            message->WriteByte(static_cast<uint8_t>(static_cast<int8_t>(std::trunc(pitch))));
        }
    } else if (state == 3 || state == 7 || state == 10 || state == 11) {
        if ((message = g_pEngine->StartMessage(MID_PLAYER_UPDATE))) {
            message->WriteByte(static_cast<uint8_t>(state));
            // States without a walking body, and the officer, send the full angles instead of a
            // position and a rounded heading.
            message->WriteFloat(m_Pitch);
            message->WriteFloat(m_Yaw);
            message->WriteDWord(word);
        }
    } else if (state == 8) {
        if ((message = g_pEngine->StartMessage(MID_PLAYER_UPDATE))) {
            message->WriteByte(static_cast<uint8_t>(state));
            message->WriteDWord(word);
        }
    }
    // The reference values move only when something was sent, so movement keeps adding up against
    // the last position the server was given.
    if (message) {
        g_pEngine->SendMessage(message);
        m_UpdateFlags = 0;
        m_RefPosition = m_Pos;
        m_RefCommands = m_Commands;
    }
    // Also reached in states that have no message, such as 5: the interval starts again and their
    // latched presses are dropped.
    m_LastStateTime = now;
    m_Latched = 0;
}

// The id is given on sending, not on creation. The message belongs to this method and must be
// released here after the send.
void PlayerClient::SendFallMessage(uint8_t id, float first, float second, bool two) {
    EngineMessage* message = nullptr;
    if (g_pEngineCommon->CreateMessage(&message) != RESULT_OK || !message) return;
    message->WriteFloat(first);
    if (two) message->WriteFloat(second);
    g_pEngine->SendMessageObject(message, id, 2);
    message->Release();
}

void PlayerClient::UpdateFalling() {
    if (m_LifeState != 3 || !m_pMovement) return;
    const int32_t ground = m_pMovement->GetGroundStateValue();
    // In the air means that neither of the two low ground bits is set and no ladder is held.
    const bool inAir = !(ground & 0x3) && !m_pMovement->IsOnLadder();
    const float now = Now();
    // A jump marker of 3 starts a fall even while the ground state still reports contact. Because
    // of the return below, the landing is handled in a later frame at the earliest.
    if (!m_Falling && (inAir || m_JumpMarker == 3)) {
        m_Falling = 1;
        g_pEngine->GetObjectPos(m_hClientObject, &m_FallStart);
        m_FallStartTime = now;
        SendFallMessage(MID_FALL_START, m_FallStart.y, 0.0f, false);
        return;
    }
    if (inAir || !m_Falling) return;
    m_Falling = 0;
    float airTime = now - m_FallStartTime;
    Vector3 landing;
    g_pEngine->GetObjectPos(m_hClientObject, &landing);
    // After a jump the landing is always due, however small the drop.
    bool landingDue = m_JumpMarker == 3;
    const float drop = m_FallStart.y - landing.y;
    if (m_pMovement->IsOnLadder()) {
        landingDue = true;
        // Catching a ladder ends the fall with an air time of zero, and the damage branch is
        // passed over.
        airTime = 0.0f;
    } else if (airTime <= 0.0f || drop <= 0.0f) {
    } else if (drop > kSafeDrop) {
        // Grows with the square of the height beyond 250: a drop of 350 gives 100 * 100 * 0.001 =
        // 10.
        float damage = (drop - kSafeDrop) * (drop - kSafeDrop) * 0.001f;
        const int32_t sign = (UTIL_Random() & 1) ? -1 : 1;
        const int32_t k = sign * static_cast<int32_t>(Random01() * 11.0f);
        // k is a whole number from -10 to 10, used as a percentage. A base of 10 therefore ends
        // between 9.5 and 11.5, including the added half.
        damage = damage + damage * static_cast<float>(k) * 0.01f + 0.5f;
        // Without an own record there is no health to compare: nothing plays.
        if (m_pOwnEntry && m_pOwnEntry->GetHealth() - damage > 0.0f)
            KnSound_PlayGameSound(damage < 20.0f ? 55 : 56, nullptr);
        m_LastFallDamage = damage;
        // The message carries the landing height and the air time; the damage worked out here is
        // not part of it.
        landingDue = true;
    } else if (drop > kFootstepDrop) {
        const Vector3 foot = FootPosition(m_hClientObject, 1);
        const int32_t surface = GetFootstepSurface(foot);
        if (surface == -1) return;  // the marker stays; a jump marker starts a new fall next frame
        const SurfaceTable* table = m_pShell ? m_pShell->m_pSurfaceTable : nullptr;
        if (table && table->Get(surface)) KnSound_PlayFootstep(this, surface, foot, true, 1);
    }
    m_JumpMarker = 0;
    // A fall that began without a jump and dropped 250 units or less onto the ground ends without
    // this message.
    if (landingDue) SendFallMessage(MID_FALL_LAND, landing.y, airTime, true);
}

// True while a team-mate's or, for the officer, a chosen player's eye is looked through and that
// character still has a model. With the model gone, UpdateEyeView falls back to the own position.
bool PlayerClient::WatchesAnEye() const {
    const bool looking = m_LifeState == 8 || (GetSpecialty() == 7 && m_ViewThrough);
    return looking && m_pViewed && m_pViewed->GetEngineObject();
}

void PlayerClient::UpdateEyeView() {
    ObjectHandle camera = m_pShell ? m_pShell->GetCamera() : nullptr;
    ObjectHandle model = m_pViewed ? m_pViewed->GetEngineObject() : nullptr;
    if (model) {
        Vector3 eye;
        Rotation rotation;
        g_pEngine->GetObjectRotation(model, &rotation);
        GetModelEyePoint(model, &eye);
        // Holds for the rest of this frame; the next Update reads the position from the body
        // again.
        m_Pos = eye;
        if (camera) {
            g_pEngine->SetObjectPos(camera, eye);
            g_pEngine->SetObjectRotation(camera, rotation);
        }
        // Heard where it is seen, facing his way; not at the body left behind.
        Vector3 right, up, forward(0.0f, 0.0f, 1.0f);
        g_pEngineMath->GetRotationVectors(rotation, &right, &up, &forward);
        // The yaw comes from the horizontal part of the forward vector: (0, 0, 1) gives 0 and (1,
        // 0, 0) gives a quarter turn. The pitch is still the player's own.
        KnSound_SetListener(1, eye, m_Pitch, std::atan2(forward.x, forward.z));
    } else {
        if (camera) {
            Rotation rotation;
            g_pEngineMath->SetupEuler(&rotation, m_Pitch, m_Yaw, 0.0f);
            g_pEngine->SetObjectPos(camera, m_Pos);
            g_pEngine->SetObjectRotation(camera, rotation);
        }
        // No one watched (any more): heard at the own place, not at the last eye.
        SetListener(m_Pos);
    }
    SendStateUpdate();
}

// Looks at the animation the replicated body is playing. Crouching and sitting each set their own
// offset; with any other animation the view keeps the offset it has.
void PlayerClient::UpdateSpectatorViewOffset() {
    ObjectHandle body = g_pEngine->GetClientObject();
    AnimTracker* tracker = nullptr;
    ModelAnim anim = NO_MODEL_ANIM;
    if (!body || g_pEngineModel->GetMainTracker(body, &tracker) != RESULT_OK || !tracker ||
        g_pEngineModel->GetCurAnim(tracker, &anim) != RESULT_OK || !m_pShell)
        return;
    PlayerView& view = m_pShell->GetPlayerView();
    if (anim == g_pEngine->GetAnimIndex(body, "crouch_idle")) {
        view.SetViewOffset(0.0f, 5.0f, 0.0f);
        return;
    }
    // An entry of -1 marks an animation the model lacks and has to be skipped before the cast,
    // where it could match an invalid index.
    for (int32_t index : m_SittingAnims)
        if (index != -1 && anim == static_cast<ModelAnim>(index)) {
            view.SetViewOffset(0.0f, 35.0f, 0.0f);
            return;
        }
}

void PlayerClient::OnClassMessage(EngineMessage* m) {
    const uint8_t classByte = m->ReadByte();
    const int32_t specialty = static_cast<int32_t>(m->ReadDWord());
    const float factor = m->ReadFloat();
    const PlayerClassInfo* row = PlayerClassTable::Get(specialty);
    // All fields are read before this test and nothing is stored until it passes, so a short
    // message, an unknown class or a factor that is not finite leaves the player unchanged.
    if (m->IsOverrun() || !row || !std::isfinite(factor)) return;
    m_ClassByte = classByte;
    m_SpeedFactor = factor;
    // The table's row is only the source; the scaled speeds go into the player's own matrix, so a
    // later message scales from the original values again.
    PlayerClassTable::ScaleSpeeds(factor, row->m_SpeedMatrix, m_SpeedMatrix);
    m_ClassValue = row->m_StoredValue;
    if (m_hClientObject) {
        // Bit 0x2 is added to the word that is already there, which keeps the other client flags.
        g_pEngine->SetObjectClientFlagWord(m_hClientObject, g_pEngine->GetObjectClientFlagWord(m_hClientObject) | 0x2);
        g_pEnginePhysics->SetForceCeiling(m_hClientObject, 200.0f);
        g_pEnginePhysics->SetFriction(m_hClientObject, 5.0f);
        g_pEnginePhysics->SetMass(m_hClientObject, 0.0f);
    }
    if (m_pMovement) {
        // The movement is bound to the body before it gets its speeds, and the animation below is
        // initialized after it because it takes the movement object.
        m_pMovement->Init(m_hClientObject);
        m_pMovement->SetSpeedMatrix(m_SpeedMatrix);
    }
    if (m_pAnim) m_pAnim->Init(m_hClientObject, m_pMovement, this, 0);
    if (ObjectHandle replicated = g_pEngine->GetClientObject()) ChangeObjectFlags(replicated, 0, 0x8000, 0x1);
    if (specialty == 7) {
        GUI_SetScreen(kScreenIntel);
        GUI_ShowInGame();
    }
    m_ViewThrough = false;
    ObjectHandle body = g_pEngine->GetClientObject();
    // The replicated body may not have arrived yet; the local one then serves to look up the
    // animations.
    if (!body) body = m_hClientObject;
    for (int i = 0; i < 6; ++i) {
        const ModelAnim anim = body ? g_pEngine->GetAnimIndex(body, kSittingNames[i]) : NO_MODEL_ANIM;
        // All six entries are written on each class message, so no index from an earlier model
        // remains.
        m_SittingAnims[i] = anim == NO_MODEL_ANIM ? -1 : static_cast<int32_t>(anim);
    }
}
