/*
 * Runs the engine's vision effect for its wearer and swaps models between their normal and
 * infra-red skins. Set and SetActive only record a request in the state; the next Update carries
 * it out through SwitchOn or SwitchOff, then hands the engine its settings and draws the overlay.
 * The skin functions are separate from that frame step: they keep a model's normal skins in a
 * module-wide cache, keyed by model file, so that they can be put back. The static IRSkins::Apply
 * reaches mode and state through the controller constructed last.
 */
#include "clientshell/vision_mode.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <new>

#include "common/engine_binding.h"
#include "common/util.h"

namespace {

// Pieces from 32 upwards are neither saved nor put back by ModelLook.
constexpr uint32_t kPieceCount = 32;
constexpr float kDegToRad = 0.0174532924f;

// The colour ramp the engine shades the vision picture with.
constexpr float kVisionRamp[10 * 3] = {14, 34, 66, 20, 32, 70,  28, 30, 75,  39, 27, 83,  52, 24, 90,
                                       64, 19, 99, 76, 16, 106, 89, 13, 115, 98, 10, 120, 104, 8, 124};

constexpr const char kIrViewArm[] = "skins/chars/misc/IR_ViewArm.dtx";
constexpr const char kIrHead[] = "skins/chars/misc/IR_HEAD0.dtx";
constexpr const char kIrBody1[] = "skins/chars/misc/IR_BODY1.dtx";
constexpr const char kIrBody0[] = "skins/chars/misc/IR_BODY0.dtx";
constexpr const char kIrCivilianHead[] = "skins/chars/misc/IR_CivilianHead.dtx";
constexpr const char kIrCivilianBody[] = "skins/chars/misc/IR_CivilianBody.dtx";

// The extra byte in each text holds the terminator. An empty modelFile marks a free slot; slots
// fill from the front and are emptied together, so the first free one ends the used part.
struct CachedSkins {
    char modelFile[IRSkins::kNameLength + 1];
    char skin0[IRSkins::kNameLength + 1];
    char skin1[IRSkins::kNameLength + 1];
};

// Module-wide: the skin cache, the live controller and what a switch-on saved.
std::unique_ptr<CachedSkins[]> s_pSkinCache;
// Not owned: the constructor sets it, and the destructor clears it only if it still points to that
// object.
VisionMode* s_pLiveVision = nullptr;
int32_t s_SavedLayerState = 0;
int32_t s_SavedPlayerShadows = 0;

// The player's shadows setting: truncated; a value no integer holds counts
// as on, one that is no number as off.
int32_t PlayerShadowsNow() {
    const ConsoleVarHandle var = g_pEngine->GetConsoleVar("PlayerShadows");
    const float shadows = var ? g_pEngine->GetVarFloat(var) : 0.0f;
    // 1.9 gives 1 and 0.7 gives 0. Converting a float too large for the integer is undefined in
    // C++, so such values, infinity included, are caught before the cast.
    return std::isnan(shadows) ? 0 : std::fabs(shadows) >= 2.0e9f ? 1 : static_cast<int32_t>(shadows);
}

// A name copied into a buffer of `capacity` bytes, cut to fit; the source is
// read no further than `sourceLimit` characters.
void CopyName(char* out, size_t capacity, const char* text, size_t sourceLimit) {
    if (!out || capacity == 0) return;
    // Counts within the limit before copying, so a source without a terminator is not overrun.
    // "abcdef" into 4 bytes becomes "abc"; a null text becomes an empty one.
    const size_t length = text ? std::min(strnlen(text, sourceLimit), capacity - 1) : 0;
    if (length) std::memcpy(out, text, length);
    out[length] = '\0';
}

// Engine record texts are fixed buffers that need not end in a terminator.
std::string RecordText(const char (&text)[ObjectCreateRecord::kNameSize]) {
    return std::string(text, strnlen(text, ObjectCreateRecord::kNameSize));
}

void SetRecordText(char (&out)[ObjectCreateRecord::kNameSize], const char* text) {
    CopyName(out, sizeof(out), text, IRSkins::kNameLength);
}

// What the skin switches leave as it was: both flag sets and the hidden
// state of the first 32 pieces.
struct ModelLook {
    // Taken before the skin names are changed and written back after. In between, the skin
    // functions edit flags1 here, so the infra-red mark reaches the model only through Restore.
    uint32_t flags0 = 0, flags1 = 0;
    bool hidden[kPieceCount] = {};
    bool known[kPieceCount] = {};

    explicit ModelLook(ObjectHandle model) {
        g_pEngineCommon->GetObjectFlags(model, 0, &flags0);
        g_pEngineCommon->GetObjectFlags(model, 1, &flags1);
        // A piece whose state cannot be read, such as one the model does not have, is marked
        // unknown and left alone by Restore.
        for (uint32_t i = 0; i < kPieceCount; ++i)
            known[i] = g_pEngineModel->GetPieceHidden(model, i, &hidden[i]) == RESULT_OK;
    }
    void Restore(ObjectHandle model) const {
        g_pEngineCommon->SetObjectFlags(model, 0, flags0);
        g_pEngineCommon->SetObjectFlags(model, 1, flags1);
        for (uint32_t i = 0; i < kPieceCount; ++i)
            if (known[i]) g_pEngineModel->SetPieceHidden(model, i, hidden[i]);
    }
};

// The model's remembered skins written back, and its mark cleared.
void PutNormalSkins(ObjectHandle model, ModelLook* look) {
    ObjectCreateRecord record;
    if (g_pEngineCommon->GetObjectFilenames(model, &record) != RESULT_OK) return;
    char skin0[ObjectCreateRecord::kNameSize], skin1[ObjectCreateRecord::kNameSize];
    // A model that is not in the cache keeps the names it has, yet its mark is still cleared
    // below.
    if (IRSkins::Lookup(RecordText(record.m_Filename).c_str(), skin0, skin1, sizeof(skin0))) {
        SetRecordText(record.m_SkinNames[0], skin0);
        SetRecordText(record.m_SkinNames[1], skin1);
    }
    g_pEngineCommon->SetObjectFilenames(model, &record);
    look->flags1 &= ~VisionMode::kInfraRedMark;
}

// The infra-red skins given (null keeps that skin); the model is marked when
// both took, else its names go back as they were. The normal skins are
// remembered either way.
void PutInfraRedSkins(ObjectHandle model, const char* skin0, const char* skin1, ModelLook* look) {
    ObjectCreateRecord before;
    if (g_pEngineCommon->GetObjectFilenames(model, &before) != RESULT_OK) return;
    // Starts as a copy, so a slot whose skin is null keeps its present name.
    ObjectCreateRecord wanted = before;
    if (skin0) SetRecordText(wanted.m_SkinNames[0], skin0);
    if (skin1) SetRecordText(wanted.m_SkinNames[1], skin1);
    g_pEngineCommon->SetObjectFilenames(model, &wanted);
    // Whether the skins took is judged by the names the engine reports afterwards, not by the
    // result of the call. SamePath lets them differ in slashes and letter case.
    ObjectCreateRecord now;
    g_pEngineCommon->GetObjectFilenames(model, &now);
    const bool took =
        IRSkins::SamePath(RecordText(now.m_SkinNames[0]).c_str(), RecordText(wanted.m_SkinNames[0]).c_str()) &&
        IRSkins::SamePath(RecordText(now.m_SkinNames[1]).c_str(), RecordText(wanted.m_SkinNames[1]).c_str());
    // Uses the names from before the change. When a model already wears infra-red skins these are
    // not its normal ones, but Remember keeps the entry made first, so a stored pair is not
    // overwritten.
    IRSkins::Remember(RecordText(before.m_Filename).c_str(), RecordText(before.m_SkinNames[0]).c_str(),
                      RecordText(before.m_SkinNames[1]).c_str());
    if (took) look->flags1 |= VisionMode::kInfraRedMark;
    else g_pEngineCommon->SetObjectFilenames(model, &before);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction, blend tracks and the render texture

VisionMode::VisionMode() {
    // The first controller makes the cache, and zeroing it marks every slot free. If the
    // allocation fails, Remember and Lookup simply do nothing.
    if (!s_pSkinCache) {
        s_pSkinCache.reset(new (std::nothrow) CachedSkins[IRSkins::kCacheSize]);
        if (s_pSkinCache) std::memset(s_pSkinCache.get(), 0, sizeof(CachedSkins) * IRSkins::kCacheSize);
    }
    if (g_pEngine) g_pEngine->SetVisionParams(10, kVisionRamp);
    m_pState.reset(new (std::nothrow) State());
    if (m_pState) {
        m_pState->engineBuffer.reset(new (std::nothrow) uint8_t[kVisionEngineBufferSize]());
        // A state without its buffer is dropped, so that testing m_pState alone tells the other
        // methods that both are there.
        if (!m_pState->engineBuffer) m_pState.reset();
    }
    s_pLiveVision = this;
}

VisionMode::~VisionMode() {
    ReleaseRenderTexture();
    // The cache goes with the controller. IRSkins tests for null, so calls after this find no
    // remembered skins.
    s_pSkinCache.reset();
    if (s_pLiveVision == this) s_pLiveVision = nullptr;
}

void VisionMode::AllocBlendTracks(int32_t count) {
    count = std::max(count, 0);
    // One more element than is counted; SetBlendTrack stays below m_TrackCount and does not reach
    // it.
    m_pTracks.reset(new (std::nothrow) VisionBlendTrack[static_cast<size_t>(count) + 1]);
    // After a failed allocation the count is 0, and SetBlendTrack ignores every index.
    m_TrackCount = m_pTracks ? count : 0;
}

void VisionMode::SetBlendTrack(int32_t index, int32_t surfaceId, float value, float bias) {
    if (!m_pTracks || index < 0 || index >= m_TrackCount) return;
    VisionBlendTrack& track = m_pTracks[index];
    track.m_SurfaceId = surfaceId;
    // A bias of 0.5 leaves the value as it is: 0.75 + 0.5 - 0.5 = 0.75. With a bias of 0.1 a value
    // of 0.2 falls to -0.2 and is raised to 0.
    track.m_Weight = std::clamp(value + bias - 0.5f, 0.0f, 1.0f);
    if (g_pEngine) g_pEngine->SetVisionBlend(track.m_Weight, track.m_Engine);
}

std::span<const VisionBlendTrack> VisionMode::BlendTracks() const {
    return {m_pTracks.get(), m_pTracks ? static_cast<size_t>(m_TrackCount) : 0};
}

void VisionMode::CreateRenderTexture() {
    ClientSeamTrace("VisionMode::CreateRenderTexture");
    // An existing target is kept, so calling this twice does not leak one.
    if (m_RenderTexture != NO_RENDER_TARGET || !g_pEngine) return;
    m_RenderTexture = g_pEngine->CreateRenderTarget(512, 512);
    // Falls back to a smaller target when the large one is refused. If both fail the handle stays
    // NO_RENDER_TARGET and DrawOverlay draws nothing.
    if (m_RenderTexture == NO_RENDER_TARGET) m_RenderTexture = g_pEngine->CreateRenderTarget(256, 256);
}

void VisionMode::ReleaseRenderTexture() {
    ClientSeamTrace("VisionMode::ReleaseRenderTexture");
    if (m_RenderTexture != NO_RENDER_TARGET && g_pEngine) g_pEngine->ReleaseRenderTarget(m_RenderTexture);
    m_RenderTexture = NO_RENDER_TARGET;
}

// ---------------------------------------------------------------------------
// Requests

int32_t VisionMode::Set(int32_t mode, bool on, ObjectHandle wearer) {
    ClientSeamTracef("VisionMode::Set %d %d", mode, on ? 1 : 0);
    if (!m_pState) return 0;
    // Nothing reaches the engine here. Of two requests made before the same Update, the later one
    // replaces the earlier.
    m_pState->wearer = wearer;
    m_pState->state = on ? STATE_SWITCHING_ON : STATE_SWITCHING_OFF;
    m_pState->mode = mode;
    return 0;
}

bool VisionMode::SetActive(bool on) {
    ClientSeamTracef("VisionMode::SetActive %d", on ? 1 : 0);
    if (!m_pState) return false;
    // Read before the request overwrites the state, so the caller learns what was set before.
    const bool was = IsActive();
    m_pState->state = on ? STATE_SWITCHING_ON : STATE_SWITCHING_OFF;
    return was;
}

bool VisionMode::IsActive() const {
    // Follows the request, not the engine: a switch-on still waiting for Update counts as active,
    // a waiting switch-off does not.
    return m_pState && (m_pState->state == STATE_SWITCHING_ON || m_pState->state == STATE_ON);
}

// True while the effect keeps shadows off that the player had on.
bool VisionMode::HoldsPlayerShadows() const { return m_StatesSaved && s_SavedPlayerShadows != 0; }

void VisionMode::BeforeProfileRead() {
    // Puts the player's own value back for the time of the read. If the profile does not name the
    // variable, OnProfileRead then finds that value and not the 0 forced by the effect.
    if (HoldsPlayerShadows() && g_pEngine) g_pEngine->RunConsoleString("PlayerShadows 1");
}

void VisionMode::OnProfileRead() {
    if (!m_StatesSaved || !g_pEngine) return;
    // The value now in force is the player's choice, so it replaces the saved one before shadows
    // are switched off again for the running effect.
    s_SavedPlayerShadows = PlayerShadowsNow();
    g_pEngine->RunConsoleString("PlayerShadows 0");
}

int32_t VisionMode::GetMode() const { return m_pState ? m_pState->mode : -1; }

void VisionMode::SetMode(int32_t mode) {
    ClientSeamTrace("VisionMode::SetMode");
    if (m_pState) m_pState->mode = mode;
}

void VisionMode::SetOverlayColour(int32_t on) {
    ClientSeamTrace(on ? "VisionMode::SetOverlayColour 1" : "VisionMode::SetOverlayColour 0");
    if (!m_pState) return;
    m_OverlayOn = on ? 1 : 0;
    if (!on) return;
    m_OverlayUsed = 1;
    // Passes the present fade levels along at once, without waiting for the next frame.
    if (m_RenderTexture != NO_RENDER_TARGET && g_pEngine)
        g_pEngine->SetRenderToTexture(m_RenderTexture, 1, m_Level1, m_Level2);
}

// ---------------------------------------------------------------------------
// The frame step

VisionSettings VisionMode::Settings(int32_t enabled) const {
    VisionSettings settings;
    // Reads m_pState without a test: its callers run only after Update has checked it. The buffer
    // and track pointers below are lent and stay owned by this object.
    settings.m_Mode = m_pState->mode;
    settings.m_Enabled = enabled;
    settings.m_ColourA = m_pState->colourA;
    settings.m_ColourB = m_pState->colourB;
    settings.m_Wearer = m_pState->wearer;
    settings.m_pEngineBuffer = m_pState->engineBuffer.get();
    settings.m_pTracks = m_pTracks.get();
    return settings;
}

void VisionMode::SwitchOn() {
    m_pState->state = STATE_ON;
    const VisionSettings scratch;
    g_pEngine->SetVisionEffect(&scratch);
    // Saved only by a switch-on from off: one over a running effect (a second
    // device, or off and on within a frame) would find them switched off by us.
    if (!m_StatesSaved) {
        m_StatesSaved = true;
        g_pEngine->GetVisionLayer(0, &s_SavedLayerState, 0);
        s_SavedPlayerShadows = PlayerShadowsNow();
    }
    // Must follow the saving above, which would otherwise record the layer as already off.
    g_pEngine->SetVisionLayer(0, 0, 0);
    if (m_pState->mode == 1) g_pEngine->SetVisionLayer(1, 0, 0);
    g_pEngine->RunConsoleString("PlayerShadows 0");
    // The levels start from 0, and Update moves them towards their targets, so the effect fades
    // in.
    m_Level1 = m_Level2 = 0.0f;
}

void VisionMode::SwitchOff() {
    m_pState->state = STATE_OFF;
    // Lets the next switch-on save the layer and shadow settings afresh.
    m_StatesSaved = false;
    const VisionSettings scratch;
    g_pEngine->SetVisionEffect(&scratch);
    // Layer 0 comes back only if it was on when the effect started.
    if (s_SavedLayerState != 0) g_pEngine->SetVisionLayer(0, 1, 0);
    if (m_pState->mode == 1 || m_pState->mode == 2) g_pEngine->SetVisionLayer(1, 1, 0);
    // Put back once: a later switch-off with nothing on keeps what the player chose since.
    if (s_SavedPlayerShadows != 0) g_pEngine->RunConsoleString("PlayerShadows 1");
    s_SavedPlayerShadows = 0;
    const VisionSettings settings = Settings(0);
    g_pEngine->SetVisionEffectTrack(&settings);
}

void VisionMode::Update(float frameTime) {
    ClientSeamTrace("VisionMode::Update");
    if (!m_pState || !g_pEngine) return;
    m_StepTime += frameTime;
    // Requests are carried out before the drawing below, so an effect just switched on shows in
    // this same frame.
    if (m_pState->state == STATE_SWITCHING_ON) SwitchOn();
    else if (m_pState->state == STATE_SWITCHING_OFF) SwitchOff();
    if (m_pState->state == STATE_ON) {
        const VisionSettings settings = Settings(1);
        g_pEngine->SetVisionEffectTrack(&settings);
        DrawOverlay();
    }
    // Mode 2 draws its overlay even while the effect is off, with both levels held at full.
    if (m_pState->mode == 2 && m_pState->state != STATE_ON) {
        m_Level1 = m_Level2 = 1.0f;
        DrawOverlay();
    }
    // One step per frame: a long frame moves the levels by up to three
    // steps' worth but uses up only one step of the time.
    if (m_StepTime > kStepSeconds) {
        // A step time of 0.05 gives k = 1.5; from 0.1 upwards k stays at 3. With k at 1 the first
        // level covers 8 percent of the remaining distance and the second 2 percent, so the second
        // follows more slowly. At most 24 percent is covered at once, so neither overshoots its
        // target.
        const float k = std::min(m_StepTime * 30.0f, 3.0f);
        m_Level1 += k * (m_Target1 - m_Level1) * 0.08f;
        m_Level2 += k * (m_Target2 - m_Level2) * 0.02f;
        m_StepTime -= kStepSeconds;
    }
}

void VisionMode::DrawOverlay() {
    if (!m_OverlayOn || m_RenderTexture == NO_RENDER_TARGET) return;
    g_pEngine->SetRenderToTexture(m_RenderTexture, 0, 1.0f, 1.0f);
    g_pEngine->ClearBuffers(nullptr, 3, nullptr);
    g_pEngine->BeginFrame3D();
    const bool gas = m_pState->mode == 2;
    float radius = gas ? 17.0f : 2.3f;
    const float grow = gas ? 0.03f : 0.0f;
    // The angle moves on only when a full step of time has gathered. Update uses that time up
    // after drawing, so the order of the two matters; on frames between steps the overlay keeps
    // its angle.
    if (m_StepTime >= kStepSeconds) {
        if (gas) {
            m_NoiseAngle += 1.7453293f + static_cast<float>(UTIL_Random() / 4294967296.0) * 0.8726646f;
            if (m_OverlayUsed) radius = std::max(radius - 1.53f, 2.3f);
        } else {
            m_NoiseAngle += 2.0f;
        }
    }
    constexpr uint32_t kGrey = 0xFF808080u;
    // The captured picture is drawn twice: here in place, and below slightly enlarged and shifted,
    // which gives the doubled image.
    g_pEngine->DrawOverlay(m_RenderTexture, 1.0f, Vector3(0.0f, 0.0f, 0.0f), kGrey);
    const float a = m_NoiseAngle * kDegToRad;
    // The shift lies on a circle: angle 0 moves the copy by the radius along y, 90 degrees by the
    // radius along x. Its scale is 1.015, or 1.045 in mode 2.
    g_pEngine->DrawOverlay(m_RenderTexture, 1.015f + grow, Vector3(radius * std::sin(a), radius * std::cos(a), 0.0f),
                           kGrey);
    g_pEngine->EndFrame3D(0);
}

// ---------------------------------------------------------------------------
// Infra-red skins

void VisionMode::ApplyToModel(ObjectHandle model, int32_t on) {
    ClientSeamTracef("VisionMode::ApplyToModel %d %d", model ? 1 : 0, on);
    if (!m_pState || !model || !g_pEngineCommon || !g_pEngineModel) return;
    uint32_t flags1 = 0;
    g_pEngineCommon->GetObjectFlags(model, 1, &flags1);
    // A marked model goes on in any mode, so its normal skins can be put back after the mode has
    // changed. An unmarked one is touched in mode 1 only.
    if (!(flags1 & kInfraRedMark) && m_pState->mode != 1) return;
    ModelLook look(model);
    // Only the second skin is replaced; null keeps the first.
    if (on) PutInfraRedSkins(model, nullptr, kIrViewArm, &look);
    else PutNormalSkins(model, &look);
    look.Restore(model);
}

void IRSkins::Apply(ObjectHandle model, int32_t viewArm, int32_t soldier, int32_t layout) {
    ClientSeamTracef("IRSkins::Apply %d %d %d %d", model ? 1 : 0, viewArm, soldier, layout);
    VisionMode* vision = s_pLiveVision;
    // Needs a controller in mode 1. In other modes the model is left as it is, marked or not.
    if (!vision || !vision->m_pState || !model || vision->m_pState->mode != 1) return;
    if (!g_pEngineCommon || !g_pEngineModel) return;
    ModelLook look(model);
    // With the effect inactive the same call puts the normal skins back, so callers need not tell
    // the two cases apart. Otherwise viewArm is tested before soldier, and layout counts for
    // soldiers only: 0 takes the BODY0 skin, other values BODY1.
    if (!vision->IsActive()) PutNormalSkins(model, &look);
    else if (viewArm) PutInfraRedSkins(model, nullptr, kIrViewArm, &look);
    else if (soldier) PutInfraRedSkins(model, kIrHead, layout != 0 ? kIrBody1 : kIrBody0, &look);
    else PutInfraRedSkins(model, kIrCivilianHead, kIrCivilianBody, &look);
    look.Restore(model);
}

void IRSkins::ClearCache() {
    ClientSeamTrace("IRSkins::ClearCache");
    if (!s_pSkinCache) return;
    // An empty name is enough to free a slot; the skin texts behind it are not read again until
    // they have been rewritten.
    for (int i = 0; i < kCacheSize; ++i) s_pSkinCache[i].modelFile[0] = '\0';
}

void IRSkins::Remember(const char* modelFile, const char* skin0, const char* skin1) {
    if (!s_pSkinCache || !modelFile || !*modelFile) return;
    for (int i = 0; i < kCacheSize; ++i) {
        CachedSkins& entry = s_pSkinCache[i];
        // Slots fill in order, so a free one means the model is not stored further on. When all
        // slots are taken by other models the loop ends and nothing is remembered.
        if (entry.modelFile[0] == '\0') {
            CopyName(entry.modelFile, sizeof(entry.modelFile), modelFile, kNameLength);
            CopyName(entry.skin0, sizeof(entry.skin0), skin0, kNameLength);
            CopyName(entry.skin1, sizeof(entry.skin1), skin1, kNameLength);
            return;
        }
        // The first entry for a model stands. The comparison is exact in case and slashes, unlike
        // SamePath, and ends at kNameLength because the stored name was cut there.
        if (std::strncmp(entry.modelFile, modelFile, kNameLength) == 0) return;
    }
}

bool IRSkins::Lookup(const char* modelFile, char* skin0, char* skin1, size_t capacity) {
    if (!s_pSkinCache || !modelFile || !*modelFile) return false;
    for (int i = 0; i < kCacheSize; ++i) {
        const CachedSkins& entry = s_pSkinCache[i];
        if (entry.modelFile[0] == '\0' || std::strncmp(entry.modelFile, modelFile, kNameLength) != 0) continue;
        // Written only on a hit; after a miss the caller's buffers hold nothing usable, so the
        // result has to be tested first.
        CopyName(skin0, capacity, entry.skin0, kNameLength);
        CopyName(skin1, capacity, entry.skin1, kNameLength);
        return true;
    }
    return false;
}

bool IRSkins::SamePath(const char* a, const char* b) {
    // Null equals only null.
    if (!a || !b) return a == b;
    const size_t length = std::strlen(a);
    if (length != std::strlen(b)) return false;
    for (size_t i = 0; i < length; ++i) {
        // Either slash matches the other, so "Skins\A.dtx" equals "skins/a.dtx".
        const bool slashes = (a[i] == '/' || a[i] == '\\') && (b[i] == '/' || b[i] == '\\');
        // The cast matters: tolower is undefined for negative values, which a plain char above 127
        // can be.
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        if (!slashes && ca != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}
