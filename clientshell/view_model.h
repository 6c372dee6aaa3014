// The first-person model of a local item: glued to a head-bob rig that sways
// while walking or running, its animations, hand pieces, idle fidgets, the
// light where the player stands and the scope view; and the table of scope
// reticle models read at start-up.
#pragma once

#include <cstdint>

#include "clientshell/seam_trace.h"
#include "platform/engine/engine_types.h"

class CharacterBase;

class CrossHairTable {
public:
    static constexpr int kPathSize = 60;
    static constexpr const char* kFileName = "kestrane\\attributes\\crosshairs.txt";
    // Reads the file once; a missing file or a wrong version leaves no table.
    static void Load();
    // Frees the table and forgets the reticle object and the head-bob rig.
    static void Free();
    static bool Exists() { return s_pEntries != nullptr; }
    static int32_t Count() { return s_Count; }
    // The model of an entry; null outside the table.
    static const char* Get(int32_t index);

    static inline char (*s_pEntries)[kPathSize] = nullptr;
    static inline int32_t s_Count = 0;
};

// What every view model of the client shares.
struct ViewModelShared {
    ObjectHandle rig = nullptr;
    ModelSocket rigSocket = NO_MODEL_SOCKET;
    AnimTracker* rigTracker = nullptr;
    ModelAnim rigAnims[4] = {NO_MODEL_ANIM, NO_MODEL_ANIM, NO_MODEL_ANIM, NO_MODEL_ANIM};
    CharacterBase* owner = nullptr;
    uint8_t running = 0;
    uint8_t walking = 0;
    float idleStart = 0.0f;
    float idleLength = 0.0f;
    int32_t idleCounter = 0;
    float zoomFactor = 0.0f;
    ObjectHandle reticle = nullptr;
    int32_t reticleEntry = -1;  // the crosshair entry the reticle object shows; -1 none
    int32_t drawSwitch = 1;
};

class ViewModel {
public:
    static constexpr int kAnimCount = 25;
    enum Anim : int32_t { IDLE0 = 0, IDLE1, IDLE2, IDLE3, IDLE4, DEPLOY0, STOW0 };

    // Set-up for an item given a new row: the owner, the item's own model, the
    // offset and rotation (degrees) of the row, its two values and reticle.
    void Init(CharacterBase* owner, ObjectHandle model, const float offset[3], const float rotation[3],
              int32_t value1, int32_t value2, int32_t reticle);
    void Update();
    void Deploy();
    void PlayStowAnim();
    void Hide();
    void SetHandSkins();
    // 0 leaves the scope view, a factor above 0 enters or changes it.
    void SetZoom(float factor);
    // Plays a table entry from its start.
    void Play(int32_t entry);
    void SetLooping(bool looping);
    ModelAnim GetAnim(int32_t entry) const { return entry >= 0 && entry < kAnimCount ? m_Anims[entry] : NO_MODEL_ANIM; }

    // The shared state.
    static void ResetZoom();
    static void SetDrawViewModel(bool draw);
    static void RestartIdleTimer();
    static float ZoomFactor() { return s_Shared.zoomFactor; }
    // Removes the rig and the reticle object (the client shell goes).
    static void RemoveSharedObjects();

    // Fields in order.
    ModelAnim m_Anims[kAnimCount];
    AnimTracker* m_pTracker = nullptr;
    uint8_t m_IdleAllowed = 1;
    Vector3 m_Offset;
    Vector3 m_Rotation;  // degrees
    int32_t m_Values[2] = {};
    ObjectHandle m_hModel = nullptr;
    uint8_t m_IdlePlaying = 0;
    int32_t m_AppliedDraw = 0;
    int32_t m_Reticle = -1;

    ViewModel();

    using Shared = ViewModelShared;
    static inline Shared s_Shared;

private:
    void UpdateHeadBob(bool* skipRest);
    void UpdateIdle(float now);
    void ApplyLight();
};
