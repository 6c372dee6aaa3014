// Laser sights and tactical lights: the effects manager's two pools, their
// switching per owner and the frame's keep-alive walk; the effects
// themselves; and the leg-control pool of remote characters.
#include "clientshell/tack_laser_light.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "clientshell/fx_internal.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/inventory_client.h"
#include "clientshell/other_player_client.h"
#include "clientshell/player_client.h"
#include "clientshell/vision_mode.h"
#include "common/character_base.h"
#include "common/item_base.h"
#include "common/text_clean.h"
#include "common/util.h"

using fx_shared::DataOf;

// Shared by all tactical lights and read by each TackLight::Update. CreateLight puts the defaults
// back whenever a light is constructed, so values set before the pool is built are lost.
TackLightParams g_TackLightParams;

namespace {

constexpr uint32_t kObjectSolid = 0x2000;         // the beam filter meets only these objects
constexpr uint32_t kUserSeeThrough = 0x4;         // a see-through object (glass, fences)
constexpr uint32_t kModelTested = 0x4000 | 0x4;   // second flag set: test the model itself
constexpr uint32_t kBeamFlags = 7;
constexpr uint32_t kWorldFlags = 4;
constexpr uint32_t kShown = 0x1;
constexpr float kModelTestLength = 150.0f;
constexpr float kFadeRange = 8500.0f;
constexpr float kFadeWithoutFog = 0.41182f;
constexpr float kDotMinScale = 0.35f;
constexpr float kDotScalePerSquare = 0.000016f;
constexpr int32_t kConeEffect = 170;
constexpr const char* kBeamTexture = "sprites\\DecalDTX\\LaserFX.dtx";
constexpr const char* kDotSprite = "/sprites/DecalSPR/DecalLaser.spr";

// Reads the flags first and writes them back with one bit changed, so that the object's other
// flags survive. A null object is accepted, since creating a dot or light may have failed.
void ShowObject(ObjectHandle object, bool shown) {
    if (!object) return;
    uint32_t flags = 0;
    g_pEngineCommon->GetObjectFlags(object, 0, &flags);
    g_pEngineCommon->SetObjectFlags(object, 0, shown ? (flags | kShown) : (flags & ~kShown));
}

Vector3 Forward(const Rotation& rotation) {
    Vector3 right, up, forward;
    g_pEngineMath->GetRotationVectors(rotation, &right, &up, &forward);
    return forward;
}

// Tests the model and socket before it asks the engine, so callers may pass an effect whose socket
// was not found. Use the transform only when this returns true.
bool SocketTransform(ObjectHandle model, ModelSocket socket, Transform* transform) {
    return model && socket != NO_MODEL_SOCKET &&
           g_pEngineModel->GetSocketTransform(model, socket, transform, true) == RESULT_OK;
}

// The outputs get defaults first, so a missing shell or camera still leaves a usable unit
// direction along +z.
void CameraView(Vector3* origin, Vector3* direction) {
    *origin = Vector3();
    *direction = Vector3(0.0f, 0.0f, 1.0f);
    ObjectHandle camera = g_pClientShell ? g_pClientShell->GetCamera() : nullptr;
    Rotation rotation;
    if (!camera || g_pEngine->GetObjectPos(camera, origin) != RESULT_OK ||
        g_pEngine->GetObjectRotation(camera, &rotation) != RESULT_OK)
        return;
    *direction = Forward(rotation);
}

}  // namespace

// ---------------------------------------------------------------------------
// The beam, shared

bool TackLaserLight::IsOwnerVisible() const {
    // UpdateLasersAndLights switches an effect off as soon as this returns false. For a remote
    // character the object at the right wrist must still be the model the effect was attached to,
    // so changing weapons ends the effect too.
    if (!m_pOwner) return false;
    // The local player passes before the life state and wrist tests, which apply to other
    // characters.
    if (g_pClientShell && m_pOwner == g_pClientShell->GetPlayerClient()) return true;
    if (m_pOwner->GetLifeState() != 3) return false;
    const ObjectHandle body = m_pOwner->GetEngineObject();
    if (!body) return false;
    ModelNode wrist = NO_MODEL_NODE;
    if (const auto* other = dynamic_cast<const OtherPlayerClient*>(m_pOwner)) wrist = other->m_WristNode;
    // The name lookup is the fallback for an owner that is no OtherPlayerClient or has no wrist
    // node stored yet.
    if (wrist == NO_MODEL_NODE && g_pEngineModel->FindNode(body, "r_wrist", &wrist) != RESULT_OK) return false;
    ObjectHandle held = nullptr;
    return g_pEngineCommon->GetAttachmentObject(body, NO_MODEL_SOCKET, wrist, &held) == RESULT_OK && held &&
           held == m_hModel;
}

// Despite its name this gives the start and direction of the beam. With useView 0 they come from
// the weapon's socket, otherwise, or when the socket can't be read, from the camera.
void TackLaserLight::GetBeamEnd(uint8_t useView, Vector3* origin, Vector3* direction) const {
    Transform socket;
    if (useView == 0 && SocketTransform(m_hModel, m_Socket, &socket)) {
        *origin = socket.m_Pos;
        *direction = Forward(socket.m_Rot);
        return;
    }
    CameraView(origin, direction);
}

// Fills origin and direction even when nothing is hit. The result's address stays in
// m_pLastResult, so it must outlive the call; both Update methods pass their own m_Result. Set
// m_WorldOnly and m_SkipSeeThrough beforehand, as ObjectFilter reads them during the query.
bool TackLaserLight::TraceBeam(BeamResult* result, float range, uint8_t useView) {
    GetBeamEnd(useView, &result->m_Origin, &result->m_Direction);
    m_pLastResult = result;
    SegmentQuery query;
    query.m_From = result->m_Origin;
    query.m_To = result->m_Origin + result->m_Direction * range;
    query.m_Flags = kBeamFlags;
    query.m_FilterFn = &ObjectFilter;
    query.m_PolyFilterFn = &PolyFilter;
    query.m_pUserData = this;
    return g_pEngine->IntersectSegment(query, &result->m_Hit);
}

// Returning true lets the object stop the beam. The effect arrives as the query's user data, so
// any query using this filter must set m_pUserData to a TackLaserLight.
bool TackLaserLight::ObjectFilter(ObjectHandle object, void* effect) {
    auto* self = static_cast<TackLaserLight*>(effect);
    uint32_t flags = 0;
    if (g_pEngineCommon->GetObjectFlags(object, 0, &flags) != RESULT_OK || !(flags & kObjectSolid)) return false;
    if (self->m_WorldOnly) return false;
    if (object == g_pEngine->GetClientObject()) return false;
    if (g_pEngine->GetObjectUserFlags(object) & kUserSeeThrough) {
        // This is noted for each see-through object the query offers, even one the alpha test
        // below lets the beam pass. TackLight::Update clears it before its trace and looks at it
        // afterwards.
        self->m_SeeThroughMet = 1;
        if (self->m_SkipSeeThrough) return false;
    }
    uint8_t rgba[4] = {};
    g_pEngine->GetObjectColourBytes(object, rgba);
    // An object that is even slightly transparent, with alpha 254 or less, doesn't stop the beam.
    return rgba[3] == 255;
}

// Surfaces that bullets pass untouched (penetration 0) let the beam through.
bool TackLaserLight::PolyFilter(PolyHandle poly, void*) { return UTIL_RayFilterPenetrable(poly, nullptr); }

// Binds the effect to owner and model. On failure the owner is not set; a pooled effect then still
// has the null owner that Detach left, and UpdateLasersAndLights takes it back on its next walk.
bool TackLaserLight::FindSocket(uint8_t firstPerson, CharacterBase* owner, ObjectHandle model) {
    m_FirstPerson = firstPerson;
    m_Socket = NO_MODEL_SOCKET;
    if (!model || g_pEngineModel->FindSocket(model, firstPerson ? "barrel_tip" : "tac_laser", &m_Socket) != RESULT_OK) {
        m_Socket = NO_MODEL_SOCKET;
        m_hModel = nullptr;
        return false;
    }
    m_hModel = model;
    m_pOwner = owner;
    m_EyeSocket = NO_MODEL_SOCKET;
    // The eye socket is optional: without a body or an "eyeball" socket the binding still
    // succeeds.
    if (ObjectHandle body = owner ? owner->GetEngineObject() : nullptr)
        if (g_pEngineModel->FindSocket(body, "eyeball", &m_EyeSocket) != RESULT_OK) m_EyeSocket = NO_MODEL_SOCKET;
    return true;
}

// ---------------------------------------------------------------------------
// Laser

TackLaser::TackLaser() { CreateDot(); }

TackLaser::~TackLaser() {
    if (!g_pEngine) return;
    if (m_hBeamTexture) g_pEngineTexture->ReleaseTexture(m_hBeamTexture);
    if (m_hDot) g_pEngine->RemoveObject(m_hDot);
}

void TackLaser::CreateDot() {
    ObjectCreateRecord record;
    record.m_ObjectType = OBJTYPE_SPRITE;
    UTIL_CopyText(record.m_Filename, sizeof(record.m_Filename), kDotSprite);
    record.m_Flags = 0x20C;
    record.m_Flags2 = 0x40080004;
    m_hDot = g_pEngine->CreateObject(&record);
    if (!m_hDot) return;
    if (SpriteControl* control = g_pEngine->GetSpriteControl(m_hDot)) control->SetFlags(0);
    g_pEngine->SetObjectColour(m_hDot, 1.0f, 0.0f, 0.0f, 0.8f);
}

// SwitchLight copies the fog distances in before this call, because the fade is worked out from
// them here. The texture is loaded on first use and kept through later switches until the
// destructor releases it.
void TackLaser::Attach(uint8_t firstPerson, CharacterBase* owner, ObjectHandle model) {
    if (!m_hBeamTexture && g_pEngineTexture->CreateTextureFromFile(&m_hBeamTexture, kBeamTexture) != RESULT_OK)
        m_hBeamTexture = nullptr;
    ShowObject(m_hDot, true);
    FindSocket(firstPerson, owner, model);
    if (firstPerson) return;
    const float range = m_FogFar - m_FogNear;
    // The wider the fog range, the fainter the beam: near 500 and far 4750 give 4250 / 8500, a
    // fade of 0.5. From 8500 on the fade is 0 and no beam is drawn.
    m_Fade = range > 0.0f ? 1.0f - std::min(range / kFadeRange, 1.0f) : kFadeWithoutFog;
    m_U = m_V = 0.0f;
}

// Clearing the owner marks the effect as unused. The model handle stays, so a match on the model
// alone means nothing for a detached effect; IsLightOn compares the owner as well.
void TackLaser::Detach() {
    ShowObject(m_hDot, false);
    if (!m_FirstPerson) m_Fade = 0.0f;
    m_pOwner = nullptr;
}

void TackLaser::Update(float frameTime) {
    m_Result = BeamResult();
    // The retry below leaves this set; without the reset the next trace would ignore every object.
    m_WorldOnly = 0;
    bool hit = m_pOwner && TraceBeam(&m_Result, kRange, m_FirstPerson);
    if (!hit) {
        // The dot is hidden by its colour here; the shown flag belongs to Attach and Detach.
        if (m_hDot) g_pEngine->SetObjectColour(m_hDot, 0.0f, 0.0f, 0.0f, 0.0f);
    } else if (m_hDot) {
        const SegmentHit& first = m_Result.m_Hit;
        const bool sky = first.m_hPoly != NO_POLY && g_pEngine->IsSkyPoly(first.m_hPoly);
        if (sky) g_pEngine->SetObjectColour(m_hDot, 0.0f, 0.0f, 0.0f, 0.0f);
        else g_pEngine->SetObjectColour(m_hDot, 1.0f, 0.0f, 0.0f, 0.8f);
        Vector3 pos = first.m_Point;
        Vector3 facing = first.m_PlaneNormal;
        uint32_t flags1 = 0;
        // A hit object without a polygon means that its box was met, and either bit of
        // kModelTested then asks for the finer test.
        if (first.m_hObject && first.m_hPoly == NO_POLY &&
            g_pEngineCommon->GetObjectFlags(first.m_hObject, 1, &flags1) == RESULT_OK && (flags1 & kModelTested)) {
            // The object's box was hit: the dot goes onto its model, or on
            // past it when the beam only crossed the box.
            const Vector3 from = first.m_Point;
            ObjectSegmentQuery model;
            model.m_hObject = first.m_hObject;
            model.m_From = from;
            model.m_To = from + m_Result.m_Direction * kModelTestLength;
            model.m_Kind = 1;
            if (g_pEngine->IntersectObjectSegment(&model)) {
                pos = model.m_Point;
                // The facing is taken straight back along the beam here, not from a surface
                // normal.
                facing = m_Result.m_Direction * -1.0f;
            } else {
                m_WorldOnly = 1;
                SegmentQuery world;
                world.m_From = from;
                world.m_To = from + m_Result.m_Direction * kRange;
                world.m_Flags = kWorldFlags;
                world.m_FilterFn = &ObjectFilter;  // rejects every object while world only is set
                world.m_PolyFilterFn = &PolyFilter;
                world.m_pUserData = this;
                SegmentHit beyond;
                if (g_pEngine->IntersectSegment(world, &beyond)) {
                    // The stored hit is replaced as well, so that the beam drawn below ends on the
                    // surface behind the box and not at the box.
                    m_Result.m_Hit = beyond;
                    m_Result.m_Origin = beyond.m_Point;
                    pos = beyond.m_Point;
                    facing = beyond.m_PlaneNormal;
                }
            }
        }
        g_pEngine->SetObjectPos(m_hDot, pos, 0);
        Rotation rotation;
        g_pEngineMath->RotationFromVectors(&rotation, facing, Vector3(-facing.z, 0.0f, facing.x));
        g_pEngine->SetObjectRotation(m_hDot, rotation);
        const Vector3 toDot = pos - m_Result.m_Origin;
        // The scale grows with the square of the distance: at 200 units 40000 * 0.000016 gives
        // 0.64. It reaches the cap of 1 at 250 units and stays at 0.35 below about 148.
        const float s = std::max(std::min(toDot.Dot(toDot) * kDotScalePerSquare, 1.0f), kDotMinScale);
        g_pEngine->SetObjectScaleVector(m_hDot, Vector3(s, s, s));
    }

    // In first person just the dot is shown. The negated test also stops on a fade that is not a
    // number.
    if (m_FirstPerson || !(m_Fade > 0.0f)) return;
    // The texture offsets advance by elapsed time, so the beam's drift does not depend on the
    // frame rate.
    m_U -= frameTime * 0.0075f;
    m_V += frameTime * 0.003f;
    Transform socket;
    if (!SocketTransform(m_hModel, m_Socket, &socket)) return;
    const Vector3 start = socket.m_Pos;
    Vector3 direction;
    float length;
    if (hit) {
        // Direction and length are measured again from the socket, since the retry above may have
        // moved m_Origin to the far surface.
        direction = m_Result.m_Hit.m_Point - start;
        length = direction.Length();
        if (length != 0.0f) direction = direction * (1.0f / length);
    } else {
        direction = Forward(socket.m_Rot);
        length = kMissLength;
    }
    DrawBeam(start, direction, length);
}

// Returns false when the beam must not be drawn, which is vision mode 1. Active mode 0 gives full
// green, other active modes 0. Otherwise the fade fills the red byte: 0.5 becomes 127, or
// 0x7F0000. The fade must lie within 0 to 1, or it spills out of that byte.
bool LaserBeamColour(bool visionActive, int32_t visionMode, float fade, uint32_t* colour) {
    if (visionActive) {
        if (visionMode == 1) return false;
        *colour = visionMode == 0 ? 0x0000FF00u : 0u;
        return true;
    }
    *colour = static_cast<uint32_t>(static_cast<int32_t>(fade * 255.0f)) << 16;
    return true;
}

// Draws up to three joined pieces: one rising from colour 0 to c, one at full c and one falling
// back to 0. With 100 units left after the first piece, the second takes 60 and the third 40.
void TackLaser::DrawBeam(const Vector3& start, const Vector3& direction, float length) const {
    const VisionMode* vision = g_pClientShell ? g_pClientShell->GetVisionMode() : nullptr;
    uint32_t c = 0;
    if (!LaserBeamColour(vision && vision->IsActive(), vision ? vision->GetMode() : 0, m_Fade, &c)) return;
    const Vector3 first = start + direction * kFirstSegment;
    g_pEngine->DrawLine(m_hBeamTexture, start, first, m_U, m_V, 0, c);
    const float rest = length - kFirstSegment;
    // A beam no longer than the first piece ends with it; the rest would have no length or a
    // negative one.
    if (!(rest > 0.0f)) return;
    const Vector3 second = first + direction * (0.6f * rest);
    g_pEngine->DrawLine(m_hBeamTexture, first, second, m_U, m_V, c, c);
    g_pEngine->DrawLine(m_hBeamTexture, second, second + direction * (0.39999998f * rest), m_U, m_V, c, 0);
}

// ---------------------------------------------------------------------------
// Tactical light

TackLight::TackLight() { CreateLight(); }

TackLight::~TackLight() {
    if (!g_pEngine) return;
    if (m_hTexture) g_pEngineTexture->ReleaseTexture(m_hTexture);
    for (ObjectHandle light : {m_hSpot, m_hProjector})
        if (light) g_pEngine->RemoveObject(light);
}

// Both lights come from the same record and differ just in how Update drives them: the spot has a
// fixed radius, the projector one that changes with distance.
void TackLight::CreateLight() {
    ObjectCreateRecord record;
    record.m_ObjectType = OBJTYPE_LIGHT;
    record.m_Flags = 0x80;
    m_hSpot = g_pEngine->CreateObject(&record);
    m_hProjector = g_pEngine->CreateObject(&record);
    m_hCone = nullptr;
    m_hTexture = nullptr;
    g_TackLightParams = TackLightParams();
    // Each light has its own copy of the path, so blanking it after a failed load doesn't touch
    // the shared parameters or the other lights.
    UTIL_CopyText(m_TexturePath, sizeof(m_TexturePath), g_TackLightParams.m_TexturePath);
}

// A missing texture is reported and the light goes on without it. A missing socket ends the setup
// before the projector is attached or a cone made; the effect then has no owner and is taken back
// by the manager's walk.
void TackLight::Attach(uint8_t firstPerson, CharacterBase* owner, ObjectHandle model) {
    ShowObject(m_hSpot, true);
    if (m_TexturePath[0] && !m_hTexture &&
        g_pEngineTexture->CreateTextureFromFile(&m_hTexture, m_TexturePath) != RESULT_OK) {
        m_hTexture = nullptr;
        KN_FX_REPORT("Can't load/find %s", m_TexturePath);
        m_TexturePath[0] = '\0';  // reported once; the light works without it
    }
    if (!FindSocket(firstPerson, owner, model)) return;
    Vector3 direction;
    Transform socket;
    if (SocketTransform(m_hModel, m_Socket, &socket)) {
        direction = Forward(socket.m_Rot);
    } else {
        Vector3 origin;
        CameraView(&origin, &direction);
    }
    // This direction is a starting value; Update sets a new one whenever its trace hits.
    g_pEngine->CreateAttachedLight(m_hProjector, m_hTexture, direction);
    // The cone effect is made for other characters' lights; the local player's light goes without.
    if (firstPerson || !g_pClientShell) return;
    SpriteFXRequest cone;
    cone.m_Flags = kFXPrimary | kFXAttached;
    cone.m_Sfx = kConeEffect;
    cone.m_hObject = m_hModel;
    cone.m_Node = static_cast<int32_t>(m_Socket);
    cone.m_Poly = -1;
    cone.m_Scale = 1.0f;
    cone.m_DecalType = 2;
    m_hCone = g_pClientShell->GetFXManager().CreateSpriteFX(cone);
    // The node belongs to the effects manager, which may end the cone and use the node for another
    // effect. The serial lets Detach tell whether the node still holds this cone.
    m_ConeSerial = m_hCone ? static_cast<SpriteFXInstance*>(m_hCone->m_pData)->m_Serial : 0;
}

void TackLight::Detach() {
    ShowObject(m_hSpot, false);
    if (m_hProjector) g_pEngine->RemoveAttachedLight(m_hProjector);
    m_pOwner = nullptr;
    // Without the serial test this could remove some other effect that now sits on the node.
    if (m_hCone && g_pClientShell && static_cast<SpriteFXInstance*>(m_hCone->m_pData)->m_Serial == m_ConeSerial)
        g_pClientShell->GetFXManager().RemoveSpriteFXByNode(m_hCone);
    m_hCone = nullptr;
    m_ConeSerial = 0;
}

void TackLight::Update(float) {
    m_WorldOnly = 0;
    m_SeeThroughMet = 0;
    m_Result = BeamResult();
    // The trace reaches past the nominal range by kBeyondRange. When it finds nothing, both lights
    // are turned black but stay in place for the next frame.
    if (!m_pOwner || !TraceBeam(&m_Result, g_TackLightParams.m_Range + kBeyondRange, m_FirstPerson)) {
        for (ObjectHandle light : {m_hSpot, m_hProjector})
            if (light) g_pEngine->SetLightColour(light, 0.0f, 0.0f, 0.0f);
        return;
    }
    const Vector3 point = m_Result.m_Hit.m_Point;
    Vector3 direction = point - m_Result.m_Origin;
    const float d = direction.Length();
    // A hit right at the origin has no direction; the test keeps the zero vector instead of
    // dividing by 0.
    if (d != 0.0f) direction = direction * (1.0f / d);
    // k runs from 0 at the origin to 1 at the range and beyond. At k = 0.5 the radius is midway
    // between near and far, and the brightness is 0.5 * 0.75 + 0.25 = 0.625; it never drops below
    // 0.25.
    const float k = std::min(d * g_TackLightParams.m_InverseRange, 1.0f);
    const float radius =
        g_TackLightParams.m_NearRadius + (g_TackLightParams.m_FarRadius - g_TackLightParams.m_NearRadius) * k;
    const float b = (1.0f - k) * 0.75f + 0.25f;

    g_pEngine->SetObjectPos(m_hSpot, point, 1);
    g_pEngine->SetLightRadius(m_hSpot, kSpotRadius);
    g_pEngine->SetLightColour(m_hSpot, b, b, b);

    // Through glass the spot stays on the pane; the projector lights what lies behind.
    Vector3 projector = point;
    if (m_SeeThroughMet) {
        // The second query follows the same ray, so this flag is what makes it pass the pane. It
        // must be cleared straight after, or the next frame's trace would miss the glass and put
        // the spot behind it.
        m_SkipSeeThrough = 1;
        SegmentQuery query;
        query.m_From = m_Result.m_Origin;
        query.m_To = m_Result.m_Origin + m_Result.m_Direction * (g_TackLightParams.m_Range + kBeyondRange);
        query.m_Flags = kBeamFlags;
        query.m_FilterFn = &ObjectFilter;
        query.m_PolyFilterFn = &PolyFilter;
        query.m_pUserData = this;
        SegmentHit behind;
        const bool found = g_pEngine->IntersectSegment(query, &behind);
        m_SkipSeeThrough = 0;
        // With nothing found behind the glass the projector stays at the pane, together with the
        // spot.
        if (found) projector = behind.m_Point;
    }
    g_pEngine->SetObjectPos(m_hProjector, projector, 1);
    // Radius and brightness come from the first hit, even when the projector has moved to a
    // surface behind the glass.
    g_pEngine->SetLightRadius(m_hProjector, radius);
    g_pEngine->SetLightColour(m_hProjector, b, b, b);
    g_pEngine->SetAttachedLightDir(m_hProjector, direction);
}

// ---------------------------------------------------------------------------
// The manager's pools

namespace {

// Kind 1 means lasers, and any other value lights, here as in FreeOf.
LinkedList& ActiveOf(FXManager& fx, int32_t kind) { return kind == 1 ? fx.m_Lasers : fx.m_Lights; }
LinkedList& FreeOf(FXManager& fx, int32_t kind) { return kind == 1 ? fx.m_FreeLasers : fx.m_FreeLights; }

// Linking after null puts the node at the head, so the active lists run from newest to oldest. The
// node's next pointer then belongs to the other list: a walk must save it beforehand or stop after
// the move.
void MoveToHead(LinkedList& from, LinkedList& to, LinkedListNode* node) {
    from.Unlink(node);
    to.LinkAfter(nullptr, node);
}

}  // namespace

void FXManager::InitLaserLightPools() {
    // A repeated call does nothing while any node exists, used or free, so the pools are not built
    // twice.
    if (m_FreeLasers.m_nCount + m_Lasers.m_nCount + m_FreeLights.m_nCount + m_Lights.m_nCount > 0) return;
    // The pointer is turned into the base type before it is stored as untyped data, because DataOf
    // reads it back as TackLaserLight. A failed allocation leaves a node with null data, which the
    // walks have to skip.
    for (int32_t i = 0; i < kLasers; ++i)
        m_FreeLasers.InsertAfter(m_FreeLasers.m_pTail)->m_pData = static_cast<TackLaserLight*>(new (std::nothrow) TackLaser());
    for (int32_t i = 0; i < kTacLights; ++i)
        m_FreeLights.InsertAfter(m_FreeLights.m_pTail)->m_pData = static_cast<TackLaserLight*>(new (std::nothrow) TackLight());
}

void FXManager::DeleteLaserLightPools() {
    for (LinkedList* list : {&m_Lasers, &m_FreeLasers, &m_Lights, &m_FreeLights}) {
        // Used and free effects are deleted alike, and null data does no harm to delete. The nodes
        // go afterwards, once the loop no longer needs their links.
        for (LinkedListNode* node = list->m_pHead; node; node = node->m_pNext) delete DataOf<TackLaserLight>(node);
        list->RemoveAll();
    }
}

void FXManager::SetLightState(int32_t kind, bool on, CharacterBase* owner, ObjectHandle model) {
    ClientSeamTracef("FXManager::SetLightState %d %d %d", kind, on ? 1 : 0, model ? 1 : 0);
    SwitchLight(kind, on, owner, model);
}

// A null owner means the local player: the model is then taken from the held item and the effect
// attached in first person. Switching on doesn't look for an effect the owner already has, so a
// second call takes another from the pool.
void FXManager::SwitchLight(int32_t kind, bool on, CharacterBase* owner, ObjectHandle model) {
    if (kind != 1) kind = 2;
    uint8_t local = 0;
    if (!owner) {
        PlayerClient* player = g_pClientShell ? g_pClientShell->GetPlayerClient() : nullptr;
        const InventoryClient* inventory = player ? &player->GetInventoryClient() : nullptr;
        const ItemBase* item = inventory && inventory->GetCurrentSlot() != InventoryClient::kNoSlot
                                   ? inventory->GetHeldItem()
                                   : nullptr;
        if (!item) {
            g_pEngine->ConsolePrint("ERROR: NO Selected item! (FXManager::SetLightState)");
            return;
        }
        owner = player;
        model = item->GetModelObject();
        local = 1;
    }
    LinkedList& active = ActiveOf(*this, kind);
    LinkedList& free = FreeOf(*this, kind);
    if (on) {
        LinkedListNode* node = free.m_pHead;
        while (node && !node->m_pData) node = node->m_pNext;
        if (!node) return;
        MoveToHead(free, active, node);
        TackLaserLight* effect = DataOf<TackLaserLight>(node);
        if (effect->GetType() == TackLaserLight::kTypeLaser) {
            auto* laser = static_cast<TackLaser*>(effect);
            // The distances must be in place before Attach, which derives the beam's fade from
            // them.
            laser->m_FogNear = m_LaserFogNear;
            laser->m_FogFar = m_LaserFogFar;
        }
        effect->Attach(local, owner, model);
        return;
    }
    for (LinkedListNode* node = active.m_pHead; node; node = node->m_pNext) {
        TackLaserLight* effect = DataOf<TackLaserLight>(node);
        // Switching off goes by owner alone and ignores the model. One call ends one effect, the
        // newest, as that is nearest the head.
        if (!effect || effect->m_pOwner != owner) continue;
        MoveToHead(active, free, node);
        effect->Detach();
        return;
    }
}

// Both owner and model must match, so a light on a character's previous weapon doesn't count for
// the new one.
bool FXManager::IsLightOn(int32_t kind, const CharacterBase* owner, ObjectHandle model) const {
    if (!owner || !model) return false;
    for (LinkedListNode* node = (kind == 1 ? m_Lasers : m_Lights).m_pHead; node; node = node->m_pNext) {
        const TackLaserLight* effect = DataOf<TackLaserLight>(node);
        if (effect && effect->m_pOwner == owner && effect->m_hModel == model) return true;
    }
    return false;
}

// Matches by model whatever the owner, and takes back at most one laser and one light. The break
// is needed because the node has just moved to the free list.
void FXManager::RemoveLaserLightOfObject(ObjectHandle object) {
    ClientSeamTrace("FXManager::RemoveLaserLightOfObject");
    if (!object) return;
    for (int32_t kind : {1, 2}) {
        LinkedList& active = ActiveOf(*this, kind);
        for (LinkedListNode* node = active.m_pHead; node; node = node->m_pNext) {
            TackLaserLight* effect = DataOf<TackLaserLight>(node);
            if (!effect || effect->m_hModel != object) continue;
            MoveToHead(active, FreeOf(*this, kind), node);
            effect->Detach();
            break;
        }
    }
}

void FXManager::UpdateLasersAndLights() {
    if (!m_Lasers.m_pHead && !m_Lights.m_pHead) return;
    const float t = g_pEngine->GetFrameTime();
    for (int32_t kind : {1, 2}) {
        for (LinkedListNode* node = ActiveOf(*this, kind).m_pHead; node;) {
            LinkedListNode* next = node->m_pNext;
            TackLaserLight* effect = DataOf<TackLaserLight>(node);
            // This case has to come before the visibility test: SwitchLight would take a null
            // owner for the local player and switch off the wrong effect.
            if (effect && !effect->m_pOwner) {
                // Switched on at a model without the beam's socket: it has no
                // owner to switch it off by, so it goes back at once.
                MoveToHead(ActiveOf(*this, kind), FreeOf(*this, kind), node);
                effect->Detach();
            } else if (effect && !effect->IsOwnerVisible()) {
                // Switching off takes the owner's newest effect, which need not
                // be this one: the walk goes on from the node that followed it.
                SwitchLight(kind, false, effect->m_pOwner, nullptr);
            } else if (effect) {
                if (kind == 1) {
                    auto* laser = static_cast<TackLaser*>(effect);
                    laser->m_FogNear = m_LaserFogNear;
                    laser->m_FogFar = m_LaserFogFar;
                }
                effect->Update(t);
            }
            node = next;
        }
    }
}

void FXManager::SwitchOffLasersAndLights() {
    for (int32_t kind : {1, 2}) {
        // Each pass moves the head away, so the loop ends when the list is empty; nodes without an
        // effect are moved as well.
        while (LinkedListNode* node = ActiveOf(*this, kind).m_pHead) {
            MoveToHead(ActiveOf(*this, kind), FreeOf(*this, kind), node);
            if (TackLaserLight* effect = DataOf<TackLaserLight>(node)) effect->Detach();
        }
    }
}

// ---------------------------------------------------------------------------
// Leg controls

LegControlPool::LegControlPool() {
    for (int32_t i = 0; i < kEntries; ++i) m_Free.InsertAfter(m_Free.m_pTail)->m_pData = new (std::nothrow) LegControl();
}

LegControlPool::~LegControlPool() {
    for (LinkedList* list : {&m_Used, &m_Free}) {
        for (LinkedListNode* node = list->m_pHead; node; node = node->m_pNext) delete DataOf<LegControl>(node);
        list->RemoveAll();
    }
}

// Looks for an entry in a fixed order: the character's own, a free one, then a used one whose
// character or model is gone. Returns false when all entries belong to characters that still have
// a model.
bool LegControlPool::Add(CharacterBase* character) {
    if (!character) return false;
    LinkedListNode* taken = nullptr;
    // A character rebinding its model keeps its entry; a character whose
    // model went without a Remove (a reset record) gives its entry back.
    for (LinkedListNode* node = m_Used.m_pHead; node && !taken; node = node->m_pNext)
        if (DataOf<LegControl>(node) && DataOf<LegControl>(node)->m_pCharacter == character) taken = node;
    if (!taken) {
        for (LinkedListNode* node = m_Free.m_pHead; node && !taken; node = node->m_pNext)
            if (node->m_pData) taken = node;
        if (taken) {
            MoveToHead(m_Free, m_Used, taken);
        } else {
            // New and renewed entries go to the head, so the search from the tail reclaims the one
            // that was added longest ago.
            for (LinkedListNode* node = m_Used.m_pTail; node && !taken; node = node->m_pPrev) {
                const LegControl* entry = DataOf<LegControl>(node);
                if (entry && (!entry->m_pCharacter || !entry->m_pCharacter->GetEngineObject())) taken = node;
            }
            if (!taken) return false;
        }
    }
    // Brings an entry that was already in use to the head; one just taken from the free list is
    // there already and keeps its place.
    m_Used.Unlink(taken);
    m_Used.LinkAfter(nullptr, taken);
    DataOf<LegControl>(taken)->m_pCharacter = character;
    // A character without a model still gets its entry, but no leg controls. It must be added
    // again once the model exists, and until then its entry may be reclaimed for another.
    if (ObjectHandle model = character->GetEngineObject()) {
        g_pEngine->SetNodeControl(model, "l_lower_leg", 0, 0.9f);
        g_pEngine->SetNodeControl(model, "r_lower_leg", 1, 1.0f);
    }
    return true;
}

bool LegControlPool::Remove(CharacterBase* character) {
    for (LinkedListNode* node = m_Used.m_pHead; node; node = node->m_pNext) {
        if (!node->m_pData || DataOf<LegControl>(node)->m_pCharacter != character) continue;
        // The entry keeps its old character pointer on the free list. That has no effect, as
        // entries are compared by character just while they are in m_Used, and Add overwrites the
        // pointer.
        MoveToHead(m_Used, m_Free, node);
        return true;
    }
    return false;
}
