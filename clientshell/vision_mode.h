// Night, thermal and gas vision (built later). It keeps the blend tracks the
// shell hands it at construction; nothing is switched on yet.
#pragma once

#include <cstdint>
#include <vector>

#include "clientshell/seam_trace.h"
#include "platform/engine/engine_types.h"

class VisionMode {
public:
    struct BlendTrack {
        int32_t surfaceId = -1;
        float value = 0.0f;
        float bias = 0.0f;
    };

    void AllocBlendTracks(int32_t count) { m_Tracks.assign(count > 0 ? static_cast<size_t>(count) : 0, BlendTrack()); }
    void SetBlendTrack(int32_t index, int32_t surfaceId, float value, float bias) {
        if (index >= 0 && static_cast<size_t>(index) < m_Tracks.size()) m_Tracks[index] = {surfaceId, value, bias};
    }
    const std::vector<BlendTrack>& BlendTracks() const { return m_Tracks; }

    bool IsActive() const { return m_Active; }
    // 0 night, 1 thermal, 2 gas; meaningful while active.
    int32_t GetMode() const { return m_Mode; }
    void SetMode(int32_t mode) {
        m_Mode = mode;
        ClientSeamTrace("VisionMode::SetMode");
    }
    void SetActive(bool on) {
        m_Active = on;
        ClientSeamTracef("VisionMode::SetActive %d", on ? 1 : 0);
    }
    // A worn device switches a mode on or off (recorded; the modes come later).
    void Set(int32_t mode, bool on) {
        ClientSeamTracef("VisionMode::Set %d %d", mode, on ? 1 : 0);
    }
    void ReleaseRenderTexture() { ClientSeamTrace("VisionMode::ReleaseRenderTexture"); }
    void CreateRenderTexture() { ClientSeamTrace("VisionMode::CreateRenderTexture"); }
    void SetOverlayColour(int32_t on) {
        ClientSeamTrace(on ? "VisionMode::SetOverlayColour 1" : "VisionMode::SetOverlayColour 0");
    }
    void Update(float) { ClientSeamTrace("VisionMode::Update"); }
    // Gives a model the vision skin (1) or takes it away (0).
    void ApplyToModel(ObjectHandle model, int32_t on) {
        ClientSeamTracef("VisionMode::ApplyToModel %d %d", model ? 1 : 0, on);
    }

private:
    std::vector<BlendTrack> m_Tracks;
    bool m_Active = false;
    int32_t m_Mode = 0;
};

// The infra-red skins of thermal vision.
class IRSkins {
public:
    static void Apply(ObjectHandle model, int32_t viewArm, int32_t soldier, int32_t layout) {
        ClientSeamTracef("IRSkins::Apply %d %d %d %d", model ? 1 : 0, viewArm, soldier, layout);
    }
    static void ClearCache() { ClientSeamTrace("IRSkins::ClearCache"); }
};
