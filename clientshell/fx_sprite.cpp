// Sprite effects and particles: a request becomes an instance with a pooled
// engine object, starts, emits particles or launches pieces, and is stepped
// every frame until it ends.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "clientshell/fx_manager.h"
#include "clientshell/fx_internal.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/kn_sound.h"
#include "common/engine_binding.h"
#include "common/sprite_fx_table.h"
#include "common/surface_table.h"
#include "common/text_clean.h"
#include "common/util.h"

namespace {

using namespace fx_shared;

constexpr float kTwoPiTimesTwo = 12.566371f;  // the spin a bounce gives, radians per second
// How far straight down, in world units, StartSpriteFX looks for a polygon to mark when the
// request brings neither a normal nor a polygon.
constexpr float kDecalRayLength = 100.0f;
// Seconds a stopped instance is kept after its end time. In that span FindStoppedInstance can hand
// it to a new request instead of building another.
constexpr float kReleaseDelay = 0.75f;

constexpr uint32_t kStateNotRestarted = 0x2;  // repeating rows never revive a stopped instance
constexpr uint32_t kStateEmitsAgain = 0x20;

// Row bits as tested below. Some are read differently by kind: 0x800 makes particles additive,
// sets kLightFlag80 on a light and picks a random start frame for a sprite, so check each kind
// before giving a row such a bit.
constexpr uint32_t kRowCollides = 0x1;
constexpr uint32_t kRowPieceDecal = 0x10;
constexpr uint32_t kRowAnimFitted = 0x200;
constexpr uint32_t kRowAnimOnce = 0x400;
constexpr uint32_t kRowRandomFrame = 0x800;
constexpr uint32_t kRowSpinYawPitch = 0x2000;
constexpr uint32_t kRowSpinPitchRoll = 0x4000;
constexpr uint32_t kRowShell = 0x8000;
constexpr uint32_t kRowBouncesOnce = 0x100000;
constexpr uint32_t kRowFollows = 0x200000;
constexpr uint32_t kRowFadeAlong = 0x400000;
constexpr uint32_t kRowFadeAcross = 0x800000;
constexpr uint32_t kRowScaleByView = 0x1000000;
constexpr uint32_t kRowColourByView = 0x40;
constexpr uint32_t kRowFlag80000 = 0x80000;
constexpr uint32_t kRowFlag2000000 = 0x2000000;

constexpr uint32_t kObjectFlag4 = 0x4;
constexpr uint32_t kObjectFlag20 = 0x20;
constexpr uint32_t kObjectViewSpace = 0x40;
constexpr uint32_t kObjectLit = 0x200;
// Both bits at once: kObjectLit (0x200) and kObjectFlag4 (0x4).
constexpr uint32_t kSpriteOnPoly = 0x204;
constexpr uint32_t kLightFlag80 = 0x80;
constexpr uint32_t kFlags1Billboard = 0x400;
constexpr uint32_t kFlags1Sprite = 0x2000;
constexpr uint32_t kFlags1ColourByView = 0x4;

// Callers pass a mirrored range such as (-x, x), so a row value of 0 gives exactly 0, meaning no
// spread or no spin.
float RandomBetween(float low, float high) { return low + (high - low) * Random01(); }

Vector3 Cross(const Vector3& a, const Vector3& b) {
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The direction as a unit vector; a zero or non-finite one points up.
Vector3 UnitOrUp(const Vector3& direction) {
    // The test is written as "not greater than zero" so that a NaN length fails it too. A length
    // of exactly 1 is returned untouched, which spares unit input a needless rounding.
    const float length = direction.Length();
    if (!(length > 0.0f) || !std::isfinite(length)) return Vector3(0.0f, 1.0f, 0.0f);
    return length == 1.0f ? direction : direction * (1.0f / length);
}

// An exact test: only a direction with no sideways part at all counts. A nearly vertical one still
// has a usable cross product with the up axis and takes the general route.
bool IsStraightUpOrDown(const Vector3& n) { return n.x == 0.0f && n.z == 0.0f && n.y != 0.0f; }

// A unit direction turned by pitch and yaw (degrees) in its own frame; the
// vertical directions use the fixed frame right (0, 0, 1), up (1, 0, 0).
Vector3 TurnDirection(const Vector3& direction, float pitch, float yaw) {
    const Vector3 n = UnitOrUp(direction);
    Vector3 right(0.0f, 0.0f, 1.0f), up(1.0f, 0.0f, 0.0f);
    // Here n is crossed with the world's up axis, which would give a zero vector for a vertical n;
    // the fixed frame stands for that case. For n = (0, 0, 1), right is (1, 0, 0) and up is (0, 1,
    // 0).
    if (!IsStraightUpOrDown(n)) {
        Vector3 side = Cross(Vector3(0.0f, 1.0f, 0.0f), n);
        const float length = side.Length();
        if (length > 0.0f && std::isfinite(length)) {
            right = side * (1.0f / length);
            up = Cross(n, right);
        }
    }
    const float p = pitch * kDegToRad, y = yaw * kDegToRad;
    // Yaw swings n towards right first, then pitch lifts the result towards up. With n = (0, 0,
    // 1), yaw 90 and pitch 0 give (1, 0, 0), while pitch 90 gives (0, 1, 0) whatever the yaw. The
    // three axes are perpendicular units, so the result stays a unit vector.
    return (n * std::cos(y) + right * std::sin(y)) * std::cos(p) + up * std::sin(p);
}

// A 0-255 value as a byte, saturating (NaN gives 0).
uint8_t ToByte(float value) {
    // The limits are applied to the integer before the cast; a bare cast to a byte would wrap,
    // turning 300 into 44 instead of 255.
    const int32_t v = UTIL_ClampToInt(value);
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// StartSpriteFX takes four zeros to mean that no light was found. A polygon that is truly black
// still counts as found, because its fourth byte is set to 255.
bool AllZero(const uint8_t colour[4]) { return !colour[0] && !colour[1] && !colour[2] && !colour[3]; }

bool Tinted(const SpriteFXInfo& row) { return (row.state & kSFXStateTinted) != 0; }
bool Unlit(const SpriteFXInfo& row) { return (row.flags & kSFXUnlit) != 0; }
// Either value alone is enough: a piece with gravity but no speed falls, and one with speed but no
// gravity drifts. Rows with neither skip the whole motion step.
bool Flies(const SpriteFXInfo& row) { return row.gravity != 0.0f || row.speed != 0.0f; }

// Reads the flag word, drops the clear bits, then adds the set bits, so a bit named in both ends
// up set. When the read fails nothing is written, since writing from a zero word would wipe the
// object's other flags.
void ChangeFlags(ObjectHandle object, uint32_t set, uint32_t flagSet, uint32_t clear = 0) {
    uint32_t flags = 0;
    if (g_pEngineCommon->GetObjectFlags(object, flagSet, &flags) != RESULT_OK) return;
    g_pEngineCommon->SetObjectFlags(object, flagSet, (flags & ~clear) | set);
}

// A failed read counts as hidden, so PlaceSpriteFX refuses an object whose flags cannot be had.
bool IsObjectVisible(ObjectHandle object) {
    uint32_t flags = 0;
    return g_pEngineCommon->GetObjectFlags(object, 0, &flags) == RESULT_OK && (flags & OF_VISIBLE);
}

// Solid objects stop flying pieces.
bool IsObjectSolid(ObjectHandle object, void*) {
    // Used by FXMotion::Collide as the filter of its segment query; an object whose flags cannot
    // be read is treated as not solid.
    uint32_t flags = 0;
    return g_pEngineCommon->GetObjectFlags(object, 0, &flags) == RESULT_OK && (flags & OF_SOLID);
}

uint32_t ToMilliseconds(float seconds) {
    const int32_t ms = UTIL_ClampToInt(seconds * 1000.0f);
    // A negative time becomes 0 here, as casting it to unsigned would make an enormous length.
    // 0.75 seconds gives 750.
    return ms > 0 ? static_cast<uint32_t>(ms) : 0u;
}

}  // namespace

void FX_GetDirectionAngles(const Vector3& direction, float* pitch, float* yaw) {
    const Vector3 n = UnitOrUp(direction);
    // Straight up and straight down have no heading, so both get the fixed pair, pitch 90 and yaw
    // 0.
    if (IsStraightUpOrDown(n)) {
        *pitch = 90.0f;
        *yaw = 0.0f;
        return;
    }
    // Rounding can leave a unit vector's y a hair beyond 1, and asin would then return NaN.
    const float y = n.y < -1.0f ? -1.0f : n.y > 1.0f ? 1.0f : n.y;
    *pitch = -std::asin(y) * kRadToDeg;
    // Yaw is measured from +z towards +x: (1, 0, 0) gives 90, and (-1, 0, 0) gives -90, which
    // becomes 270.
    float degrees = std::atan2(n.x, n.z) * kRadToDeg;
    if (degrees < 0.0f) degrees += 360.0f;
    // Needed even after the line above: a tiny negative angle plus 360 rounds to exactly 360,
    // which must become 0 to keep yaw in the range from 0 up to but not including 360.
    if (degrees >= 360.0f) degrees -= 360.0f;
    *yaw = degrees;
}

void FXManager::MarkSpriteFXUsed(SpriteFXInfo* table, int32_t sfx) {
    // The id is checked against the table before it is used as an index; a null table or an id out
    // of range is ignored.
    if (table && IsSpriteFXIdInTable(sfx)) table[sfx].flags |= 0x80u;
}

// ---------------------------------------------------------------------------
// Creation

SpriteFXInstance* FXManager::FindStoppedInstance(int32_t sfx) {
    // The first match in list order wins. m_Busy is raised for the whole of StartSpriteFX, so
    // children created there cannot take over the instance that is still creating them.
    for (LinkedListNode* node = m_Active.m_pHead; node; node = node->m_pNext) {
        auto* instance = static_cast<SpriteFXInstance*>(node->m_pData);
        if (instance->m_Sfx == sfx && !instance->m_Running && !instance->m_Busy) return instance;
    }
    // Null is the ordinary answer; CreateInstance then takes a fresh instance from the pool.
    return nullptr;
}

// The run-time rows belong to the glass code: a request from outside (an
// effect id from a message) for one of them makes nothing.
SpriteFXHandle FXManager::CreateSpriteFX(const SpriteFXRequest& request) {
    if (!IsSpriteFXDefined(request.m_Sfx)) return nullptr;
    SpriteFXInstance* instance = CreateInstance(request);
    return instance ? instance->m_pHandle : nullptr;
}

// Either revives a stopped instance of the row or sets up a new one, then starts it at once if the
// row has no delay. Starting can call back here through CreateChildren, so one request may build a
// whole group before this returns. Unlike CreateSpriteFX it checks only the table's bounds and the
// row's count, which lets code inside the manager use the run-time rows. Null means that no
// instance was made.
SpriteFXInstance* FXManager::CreateInstance(const SpriteFXRequest& request) {
    if (!m_pTable || request.m_Sfx < 0 || request.m_Sfx >= m_RowCount) return nullptr;
    const SpriteFXInfo& row = m_pTable[request.m_Sfx];
    if (row.count <= 0) return nullptr;
    // A working copy, because SetUpInstance clears m_hObject in it when the row wraps the object.
    SpriteFXRequest q = request;
    const float now = g_pEngine->GetTime();

    SpriteFXInstance* instance = (row.state & kStateNotRestarted) ? nullptr : FindStoppedInstance(q.m_Sfx);
    if (instance) {
        // A stopped instance of the row runs again under the same handle,
        // placed by the new request: one that cannot be placed is not made.
        // An ended child leaves its old group; a new parent names it again.
        static_cast<SpriteFXRequest&>(*instance) = q;
        instance->m_pHandle = instance->m_pNode;
        // Attached effects may fail to be placed, and particle systems need their object moved
        // now, since EmitSpriteFX states particle positions relative to it. Other kinds get their
        // position when they emit.
        if (instance->m_Kind == FX_PARTICLES || (q.m_Flags & kFXAttached)) {
            Vector3 pos, normal;
            Rotation rotation;
            if (!PlaceSpriteFX(instance, &pos, &normal, &rotation)) {
                // The instance already carries the new request by now, so it cannot simply go back
                // to being a stopped one and is released.
                FreeSpriteFXInstance(instance);
                return nullptr;
            }
            if (instance->m_Kind == FX_PARTICLES) g_pEngine->SetObjectPos(instance->m_hEngineObject, pos, 1);
        }
        instance->m_Running = 1;
        if (instance->m_pMotion && (instance->m_Kind == FX_MODEL || instance->m_Kind == FX_SPRITE)) {
            // UpdateMovingFX does nothing while this bit is set, so a piece that came to rest in
            // its last run would otherwise hang at its new place without moving.
            instance->m_pMotion->m_Flags &= ~kMotionAtRest;
            // Fade acts only on rows with param1 set and leaves its last alpha on the object, so
            // just these rows need their full colour back.
            if (row.param1 != 0.0f)
                g_pEngine->SetObjectColourBytes(instance->m_hEngineObject, row.colour[0], row.colour[1],
                                                row.colour[2], row.colour[3]);
            // Grow may have left the object at another size; the starting size is worked out again
            // from the row and the new request's scale.
            const float size = row.scale * q.m_Scale;
            g_pEngine->SetObjectScaleVector(instance->m_hEngineObject, Vector3(size, size, size));
            // A still sprite laid on a polygon lies on the new request's, not on the wall it ended on.
            if (instance->m_Kind == FX_SPRITE && (row.flags & kSFXNotPushedOut)) {
                const bool still = !(row.state & kSFXStateOffset) && row.speed == 0.0f && row.gravity == 0.0f;
                // A sprite that moves or is offset is taken off any polygon, as is one whose
                // request names polygon 0.
                g_pEngine->SetSpritePoly(instance->m_hEngineObject, still && q.m_Poly != 0 ? q.m_Poly : NO_POLY);
            }
        }
    } else {
        // An attached effect that cannot be placed (its object hidden, its
        // node or socket missing) is not made, whatever its kind: asked
        // before a full pool gives up its oldest live effect for it.
        if (q.m_Flags & kFXAttached) {
            // PlaceSpriteFX looks only at the request's fields and never at the engine object, so
            // this local instance without one is enough to ask the question.
            SpriteFXInstance probe;
            static_cast<SpriteFXRequest&>(probe) = q;
            Vector3 pos, normal;
            Rotation rotation;
            if (!PlaceSpriteFX(&probe, &pos, &normal, &rotation)) return nullptr;
        }
        instance = AllocSpriteFXInstance(q.m_Sfx);
        if (!instance) {
            // With no instance to be had, the effect itself is dropped but its mark on the world
            // is still made. A given normal takes precedence over the polygon, as it does in
            // StartSpriteFX.
            if ((row.flags & kSFXLeavesDecal) && !(q.m_Flags & kFXAttached)) {
                const bool given = (q.m_Flags & kFXNormalGiven) != 0;
                CreateDecal(q.m_Sfx, q.m_Pos, given ? -1 : q.m_Poly, q.m_hObject, q.m_Scale, q.m_DecalType,
                            given ? &q.m_Normal : nullptr);
            }
            return nullptr;
        }
        // On failure SetUpInstance has already released the instance, so it must not be released a
        // second time here.
        if (!SetUpInstance(instance, &q)) return nullptr;
        Vector3 pos, normal;
        Rotation rotation;
        // Checked again after the pool has had its turn. Unlike the probe above, the instance now
        // exists and holds an engine object, so a failure has to release it.
        if ((q.m_Flags & kFXAttached) && !PlaceSpriteFX(instance, &pos, &normal, &rotation)) {
            FreeSpriteFXInstance(instance);
            return nullptr;
        }
    }

    // The bit is added to the object's word without disturbing the others. For a wrapped object
    // set up just now the handle in q is null, and this step is skipped.
    if ((q.m_Flags & kFXAttached) && q.m_hObject)
        g_pEngine->SetObjectClientFlagWord(q.m_hObject, g_pEngine->GetObjectClientFlagWord(q.m_hObject) | 1u);
    // For a delayed row this is the moment the delay is counted from; StartSpriteFX replaces it
    // with the real start time. Rows with a delay are started later by StepSpriteFX.
    instance->m_StartTime = now;
    instance->m_LastEmitTime = 0.0f;
    instance->m_Started = 0;
    if (row.startDelay == 0.0f) StartSpriteFX(instance);
    g_pEngine->CommitObject(instance->m_hEngineObject);
    return instance;
}

// A new instance takes the request and gets its engine object ready; false
// (the instance released) when a particle system cannot be set up or placed.
bool FXManager::SetUpInstance(SpriteFXInstance* instance, SpriteFXRequest* q) {
    const SpriteFXInfo& row = m_pTable[q->m_Sfx];
    static_cast<SpriteFXRequest&>(*instance) = *q;
    instance->m_Running = 1;
    // Both words are gathered through the branches below and written once at the end, replacing
    // what the object had.
    uint32_t flags0 = 0, flags1 = 0;
    ObjectHandle object = instance->m_hEngineObject;

    if (row.state & kSFXStateWrapsObject) {
        // The caller's object becomes the effect's own engine object. Its handle is cleared in the
        // instance and in the request, so that it is no longer also taken for an object to attach
        // to. Its present flags are read first, since the final write would otherwise drop them.
        object = instance->m_hEngineObject = q->m_hObject;
        instance->m_hObject = q->m_hObject = nullptr;
        g_pEngineCommon->GetObjectFlags(object, 0, &flags0);
        g_pEngineCommon->GetObjectFlags(object, 1, &flags1);
    } else if (instance->m_Kind == FX_PARTICLES) {
        // For a particle system the row's 0x200 and 0x800 bits choose lighting and blending;
        // LaunchPiece reads the same bits as animation choices for models and sprites.
        uint32_t system = 0;
        if (row.flags & kRowCollides) system |= PS_BOUNCE;
        if (row.flags & kRowAnimFitted) system |= PS_NO_LIGHT;
        if (row.flags & kRowRandomFrame) system |= PS_ADDITIVE;
        if (g_pEngine->SetupParticleSystem(object, row.file, row.gravity, system, row.scale * q->m_Scale) !=
            RESULT_OK) {
            g_pEngine->ConsolePrint("ERROR: Particle system Setup Failed for SFX %d! (FXManager::CreateSpriteFX)",
                                    q->m_Sfx);
            FreeSpriteFXInstance(instance);
            return false;
        }
        if (row.flags & kRowFlag80000) flags0 |= kObjectFlag4;
        if (row.flags & kRowFlag2000000) flags0 |= kObjectFlag20;
        Vector3 pos, normal;
        Rotation rotation;
        // The system's object must stand at the effect's place before the first emission, because
        // EmitSpriteFX subtracts the object's position from each particle's.
        if (!PlaceSpriteFX(instance, &pos, &normal, &rotation)) {
            FreeSpriteFXInstance(instance);
            return false;
        }
        g_pEngine->SetObjectPos(object, pos, 0);
    } else if (instance->m_Kind == FX_LIGHT) {
        flags0 |= kObjectViewSpace;
        if (row.flags & kRowRandomFrame) flags0 |= kLightFlag80;
        // Row colours run from 0 to 255 and the light takes 0 to 1, so 51 becomes 0.2.
        g_pEngine->SetLightColour(object, row.colour[0] / 255.0f, row.colour[1] / 255.0f, row.colour[2] / 255.0f);
    } else {
        ObjectCreateRecord files;
        UTIL_CopyText(files.m_Filename, sizeof(files.m_Filename), row.file, sizeof(row.file));
        if (instance->m_Kind == FX_MODEL) {
            // For a model file2 names the skin. EmitSpriteFX plays the same field as a sound when
            // the row has kSFXSoundSize, so one row cannot use it for both.
            UTIL_CopyText(files.m_SkinNames[0], sizeof(files.m_SkinNames[0]), row.file2, sizeof(row.file2));
            // The same row bit sets 0x20 on a model but 0x4 on a sprite or a particle system.
            if (row.flags & kRowFlag80000) flags0 |= kObjectFlag20;
            if (row.flags & kSFXAxisAligned) flags1 |= kFlags1Billboard;
        } else {
            if (row.flags & kSFXNotPushedOut) {
                flags0 |= OF_ROTATABLE_SPRITE;
                if (q->m_Poly != 0) {
                    // Still means no offset, no speed and no gravity. Only then is the sprite
                    // bound to the polygon; one that moves must not be tied to it. CreateInstance
                    // makes the same test when it revives a sprite, so the two must change
                    // together.
                    const bool still = !(row.state & kSFXStateOffset) && row.speed == 0.0f && row.gravity == 0.0f;
                    if (still) {
                        g_pEngine->SetSpritePoly(object, q->m_Poly);
                        flags0 |= kSpriteOnPoly;
                    }
                    Vector3 light;
                    if (!Unlit(row) && g_pEngine->GetPolyLight(q->m_Poly, q->m_Pos, &light) == RESULT_OK)
                        g_pEngine->SetObjectColourBytes(object, ToByte(light.x), ToByte(light.y), ToByte(light.z),
                                                        255);
                }
            }
            if (row.flags & kRowFlag80000) flags0 |= kObjectFlag4;
            if (row.flags & kRowFlag2000000) flags0 |= kObjectFlag20;
            flags1 |= kFlags1Sprite;
        }
        // A missing file is reported but does not stop the set-up: the instance goes on and runs
        // its course.
        if (g_pEngineCommon->SetObjectFilenames(object, &files) != RESULT_OK)
            g_pEngine->ConsolePrint("ERROR: SpriteFX ABC or SPR File missing on SFX %d ! (FXManager::CreateSpriteFX)",
                                    q->m_Sfx);
        const float size = row.scale * q->m_Scale;
        g_pEngine->SetObjectScaleVector(object, Vector3(size, size, size));
        g_pEngine->SetObjectColourBytes(object, row.colour[0], row.colour[1], row.colour[2], row.colour[3]);
    }

    // The flags start from zero because the motion record may hold those of an earlier use. The
    // radius is the distance Collide keeps between the piece and the plane it hits: for a model
    // the length of its dimensions, so (3, 4, 12) gives 13, and for a sprite its scaled size.
    if (FXMotion* motion = instance->m_pMotion) {
        motion->m_Flags = 0;
        if (row.flags & kRowCollides) {
            motion->m_Flags |= kMotionCollides;
            if (instance->m_Kind == FX_MODEL) {
                Vector3 dims;
                motion->m_Radius = g_pEnginePhysics->GetObjectDims(object, &dims) == RESULT_OK ? dims.Length() : 0.0f;
            } else {
                motion->m_Radius = row.scale * q->m_Scale;
            }
        }
        if (row.gravity == 0.0f) motion->m_Flags |= kMotionNoGravity;
    }

    if (q->m_Flags & kFXViewSpace) flags0 |= kObjectViewSpace;
    if (Unlit(row)) flags0 |= kObjectLit;
    if (row.flags & kRowColourByView) flags1 |= kFlags1ColourByView;
    // This replaces the whole word. Nothing above adds OF_VISIBLE to a new object, so it stays
    // hidden until StartSpriteFX shows it, which matters for rows with a delay. A wrapped object
    // keeps the visibility it had.
    g_pEngineCommon->SetObjectFlags(object, 0, flags0);
    g_pEngineCommon->SetObjectFlags(object, 1, flags1);
    return true;
}

void FXManager::RemoveSpriteFXByNode(SpriteFXHandle handle) {
    if (!handle || !m_pTable) return;
    // The instance whose node is the handle goes last: releasing it first
    // would let the rest of its group stand alone.
    bool owner = false;
    for (LinkedListNode* node = m_Active.m_pHead; node;) {
        // Read before the release, after which this node can no longer be relied on to lead to the
        // next.
        LinkedListNode* next = node->m_pNext;
        auto* instance = static_cast<SpriteFXInstance*>(node->m_pData);
        if (instance->m_pHandle == handle) {
            // The handle is only compared here, not followed. It is followed after the loop, and
            // only if it was met in the active list, so a handle whose instance has ended does
            // nothing.
            if (node == handle) owner = true;
            else FreeSpriteFXInstance(instance);
        }
        node = next;
    }
    if (owner) FreeSpriteFXInstance(static_cast<SpriteFXInstance*>(handle->m_pData));
}

// ---------------------------------------------------------------------------
// Placing, starting and emitting

bool FXManager::PlaceSpriteFX(SpriteFXInstance* instance, Vector3* pos, Vector3* normal, Rotation* rotation) {
    // Works out where the effect is, which way it faces and its rotation. Unattached effects use
    // the request's own position and normal with a default rotation, and cannot fail. Attached
    // ones ask their object each time, so the answer follows it, and return false if it is hidden
    // or cannot be read. After false the outputs may be half filled and must not be used.
    const SpriteFXInfo& row = m_pTable[instance->m_Sfx];
    *rotation = Rotation();
    if (instance->m_Flags & kFXAttached) {
        ObjectHandle object = instance->m_hObject;
        if (!IsObjectVisible(object)) return false;
        // Node -1 means the object itself. Any other value is a model node or a socket, as
        // kFXModelNode tells.
        if (instance->m_Node == -1) {
            if (g_pEngine->GetObjectPos(object, pos) != RESULT_OK ||
                g_pEngine->GetObjectRotation(object, rotation) != RESULT_OK)
                return false;
        } else {
            Transform transform;
            const EngineResult found =
                (instance->m_Flags & kFXModelNode)
                    ? g_pEngineModel->GetNodeTransform(object, static_cast<ModelNode>(instance->m_Node), &transform, true)
                    : g_pEngineModel->GetSocketTransform(object, static_cast<ModelSocket>(instance->m_Node), &transform,
                                                         true);
            if (found != RESULT_OK) return false;
            *pos = transform.m_Pos;
            *rotation = transform.m_Rot;
        }
        // An attached effect has no surface normal, so the forward direction of its object, node
        // or socket serves as one.
        g_pEngineMath->GetRotationVectors(*rotation, nullptr, nullptr, normal);
    } else {
        *pos = instance->m_Pos;
        *normal = instance->m_Normal;
    }

    const Vector3& n = *normal;
    // The offset is side, up and out relative to the normal: for n = (0, 0, 1) and an offset of
    // (1, 2, 3) the place moves by (1, 2, 3). Exactly vertical normals use only the out part,
    // since their cross product with the up axis is zero. Rows without an offset are moved 0.01
    // along the normal to keep them off the surface, unless the row or view space rules it out.
    if (row.state & kSFXStateOffset) {
        const float side = row.offset[0], up = row.offset[1], out = row.offset[2];
        if (n == Vector3(0.0f, 1.0f, 0.0f)) {
            *pos = *pos + n * out;
        } else if (n == Vector3(0.0f, -1.0f, 0.0f)) {
            *pos = *pos + n * -out;
        } else {
            const Vector3 u(0.0f, 1.0f, 0.0f);
            const Vector3 across = Cross(u, n);
            *pos = *pos + n * out + across * side + Cross(n, across) * up;
        }
    } else if (!(row.flags & kSFXNotPushedOut) && !(instance->m_Flags & kFXViewSpace)) {
        *pos = *pos + n * 0.01f;
    }
    return true;
}

// The order matters: the light colour is settled first because EmitSpriteFX uses it, the decal
// search may fill in the polygon, and the children come last so that they inherit both.
void FXManager::StartSpriteFX(SpriteFXInstance* instance) {
    const SpriteFXInfo& row = m_pTable[instance->m_Sfx];
    ObjectHandle object = instance->m_hEngineObject;
    // Held up until the children exist, so that FindStoppedInstance passes over this instance in
    // the meantime.
    ++instance->m_Busy;
    instance->m_Started = 1;
    // Both clocks begin here and not at the request, so a start delay does not eat into the
    // effect's life or its first emission interval.
    instance->m_StartTime = instance->m_LastEmitTime = g_pEngine->GetTime();
    ChangeFlags(object, OF_VISIBLE, 0);

    const bool attached = (instance->m_Flags & kFXAttached) != 0;
    const bool hasLight = (instance->m_Flags & kFXLightColour) != 0;
    // The light is taken from the first source that has it: a colour given with the request, then
    // the polygon, then the object it is attached to. Unlit rows skip all of this.
    if (!Unlit(row) && (instance->m_Poly != -1 || hasLight || attached)) {
        uint8_t colour[4] = {};
        Vector3 light;
        if (hasLight) {
            for (int i = 0; i < 4; ++i) colour[i] = instance->m_LightColour[i];
        } else if (instance->m_Poly != -1 && g_pEngine->GetPolyLight(instance->m_Poly, instance->m_Pos, &light) == RESULT_OK) {
            colour[0] = ToByte(light.x), colour[1] = ToByte(light.y), colour[2] = ToByte(light.z), colour[3] = 255;
        } else if (attached && g_pEngine->GetObjectLighting(instance->m_hObject, &light) == RESULT_OK) {
            colour[0] = ToByte(light.x), colour[1] = ToByte(light.y), colour[2] = ToByte(light.z), colour[3] = 255;
        }
        // Four zeros mean no source answered, and the object keeps the colour it had.
        if (!AllZero(colour)) {
            ChangeFlags(object, kObjectLit, 0);
            // Kept in the request part of the instance, so later emissions and the children copied
            // from it use this light without asking again.
            for (int i = 0; i < 4; ++i) instance->m_LightColour[i] = colour[i];
            instance->m_Flags |= kFXLightColour;
            if (instance->m_Kind == FX_MODEL || instance->m_Kind == FX_SPRITE) {
                uint8_t rgb[3];
                // A tinted row takes the average of light and row colour: 200 and 100 give 150.
                // The sum is made as an int, so it cannot overflow a byte. The alpha is the row's
                // in either case.
                for (int i = 0; i < 3; ++i)
                    rgb[i] = Tinted(row) ? static_cast<uint8_t>((colour[i] + row.colour[i]) / 2) : colour[i];
                g_pEngine->SetObjectColourBytes(object, rgb[0], rgb[1], rgb[2], row.colour[3]);
            }
        }
    }

    EmitSpriteFX(instance);

    const bool primary = (instance->m_Flags & kFXPrimary) != 0;
    // Only the primary piece of an unattached effect leaves a mark. The extra pieces made by
    // CreateChildren lack kFXPrimary, so a row with a count of 5 leaves one decal and not five.
    if ((row.flags & kSFXLeavesDecal) && primary && !attached) {
        if (instance->m_Flags & kFXNormalGiven) {
            CreateDecal(instance->m_Sfx, instance->m_Pos, -1, instance->m_hObject, instance->m_Scale,
                        instance->m_DecalType, &instance->m_Normal);
        } else if (instance->m_Poly != -1) {
            CreateDecal(instance->m_Sfx, instance->m_Pos, instance->m_Poly, instance->m_hObject, instance->m_Scale,
                        instance->m_DecalType, nullptr);
        } else {
            SegmentQuery query;
            query.m_From = instance->m_Pos;
            query.m_To = instance->m_Pos - Vector3(0.0f, kDecalRayLength, 0.0f);
            query.m_Flags = 7;
            query.m_FilterFn = UTIL_RayFilterEffectObject;
            query.m_PolyFilterFn = UTIL_RayFilterEffectPoly;
            SegmentHit hit;
            // A hit without a polygon gives nothing to lay the decal on, so nothing is made.
            if (g_pEngine->IntersectSegment(query, &hit) && hit.m_hPoly != NO_POLY) {
                // Remembered so that the children, created below from a copy of this request, know
                // the polygon as well.
                instance->m_Poly = hit.m_hPoly;
                CreateDecal(instance->m_Sfx, hit.m_Point, hit.m_hPoly, hit.m_hObject, instance->m_Scale,
                            instance->m_DecalType, nullptr);
            }
        }
    }

    CreateChildren(instance, row);
    --instance->m_Busy;
}

// Children and extra pieces carry the parent's handle, so one handle names the group.
void FXManager::CreateChildren(SpriteFXInstance* instance, const SpriteFXInfo& row) {
    // A copy of the request part alone, taken once, so that each child starts from the same
    // values.
    const SpriteFXRequest base = *instance;
    SpriteFXHandle handle = instance->m_pHandle;
    auto create = [&](SpriteFXRequest request) {
        if (SpriteFXInstance* child = CreateInstance(request)) child->m_pHandle = handle;
    };
    // The two flags are handled in turn, so a row with both gets its children once at the place
    // and once attached.
    for (uint32_t flag : {kSFXChildrenAtPlace, kSFXChildrenAttached}) {
        if (!(row.flags & flag)) continue;
        for (int16_t child : row.children) {
            if (child == -1) continue;
            SpriteFXRequest request = base;
            request.m_Sfx = child;
            request.m_Flags |= kFXPrimary;
            if (flag == kSFXChildrenAttached) {
                // The child hangs on the parent's own engine object. PlaceSpriteFX accepts only
                // visible objects, which holds here because StartSpriteFX showed the parent before
                // coming this far.
                request.m_hObject = instance->m_hEngineObject;
                request.m_Flags |= kFXAttached | kFXPrimary;
            }
            create(request);
        }
    }
    // Particles handle their count inside one system; models and sprites need one instance for
    // each piece. The parent is the first, so a count of 4 makes three more.
    if ((instance->m_Kind == FX_MODEL || instance->m_Kind == FX_SPRITE) && row.count >= 2 &&
        (base.m_Flags & kFXPrimary)) {
        SpriteFXRequest request = base;
        // Without this each extra piece would make extra pieces of its own, and the chain would
        // not end. It also keeps them from repeating the sound and the decal.
        request.m_Flags &= ~kFXPrimary;
        for (int32_t i = 1; i < row.count; ++i) create(request);
    }
}

// The colour of new particles (0-255 per channel).
static Vector3 ParticleColour(const SpriteFXInfo& row, const SpriteFXInstance& instance) {
    const Vector3 rowColour(row.colour[0], row.colour[1], row.colour[2]);
    const Vector3 light(instance.m_LightColour[0], instance.m_LightColour[1], instance.m_LightColour[2]);
    const bool hasLight = (instance.m_Flags & kFXLightColour) != 0;
    // An unlit row ignores the light: its own colour if tinted, otherwise white. A lit and tinted
    // row averages the two, so 200 and 100 give 150, or keeps its own colour when no light is
    // known.
    if (Unlit(row)) return Tinted(row) ? rowColour : Vector3(255.0f, 255.0f, 255.0f);
    if (Tinted(row)) return hasLight ? (rowColour + light) * 0.5f : rowColour;
    return hasLight ? light : Vector3();
}

// Sends out one round: a batch of particles, a light or one launched piece. It is called at the
// start and, for repeating rows, again from StepSpriteFX. False means that the row has no count or
// the effect could not be placed; StepSpriteFX then decides whether it ends.
bool FXManager::EmitSpriteFX(SpriteFXInstance* instance) {
    const SpriteFXInfo& row = m_pTable[instance->m_Sfx];
    ObjectHandle object = instance->m_hEngineObject;
    Vector3 pos, normal;
    Rotation rotation;
    if (row.count <= 0 || !PlaceSpriteFX(instance, &pos, &normal, &rotation)) return false;

    // Only the primary piece plays the sound, or a row of many pieces would play it once for each.
    // The other numbers scale with size2: 10 gives 50 and 350.
    if ((row.flags & kSFXSoundSize) && (instance->m_Flags & kFXPrimary)) {
        const float v = row.size2;
        g_FXSound.playSoundFile(row.file2, pos, UTIL_ClampToInt(v), 5.0f * v, 35.0f * v);
    }
    if (instance->m_Kind == FX_PARTICLES) {
        Vector3 origin;
        // Particle positions are relative to the system's object. For an attached effect that has
        // moved since it was set up, this difference is what puts new particles at the current
        // place.
        if (g_pEngine->GetObjectPos(object, &origin) == RESULT_OK) pos = pos - origin;
    }
    // A row without a particle life falls back on its emission time: life 0 and emission 2 give 2
    // seconds.
    const float life = row.particleLife > 0.0f ? row.particleLife
                       : row.emissionTime != 0.0f ? row.emissionTime
                                                  : row.particleLife;
    // The request's scale speeds the pieces up as well as enlarging them.
    const float speed = instance->m_Scale * row.speed;
    const bool spread = row.spreadA != 0.0f || row.spreadB != 0.0f;

    if (row.count < 2 || instance->m_Kind != FX_PARTICLES) {
        // One piece gets one random direction within the spread: a spreadA of 10 turns it by a
        // pitch between -10 and 10 degrees, and spreadB does the same for yaw.
        const Vector3 direction =
            spread ? TurnDirection(normal, RandomBetween(-row.spreadA, row.spreadA), RandomBetween(-row.spreadB, row.spreadB))
                   : normal;
        const Vector3 velocity = direction * speed;
        if (instance->m_Kind == FX_PARTICLES) {
            EngineParticle* particle = g_pEngine->AddParticle(object, pos, velocity, ParticleColour(row, *instance), life);
            // The row's alpha as a fraction, so 51 gives 0.2. A full 255 is left at the particle's
            // own value. The pointer is tested because a particle may not have been added.
            if (particle && row.colour[3] < 255) particle->m_Alpha = row.colour[3] / 255.0f;
        } else if (instance->m_Kind == FX_LIGHT) {
            ChangeFlags(object, OF_VISIBLE, 0);
            g_pEngine->SetObjectPos(object, pos, 1);
            g_pEngine->SetLightRadius(object, row.scale * instance->m_Scale);
        } else {
            LaunchPiece(instance, row, pos, normal, velocity, life);
        }
        return true;
    }

    const Vector3 colour = ParticleColour(row, *instance);
    // A batch gets the two ends of a range instead of single directions: opposite corners of the
    // spread, at 0.8 and 1.2 times the speed. A speed of 10 gives 8 and 12.
    const Vector3 slowest = (spread ? TurnDirection(normal, -row.spreadA, -row.spreadB) : normal) * (0.8f * speed);
    const Vector3 fastest = (spread ? TurnDirection(normal, row.spreadA, row.spreadB) : normal) * (1.2f * speed);
    // The count grows with the request's scale: 20 at a scale of 1.5 asks for 30. A negative
    // result is turned into 0 before the unsigned cast.
    const int32_t count = UTIL_ClampToInt(row.count * instance->m_Scale);
    g_pEngine->AddParticles(object, count > 0 ? static_cast<uint32_t>(count) : 0u, pos, pos, slowest, fastest, colour,
                            colour, life, life);
    // This reaches every particle in the system, including older ones that are already fading.
    // StepSpriteFX runs Fade after emitting, which sets those alphas again in the same frame.
    if (row.colour[3] < 255)
        for (EngineParticle* p = g_pEngine->GetParticles(object); p; p = p->m_pNext) p->m_Alpha = row.colour[3] / 255.0f;
    return true;
}

// A model or sprite (or a wrapped object) set off from its place.
void FXManager::LaunchPiece(SpriteFXInstance* instance, const SpriteFXInfo& row, const Vector3& pos,
                            const Vector3& normal, const Vector3& velocity, float life) {
    ObjectHandle object = instance->m_hEngineObject;
    const bool wraps = (row.state & kSFXStateWrapsObject) != 0;
    g_pEngine->SetObjectPos(object, pos, 1);
    ChangeFlags(object, OF_VISIBLE, 0);
    float pitch = 0.0f, yaw = 0.0f;
    // A wrapped object keeps the way it already faces, so its spin carries on from there without a
    // jump. Other pieces are turned to face along the normal.
    if (wraps) {
        Rotation current;
        Vector3 forward(0.0f, 0.0f, 1.0f);
        if (g_pEngine->GetObjectRotation(object, &current) == RESULT_OK)
            g_pEngineMath->GetRotationVectors(current, nullptr, nullptr, &forward);
        FX_GetDirectionAngles(forward, &pitch, &yaw);
    } else {
        FX_GetDirectionAngles(normal, &pitch, &yaw);
    }
    // Pieces that do not fly keep their motion record untouched, and StepSpriteFX does not step
    // it.
    if (FXMotion* motion = instance->m_pMotion; motion && Flies(row)) {
        motion->m_Pos = motion->m_StartPos = pos;
        motion->m_Velocity = velocity;
        motion->m_Impulse = Vector3();
        motion->m_GravityFactor = row.gravity;
        // FX_GetDirectionAngles answers in degrees, while the motion record and SetupEuler work in
        // radians.
        motion->m_Pitch = pitch * kDegToRad;
        motion->m_Yaw = yaw * kDegToRad;
        motion->m_Roll = 0.0f;
        // Despite their names, spinMin and spinMax are not the two ends of one range. Each is the
        // greatest speed about its own axis, in either direction: spinMin for pitch, spinMax for
        // yaw and spin3 for roll.
        motion->m_Spin[0] = RandomBetween(-row.spinMin, row.spinMin);
        motion->m_Spin[1] = RandomBetween(-row.spinMax, row.spinMax);
        motion->m_Spin[2] = RandomBetween(-row.spin3, row.spin3);
        // The hits left before the piece comes to rest, counted down in UpdateMovingFX. The shell
        // sound there also relies on the starting value being 3.
        motion->m_BouncesLeft = (row.flags & kRowBouncesOnce) ? 1 : 3;
    }
    if (!wraps) {
        Rotation rotation;
        g_pEngineMath->SetupEuler(&rotation, pitch * kDegToRad, yaw * kDegToRad, 0.0f);
        g_pEngine->SetObjectRotation(object, rotation);
    }
    const bool model = instance->m_Kind == FX_MODEL;
    // At most one of control and tracker is set, so the tests below on each of them also tell
    // sprites from models.
    SpriteControl* control = model ? nullptr : g_pEngine->GetSpriteControl(object);
    AnimTracker* tracker = nullptr;
    if (model) g_pEngineModel->GetMainTracker(object, &tracker);
    if (row.flags & kRowAnimOnce) {
        if (tracker) g_pEngineModel->SetLooping(tracker, false);
        if (control) control->SetFlags(1);
    }
    // Stretches or squeezes the animation to last as long as the piece: a life of 0.5 seconds
    // gives 500 milliseconds. For a sprite the current flags are read first, so the one set just
    // above for playing once is kept.
    if (row.flags & kRowAnimFitted) {
        if (tracker) {
            ModelAnim anim = NO_MODEL_ANIM;
            g_pEngineModel->GetCurAnim(tracker, &anim);
            g_pEngineModel->SetAnimLength(tracker, ToMilliseconds(life), anim);
        }
        if (control) {
            uint32_t flags = 0;
            control->GetFlags(&flags);
            control->SetAnimLength(ToMilliseconds(life));
            control->SetFlags(flags | 4);
        }
    } else if ((row.flags & kRowRandomFrame) && control) {
        uint32_t frames = 0;
        // At least two frames are needed for a choice, and a count of 0 would make the remainder
        // below divide by zero. With 8 frames a random 13 picks frame 5.
        if (control->GetNumFrames(&frames) == RESULT_OK && frames >= 2) {
            control->SetCurFrame(UTIL_Random() % frames);
            control->SetFlags(0);
        }
    }
}

// ---------------------------------------------------------------------------
// The frame's step

bool FXManager::StepSpriteFX(SpriteFXInstance* instance) {
    // Advances one instance by a frame. False means that the instance has been released and the
    // caller must not touch it again; each path that returns false releases it first.
    const SpriteFXInfo& row = m_pTable[instance->m_Sfx];
    const float now = m_Now;
    ObjectHandle object = instance->m_hEngineObject;

    if (!instance->m_Started) {
        // A delayed effect only starts in this frame; its first movement and fading come with the
        // next step.
        if (now - instance->m_StartTime >= row.startDelay) StartSpriteFX(instance);
        return true;
    }

    // Without an emission time the end stays at the present moment, so neither the stop nor the
    // release below can come from time alone. With one, a start at 10 and a total life of 3 give
    // an end of 13.
    float end = now;
    if (row.emissionTime != 0.0f) {
        end = instance->m_StartTime + row.totalLife;
    } else if (row.emitInterval == 0.0f) {
        if (row.particleLife != 0.0f) {
            if (instance->m_LastEmitTime + row.particleLife < now) return true;
        } else if (instance->m_pMotion && row.gravity != 0.0f && row.speed != 0.0f &&
                   (instance->m_pMotion->m_Flags & kMotionAtRest)) {
            return true;
        }
    }

    if (!instance->m_Running) {
        // With an end of 13 the instance is released once the clock passes 13.75.
        if (end + kReleaseDelay < now) {
            FreeSpriteFXInstance(instance);
            return false;
        }
        return true;
    }
    // Stopping only hides the effect or clears its particles. The instance and its engine object
    // are kept for a while, so that a new request for the same row can take them over.
    if (now > end) {
        instance->m_Running = 0;
        if (instance->m_Kind == FX_PARTICLES) g_pEngine->ClearParticles(object);
        else ChangeFlags(object, 0, 0, OF_VISIBLE);
        return true;
    }

    // Emission may stop well before the effect does. With a start at 10, an interval of 0.5, an
    // emission time of 2 and a total life of 3, new rounds come after 10.5 and before 12, and what
    // is left lives on until 13.
    if ((row.state & kStateEmitsAgain) && !(instance->m_Flags & kFXEmissionStopped) &&
        instance->m_LastEmitTime + row.emitInterval < now &&
        (row.emissionTime == 0.0f || instance->m_StartTime + row.emissionTime > now)) {
        if (EmitSpriteFX(instance)) {
            instance->m_LastEmitTime = now;
        } else if (row.flags & kRowLingers) {
            instance->m_Flags |= kFXEmissionStopped;
        } else {
            FreeSpriteFXInstance(instance);
            return false;
        }
    }

    // False comes back when the piece is used up, for instance on hitting the sky or turning into
    // a decal.
    if (instance->m_pMotion && (instance->m_Kind == FX_MODEL || instance->m_Kind == FX_SPRITE) && Flies(row)) {
        if (!UpdateMovingFX(instance->m_pMotion, instance, row)) {
            FreeSpriteFXInstance(instance);
            return false;
        }
    }

    // Runs after the emission, which may have reset the alpha of every particle in the system.
    Fade(instance, row, end);
    Grow(instance, row);

    const bool attached = (instance->m_Flags & kFXAttached) != 0;
    // Only rows with this flag move their object along with what they are attached to. Other
    // attached effects look up their place only when they emit.
    const bool follows = (row.flags & kRowFollows) && attached;
    if (follows) {
        Vector3 pos, normal;
        Rotation rotation;
        if (!PlaceSpriteFX(instance, &pos, &normal, &rotation)) {
            FreeSpriteFXInstance(instance);
            return false;
        }
        g_pEngine->SetObjectPos(object, pos);
        g_pEngine->SetObjectRotation(object, rotation);
    }
    // Must come after the object has been moved and turned, since it reads the object's position
    // and, for a following effect, its rotation as the axis.
    if (row.flags & (kSFXAxisAligned | kRowFadeAlong | kRowFadeAcross | kRowScaleByView)) FaceView(instance, row, follows);
    return true;
}

void FXManager::Fade(SpriteFXInstance* instance, const SpriteFXInfo& row, float end) {
    // Seconds from the emission until fading begins; 0 means that the row does not fade.
    const float fadeStart = row.param1;
    if (fadeStart == 0.0f) return;
    ObjectHandle object = instance->m_hEngineObject;
    const float alpha = row.colour[3] / 255.0f;
    if (instance->m_Kind == FX_PARTICLES) {
        // Each particle fades by its own time left. With a life of 4 and a fade start of 3 the
        // span is 1, so a particle with 0.25 seconds left has a quarter of the row's alpha.
        const float span = (row.particleLife != 0.0f ? row.particleLife : row.emissionTime) - fadeStart;
        if (!(span > 0.0f)) return;  // no particle has less than no time left
        for (EngineParticle* p = g_pEngine->GetParticles(object); p; p = p->m_pNext)
            if (p->m_Lifetime < span) p->m_Alpha = alpha * p->m_Lifetime / span;
        return;
    }
    // Other kinds fade as a whole. With a last emission at 10, a fade start of 2 and an end of 13,
    // the factor at 12.5 is 0.5.
    const float from = instance->m_LastEmitTime + fadeStart;
    if (!(m_Now > from)) return;
    const float span = end - from;
    const float f = span > 0.0f ? (end - m_Now) / span : 0.0f;  // a span of 0 or less is at its end
    if (instance->m_Kind == FX_LIGHT) {
        // A light fades by shrinking its radius.
        g_pEngine->SetLightRadius(object, f * row.scale * instance->m_Scale);
    } else if (instance->m_Kind == FX_MODEL || instance->m_Kind == FX_SPRITE) {
        float r = 1.0f, g = 1.0f, b = 1.0f;
        // The current colour is read back so that only the alpha changes and the tint from the
        // light is kept.
        g_pEngine->GetObjectColour(object, &r, &g, &b, nullptr);
        g_pEngine->SetObjectColour(object, r, g, b, f * alpha);
    }
}

void FXManager::Grow(SpriteFXInstance* instance, const SpriteFXInfo& row) {
    const float rate = row.param2;
    // Growth is tied to a lifetime, so a row with neither an emission time nor a particle life
    // keeps its size.
    if (rate == 0.0f || (row.emissionTime == 0.0f && row.particleLife == 0.0f)) return;
    ObjectHandle object = instance->m_hEngineObject;
    if (instance->m_Kind == FX_PARTICLES) {
        // Particles grow by adding a step each frame: a frame of 0.02 seconds, a rate of 5 and a
        // scale of 2 add 0.2.
        const float step = m_Preset.m_Time * rate * row.scale;
        for (EngineParticle* p = g_pEngine->GetParticles(object); p; p = p->m_pNext) p->m_Size += step;
        return;
    }
    if (instance->m_LastEmitTime + row.particleLife < m_Now) return;
    // Here the size comes from the age and not from last frame's size, so it does not depend on
    // the frame rate. Size 2, rate 3 and age 0.5 give a sprite a scale of 3.5, while a light,
    // whose radius grows from nothing, gets 3.
    const float age = m_Now - instance->m_LastEmitTime;
    const float size = row.scale * instance->m_Scale;
    if (instance->m_Kind == FX_LIGHT) {
        g_pEngine->SetLightRadius(object, age * size * rate);
    } else if (instance->m_Kind == FX_MODEL || instance->m_Kind == FX_SPRITE) {
        const float scale = size + age * rate;
        g_pEngine->SetObjectScaleVector(object, Vector3(scale, scale, scale));
    }
}

// The axis billboard and the view-angle rules.
void FXManager::FaceView(SpriteFXInstance* instance, const SpriteFXInfo& row, bool follows) {
    ObjectHandle object = instance->m_hEngineObject;
    Vector3 axis = instance->m_Normal;
    if (follows) {
        Rotation rotation;
        if (g_pEngine->GetObjectRotation(object, &rotation) == RESULT_OK)
            g_pEngineMath->GetRotationVectors(rotation, nullptr, nullptr, &axis);
    }
    Vector3 objectPos, camera;
    g_pEngine->GetObjectPos(object, &objectPos);
    ObjectHandle cameraObject = g_pClientShell ? g_pClientShell->GetCamera() : nullptr;
    // In view space the viewer stands at the origin. The same point is used when there is no
    // camera or its position cannot be read.
    if ((instance->m_Flags & kFXViewSpace) || !cameraObject || g_pEngine->GetObjectPos(cameraObject, &camera) != RESULT_OK)
        camera = Vector3();
    Vector3 toCamera = camera - objectPos;
    toCamera.SetLength(1.0f);

    if (row.flags & kSFXAxisAligned) {
        Rotation rotation;
        // The double cross product is the part of the view direction at right angles to the axis,
        // so the object turns about its axis towards the viewer without tilting it. An axis of (0,
        // 1, 0) and a view direction of (0.6, 0.8, 0) give (0.6, 0, 0).
        g_pEngineMath->RotationFromVectors(&rotation, Cross(Cross(axis, toCamera), axis), axis);
        g_pEngine->SetObjectRotation(object, rotation);
    }
    // With a unit axis this is 1 when looking straight along it and 0 when looking at it from the
    // side. The sign is dropped, so both ends count alike.
    const float k = std::fabs(axis.Dot(toCamera));
    const bool along = (row.flags & kRowFadeAlong) != 0;
    if (along || (row.flags & kRowFadeAcross)) {
        // The first rule fades the effect as the view nears its axis, the second as it turns
        // side-on; with both flags set the first wins. For a k of 0.8 the factors are 0.2 and 0.8.
        const float factor = along ? 1.0f - k : k;
        // These rows are dimmed through their colour at full alpha; the others keep their colour
        // and change only the alpha.
        if (row.flags & kRowColourByView) {
            g_pEngine->SetObjectColour(object, factor * row.colour[0] / 255.0f, factor * row.colour[1] / 255.0f,
                                       factor * row.colour[2] / 255.0f, 1.0f);
        } else {
            float r = 1.0f, g = 1.0f, b = 1.0f;
            g_pEngine->GetObjectColour(object, &r, &g, &b, nullptr);
            g_pEngine->SetObjectColour(object, r, g, b, factor * row.colour[3] / 255.0f);
        }
    }
    // Seen from the side the object shrinks to nothing; looking along the axis it has the row's
    // full scale.
    if (row.flags & kRowScaleByView) g_pEngine->SetObjectScaleVector(object, Vector3(k * row.scale, k * row.scale, k * row.scale));
}

// ---------------------------------------------------------------------------
// Flying pieces

bool FXManager::UpdateMovingFX(FXMotion* motion, SpriteFXInstance* instance, const SpriteFXInfo& row) {
    // Moves a flying piece by one frame: spin, then a proposed position, then a collision that may
    // correct it. False asks StepSpriteFX to release the instance. A piece at rest answers true
    // and stays as it is.
    ObjectHandle object = instance->m_hEngineObject;
    if (!object) return false;
    if (motion->m_Flags & kMotionAtRest) return true;
    const float t = m_Preset.m_Time;
    // Without spin the rotation is left alone, so the piece keeps the one LaunchPiece gave it.
    if (motion->m_Spin[0] != 0.0f || motion->m_Spin[1] != 0.0f || motion->m_Spin[2] != 0.0f) {
        motion->m_Pitch += motion->m_Spin[0] * t;
        motion->m_Yaw += motion->m_Spin[1] * t;
        motion->m_Roll += motion->m_Spin[2] * t;
        Rotation rotation;
        // The flags choose which angle each running sum drives. With the first, the pitch sum is
        // used as roll; with the second, the yaw sum is; in both cases the remaining angle is held
        // at 0.
        if (row.flags & kRowSpinYawPitch)
            g_pEngineMath->SetupEuler(&rotation, 0.0f, motion->m_Yaw, motion->m_Pitch);
        else if (row.flags & kRowSpinPitchRoll)
            g_pEngineMath->SetupEuler(&rotation, motion->m_Pitch, 0.0f, motion->m_Yaw);
        else
            g_pEngineMath->SetupEuler(&rotation, motion->m_Pitch, motion->m_Yaw, motion->m_Roll);
        g_pEngine->SetObjectRotation(object, rotation);
    }
    Vector3 next;
    if (!motion->Integrate(m_Preset, &next)) return true;
    SegmentHit hit;
    // On a hit Collide has already pulled next back to the surface and reflected the velocity.
    if ((motion->m_Flags & kMotionCollides) && motion->Collide(m_Preset, &next, &hit)) {
        const SurfaceInfo* surface = FindSurface(g_pEngineCommon->GetSurfaceFlags(hit.m_hPoly));
        // Tested before the decal, so a piece that flies into the sky vanishes and leaves no mark
        // on it.
        if (surface && std::strcmp(surface->m_Name, "Sky") == 0) return false;
        // Such a piece ends at its first hit and turns into a decal. A surface with
        // kSurfaceSkipSolidFilter gets none; an unknown surface does.
        if (row.flags & kRowPieceDecal) {
            if (!(surface && (surface->m_Flags & kSurfaceSkipSolidFilter)))
                CreateDecal(instance->m_Sfx, hit.m_Point, hit.m_hPoly, hit.m_hObject, 1.0f, instance->m_DecalType,
                            nullptr);
            return false;
        }
        // Heard only at the first hit: the counter starts at 3 and is 2 by the second. A row that
        // bounces once starts at 1 and makes no shell sound.
        if ((row.flags & kRowShell) && motion->m_BouncesLeft > 2 && surface)
            g_FXSound.playShellSound(surface->m_Id, hit.m_Point);
        // Each bounce gives a new random tumble about two axes, up to two turns per second either
        // way; the third keeps its speed.
        motion->m_Spin[0] = RandomBetween(-kTwoPiTimesTwo, kTwoPiTimesTwo);
        motion->m_Spin[1] = RandomBetween(-kTwoPiTimesTwo, kTwoPiTimesTwo);
        // The old value is compared, then lowered: starting from 3 the piece rests at the third
        // hit, and starting from 1 at the first. Collide may have put it to rest earlier on a
        // floor.
        if (motion->m_BouncesLeft-- <= 1) motion->m_Flags |= kMotionAtRest;
    }
    // Also done in the frame in which the piece comes to rest, so that it ends up on the surface
    // and not short of it.
    motion->m_Pos = next;
    g_pEnginePhysics->SetVelocity(object, motion->m_Velocity);
    g_pEngine->SetObjectPos(object, next, 0);
    return true;
}

// Proposes the next position but leaves m_Pos alone: Collide needs the old one as the start of its
// segment, and UpdateMovingFX stores the final one afterwards.
bool FXMotion::Integrate(const FXMotionPreset& preset, Vector3* newPos) {
    if (m_Flags & kMotionAtRest) return false;
    // Squared lengths under 0.01, meaning under 0.1 units, count as zero, so a piece does not
    // creep on for ever.
    if (m_Impulse.Dot(m_Impulse) < 0.01f) m_Impulse = Vector3();
    if (m_Velocity.Dot(m_Velocity) < 0.01f) m_Velocity = Vector3();
    // Half of the preset's gravity is applied, times the row's factor, so a factor of 2 gives the
    // preset's full value.
    const Vector3 g = (m_Flags & kMotionNoGravity) ? Vector3() : preset.m_Gravity * (0.5f * m_GravityFactor);
    *newPos = m_Pos + m_Velocity * preset.m_Time + m_Impulse * preset.m_HalfTimeSquared;
    // Comes after the new position, which uses the velocity from before this frame. The impulse
    // acts for a single frame and is then cleared.
    m_Velocity = m_Velocity + (g + m_Impulse) * preset.m_Time;
    m_Impulse = Vector3();
    return true;
}

// Tests the whole way from the old to the proposed position, so a fast piece cannot pass through a
// thin wall between two frames. On a hit it corrects the position and the velocity; without one
// both stay as Integrate left them.
bool FXMotion::Collide(const FXMotionPreset& preset, Vector3* newPos, SegmentHit* hit) {
    SegmentQuery query;
    query.m_From = m_Pos;
    query.m_To = *newPos;
    query.m_Flags = 7;
    query.m_FilterFn = IsObjectSolid;
    // A hit without a polygon is passed over: the caller looks up the surface, and may lay a
    // decal, by polygon.
    if (!g_pEngine->IntersectSegment(query, hit) || hit->m_hPoly == NO_POLY) return false;
    const Vector3& n = hit->m_PlaneNormal;
    *newPos = hit->m_Point + n * m_Radius;
    // Turns the velocity about the plane and scales it down or up by the bounce factor. A velocity
    // of (10, -20, 0) on a floor becomes (10, 20, 0), and a factor of 0.5 then leaves (5, 10, 0).
    m_Velocity = (m_Velocity - n * (2.0f * m_Velocity.Dot(n))) * preset.m_BounceFactor;
    float t = preset.m_Time;
    // A very long frame is counted as 0.1 seconds and a very short one as 0.001, which keeps the
    // division below within bounds.
    if (t > 0.5f) t = 0.1f;
    if (t < 0.001f) t = 0.001f;
    // Only on a surface whose normal leans less than about 53 degrees from upright does a slow
    // piece settle. A frame of 0.04 seconds makes the limit 5625, a speed of 75; shorter frames
    // raise it. On walls and steep slopes only the bounce counter ends the motion.
    if (n.y > 0.6f && m_Velocity.Dot(m_Velocity) < 225.0f / t) m_Flags |= kMotionAtRest;
    return true;
}
