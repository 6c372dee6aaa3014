// The client gun's shots as seen: the client-side trace of a ray for its
// impact effects, spent shells, and the replay of shots that remote
// characters and gunners fire.
#include <cmath>
#include <numbers>

#include "clientshell/fx_manager.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/game_settings.h"
#include "clientshell/gun_client.h"
#include "clientshell/other_player_client.h"
#include "clientshell/player_client.h"
#include "common/engine_binding.h"
#include "common/util.h"

namespace {

constexpr uint32_t kFlagNoShells = 0x400000;
constexpr uint32_t kFlagScopedHandCycled = 0x100000;
constexpr uint32_t kUserFlagProxy = 0x40;
constexpr uint32_t kUserFlagNoNodeTest = 0x4;
constexpr uint32_t kFlags1NodeTest = 0x4000;
constexpr uint32_t kVisibleFlag = 0x1;
constexpr float kNodeTestLength = 150.0f;
constexpr int32_t kCaselessRow = 23;
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;

// Shell effects by calibre class: first person, then the world's; 0 none.
constexpr int32_t kFirstPersonShells[9] = {32, 34, 36, 38, 40, 181, 42, 0, 0};
constexpr int32_t kWorldShells[9] = {62, 63, 64, 65, 66, 183, 67, 0, 0};

// A calibre outside 0 to 8 gives 0, the same answer as a class without a shell. Calibre 5 gives
// 181 from the first-person table and 183 from the world's, while 7 and 12 both give 0.
int32_t ShellOf(const int32_t (&table)[9], int32_t calibre) {
    return calibre >= 0 && calibre <= 8 ? table[calibre] : 0;
}

Vector3 ForwardOf(const Rotation& rotation) {
    Vector3 right, up, forward;
    g_pEngineMath->GetRotationVectors(rotation, &right, &up, &forward);
    return forward;
}

// The number of a hit is its m_Order, not its place in the array, so walking the hits along the
// shot needs this search. Null means that no hit carries the number.
const ModelNodeHit* HitNumbered(const ModelNodeHit* hits, uint32_t count, uint32_t order) {
    for (uint32_t i = 0; i < count; ++i)
        if (hits[i].m_Order == order) return &hits[i];
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Client-side trace

void GunClient::ShotEffects(ShotTrace* trace) { g_GunClientOutputs.impactFX(*trace, this); }

// The hit object of a step, looked at closely: a proxy stands for the one
// visible object attached to it; a character whose nodes can be tested is
// entered and left along its node boxes. False when the shot went on as it was.
bool GunClient::TraceObject(ShotTrace* trace) {
    ObjectHandle object = trace->m_hObject;
    if (!object) return false;
    uint32_t user = g_pEngine->GetObjectUserFlags(object);
    if (user & kUserFlagProxy) {
        ObjectHandle shown = nullptr;
        uint32_t count = 0;
        uint32_t flags = 0;
        // The proxy counts only when exactly one object is attached and that object is visible.
        // With none, several or a hidden one the step keeps the proxy as its hit object.
        if (g_pEngineCommon->ObjectQuery(object, &shown, 1, &count, nullptr) != RESULT_OK || count != 1 || !shown ||
            g_pEngineCommon->GetObjectFlags(shown, 0, &flags) != RESULT_OK || !(flags & kVisibleFlag))
            return false;
        trace->m_hObject = object = shown;
        user = g_pEngine->GetObjectUserFlags(object);
    }
    uint32_t flags1 = 0;
    g_pEngineCommon->GetObjectFlags(object, 1, &flags1);
    if (trace->m_State != SHOT_HIT_CHARACTER || !(flags1 & kFlags1NodeTest) || (user & kUserFlagNoNodeTest))
        return false;

    const GunInfo* row = GetRow();
    const bool shotgun = row && row->m_Class == GUN_CLASS_SHOTGUN;
    ModelNodeHit hits[kNodeHitCapacity];
    // The loop below looks hits up by m_Order starting from 0, so the first slot is numbered
    // beforehand and can be found as hit 0 even if the query leaves its order unset.
    if (shotgun) hits[0].m_Order = 0;
    ObjectSegmentQuery query;
    query.m_hObject = object;
    query.m_From = trace->m_Pos;
    query.m_To = trace->m_Pos + trace->m_Dir * kNodeTestLength;
    query.m_Kind = shotgun ? 1 : 8;
    query.m_pHits = hits;
    query.m_HitCapacity = kNodeHitCapacity;
    if (!g_pEngine->IntersectObjectSegment(&query) || query.m_HitCount == 0) return false;
    const uint32_t count = query.m_HitCount;

    // Moves the trace onto a node hit. The polygon is cleared because the surface now comes from
    // the node and no longer from what the step hit before. State, energy and direction stay as
    // they are.
    const auto take = [trace](const ModelNodeHit& hit) {
        trace->m_Pos = hit.m_Point;
        trace->m_Normal = hit.m_Normal;
        trace->m_SurfaceType = hit.m_Surface;
        trace->m_hPoly = NO_POLY;
    };
    for (uint32_t n = 0; n < count;) {
        const ModelNodeHit* entry = HitNumbered(hits, count, n);
        // A normal pointing along the shot belongs to a face the ray leaves through, so it cannot
        // be an entry. With direction (0,0,1), a normal of (0,0,1) gives 1 and is skipped, while
        // (0,0,-1) gives -1 and is taken. A missing number is skipped too, and n still grows, so
        // the loop ends.
        if (!entry || entry->m_Normal.Dot(trace->m_Dir) > 0.0f) {
            ++n;
            continue;
        }
        // A pellet makes one impact at its first entry and goes no further. The character state is
        // needed only while the effect is made; finishing the trace afterwards ends the loop in
        // TraceShot.
        if (shotgun) {
            take(*entry);
            trace->m_State = SHOT_HIT_CHARACTER;
            ShotEffects(trace);
            trace->m_State = SHOT_FINISHED;
            return true;
        }
        uint32_t exitNumber = n + 1 < count ? n + 1 : n;
        const ModelNodeHit* second = HitNumbered(hits, count, n + 2);
        const ModelNodeHit* first = HitNumbered(hits, count, n + 1);
        // Two boxes less than 2.5 apart count as one body part. With hits at 0, 6, 8 and 14 along
        // the ray the gap is 2, so the exit is number 3 and the thickness 14. With the third hit
        // at 10 the gap is 4, so the exit is number 1, and the next round enters at number 2.
        if (first && second && HitNumbered(hits, count, n + 3) && (second->m_Point - first->m_Point).Length() < 2.5f)
            exitNumber = n + 3;
        const ModelNodeHit* exit = HitNumbered(hits, count, exitNumber);
        if (!exit) exit = entry;
        GetSurfaceFactor(trace, (exit->m_Point - entry->m_Point).Length(), entry->m_Surface, exit->m_Surface);
        take(*entry);
        // With energy 0.05 the shot ends here at either distance, but only below 7 is it drawn as
        // stopped inside; at distance 9 the same shot is drawn as an ordinary character hit.
        trace->m_State = trace->m_Energy < 0.1f && trace->m_Distance < 7.0f ? SHOT_STOPPED_INSIDE : SHOT_HIT_CHARACTER;
        ShotEffects(trace);
        // Written as a negated comparison, so an energy that is not a number also ends the shot.
        if (!(trace->m_Energy >= 0.1f)) {
            trace->m_State = SHOT_FINISHED;
            return true;
        }
        take(*exit);
        trace->m_State = SHOT_EXIT_POINT;
        ShotEffects(trace);
        // Goes on behind the exit just used. A last hit without a partner served as its own exit,
        // so this steps past the count and ends the loop.
        n = exitNumber + 1;
    }
    return true;
}

// At most kMaxTraceSteps steps; a step that meets the same object at the
// same point as the step before cannot advance and ends the shot.
void GunClient::TraceShot(ShotTrace* trace) {
    ObjectHandle lastObject = nullptr;
    Vector3 lastPoint;
    for (int32_t step = 0; step < kMaxTraceSteps && trace->m_State != SHOT_FINISHED; ++step) {
        ProcessShotResult(trace);
        if (trace->m_State == SHOT_FINISHED) {
            // An entry still waiting when the shot ends is drawn now. The distance decides whether
            // it keeps its own state or is marked as the exit of a saved entry.
            if (m_EntrySaved) {
                m_EntrySaved = 0;
                if (trace->m_Distance < 7.0f) m_SavedShot.m_State = SHOT_EXIT_OF_SAVED_ENTRY;
                ShotEffects(&m_SavedShot);
            }
            break;
        }
        if (trace->m_State == SHOT_LEFT_SURFACE) {
            // The saved entry is drawn before the exit, and the rest of the step is skipped, so
            // leaving a surface neither counts as a repeated hit nor has its object tested.
            m_EntrySaved = 0;
            ShotEffects(&m_SavedShot);
            ShotEffects(trace);
            continue;
        }
        // The entry is copied instead of drawn, because its state may still change depending on
        // how a later step ends.
        if (trace->m_State == SHOT_IN_SURFACE) {
            m_SavedShot = *trace;
            m_EntrySaved = 1;
        }
        if (trace->m_hObject) {
            if (trace->m_hObject == lastObject && trace->m_Pos == lastPoint) {
                trace->m_State = SHOT_FINISHED;
                break;
            }
            // Remembered before TraceObject, which may swap a proxy for its shown object and move
            // the point. The repeat test therefore compares what ProcessShotResult reported, step
            // against step.
            lastObject = trace->m_hObject;
            lastPoint = trace->m_Pos;
        }
        TraceObject(trace);
    }
    if (trace->m_State != SHOT_FINISHED) trace->m_State = SHOT_FINISHED;
}

// ---------------------------------------------------------------------------
// Shells

void GunClient::EjectShell(bool firstPerson) {
    ClientSeamTracef("GunClient::EjectShell %d", firstPerson ? 1 : 0);
    const GunInfo* row = GetRow();
    if (!row || (GetTableFlags() & kFlagNoShells) || static_cast<int32_t>(m_TableIndex) == kCaselessRow) return;
    if (g_pClientShell && !g_pClientShell->GetGameSettings().m_EjectShells) return;
    const int32_t calibre = row->m_CartridgeKind;
    SpriteFXRequest request;
    if (firstPerson) {
        // The shell in the view model is left out while zoomed, but the world shell further down
        // is still made. A model without the socket also gets just the world shell; a socket whose
        // transform fails ends the call with neither.
        if (!m_Zoomed && m_hModel) {
            ModelSocket socket = NO_MODEL_SOCKET;
            if (g_pEngineModel->FindSocket(m_hModel, "case_eject", &socket) == RESULT_OK) {
                Transform port;
                if (g_pEngineModel->GetSocketTransform(m_hModel, socket, &port, true) != RESULT_OK) return;
                request.m_Flags = kFXViewSpace | kFXPrimary | kFXAttached;
                request.m_Sfx = ShellOf(kFirstPersonShells, calibre);
                request.m_Pos = port.m_Pos;
                request.m_Normal = ForwardOf(port.m_Rot);
                request.m_hObject = m_hModel;
                request.m_Node = static_cast<int32_t>(socket);
                g_GunClientOutputs.spriteFX(request);
            }
        }
        Vector3 eye;
        Rotation view;
        if (m_pOwner) {
            m_pOwner->GetEyePosition(&eye);
            m_pOwner->GetViewRotation(&view);
        }
        Matrix4 matrix;
        g_pEngineMath->AlignRotation(&matrix, view);
        Vector3 right, up, forward;
        g_pEngineMath->GetRotationVectors(view, &right, &up, &forward);
        // The request may still hold the view model's object, node and view-space flags from the
        // first shell, which the world shell must not carry.
        request.Reset();
        request.m_Flags = kFXPrimary;
        request.m_Sfx = ShellOf(kWorldShells, calibre);
        // The offset goes through the view matrix before it is added to the eye, so the shell
        // starts at the same place relative to the view whichever way the player looks.
        request.m_Pos = eye + UTIL_ProjectPoint(matrix, Vector3(5.0f, -5.0f, 0.0f));
        request.m_Normal = up;
        g_GunClientOutputs.spriteFX(request);
        return;
    }
    // While the trigger is held only every second shot throws a shell. OtherPlayerStartAuto sets
    // the toggle to 1, so the first shot flips it to 0 and ejects, the second flips it back to 1
    // and returns, and the third ejects again.
    if (m_TriggerHeld) {
        m_AlternateShell = m_AlternateShell ? 0 : 1;
        if (m_AlternateShell) return;
    }
    const ObjectHandle model = GunModel();
    ModelSocket socket = NO_MODEL_SOCKET;
    Transform port;
    if (!model || g_pEngineModel->FindSocket(model, "case_eject", &socket) != RESULT_OK ||
        g_pEngineModel->GetSocketTransform(model, socket, &port, true) != RESULT_OK)
        return;
    request.m_Flags = kFXPrimary;
    request.m_Sfx = ShellOf(kWorldShells, calibre);
    request.m_Pos = port.m_Pos;
    request.m_Normal = ForwardOf(port.m_Rot);
    g_GunClientOutputs.spriteFX(request);
}

// ---------------------------------------------------------------------------
// Remote shooters

ObjectHandle GunClient::GunModel() const { return m_hRemoteModel ? m_hRemoteModel : m_hModel; }

// The server reported the shot: it fires now, whatever this gun's own clock
// says. False when the gun has no owner or the given model no muzzle.
bool GunClient::BeginRemoteShot(ObjectHandle model) {
    // The model and m_UseShootersWeapon must be set before FindMuzzleSocket, which reads both.
    // With a null model the muzzle is left to CreateFireEffects, which looks it up for each shot.
    if (!m_pOwner) return false;
    m_hRemoteModel = model;
    m_UseShootersWeapon = model ? 0 : 1;
    if (model && !FindMuzzleSocket()) return false;
    // A single shot must not be repeated by UpdateRemoteFire, so the trigger is released here;
    // OtherPlayerStartAuto sets it again afterwards.
    m_TriggerHeld = 0;
    m_ReadyTime = 0.0f;
    return true;
}

void GunClient::OtherPlayerFireOnce(ObjectHandle model) {
    ++m_RemoteShots[0];
    if (BeginRemoteShot(model)) CreateFireEffects();
}

// The trigger is set after BeginRemoteShot, which clears it, and before CreateFireEffects, whose
// EjectShell reads it and which clears it again if the gun does not fire.
void GunClient::OtherPlayerStartAuto(ObjectHandle model) {
    ++m_RemoteShots[1];
    if (!BeginRemoteShot(model)) return;
    m_FireMode = GUN_MODE_AUTOMATIC;
    GunBase::Update();
    m_TriggerHeld = 1;
    m_AlternateShell = 1;
    CreateFireEffects();
}

void GunClient::OtherPlayerStopFire() {
    ++m_RemoteShots[2];
    m_TriggerHeld = 0;
    m_hRemoteModel = nullptr;
}

// Repeats the automatic fire begun by OtherPlayerStartAuto, one shot whenever m_Now has reached
// m_ReadyTime. An empty gun stops as if the stop had been reported, but without counting in
// m_RemoteShots.
void GunClient::UpdateRemoteFire() {
    GunBase::Update();
    if (!m_TriggerHeld) return;
    if (RoundsLeft() == 0) {
        m_TriggerHeld = 0;
        m_hRemoteModel = nullptr;
    } else if (m_Now >= m_ReadyTime) {
        CreateFireEffects();
    }
}

bool GunClient::FindMuzzleSocket() {
    if (m_UseShootersWeapon) {
        auto* shooter = dynamic_cast<OtherPlayerClient*>(m_pOwner);
        ObjectHandle held = nullptr;
        if (!shooter || !shooter->m_hModel ||
            g_pEngineCommon->GetAttachmentObject(shooter->m_hModel, NO_MODEL_SOCKET, shooter->m_WristNode, &held) !=
                RESULT_OK ||
            !held)
            return false;
        // GunModel prefers this handle, so the muzzle, flash and shell all use the object attached
        // at the shooter's wrist.
        m_hRemoteModel = held;
    } else {
        GunBase::Update();
    }
    const ObjectHandle model = GunModel();
    if (!model) return false;
    ModelPiece piece = NO_MODEL_PIECE;
    bool hidden = true;
    // Silenced only if the piece exists, its state can be read and it is not hidden. The result
    // picks the socket here and later the flash and the sound.
    m_Silenced = g_pEngineModel->FindPiece(model, "silencer", &piece) == RESULT_OK &&
                         g_pEngineModel->GetPieceHidden(model, piece, &hidden) == RESULT_OK && !hidden
                     ? 1
                     : 0;
    return g_pEngineModel->FindSocket(model, m_Silenced ? "barrel_tip2" : "barrel_tip", &m_MuzzleSocket) == RESULT_OK;
}

void GunClient::CreateFireEffects() {
    if (m_UseShootersWeapon && !FindMuzzleSocket()) return;
    int32_t code = GUN_NOTHING;
    // The qualified call runs the shared rules directly and passes by this class's own
    // PullTrigger. Any code but GUN_FIRED also releases the trigger, which ends automatic fire.
    GunBase::PullTrigger(&code);
    if (code != GUN_FIRED) {
        m_TriggerHeld = 0;
        return;
    }
    const GunInfo* row = GetRow();
    const ObjectHandle model = GunModel();
    Transform muzzle;
    if (!row || !model || g_pEngineModel->GetSocketTransform(model, m_MuzzleSocket, &muzzle, true) != RESULT_OK)
        return;

    // These muzzle values serve a gun without an owner; with one, the ray is rebuilt below from
    // the body and the owner's pitch.
    float accuracy = 1.0f;
    Vector3 start = muzzle.m_Pos;
    Vector3 direction = ForwardOf(muzzle.m_Rot);
    Vector3 flashNormal = direction;
    const ObjectHandle body = m_pOwner ? m_pOwner->GetEngineObject() : nullptr;
    if (m_pOwner) {
        accuracy = m_pOwner->GetAccuracy();
        if (auto* shooter = dynamic_cast<OtherPlayerClient*>(m_pOwner)) {
            shooter->MarkRecoil();
            shooter->ApplySkeletonRecoil(static_cast<uint8_t>(GetItemId()));
        }
        Rotation rotation;
        if (body) {
            g_pEngine->GetObjectPos(body, &start);
            g_pEngine->GetObjectRotation(body, &rotation);
        }
        // The ray starts above the body's position and not at the muzzle: a body at y 100 gives
        // 130 with the command flag set and 155 without.
        start.y += (m_pOwner->GetCommandFlags() & 0x80) ? 30.0f : 55.0f;
        const Vector3 bodyForward = ForwardOf(rotation);
        float pitch = 0.0f, yaw = 0.0f;
        FX_GetDirectionAngles(bodyForward, &pitch, &yaw);
        // The aim joins the body's yaw with the owner's own pitch, capped at 90 degrees, so 120
        // becomes 90 or about 1.571 radians. Only large values are capped; negative ones pass
        // unchanged.
        const float aimPitch = std::min(m_pOwner->GetPitch(), 90.0f);
        Rotation aim;
        g_pEngineMath->SetupEuler(&aim, aimPitch * kDegToRad, yaw * kDegToRad, 0.0f);
        direction = ForwardOf(aim);
        // The flash follows the body's facing, without the aim's pitch.
        flashNormal = bodyForward;
    }
    TraceRays(start, direction, accuracy, false);

    SpriteFXRequest flash;
    flash.m_Flags = kFXPrimary | kFXAttached;
    flash.m_Sfx = m_Silenced ? 350 : row->m_Presentation[1];
    flash.m_Pos = muzzle.m_Pos;
    flash.m_Normal = flashNormal;
    flash.m_hObject = model;
    flash.m_Node = static_cast<int32_t>(m_MuzzleSocket);
    g_GunClientOutputs.spriteFX(flash);
    PlayerClient* local = g_pClientShell ? g_pClientShell->GetPlayerClient() : nullptr;
    if (!m_Silenced && !UTIL_IsNightVisionActive(local) && g_pClientShell &&
        g_pClientShell->GetGameSettings().m_MuzzleFlashLight) {
        // The light reuses the whole flash request and changes only the effect number, so it sits
        // on the same muzzle socket.
        flash.m_Sfx = 30;
        g_GunClientOutputs.spriteFX(flash);
    }
    if (!(GetTableFlags() & kFlagScopedHandCycled)) EjectShell(false);
    g_GunClientOutputs.gunSound(static_cast<int32_t>(m_TableIndex), m_Silenced ? 10 : -1, &muzzle.m_Pos, false);
}
