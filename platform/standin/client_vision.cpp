// The client stand-in's vision calls: render targets, the render-to-texture
// switch and overlays, the effect's settings, blend weights and layers, all
// recorded.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>

#include "platform/standin/standin_internal.h"

namespace standin {

// What the vision calls leave behind, made by Vision() on first use. The methods lock the mutex
// before touching a field. Calls that also go to the draw log do so after the lock's scope has
// ended.
struct ClientEngine::VisionState {
    mutable std::mutex mutex;
    // One line of text per recorded call, in call order, including many calls that were refused.
    std::vector<std::string> calls;
    uint32_t limit = 4096;
    int32_t nextTarget = 1;
    // Numbers handed out by CreateRenderTarget and not yet released; the drawing calls check their
    // target against it.
    std::set<int32_t> targets;
    int32_t layers[2] = {1, 1};
    std::vector<VisionTrackCall> trackCalls;
    std::vector<float> ramp;

    // Takes no lock itself, so the caller must hold the mutex. Text past 255 characters is cut.
    // The format attribute counts the hidden this as argument 1, which puts the format at 2.
    void Record(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        calls.emplace_back(text);
    }
};

namespace {

// Turns a float into a whole number for the draw log, so 0.25 becomes 250. Infinities and NaN
// become 0, because llround has no defined result for them.
int64_t Thousandths(float value) { return std::isfinite(value) ? std::llround(value * 1000.0) : 0; }

}  // namespace

ClientEngine::VisionState& ClientEngine::Vision() const {
    if (!m_vision) m_vision = std::make_shared<VisionState>();
    return *m_vision;
}

// Affects targets created from now on; the live ones are not measured again.
void ClientEngine::SetRenderTargetLimit(uint32_t largestSide) {
    VisionState& v = Vision();
    std::lock_guard<std::mutex> lock(v.mutex);
    v.limit = largestSide;
}

// Returns a copy, because a reference would be read after the lock is gone.
std::vector<std::string> ClientEngine::VisionCalls() const {
    VisionState& v = Vision();
    std::lock_guard<std::mutex> lock(v.mutex);
    return v.calls;
}

void ClientEngine::ClearVisionCalls() {
    VisionState& v = Vision();
    std::lock_guard<std::mutex> lock(v.mutex);
    v.calls.clear();
}

size_t ClientEngine::LiveRenderTargets() const {
    VisionState& v = Vision();
    std::lock_guard<std::mutex> lock(v.mutex);
    return v.targets.size();
}

int32_t ClientEngine::VisionLayer(uint32_t layer) const {
    VisionState& v = Vision();
    std::lock_guard<std::mutex> lock(v.mutex);
    // Layers are 0 and 1; -1 marks a number outside them, which SetVisionLayer cannot store as a
    // state.
    return layer < 2 ? v.layers[layer] : -1;
}

std::vector<ClientEngine::VisionTrackCall> ClientEngine::VisionTrackCalls() const {
    VisionState& v = Vision();
    std::lock_guard<std::mutex> lock(v.mutex);
    return v.trackCalls;
}

void ClientEngine::ClearVisionTrackCalls() {
    VisionState& v = Vision();
    std::lock_guard<std::mutex> lock(v.mutex);
    v.trackCalls.clear();
}

std::vector<float> ClientEngine::VisionRamp() const {
    VisionState& v = Vision();
    std::lock_guard<std::mutex> lock(v.mutex);
    return v.ramp;
}

EngineResult ClientEngine::SetVisionParams(uint32_t count, const float* ramp) {
    // A null ramp is accepted with a count of 0, which empties the stored ramp.
    if (!ramp && count) return RESULT_BAD_PARAMS;
    std::vector<int64_t> values{count};
    {
        VisionState& v = Vision();
        std::lock_guard<std::mutex> lock(v.mutex);
        v.Record("SetVisionParams %u", count);
        // There are three floats to a count, so a count of 2 copies six values and the draw log
        // gets seven numbers: 2 and then the six in thousandths.
        v.ramp.assign(ramp, ramp + count * 3);
        for (float c : v.ramp) values.push_back(Thousandths(c));
    }
    // Outside the block above, so the vision mutex is not held while the draw log is written.
    LogVisionDraw("SetVisionParams", std::move(values));
    return RESULT_OK;
}

int32_t ClientEngine::CreateRenderTarget(uint32_t width, uint32_t height) {
    VisionState& v = Vision();
    std::lock_guard<std::mutex> lock(v.mutex);
    int32_t target = NO_RENDER_TARGET;
    // The limit is inclusive: with 4096, a side of 4096 passes and 4097 does not. A zero side is
    // refused too.
    if (width && height && width <= v.limit && height <= v.limit) {
        // The number moves on with each success and release does not give it back, so a released
        // target's number is not handed out again.
        target = v.nextTarget++;
        v.targets.insert(target);
    }
    // Recorded with its result, so a refused size shows up in the calls as well.
    v.Record("CreateRenderTarget %u %u -> %d", width, height, target);
    return target;
}

EngineResult ClientEngine::ReleaseRenderTarget(int32_t target) {
    VisionState& v = Vision();
    std::lock_guard<std::mutex> lock(v.mutex);
    // Recorded before the target is looked up; releasing twice leaves two lines, the second call
    // returning RESULT_NOT_FOUND.
    v.Record("ReleaseRenderTarget %d", target);
    return v.targets.erase(target) ? RESULT_OK : RESULT_NOT_FOUND;
}

EngineResult ClientEngine::SetRenderToTexture(int32_t target, uint32_t on, float level1, float level2) {
    bool live = false;
    {
        VisionState& v = Vision();
        std::lock_guard<std::mutex> lock(v.mutex);
        // The call text is kept for a dead target too, whereas the draw log further down gets live
        // targets alone.
        v.Record("SetRenderToTexture %d %u %g %g", target, on, level1, level2);
        live = v.targets.count(target) != 0;
    }
    if (!live) return RESULT_NOT_FOUND;
    LogVisionDraw("SetRenderToTexture", {target, on, Thousandths(level1), Thousandths(level2)});
    return RESULT_OK;
}

EngineResult ClientEngine::DrawOverlay(int32_t target, float scale, const Vector3& offset, uint32_t colour) {
    bool live = false;
    {
        VisionState& v = Vision();
        std::lock_guard<std::mutex> lock(v.mutex);
        v.Record("DrawOverlay %d %g %g %g %g %08x", target, scale, offset.x, offset.y, offset.z, colour);
        live = v.targets.count(target) != 0;
    }
    if (!live) return RESULT_NOT_FOUND;
    // The draw log carries offset.x and offset.y; offset.z is found in the recorded call text.
    LogVisionDraw("DrawOverlay",
                  {target, Thousandths(scale), Thousandths(offset.x), Thousandths(offset.y), colour});
    return RESULT_OK;
}

EngineResult ClientEngine::SetVisionEffect(const VisionSettings* settings) {
    VisionState& v = Vision();
    std::lock_guard<std::mutex> lock(v.mutex);
    // Recorded before the null check, unlike SetVisionEffectTrack, which returns on null without
    // leaving a line.
    v.Record("SetVisionEffect");
    return settings ? RESULT_OK : RESULT_BAD_PARAMS;
}

EngineResult ClientEngine::SetVisionEffectTrack(const VisionSettings* settings) {
    if (!settings) return RESULT_BAD_PARAMS;
    {
        VisionState& v = Vision();
        std::lock_guard<std::mutex> lock(v.mutex);
        v.Record("SetVisionEffectTrack %d %d", settings->m_Mode, settings->m_Enabled);
        // The settings are copied and the tracks gathered into a list of their own, so the record
        // does not depend on the caller's track array after the call.
        VisionTrackCall call{*settings, {}};
        // The engine walks the tracks to their terminator; a bound keeps a
        // list without one from running on.
        constexpr size_t kMaxTracks = 4096;
        // A null track pointer gives an empty list, and a surface id of -1 ends the walk without
        // being stored.
        for (const VisionBlendTrack* t = settings->m_pTracks; t && t->m_SurfaceId != -1; ++t) {
            if (call.tracks.size() == kMaxTracks) break;
            call.tracks.emplace_back(t->m_SurfaceId, t->m_Weight);
        }
        v.trackCalls.push_back(std::move(call));
    }
    LogVisionDraw("SetVisionEffectTrack", {settings->m_Mode, settings->m_Enabled});
    return RESULT_OK;
}

EngineResult ClientEngine::SetVisionBlend(float weight, uint8_t* engineBytes) {
    VisionState& v = Vision();
    std::lock_guard<std::mutex> lock(v.mutex);
    v.Record("SetVisionBlend %g", weight);
    return engineBytes ? RESULT_OK : RESULT_BAD_PARAMS;
}

EngineResult ClientEngine::GetVisionLayer(uint32_t layer, int32_t* state, uint32_t) {
    VisionState& v = Vision();
    std::lock_guard<std::mutex> lock(v.mutex);
    v.Record("GetVisionLayer %u", layer);
    // Checked after recording, so a query for a layer that does not exist is still visible in the
    // calls.
    if (layer >= 2 || !state) return RESULT_BAD_PARAMS;
    *state = v.layers[layer];
    return RESULT_OK;
}

EngineResult ClientEngine::SetVisionLayer(uint32_t layer, int32_t on, uint32_t) {
    VisionState& v = Vision();
    std::lock_guard<std::mutex> lock(v.mutex);
    v.Record("SetVisionLayer %u %d", layer, on);
    if (layer >= 2) return RESULT_BAD_PARAMS;
    // Any nonzero value is stored as 1, which is what GetVisionLayer and VisionLayer then report;
    // the call text above keeps the value as passed.
    v.layers[layer] = on ? 1 : 0;
    return RESULT_OK;
}

}  // namespace standin
