// First-person models of the local player's items and the scope reticles.
#include "clientshell/view_model.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

#include "clientshell/game_client_shell.h"
#include "clientshell/game_settings.h"
#include "clientshell/hud.h"
#include "clientshell/inventory_client.h"
#include "clientshell/player_client.h"
#include "clientshell/vision_mode.h"
#include "common/client_services.h"
#include "common/engine_binding.h"
#include "common/gun_base.h"
#include "common/parse.h"
#include "common/user_flags.h"
#include "common/util.h"

namespace {

constexpr const char* kHeadBobModel = "/models/View/HeadBob.abc";
constexpr const char* kDefaultSkin = "/skins/default.dtx";
constexpr const char* kReticleSkin = "/skins/view/ReticleColor.dtx";
// In the order of RigAnim, whose values index the animations that Init looks up from these names.
constexpr const char* kRigAnimNames[4] = {"idle", "walk", "run_pistols", "run_rifles"};
// In the order of ViewModel::Anim: Init stores the animation of name i in m_Anims[i]. The other
// entries of the table stay NO_MODEL_ANIM.
constexpr const char* kItemAnimNames[7] = {"idle0", "idle1", "idle2", "idle3", "idle4", "deploy0", "stow0"};
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
// Degrees without zoom. SetZoom divides both angles by its factor, so a factor of 2 gives 40 by
// 34.
constexpr float kFovX = 80.0f;
constexpr float kFovY = 68.0f;
constexpr uint32_t kVisibleFlag = 1;
constexpr uint32_t kReticleShownFlags = 0x240241;
// One of these command bits is enough to count as moving; the run key alone, without one of them,
// is standing still.
constexpr uint32_t kMoveKeys = 0x1 | 0x2 | 0x20 | 0x40;
constexpr uint32_t kRunKey = 0x200;

enum RigAnim { RIG_IDLE = 0, RIG_WALK, RIG_RUN_PISTOLS, RIG_RUN_RIFLES };

float Now() { return g_pEngine->GetTime(); }

ObjectHandle CreateModel(const char* file, const char* skin, uint32_t flags, const Vector3& pos,
                         const Rotation& rotation) {
    ObjectCreateRecord record;
    record.m_ObjectType = 1;
    record.m_Flags = flags;
    record.m_Pos = pos;
    record.m_Rotation = rotation;
    std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", file);
    std::snprintf(record.m_SkinNames[0], sizeof(record.m_SkinNames[0]), "%s", skin);
    return g_pEngine->CreateObject(&record);
}

void SetEngineFlags(ObjectHandle object, uint32_t flags) {
    // The reticle may not exist, when the table is missing or its model did not load.
    if (object) g_pEngineCommon->SetObjectFlags(object, 0, flags);
}

void SetCameraFov(float x, float y) {
    if (!g_pClientShell) return;
    g_pEngine->SetCameraFOV(g_pClientShell->GetCamera(), x * kDegToRad, y * kDegToRad);
}

void SetZoomScale(float scale) {
    if (g_pClientShell) g_pClientShell->GetGameSettings().SetZoomScale(scale);
}

// The scope's shared half of leaving: scale, camera, detail and overlay.
void LeaveScopeView(bool withReticle) {
    ViewModel::Shared& s = ViewModel::s_Shared;
    SetZoomScale(1.0f);
    // Zero is the mark for "not in the scope view" that SetZoom, ResetZoom and Update test.
    s.zoomFactor = 0.0f;
    SetCameraFov(kFovX, kFovY);
    g_pEngine->RunConsoleString("+ModelLODOffset 0.0f");
    // SetZoom passes false for an item without a reticle, which did not switch the overlay on when
    // it entered the view.
    if (withReticle) {
        HUD_SetScopeOverlay(0, 2);
        SetEngineFlags(s.reticle, 0);
    }
}

// The gun class of the owner's current item; -1 for no gun, -2 for no item.
int32_t CurrentGunClass(CharacterBase* owner) {
    auto* player = dynamic_cast<PlayerClient*>(owner);
    if (!player) return -2;
    const InventoryClient& inventory = player->GetInventoryClient();
    const int32_t slot = inventory.GetCurrentSlot();
    const ItemBase* item = slot == InventoryClient::kNoSlot ? nullptr : inventory.GetItem(slot);
    if (!item || !item->IsPresent()) return -2;
    const auto* gun = dynamic_cast<const GunBase*>(item);
    const GunInfo* row = gun ? gun->GetRow() : nullptr;
    // A gun without a row counts as no gun, so UpdateHeadBob gives it the rifle sway.
    return row ? row->m_Class : -1;
}

// Ray filter of the deploy's light probe: objects with user flag 0x10 are passed.
bool SkipFlagged(ObjectHandle object, void*) { return !(g_pEngine->GetObjectUserFlags(object) & 0x10); }

}  // namespace

// ---------------------------------------------------------------------------
// Crosshair table

const char* CrossHairTable::Get(int32_t index) {
    return s_pEntries && index >= 0 && index < s_Count ? s_pEntries[index] : nullptr;
}

// The count only bounds the entries read: the table holds the entries the
// file has (a negative count none), so a large count allocates nothing.
void CrossHairTable::Load() {
    ClientSeamTrace("CrossHairTable::Load");
    // A table already read is kept; only Free makes room for a new one.
    if (s_pEntries) return;
    if (!PARSE_OpenFile(kFileName)) {
        g_pEngine->ConsolePrint("ERROR: crosshairs .txt was not found!");
        return;
    }
    if (!PARSE_CheckVersion("VERSION", 1.0f, "crosshairs.txt")) return;
    PARSE_FindKey("NUM_KN_CROSSHAIRS");
    const int32_t count = PARSE_ReadInt();
    std::vector<std::array<char, kPathSize>> entries;
    // An entry's model is looked for only inside its own section: an entry
    // without one keeps its place with no model instead of taking the next
    // entry's and moving every later reticle index up by one.
    for (int32_t i = 0; i < count && PARSE_FindKey("KNCrossHair"); ++i) {
        entries.emplace_back();
        if (PARSE_FindKeyInBlock("Model")) PARSE_ReadPathInBlock(entries.back().data(), kPathSize);
    }
    PARSE_CloseFile();
    // The entries are collected first because the file may hold fewer than its count says. The
    // array is zeroed and has one spare row that s_Count leaves out, so Get does not hand it out.
    s_pEntries = new char[entries.size() + 1][kPathSize]();
    for (size_t i = 0; i < entries.size(); ++i) std::memcpy(s_pEntries[i], entries[i].data(), kPathSize);
    s_Count = static_cast<int32_t>(entries.size());
}

void CrossHairTable::Free() {
    ClientSeamTrace("CrossHairTable::Free");
    delete[] s_pEntries;
    s_pEntries = nullptr;
    s_Count = 0;
    // The reticle object shows a model named by this table, so it goes too. The next Init builds
    // the rig again, and the reticle once a table is loaded.
    ViewModel::RemoveSharedObjects();
}

// ---------------------------------------------------------------------------
// View model

ViewModel::ViewModel() {
    // Until Init has looked the animations up, GetAnim answers NO_MODEL_ANIM for every entry.
    for (ModelAnim& anim : m_Anims) anim = NO_MODEL_ANIM;
}

void ViewModel::RemoveSharedObjects() {
    // The shared state is static and can outlive the engine; with no engine the handles are only
    // forgotten.
    for (ObjectHandle object : {s_Shared.rig, s_Shared.reticle})
        if (object && g_pEngine) g_pEngine->RemoveObject(object);
    s_Shared.rig = nullptr;
    s_Shared.rigSocket = NO_MODEL_SOCKET;
    s_Shared.rigTracker = nullptr;
    s_Shared.reticle = nullptr;
    s_Shared.reticleEntry = -1;
    s_Shared.owner = nullptr;
    // The rig that swayed is gone, so the marks go as well. The draw switch is left alone: it is a
    // setting, not part of these objects.
    s_Shared.running = s_Shared.walking = 0;
    s_Shared.zoomFactor = 0.0f;
}

void ViewModel::RestartIdleTimer() {
    s_Shared.idleStart = Now();
    s_Shared.idleCounter = 0;
}

// Creates the shared rig and reticle if they are not there yet, then readies this item's own
// model: hidden, its animations looked up and the draw animation set but stopped until Deploy
// starts it. It can run for one item after another, since the shared objects are made only while
// their handles are null.
void ViewModel::Init(CharacterBase* owner, ObjectHandle model, const float offset[3], const float rotation[3],
                     int32_t value1, int32_t value2, int32_t reticle) {
    Shared& s = s_Shared;
    s.owner = owner;
    m_hModel = model;
    m_Offset = Vector3(offset[0], offset[1], offset[2]);
    m_Rotation = Vector3(rotation[0], rotation[1], rotation[2]);
    m_Values[0] = value1;
    m_Values[1] = value2;
    m_Reticle = reticle;

    if (!s.rig) {
        s.rig = CreateModel(kHeadBobModel, kDefaultSkin, 0x280, Vector3(), Rotation());
        if (s.rig) {
            g_pEngineModel->FindSocket(s.rig, "GunAttachment", &s.rigSocket);
            g_pEngineModel->GetMainTracker(s.rig, &s.rigTracker);
        }
    }
    // Entry 0 only gives the object a model to be created with; Deploy changes it to the item's
    // own entry, and reticleEntry records which one it shows.
    if (!s.reticle && CrossHairTable::Exists() && CrossHairTable::Get(0)) {
        Rotation turned;
        g_pEngineMath->RotateAroundAxis(&turned, Vector3(0.0f, 1.0f, 0.0f), std::numbers::pi_v<float>);
        s.reticle = CreateModel(CrossHairTable::Get(0), kReticleSkin, 0x200, Vector3(0.0f, 0.0f, 15.0f), turned);
        s.reticleEntry = s.reticle ? 0 : -1;
    }
    if (s.rig) {
        for (int i = 0; i < 4; ++i) s.rigAnims[i] = g_pEngine->GetAnimIndex(s.rig, kRigAnimNames[i]);
        if (s.rigTracker) {
            g_pEngineModel->SetCurAnim(s.rigTracker, s.rigAnims[RIG_IDLE]);
            g_pEngineModel->SetLooping(s.rigTracker, false);
        }
        // The rig is at rest: a player still moving starts the sway again.
        s.running = s.walking = 0;
    }
    // Cleared before the model test, so an item without a model does not keep the tracker of an
    // earlier one. Play and SetLooping do nothing while it is null.
    m_pTracker = nullptr;
    if (!m_hModel) return;
    // Hidden also while the draw switch is off: nothing else would hide it.
    ChangeObjectFlags(m_hModel, 0, 0, kVisibleFlag);
    // Has to come before SetLooping and Play below, which need the tracker.
    g_pEngineModel->GetMainTracker(m_hModel, &m_pTracker);
    SetLooping(false);
    for (ModelAnim& anim : m_Anims) anim = NO_MODEL_ANIM;
    for (int i = 0; i < 7; ++i) m_Anims[i] = g_pEngine->GetAnimIndex(m_hModel, kItemAnimNames[i]);
    Play(DEPLOY0);
    // Holds the draw animation at its start; Deploy sets it playing.
    if (m_pTracker) g_pEngineModel->SetPlaying(m_pTracker, false);
}

void ViewModel::Play(int32_t entry) {
    if (!m_pTracker) return;
    g_pEngineModel->SetCurAnim(m_pTracker, GetAnim(entry));
    // Starts the animation over even when the same entry was already the current one, as with two
    // equal fidgets in a row.
    g_pEngineModel->ResetAnim(m_pTracker);
}

void ViewModel::SetLooping(bool looping) {
    if (m_pTracker) g_pEngineModel->SetLooping(m_pTracker, looping);
}

// Entering running or walking starts its sway once; without a current item
// the running mark is kept and the frame's update stops here.
void ViewModel::UpdateHeadBob(bool* skipRest) {
    Shared& s = s_Shared;
    *skipRest = false;
    // Without an owner there are no commands, which counts as standing still and ends a sway in
    // progress.
    const uint32_t commands = s.owner ? s.owner->GetCommandFlags() : 0;
    // Acts on the rig, not on the item's model: the item sways because Update places it at the
    // rig's socket.
    const auto play = [&](int anim, bool looping) {
        if (!s.rigTracker) return;
        g_pEngineModel->SetCurAnim(s.rigTracker, s.rigAnims[anim]);
        g_pEngineModel->SetLooping(s.rigTracker, looping);
    };
    if (commands & kMoveKeys) {
        if (commands & kRunKey) {
            if (!s.running) {
                s.running = 1;
                s.walking = 0;
                const int32_t gunClass = CurrentGunClass(s.owner);
                if (gunClass == -2) {
                    *skipRest = true;
                    return;
                }
                // Only a pistol has a run of its own; all other guns, and items that are no gun,
                // use the rifle run.
                play(gunClass == GUN_CLASS_PISTOL ? RIG_RUN_PISTOLS : RIG_RUN_RIFLES, true);
            }
        } else if (!s.walking) {
            s.walking = 1;
            s.running = 0;
            play(RIG_WALK, true);
        }
    } else if (s.running || s.walking) {
        s.running = s.walking = 0;
        play(RIG_IDLE, false);
    }
}

// Alternates between waiting and playing a fidget, told apart by m_IdlePlaying. idleStart serves
// both: it is when the wait began or when the fidget began, so it is set again at each change. A
// fidget ends when its length is over or idling is no longer allowed.
void ViewModel::UpdateIdle(float now) {
    Shared& s = s_Shared;
    if (m_IdlePlaying) {
        if (now - s.idleStart >= s.idleLength || !m_IdleAllowed) {
            m_IdlePlaying = 0;
            s.idleStart = now;
        }
        return;
    }
    // At least six seconds pass between the end of one fidget and the start of the next.
    if (now - s.idleStart < 6.0f || !m_IdleAllowed) return;
    const bool odd = UTIL_IsOddTick(now, 100.0);
    int32_t entry;
    // Four fidgets from IDLE1 and IDLE2 come first, while the counter goes 0, 1, 2, 3; at 4 the
    // fifth is IDLE3 or IDLE4 and the count starts again. The tick decides within each pair.
    if (s.idleCounter > 3) {
        entry = odd ? IDLE3 : IDLE4;
        s.idleCounter = 0;
    } else {
        entry = odd ? IDLE1 : IDLE2;
        ++s.idleCounter;
    }
    Play(entry);
    uint32_t length = 0;
    if (m_pTracker) g_pEngineModel->GetAnimLength(m_pTracker, GetAnim(entry), &length);
    // The length comes in milliseconds: 2500 becomes 2.5 seconds. Without a tracker it stays 0,
    // and the next update ends the fidget at once.
    s.idleLength = static_cast<float>(length) * 0.001f;
    m_IdlePlaying = 1;
    s.idleStart = now;
}

void ViewModel::ApplyLight() {
    Shared& s = s_Shared;
    VisionMode* vision = g_pClientShell ? g_pClientShell->GetVisionMode() : nullptr;
    // While the vision effect is active in mode 0 or 1 the model keeps the light it has.
    if (vision && vision->IsActive() && (vision->GetMode() == 0 || vision->GetMode() == 1)) return;
    const ObjectHandle body = s.owner ? s.owner->GetEngineObject() : nullptr;
    Vector3 light;
    // Without a body to read the light from, the model is left as it is; Deploy looks for light on
    // the ground instead.
    if (!body || g_pEngine->GetObjectLighting(body, &light) != RESULT_OK) return;
    g_pEngine->SetObjectLighting(m_hModel, light);
    // The reticle takes the same light as the item, but only for an item that has one.
    if (m_Reticle != -1 && s.reticle)
        g_pEngine->SetObjectColourBytes(s.reticle, static_cast<uint8_t>(light.x), static_cast<uint8_t>(light.y),
                                        static_cast<uint8_t>(light.z), 255);
}

void ViewModel::Update() {
    if (!m_hModel) return;
    Shared& s = s_Shared;
    bool skipRest = false;
    // The sway is chosen first, so that the socket read below belongs to the animation of this
    // frame.
    UpdateHeadBob(&skipRest);
    if (skipRest) return;

    if (s.rig) {
        // The rig is shared, so it is put at this item's own offset and rotation on every update
        // rather than once.
        g_pEngine->SetObjectPos(s.rig, m_Offset);
        Rotation rotation;
        g_pEngineMath->SetupEuler(&rotation, m_Rotation.x * kDegToRad, m_Rotation.y * kDegToRad,
                                  m_Rotation.z * kDegToRad);
        g_pEngine->SetObjectRotation(s.rig, rotation);
        Transform socket;
        // Read after the rig has been moved, and then copied to the model. If the socket cannot be
        // read the model stays where it was.
        if (g_pEngineModel->GetSocketTransform(s.rig, s.rigSocket, &socket, true) == RESULT_OK) {
            g_pEngine->SetObjectRotation(m_hModel, socket.m_Rot);
            g_pEngine->SetObjectPos(m_hModel, socket.m_Pos);
        }
    }
    UpdateIdle(Now());
    // Acts only when the switch has changed since this item last applied it, so the scope's own
    // hiding is not undone on each frame.
    if (s.drawSwitch != m_AppliedDraw) {
        // The scope view keeps the model hidden; leaving it shows the model.
        const bool show = s.drawSwitch && s.zoomFactor == 0.0f;
        // Switched on during a zoom, nothing is added or removed and the model stays hidden.
        // Switched off, the visible flag is removed whatever the zoom.
        ChangeObjectFlags(m_hModel, 0, show ? kVisibleFlag : 0, s.drawSwitch ? 0 : kVisibleFlag);
        m_AppliedDraw = s.drawSwitch;
    }
    ApplyLight();
}

void ViewModel::Deploy() {
    Shared& s = s_Shared;
    m_IdlePlaying = 0;
    m_IdleAllowed = 1;
    s.idleCounter = 0;
    // Only the mark is cleared. Camera, overlay and reticle are put back by LeaveScopeView, which
    // ResetZoom skips once the mark is 0, so a zoom has to be left before the deploy.
    s.zoomFactor = 0.0f;
    // Set half a second ahead, so with the wait in UpdateIdle the first fidget comes no sooner
    // than 6.5 seconds after the draw.
    s.idleStart = Now() + 0.5f;
    if (!m_hModel) return;
    // A draw never loops, also one that follows a looping fire animation
    // not ended by a trigger release (a round reset during automatic fire).
    SetLooping(false);
    Play(DEPLOY0);
    if (m_pTracker) g_pEngineModel->SetPlaying(m_pTracker, true);
    if (m_Reticle != -1 && s.reticle) {
        // An index outside the table, or a model that cannot be loaded, leaves
        // the object with another gun's reticle, which the scope then keeps hidden.
        if (const char* model = CrossHairTable::Get(m_Reticle)) {
            ObjectCreateRecord record;
            std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", model);
            std::snprintf(record.m_SkinNames[0], sizeof(record.m_SkinNames[0]), "%s", kReticleSkin);
            // Recorded only on success: SetZoom compares it with m_Reticle before it shows the
            // object.
            if (g_pEngineCommon->SetObjectFilenames(s.reticle, &record) == RESULT_OK) s.reticleEntry = m_Reticle;
            g_pEngine->SetObjectPos(s.reticle, Vector3());
        }
    }
    // The switch holds 0 or 1, and 1 is kVisibleFlag, so it serves as the flags to add. With 0 the
    // model stays hidden.
    ChangeObjectFlags(m_hModel, 0, static_cast<uint32_t>(s.drawSwitch), 0);
    m_AppliedDraw = s.drawSwitch;
    // Places and lights the model now, so that it does not show for a frame where it last was.
    Update();

    // An owner with no engine object has no light of its own to copy. A ray of 5000 units straight
    // down finds the polygon below, and the item takes the light at that point; a miss changes
    // nothing.
    if (s.owner && !s.owner->GetEngineObject()) {
        Vector3 from;
        s.owner->GetPosition(&from);
        SegmentQuery query;
        query.m_From = from;
        query.m_To = from - Vector3(0.0f, 5000.0f, 0.0f);
        query.m_Flags = 7;
        query.m_FilterFn = SkipFlagged;
        SegmentHit hit;
        Vector3 light;
        if (g_pEngine->IntersectSegment(query, &hit) && hit.m_hPoly != NO_POLY &&
            g_pEngine->GetPolyLight(hit.m_hPoly, hit.m_Point, &light) == RESULT_OK)
            g_pEngine->SetObjectLighting(m_hModel, light);
    }
}

void ViewModel::PlayStowAnim() {
    Play(STOW0);
    // Keeps a fidget from cutting into the stow animation; Deploy allows them again.
    m_IdleAllowed = 0;
}

// Also while the draw switch is off: an item out of the hand gets no update
// that would hide it when the switch comes on again.
void ViewModel::Hide() {
    if (!m_hModel) return;
    ChangeObjectFlags(m_hModel, 0, 0, kVisibleFlag);
    if (m_pTracker) g_pEngineModel->SetPlaying(m_pTracker, false);
}

void ViewModel::SetHandSkins() {
    if (!m_hModel) return;
    // The model carries hand pieces for four layouts. Layout 2, for example, shows cHandR_zTex1
    // and cHandL_zTex1 and hides the other six; a value outside 0 to 3 leaves the pieces as they
    // are.
    const int32_t layout = g_pClientShell ? g_pClientShell->m_PlayerDamage.GetViewArmType(s_Shared.owner) : 0;
    if (layout < 0 || layout > 3) return;
    static constexpr const char* kPieces[2][4] = {
        {"aHandR_zTex1", "bHandR_zTex1", "cHandR_zTex1", "dHandR_zTex1"},
        {"aHandL_zTex1", "bHandL_zTex1", "cHandL_zTex1", "dHandL_zTex1"}};
    for (const auto& side : kPieces) {
        for (int i = 0; i < 4; ++i) {
            ModelPiece piece = NO_MODEL_PIECE;
            // A model that lacks a piece is no error: that name is passed over.
            if (g_pEngineModel->FindPiece(m_hModel, side[i], &piece) == RESULT_OK)
                g_pEngineModel->SetPieceHidden(m_hModel, piece, i != layout);
        }
    }
}

void ViewModel::SetZoom(float factor) {
    Shared& s = s_Shared;
    const bool reticle = m_Reticle != -1;
    // The reticle object shows only the model of this item's own entry.
    const bool ownReticle = reticle && s.reticle && s.reticleEntry == m_Reticle;
    // Leaving also works when no zoom is on, as it only sets the normal values again.
    if (factor == 0.0f) {
        LeaveScopeView(reticle);
        if (m_hModel) ChangeObjectFlags(m_hModel, 0, static_cast<uint32_t>(s.drawSwitch), 0);
        return;
    }
    // Done on entering only. A change from one factor to another skips this and just sets the new
    // view.
    if (s.zoomFactor == 0.0f) {
        if (m_hModel) ChangeObjectFlags(m_hModel, 0, 0, static_cast<uint32_t>(s.drawSwitch));
        if (reticle) {
            HUD_SetScopeOverlay(1, 2);
            if (ownReticle) SetEngineFlags(s.reticle, kReticleShownFlags);
        }
    }
    char line[64];
    // A factor of 4 gives a detail offset of -2, a view of 20 by 17 degrees, a zoom scale of 0.25
    // and the reticle 18 units away.
    std::snprintf(line, sizeof(line), "+ModelLODOffset %f", -0.5f * factor);
    g_pEngine->RunConsoleString(line);
    SetCameraFov(kFovX / factor, kFovY / factor);
    SetZoomScale(1.0f / factor);
    // The distance grows with the factor, which keeps the reticle at roughly the same size on
    // screen while the view narrows.
    if (ownReticle) g_pEngine->SetObjectPos(s.reticle, Vector3(0.0f, 0.0f, 4.5f * factor));
    // Stored last, because the test for entering above needs the old value.
    s.zoomFactor = factor;
}

void ViewModel::ResetZoom() {
    ClientSeamTrace("ViewModel::ResetZoom");
    // Being static, it does not know which item zoomed, so it clears overlay and reticle in any
    // case. The item's model is not shown again here.
    if (s_Shared.zoomFactor != 0.0f) LeaveScopeView(true);
}

void ViewModel::SetDrawViewModel(bool draw) {
    ClientSeamTrace(draw ? "ViewModel::SetDrawViewModel 1" : "ViewModel::SetDrawViewModel 0");
    // Only recorded here; an item takes it up in its next Update, by comparing it with
    // m_AppliedDraw.
    s_Shared.drawSwitch = draw ? 1 : 0;
}
