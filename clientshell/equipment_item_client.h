// The client side of every equipment item: the shared item's action codes
// become first-person animations, sounds, effects, screen overlays, the
// defusal kit's cursor, marks painted on the item's model and the messages to
// the server. The local player's inventory holds one per equipment slot; the
// shell keeps one more to replay other players' LAW launches.
#pragma once

#include <cstdint>

#include "clientshell/seam_trace.h"
#include "clientshell/view_model.h"
#include "common/equip_item_base.h"
#include "platform/os/os_windows.h"

class EngineMessage;
struct SpeakerSound;
struct SpriteFXRequest;

// Where the items' effects and sounds go; tests record them instead.
struct EquipmentItemOutputs {
    void (*spriteFX)(const SpriteFXRequest& request);
    // An equipment row's sound of a kind; no position: at the listener.
    void (*equipSound)(int32_t row, int32_t kind, const Vector3* position);
    void (*gameSound)(int32_t id, const Vector3& position);
    void (*shatter)(ObjectHandle glass, const Vector3& pos, const Vector3& direction);
};
extern const EquipmentItemOutputs kEquipmentItemShellOutputs;
extern EquipmentItemOutputs g_EquipmentItemOutputs;

class EquipmentItemClient : public EquipItemBase {
public:
    static constexpr int32_t kNoZone = 3;
    static constexpr int32_t kWireCount = 3;

    explicit EquipmentItemClient(bool createModel = false);
    ~EquipmentItemClient() override;

    // ItemBase and EquipItemBase slots.
    void HideViewModel() override;
    void SetItemId(uint32_t id) override;
    void Update() override;
    void Reapply() override;
    void Hide() override { Clear(); }
    void OnInput1() override { UpdatePrimary(); }
    void OnInput2() override { UpdateSecondary(); }
    void OnInput3() override { UpdateThrow(); }
    void OnInput4() override { UpdateAltFire(); }
    float Activate() override;
    float Deactivate() override;
    void SetItemIdWithData(uint32_t id, uint32_t usesWanted) override;
    bool UpdateVisionItem() override { return ToggleWornItem(); }
    void CancelPlacement() override;

    // Switches a worn item off, takes the kit's marks and the painted digits
    // off the model, and empties the item.
    void Clear();

    // The four inputs: primary pressed and released, third input pressed and released.
    void UpdatePrimary();
    void UpdateSecondary();
    void UpdateThrow();
    void UpdateAltFire();
    // A worn device (vision goggles, gas mask) switches itself on or off;
    // whether the shared item answered.
    bool ToggleWornItem();
    // A worn item's sound (the gas mask's breathing) moves to where its wearer is.
    void FollowWearer();
    // The server confirmed the current use.
    void PlayFireEffects();
    // The server confirmed a use after the item left the hand: the use is
    // taken and a placed charge leaves the model, with nothing played; the
    // item stays put away (a Remote C4 as the detonator). False for items
    // that consume nothing this way.
    bool TakeUsePutAway();
    // While a timer button is held (timed C4).
    void IncreaseTimer();
    void DecreaseTimer();

    // The view model's keys.
    void MeleeTrace();
    void UseDiffuseKit();
    void PlaceC4Trace();

    // Server messages: a wire mark 0-2 on the defusal kit; another player's LAW launch.
    void AddC4Decal(uint8_t wire);
    void OtherPlayerFireLAW(EngineMessage* reader);

    ViewModel& GetViewModel() { return m_ViewModel; }
    // The kit's wire under a cursor position of a screen: 0-2, or kNoZone
    // (also while a size is 0).
    static int32_t WireZoneAt(int32_t x, int32_t y, int32_t width, int32_t height);

    // Fields in order.
    ViewModel m_ViewModel;
    float m_DigitsShown = 0.0f;
    float m_ProgressShown = 0.0f;
    float m_LoopStartTime = 0.0f;
    float m_TimerStepTime = 0.0f;
    int32_t m_ProgressDecal = -1;
    int32_t m_WireDecals[kWireCount] = {-1, -1, -1};
    int32_t m_CursorZone = kNoZone;
    uint8_t m_PrimaryHeld = 0;
    SpeakerSound* m_pBreathing = nullptr;

private:
    void FirstPersonSetUp();
    void Play(int32_t entry);
    void PlayNamed(const char* name);
    void SetIdleAllowed(bool allowed) { m_ViewModel.m_IdleAllowed = allowed ? 1 : 0; }
    void SetAnimLengthOf(const char* name, float milliseconds);
    void EquipSound(int32_t kind, const Vector3* position = nullptr);
    void SendPrime();
    void SendThrow(bool fromSlot);
    void ShowPiece(const char* name, bool shown);
    void UpdateDigits(uint16_t tensX, uint16_t unitsX, uint16_t y);
    void UpdateKitProgress();
    void UpdateKitCursor();
    void SetKitCursor(bool overWire);
    void RefreshInfraRedSkins();
    void RemoveKitDecals();

    os::CursorHandle m_KitCursor = nullptr;       // the kit's cursor, loaded while it is in hand
    os::CursorHandle m_StandardCursor = nullptr;  // the cursor the kit's replaced
};
