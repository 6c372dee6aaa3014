// The local player's character: it moves at once under the shared movement
// rules, places the eye, camera and listener, feeds the HUD, reports its state
// to the server at most eight times a second, answers the server's messages
// about itself and turns held commands into calls on the held item.
#pragma once

#include <cstdint>

#include "clientshell/inventory_client.h"
#include "clientshell/seam_trace.h"
#include "common/character_base.h"
#include "common/player_class_table.h"
#include "common/player_movement.h"
#include "common/world_volumes.h"

class GameClientShell;
class EngineClient;
class EngineMessage;
class OtherPlayerClient;
class AnimController;
class PlayerMovement;

// Command flag bits of the character's command word.
namespace command_flags {
constexpr uint32_t kForward = 0x1;
constexpr uint32_t kBackward = 0x2;
constexpr uint32_t kTurnRight = 0x4;
constexpr uint32_t kTurnLeft = 0x8;
constexpr uint32_t kJump = 0x10;
constexpr uint32_t kStrafeLeft = 0x20;
constexpr uint32_t kStrafeRight = 0x40;
constexpr uint32_t kCrouch = 0x80;
constexpr uint32_t kRun = 0x200;
constexpr uint32_t kUse = 0x400;
constexpr uint32_t kMoving = 0x800;
constexpr uint32_t kReload = 0x4000;
constexpr uint32_t kPrimary = 0x8000;
constexpr uint32_t kSecondary = 0x10000;
constexpr uint32_t kSuicide = 0x20000;
constexpr uint32_t kStrafeModifier = 0x40000;
constexpr uint32_t kLookUp = 0x80000;
constexpr uint32_t kLookDown = 0x100000;
constexpr uint32_t kLaserLight = 0x1000000;
constexpr uint32_t kGoggles = 0x2000000;
// Bits that reach the server even when they last one frame.
constexpr uint32_t kLatchMask = 0x3E3C410;
}  // namespace command_flags

// Input command ids the character reads.
namespace commands {
constexpr int32_t kForward = 0, kBackward = 1, kLeft = 2, kRight = 3, kStrafeLeft = 4, kStrafeRight = 5;
constexpr int32_t kStrafe = 6, kRun = 7, kJump = 8, kLookUp = 9, kLookDown = 10, kCrouch = 13, kUse = 14;
constexpr int32_t kPrimary = 19, kSecondary = 20, kReload = 21, kCrouchToggle = 22, kRunToggle = 23;
constexpr int32_t kSelect1 = 25, kSelect11 = 35, kSuicide = 36, kMouseLook = 40, kCenterView = 41;
constexpr int32_t kDropItem = 44, kNextInv = 48, kPrevInv = 49, kFireMode = 51, kPushTalk = 52;
constexpr int32_t kToggleTacLas = 58, kToggleGoggles = 59, kPlusZoom = 60, kMinusZoom = 61;
}  // namespace commands

// A character model's eye point: 8 units from its "eyeball" socket along the
// socket's facing turned flat and sideways; a model without that socket gives
// its position raised to standing eye height. False without a model.
bool GetModelEyePoint(ObjectHandle model, Vector3* eye);

class PlayerClient : public CharacterBase {
public:
    PlayerClient();
    ~PlayerClient() override;
    PlayerClient(const PlayerClient&) = delete;
    PlayerClient& operator=(const PlayerClient&) = delete;

    // CharacterBase overrides.
    int32_t GetTeam() const override;
    void SetTeam(int32_t team) override;
    int32_t GetSpecialty() const override;
    void SetSpecialty(int32_t specialty) override;
    float GetHealth() const override;
    float GetHealLimit() const override;
    void SetPitch(float pitch) override;
    void SetYaw(float yaw) override;
    // The view angles a server message names.
    void SetViewFromServer(float pitch, float yaw);
    ObjectHandle GetEngineObject() const override { return m_hClientObject; }
    void GetPosition(Vector3* out) const override { *out = m_Pos; }
    void GetEyePosition(Vector3* out) const override { *out = m_EyePosition; }
    void GetForward(Vector3* out) const override { *out = m_ForwardVec; }
    void GetViewRotation(Rotation* out) const override { *out = m_ViewRotation; }
    void UpdateEyePosition() override;
    uint32_t GetCommandFlags() const override { return m_Commands; }
    bool IsGassed() const override;
    PlayerMovement* GetMotionRecord() const override { return m_pMovement; }
    // The local player's movement record answers the shared gun, so that its reloads end.
    bool HasMovementRecord() const override { return m_pMovement != nullptr; }
    int32_t GetGroundState() const override { return m_pMovement ? m_pMovement->GetGroundStateValue() : 0; }
    bool IsOnLadder() const override { return m_pMovement && m_pMovement->IsOnLadder(); }
    AnimController* GetAnimController() const override { return m_pAnim; }
    ItemBase* GetInventoryItem(int slot) const override { return m_Inventory.GetPresentItem(slot); }
    GunBase* GetCurrentGun() const override;

    // Lifecycle.
    void Init(GameClientShell* shell, EngineClient* unused, ObjectHandle camera);
    void Term();
    ObjectHandle GetCamera() const { return m_hCamera; }
    void OnEnterWorld();
    void OnExitWorld();
    void Update();
    void ChangeLifeState(int32_t state);
    void ResetInput();
    void StartViewShake(float duration, float strength);
    // The shell's timed action (milliseconds read as seconds, strength).
    void StartTimedAction(float seconds, float strength) { StartViewShake(seconds, strength); }
    void SendName();

    // Messages and commands.
    void OnMessage(uint8_t id, EngineMessage* message);
    void OnClassMessage(EngineMessage* message);
    void OnCommandOn(int32_t command);
    void OnCommandOff(int32_t command);
    void HandleItemCommands();
    void HandleItemCommandsB();

    // View and movement input.
    void UpdateMoveInput();
    void UpdateViewAngles() { UpdateViewAnglesWith(false); }
    void UpdateViewAnglesB() { UpdateViewAnglesWith(true); }

    // Steps of the update.
    void SendStateUpdate();
    void UpdateFalling();
    void UpdateEyeView();
    void UpdateSpectatorViewOffset();
    void UnblockOverlappingPlayers();
    // A position or correction message: the character is placed there and
    // the view raised by the eye height given.
    void PlaceAtForMessage(const Vector3& position, float eyeRaise);

    void SetIntelViewActive(bool on) { m_IntelView = on; }
    bool IsIntelViewActive() const { return m_IntelView; }
    void SetIntelFlag(bool on) { m_IntelFlag = on; }
    bool GetIntelFlag() const { return m_IntelFlag; }
    static bool IsGuiCursorActive();

    ObjectHandle GetViewObject() const { return m_hClientObject; }
    InventoryClient& GetInventoryClient() { return m_Inventory; }
    const InventoryClient& GetInventoryClient() const { return m_Inventory; }
    // The remote-character entry that is the local player's own.
    OtherPlayerClient* GetOwnEntry() const { return m_pOwnEntry; }
    void SetOwnEntry(OtherPlayerClient* entry) { m_pOwnEntry = entry; }
    // The character the player looks through; null for none.
    void SetViewedCharacter(OtherPlayerClient* character) {
        m_pViewed = character;
        ClientSeamTrace("PlayerClient::SetViewedCharacter");
    }
    OtherPlayerClient* GetViewedCharacter() const { return m_pViewed; }
    void SetViewThrough(bool on) { m_ViewThrough = on; }
    bool GetViewThrough() const { return m_ViewThrough; }
    // True while the update puts the camera at a watched character's eye.
    bool WatchesAnEye() const;
    void SetEyePosition(const Vector3& pos) { m_EyePosition = pos; }
    // The front end's armour type: the last status byte of 164 (255 none).
    uint8_t GetArmourType() const { return m_StatusByte; }
    void SetTeamHelpPending() { m_TeamHelpPending = 1; }
    // The run-toggle state, kept across worlds.
    static bool s_RunToggle;

    // Fields in order.
    InventoryClient m_Inventory;
    int32_t m_SpawnFlag = 0;
    int32_t m_Cash = 0;
    int32_t m_PreviousLifeState = 0;
    float m_SpeedMatrix[PlayerClassTable::kSpeedValues] = {};
    int32_t m_ClassValue = 0;
    float m_SpeedFactor = 1.0f;
    uint8_t m_StatusByte = 255;
    uint8_t m_ClassByte = 0;
    float m_FrameTimeValue = 0.0f;
    int32_t m_Joined = 0;
    GameClientShell* m_pShell = nullptr;
    int32_t m_Crouched = 0, m_CrouchKeyHeld = 0, m_StandUpRequested = 0;
    uint8_t m_PrimaryActive = 0, m_SecondaryActive = 0;
    uint32_t m_PreviousCommands = 0, m_Commands = 0, m_Latched = 0;
    bool m_IntelView = false, m_IntelFlag = false;
    PlayerMovement* m_pMovement = nullptr;
    AnimController* m_pAnim = nullptr;
    VolumeQuery* m_pVolumes = nullptr;
    ObjectHandle m_hCamera = nullptr;
    int32_t m_MouseLookHeld = 0, m_CenterViewRequest = 0;
    Vector3 m_Vel, m_Pos;
    float m_Roll = 0.0f, m_PitchDegrees = 0.0f, m_YawDegrees = 0.0f;
    int32_t m_UseArmed = 1, m_SuicideArmed = 1, m_JumpArmed = 1, m_FunctionArmed = 1, m_DropArmed = 1;
    int32_t m_ThirdPerson = 0;
    bool m_ViewThrough = false;
    OtherPlayerClient* m_pViewed = nullptr;
    float m_LastStateTime = 0.0f;
    Vector3 m_EyePosition, m_ForwardVec{0.0f, 0.0f, 1.0f};
    Rotation m_ViewRotation;
    float m_ShakeEnd = 0.0f, m_ShakeDuration = 0.0f, m_ShakeStrength = 0.0f;
    int32_t m_InputResetPending = 1;
    OtherPlayerClient* m_pOwnEntry = nullptr;
    uint8_t m_UpdateFlags = 0;
    // The position and command flags of the last report, which the next compares against.
    Vector3 m_RefPosition;
    uint32_t m_RefCommands = 0xFFFFFFFFu;
    ObjectHandle m_hClientObject = nullptr;
    int32_t m_Falling = 0;
    Vector3 m_FallStart;
    float m_FallStartTime = 0.0f;
    int32_t m_JumpMarker = 0;
    int32_t m_TeamHelpPending = 1;
    int32_t m_SittingAnims[6] = {-1, -1, -1, -1, -1, -1};
    Vector3 m_SavedViewOffset;
    float m_NextJumpTime = 0.0f;
    // The models the movement step passes through this frame (null-ended).
    ObjectHandle m_Unblocked[36] = {};
    // Movement steps too short to place the body on their own, added up.
    Vector3 m_MoveCarry;
    // The eye of the frame with the view shake, and the last predicted fall damage.
    Vector3 m_ShakenEye;
    ModelSocket m_EyeSocket = NO_MODEL_SOCKET;
    bool m_EyeSocketLooked = false;
    float m_LastFallDamage = 0.0f;
    // The elapsed time the state message kept from its previous call.
    static float s_KeptElapsed;

private:
    void UpdateViewAnglesWith(bool incapacitated);
    void RunTransition(int32_t state);
    // Held functions released, one-press keys re-armed, input and latch cleared.
    void ClearHeldInput();
    void SetObjectRotation(float pitch, float yaw);
    void SetListener(const Vector3& position);
    void TestHeadroom();
    void PlaceAt(const Vector3& position, float eyeRaise);
    void UpdateHud();
    void ReleaseHeld(bool primary);
    // Whether the item commands run this frame (the in-game screen is up).
    static bool OnHudScreen();
    void SendFallMessage(uint8_t id, float first, float second, bool two);
};
