// Night vision (mode 0), thermal vision (mode 1) and the gas view (mode 2):
// the scene drawn into a render texture and drawn back twice, the second copy
// enlarged and moved along a turning offset; the engine's vision settings,
// layers and "PlayerShadows" switched with the mode; and the infra-red skins
// thermal vision puts on character models.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "clientshell/seam_trace.h"
#include "platform/engine/engine_interfaces.h"
#include "platform/engine/engine_types.h"

class VisionMode {
public:
    // State values: off, switching on, on, switching off.
    enum : int32_t { STATE_OFF = 0, STATE_SWITCHING_ON = 1, STATE_ON = 2, STATE_SWITCHING_OFF = 3 };
    static constexpr float kStepSeconds = 0.033333f;
    static constexpr uint32_t kInfraRedMark = 0x10000;  // flag set 1 of a model wearing infra-red skins

    VisionMode();
    ~VisionMode();
    VisionMode(const VisionMode&) = delete;
    VisionMode& operator=(const VisionMode&) = delete;

    // One track per surface row, plus the terminating entry.
    void AllocBlendTracks(int32_t count);
    // Track `index` gets the id and the weight value + bias - 0.5, held to 0..1.
    void SetBlendTrack(int32_t index, int32_t surfaceId, float value, float bias);
    std::span<const VisionBlendTrack> BlendTracks() const;

    void CreateRenderTexture();
    void ReleaseRenderTexture();

    // A worn device switches its mode on or off; answers 0.
    int32_t Set(int32_t mode, bool on, ObjectHandle wearer = nullptr);
    // Answers whether a mode was switching on or on.
    bool SetActive(bool on);
    bool IsActive() const;
    // 0 night, 1 thermal, 2 gas; -1 without a state.
    int32_t GetMode() const;
    void SetMode(int32_t mode);
    void SetOverlayColour(int32_t on);
    void Update(float frameTime);
    // Gives the model (a view arm) the infra-red skin (1) or its own back (0).
    void ApplyToModel(ObjectHandle model, int32_t on);

    // For the readers of the controller's progress.
    int32_t GetState() const { return m_pState ? m_pState->state : STATE_OFF; }
    float GetLevel1() const { return m_Level1; }
    float GetLevel2() const { return m_Level2; }
    int32_t GetRenderTexture() const { return m_RenderTexture; }
    // True while a switched-on mode holds the player's shadows off that its
    // switch-off turns on again.
    bool HoldsPlayerShadows() const;
    // Another profile about to be read while a mode is on: the player's own
    // shadows are back, so that a profile without the setting keeps them.
    void BeforeProfileRead();
    // Another profile read while a mode is on: its shadows are the ones the
    // switch-off puts back, and they are held off until then.
    void OnProfileRead();

private:
    friend class IRSkins;

    struct State {
        int32_t mode = 0;
        int32_t state = STATE_OFF;
        ObjectHandle wearer = nullptr;
        int32_t colourA = 0x5500;
        int32_t colourB = 0xFF00;
        std::unique_ptr<uint8_t[]> engineBuffer;
    };

    VisionSettings Settings(int32_t enabled) const;
    void SwitchOn();
    void SwitchOff();
    void DrawOverlay();

    std::unique_ptr<State> m_pState;
    float m_NoiseAngle = 0.0f;
    float m_StepTime = 0.0f;
    uint8_t m_OverlayUsed = 0;
    bool m_StatesSaved = false;  // the switch-on's saved shadows and layer wait for its switch-off
    int32_t m_TrackCount = 0;
    std::unique_ptr<VisionBlendTrack[]> m_pTracks;
    int32_t m_RenderTexture = NO_RENDER_TARGET;
    uint8_t m_OverlayOn = 0;
    float m_Level1 = 1.0f, m_Level2 = 1.0f;
    float m_Target1 = 1.0f, m_Target2 = 1.0f;
};

// The infra-red skins of thermal vision, with the normal skins of up to 64
// model files remembered so they can be put back.
class IRSkins {
public:
    static constexpr int kCacheSize = 64;
    static constexpr size_t kNameLength = 255;

    static void Apply(ObjectHandle model, int32_t viewArm, int32_t soldier, int32_t layout);
    static void ClearCache();

    // Keeps the skins of a model file not yet remembered, while there is room.
    static void Remember(const char* modelFile, const char* skin0, const char* skin1);
    // The remembered skins of the model file into the two buffers; false (and
    // the buffers untouched) when it has none.
    static bool Lookup(const char* modelFile, char* skin0, char* skin1, size_t capacity);
    // Same length, and every pair of characters equal ignoring case, or both slashes of either kind.
    static bool SamePath(const char* a, const char* b);
};
