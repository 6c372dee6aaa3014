// Impacts, world decals and model decals: the effect a bullet leaves by
// surface and calibre, the pooled decal sprites on walls and objects, and
// the countdown digits painted onto a model's skin.
#include <cmath>
#include <cstdlib>

#include "clientshell/fx_manager.h"
#include "clientshell/fx_internal.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/kn_sound.h"
#include "common/engine_binding.h"
#include "common/gun_base.h"
#include "common/sprite_fx_table.h"
#include "common/surface_table.h"
#include "common/text_clean.h"
#include "common/util.h"

namespace {

using namespace fx_shared;

// Turns a shot's trace into a sprite effect, a sound and perhaps broken glass, and keeps two pools
// of decals for walls and models. Each pool is a free list and a used list; a decal taken goes to
// the used list's tail, so the head is the oldest and is reclaimed first. World decals are sprites
// that are hidden and reused, and CreateDecal builds their pool on first need when the limit is
// -1. Model decals hold an id from the engine, which ReleaseModelDecal hands back before the
// record is reused.
constexpr const char* kDecalSprite = "/sprites/DecalSPR/w_generic.spr";
constexpr const char* kCountDownTexture = "sprites/DecalDTX/CountDown.dtx";
constexpr uint32_t kShownDecalFlags = 0x20D;
constexpr uint32_t kUserFlagNoDecals = 0x200;
constexpr uint32_t kRowDecalFlag = 0x4000000;
constexpr uint32_t kDecalFlags1 = 0x4;
constexpr uint32_t kDecalMirrored = 0x4000;
constexpr float kGlassStrength = 10.0f;
constexpr int32_t kShotgunClass = 6;
constexpr int32_t kCountDownAnim = 10;
constexpr uint16_t kNoEffect = 0xFFFF;  // -1 in a 16-bit effect column

// Clamps before narrowing, so a light of 300 becomes 255 and -5 becomes 0 instead of wrapping
// round.
uint8_t ToByte(float value) {
    const int32_t v = UTIL_ClampToInt(value);
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// One case of the impact table: which surface column, which direction, and
// whether the surface's sound plays and glass cracks.
struct ImpactCase {
    int32_t column;  // -1: none (effect 0)
    bool through;
    bool sound;
    bool glass;
};
constexpr int kBulletColumn = 0, kSecondaryColumn = 1, kShotgunColumn = 2, kAlternativeColumn = 3;

// The shotgun calibre is tested first and overrides the kind: kind 3 normally cracks glass, but
// with calibre 6 it uses the shotgun column and leaves glass alone. An unlisted kind gets column
// -1, which CreateImpactFX turns into effect 0.
ImpactCase ChooseImpact(int32_t kind, int32_t calibre) {
    if (calibre == kShotgunClass) return {kShotgunColumn, false, true, false};
    switch (kind) {
        case 1: return {kBulletColumn, false, true, false};
        case 2: return {kSecondaryColumn, false, false, false};
        case 3: return {kBulletColumn, false, true, true};
        case 4: return {kSecondaryColumn, true, false, false};
        case 5: return {kAlternativeColumn, false, true, false};
        case 6: return {kAlternativeColumn, false, true, true};
        default: return {-1, false, false, false};
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Impacts

void FXManager::CreateImpactFX(const ShotTrace& result, const GunBase* gun) {
    if (!m_pTable || result.m_State == SHOT_FINISHED) return;
    const SurfaceInfo* surface = FindSurface(result.m_SurfaceType);
    if (!surface || (surface->m_Flags & kSurfaceSkipSolidFilter)) return;

    SpriteFXRequest request;
    request.m_Flags = kFXPrimary;
    request.m_Pos = result.m_Pos;
    request.m_hObject = result.m_hObject;
    request.m_Poly = result.m_hPoly;

    const GunInfo* row = gun ? gun->GetRow() : nullptr;
    // Without a gun or a row the calibre is -1, which matches no special case below: the kind
    // alone picks the effect and the scale stays as it was.
    const int32_t calibre = row ? row->m_CartridgeKind : -1;
    const ImpactCase impact = ChooseImpact(result.m_State, calibre);
    uint16_t effect = 0;
    if (impact.column >= 0) {
        effect = surface->m_EffectIds[impact.column];
        // Surfaces with 0 in the alternative column borrow their bullet effect, so kinds 5 and 6
        // then look like kinds 1 and 3.
        if (impact.column == kAlternativeColumn && effect == 0) effect = surface->m_EffectIds[kBulletColumn];
    }
    // Leaving here also skips the glass and the sound, so a surface without an effect for this
    // case stays silent and whole.
    if (effect == kNoEffect) return;
    request.m_Sfx = effect;
    // Kind 4 sends its effect along the shot's direction; the other kinds send it off the surface.
    request.m_Normal = impact.through ? result.m_Dir : result.m_Normal;

    // Damage must exceed the strength: exactly 10 leaves the pane standing. The object must also
    // carry the glass flag, whatever its surface says.
    if (impact.glass && result.m_hObject && result.m_Damage > kGlassStrength) {
        uint32_t flags1 = 0;
        if (g_pEngineCommon->GetObjectFlags(result.m_hObject, 1, &flags1) == RESULT_OK && (flags1 & kGlassFlag1))
            ShatterGlassPane(result.m_hObject, result.m_Pos, result.m_Dir);
    }
    if (result.m_State == 1 || result.m_State == 2 || result.m_State == 5) {
        Vector3 light;
        if (g_pEngine->GetObjectLighting(result.m_hObject, &light) == RESULT_OK) {
            request.m_LightColour[0] = ToByte(light.x);
            request.m_LightColour[1] = ToByte(light.y);
            request.m_LightColour[2] = ToByte(light.z);
            request.m_LightColour[3] = 255;
        }
        request.m_Flags |= kFXLightColour | kFXNormalGiven;
    }
    // Scales the effect by calibre: a scale of 1 becomes 1.14 for calibres 1, 4 and 5, and 0.86
    // for calibre 2.
    if (calibre == 1 || calibre == 4 || calibre == 5) request.m_Scale *= 1.14f;
    else if (calibre == 2) request.m_Scale *= 0.86f;

    CreateSpriteFX(request);
    if (impact.sound) g_FXSound.playImpactSound(result.m_Pos, 0, surface->m_Id);
}

// ---------------------------------------------------------------------------
// World decals

WorldDecal* FXManager::CreateDecal(int32_t sfx, const Vector3& pos, int32_t poly, ObjectHandle object, float scale,
                                   int32_t decalType, const Vector3* normal) {
    // A limit of 0 switches world decals off; -1 passes this test and gets the default pool two
    // lines below.
    if (!m_pTable || !IsSpriteFXIdInTable(sfx) || m_MaxWorldDecals == 0) return nullptr;
    if (object && (g_pEngine->GetObjectUserFlags(object) & kUserFlagNoDecals)) return nullptr;
    if (m_MaxWorldDecals == -1) ResizeWorldDecals(kDefaultWorldDecals);
    const SpriteFXInfo& row = m_pTable[sfx];
    // One figure serves both as the sprite's scale and as the radius in TakeWorldDecal's overlap
    // test.
    const float size = scale * row.size2;
    WorldDecal* decal = TakeWorldDecal(pos, size, poly, object, normal);
    if (!decal) return nullptr;
    ObjectHandle sprite = decal->m_hSprite;
    g_pEngineCommon->SetObjectFlags(sprite, 0, kShownDecalFlags);

    Vector3 facing;
    if (normal) {
        // Without a given normal the polygon supplies it. If that fails, the decal has already
        // been taken and its sprite shown, so it must be hidden and returned to the free list or
        // it would hold a slot for nothing.
        facing = *normal;
    } else if (g_pEngine->GetPolyNormal(poly, &facing) != RESULT_OK) {
        HideWorldDecal(decal);
        MoveToTail(m_WorldDecals, m_FreeWorldDecals, decal->m_pNode);
        return nullptr;
    }

    // A pooled sprite still has the file of its last use, so the row's file is set each time.
    ObjectCreateRecord files;
    UTIL_CopyText(files.m_Filename, sizeof(files.m_Filename), row.file2, sizeof(row.file2));
    g_pEngineCommon->SetObjectFilenames(sprite, &files);
    g_pEngine->SetObjectPos(sprite, pos);

    uint32_t flags1 = (row.flags & kRowDecalFlag) ? kDecalFlags1 : 0;
    // Type 1 is always mirrored, type 2 only when UTIL_IsOddTick answers yes for the current time,
    // other types never.
    if (decalType == 1 || (decalType == 2 && UTIL_IsOddTick(g_pEngine->GetTime(), 100.0)))
        flags1 |= kDecalMirrored;
    g_pEngineCommon->SetObjectFlags(sprite, 1, flags1);

    Rotation rotation;
    const Vector3 up(0.0f, 1.0f, 0.0f);
    // The cross product of up and facing, a horizontal direction along the wall: facing (0, 0, 1)
    // gives across (1, 0, 0).
    const Vector3 across(up.y * facing.z - up.z * facing.y, up.z * facing.x - up.x * facing.z,
                         up.x * facing.y - up.y * facing.x);
    g_pEngineMath->RotationFromVectors(&rotation, facing, across);
    const float turn = decalType == 2 ? 30.0f : 15.0f;
    // A random turn about the normal keeps repeated decals from looking alike. Random01 values of
    // 0, 0.5 and 1 give 60, 90 and 120 degrees for type 2, and 75, 90 and 105 for the others.
    g_pEngineMath->RotateAroundAxis(&rotation, facing, (90.0f + (Random01() * 2.0f - 1.0f) * turn) * kDegToRad);
    g_pEngine->SetObjectRotation(sprite, rotation);
    g_pEngine->SetObjectScaleVector(sprite, Vector3(size, size, size));
    // Only a decal placed by polygon is tied to it; with a given normal the sprite keeps the
    // NO_POLY that TakeWorldDecal set.
    if (!normal) g_pEngine->SetSpritePoly(sprite, poly);

    if (SpriteControl* control = g_pEngine->GetSpriteControl(sprite)) {
        uint32_t frames = 0;
        // A sprite with several frames shows a random one: with 5 frames the remainder is 0 to 4.
        // The lower bound of 2 also keeps the divisor from being 0.
        if (control->GetNumFrames(&frames) == RESULT_OK && frames >= 2) {
            control->SetCurFrame(UTIL_Random() % frames);
            control->SetFlags(0);
        }
    }
    Vector3 light;
    const EngineResult lit = normal ? g_pEngine->GetObjectLighting(object, &light)
                                    : g_pEngine->GetPolyLight(poly, pos, &light);
    if (lit != RESULT_OK) light = Vector3();
    g_pEngine->SetObjectColourBytes(sprite, ToByte(light.x), ToByte(light.y), ToByte(light.z), 255);
    return decal;
}

// Clears both flag words but leaves the decal in its list; callers move the node to the free list
// themselves.
void FXManager::HideWorldDecal(WorldDecal* decal) {
    g_pEngineCommon->SetObjectFlags(decal->m_hSprite, 0, 0);
    g_pEngineCommon->SetObjectFlags(decal->m_hSprite, 1, 0);
}

// A decal for the place: none when a decal as big lies there already; a
// smaller one there is displaced, and the oldest in use serves when none is free.
WorldDecal* FXManager::TakeWorldDecal(const Vector3& pos, float size, int32_t key, ObjectHandle object,
                                      const Vector3* normal) {
    for (LinkedListNode* node = m_WorldDecals.m_pHead; node;) {
        // Read before the body runs, because MoveToTail relinks the node into the other list.
        LinkedListNode* next = node->m_pNext;
        WorldDecal* decal = DataOf<WorldDecal>(node);
        Vector3 at;
        // Only decals with the same key and object compete, and they overlap when the distance is
        // at most the sum of the sizes: sizes 4 and 3 touch up to 7 apart. On an object with a
        // normal given, the normals must also agree to a dot product of 0.5, which is 60 degrees
        // for unit vectors, so the two sides of a thin object don't displace each other.
        if (decal->m_Key == key && decal->m_hObject == object &&
            g_pEngine->GetObjectPos(decal->m_hSprite, &at) == RESULT_OK &&
            (at - pos).Length() - decal->m_Size - size <= 0.0f &&
            (!(object && normal) || decal->m_Normal.Dot(*normal) >= 0.5f)) {
            // Equal size counts as big enough, so repeated hits on one spot add nothing. Smaller
            // decals met earlier in the walk have already been displaced by then.
            if (decal->m_Size >= size) return nullptr;
            HideWorldDecal(decal);
            decal->m_Key = -1;
            decal->m_hObject = nullptr;
            MoveToTail(m_WorldDecals, m_FreeWorldDecals, node);
        }
        node = next;
    }
    LinkedListNode* node = m_FreeWorldDecals.m_pHead;
    if (node) MoveToTail(m_FreeWorldDecals, m_WorldDecals, node);
    else if ((node = m_WorldDecals.m_pHead)) MoveToTail(m_WorldDecals, m_WorldDecals, node);
    if (!node) return nullptr;
    WorldDecal* decal = DataOf<WorldDecal>(node);
    decal->m_Key = key;
    decal->m_hObject = object;
    decal->m_Size = size;
    if (normal) decal->m_Normal = *normal;
    // Drops the tie to the polygon of the sprite's previous use.
    g_pEngine->SetSpritePoly(decal->m_hSprite, NO_POLY);
    return decal;
}

void FXManager::SetMaxWorldDecals(int32_t argc, char** argv) {
    // An argc of 0 does nothing, and -1 applies the current limit again without reading argv.
    if (argc == 0) return;
    int32_t size = m_MaxWorldDecals;
    if (argc != -1) {
        if (!argv || !argv[0]) return;
        // Text that doesn't start with a number reads as 0, the size that turns decals off.
        const long value = std::strtol(argv[0], nullptr, 10);
        if (value < 0 || value == m_MaxWorldDecals) return;
        // The size comes from a setting's text: at most kMaxWorldDecals sprites.
        size = value > kMaxWorldDecals ? kMaxWorldDecals : static_cast<int32_t>(value);
        if (size == m_MaxWorldDecals) return;
    }
    // Reached with -1 when the limit is reapplied before any pool exists; CreateDecal will build
    // it later.
    if (size < 0) return;
    ResizeWorldDecals(size);
}

// The pool at `size` decals: new sprites join the free list; surplus ones
// go, the oldest in use hidden first.
void FXManager::ResizeWorldDecals(int32_t size) {
    if (!m_pTable) return;
    m_MaxWorldDecals = size;
    // Counts both lists, since decals in use belong to the pool as much as free ones.
    const int32_t total = m_WorldDecals.m_nCount + m_FreeWorldDecals.m_nCount;
    for (int32_t i = total; i < size; ++i) {
        ObjectCreateRecord record;
        record.m_ObjectType = OBJTYPE_SPRITE;
        UTIL_CopyText(record.m_Filename, sizeof(record.m_Filename), kDecalSprite);
        ObjectHandle sprite = g_pEngine->CreateObject(&record);
        // A failed creation uses up its turn, so the loop still ends and the pool is just smaller
        // than the limit.
        if (!sprite) continue;
        if (SpriteControl* control = g_pEngine->GetSpriteControl(sprite)) control->SetFlags(0);
        auto* decal = new (std::nothrow) WorldDecal();
        if (!decal) {
            // No record would own the sprite, so it is removed here.
            g_pEngine->RemoveObject(sprite);
            continue;
        }
        decal->m_hSprite = sprite;
        decal->m_pNode = m_FreeWorldDecals.InsertAfter(m_FreeWorldDecals.m_pTail);
        decal->m_pNode->m_pData = decal;
    }
    if (size >= total) return;
    // Frees the oldest until the used ones fit, because the loop below deletes from the free list
    // only. With 50 used, 30 free and a new size of 40, ten move over, then 40 free ones are
    // deleted and 40 used remain.
    while (m_WorldDecals.m_nCount > size) {
        WorldDecal* decal = DataOf<WorldDecal>(m_WorldDecals.m_pHead);
        HideWorldDecal(decal);
        MoveToTail(m_WorldDecals, m_FreeWorldDecals, decal->m_pNode);
    }
    for (int32_t i = size; i < total && m_FreeWorldDecals.m_pHead; ++i) {
        LinkedListNode* node = m_FreeWorldDecals.m_pHead;
        WorldDecal* decal = DataOf<WorldDecal>(node);
        // The sprite goes first, while the record still holds its handle.
        g_pEngine->RemoveObject(decal->m_hSprite);
        m_FreeWorldDecals.Delete(node);
        delete decal;
    }
}

// Returns the object's decals to the pool for reuse; the sprites themselves are kept. A null
// object would match the decals placed without one.
void FXManager::RemoveDecalsOnObject(ObjectHandle object) {
    for (LinkedListNode* node = m_WorldDecals.m_pHead; node;) {
        LinkedListNode* next = node->m_pNext;
        WorldDecal* decal = DataOf<WorldDecal>(node);
        if (decal->m_hObject == object) {
            HideWorldDecal(decal);
            MoveToTail(m_WorldDecals, m_FreeWorldDecals, node);
        }
        node = next;
    }
}

void FXManager::ClearWorldDecals() {
    // Each pass takes the head off the used list, so the loop ends when that list is empty; the
    // pool keeps its size.
    while (LinkedListNode* node = m_WorldDecals.m_pHead) {
        HideWorldDecal(DataOf<WorldDecal>(node));
        MoveToTail(m_WorldDecals, m_FreeWorldDecals, node);
    }
}

// ---------------------------------------------------------------------------
// Model decals

ModelDecal* FXManager::GetModelDecal() {
    LinkedListNode* node = m_FreeModelDecals.m_pHead;
    if (!node) {
        if (!m_ModelDecals.m_pHead) {
            KN_FX_REPORT("Ran out of all non player ModelDecals!?(FXManager::GetModelDecal)");
            return nullptr;
        }
        // With nothing free, the oldest decal is taken off its model. Releasing puts it in the
        // free list, which was empty, so it becomes the head read next.
        ReleaseModelDecal(DataOf<ModelDecal>(m_ModelDecals.m_pHead));
        node = m_FreeModelDecals.m_pHead;
        if (!node) {
            KN_FX_REPORT("Ran out of all non player ModelDecal nodes!?(FXManager::GetModelDecal)");
            return nullptr;
        }
    }
    MoveToTail(m_FreeModelDecals, m_ModelDecals, node);
    ModelDecal* decal = DataOf<ModelDecal>(node);
    decal->m_hModel = nullptr;
    decal->m_Id = kNoModelDecal;  // nothing painted yet
    decal->m_Value = -1;
    return decal;
}

void FXManager::ReleaseModelDecal(ModelDecal* decal) {
    // A record taken but never painted has no engine id, so there is nothing to remove from the
    // model.
    if (decal->m_hModel && decal->m_Id != kNoModelDecal) g_pEngine->RemoveModelDecal(decal->m_hModel, decal->m_Id);
    decal->m_hModel = nullptr;
    decal->m_Id = kNoModelDecal;
    decal->m_Value = -1;
    MoveToTail(m_ModelDecals, m_FreeModelDecals, decal->m_pNode);
}

void FXManager::RemoveModelDecalsOf(ObjectHandle model) {
    for (LinkedListNode* node = m_ModelDecals.m_pHead; node;) {
        LinkedListNode* next = node->m_pNext;
        ModelDecal* decal = DataOf<ModelDecal>(node);
        // Takes only decals that carry a value, as the digits do; one on the same model with the
        // value -1 stays.
        if (decal->m_hModel == model && decal->m_Value != -1) ReleaseModelDecal(decal);
        node = next;
    }
}

// Paints a number as two glyphs, tens and units, each with its own model decal: 47 uses frames 4
// and 7, and 5 uses frames 0 and 5.
void FXManager::AddLCDNumbersToModel(ObjectHandle model, uint16_t tensX, uint16_t tensY, uint16_t unitsX,
                                     uint16_t unitsY, float size, int32_t value) {
    // A value outside 0-99 has no two glyphs.
    if (!model || value < 0 || value > 99 || !m_pTable) return;
    // The previous digits go first, or the new ones would be painted over them.
    RemoveModelDecalsOf(model);
    ModelDecal* tens = GetModelDecal();
    if (!tens) return;
    // Model and value are set before the checks below can return, so the next RemoveModelDecalsOf
    // finds this record and frees it even though nothing was painted.
    tens->m_hModel = model;
    tens->m_Value = value;
    uint32_t width = 0, height = 0;
    if (g_pEngine->GetModelTextureSize(model, 0, &width, &height) != RESULT_OK || !width || !height) {
        KN_FX_REPORT("ERROR: Theres a problem with a texture on a model that is to be decaled!(FXManager::AddLCDNumbersToModel)");
        return;
    }
    const PlayerDamageAnim* glyphs =
        g_pClientShell ? g_pClientShell->m_PlayerDamage.GetDamageAnim(kCountDownAnim) : nullptr;
    // Ten frames are required because the digits index them from 0 to 9.
    if (!glyphs || glyphs->m_FrameCount < 10 || !glyphs->m_pFrames) {
        KN_FX_REPORT("ERROR: No count down decal animation!(FXManager::AddLCDNumbersToModel)");
        return;
    }
    tens->m_Id = AddDigitDecal(model, glyphs->m_pFrames[value / 10], tensX, tensY, size, width, height);
    ModelDecal* units = GetModelDecal();
    if (!units) return;
    units->m_hModel = model;
    units->m_Value = value;
    units->m_Id = AddDigitDecal(model, glyphs->m_pFrames[value % 10], unitsX, unitsY, size, width, height);
}

// One glyph centred at a texel position: the engine's decal id, or kNoModelDecal.
uint32_t FXManager::AddDigitDecal(ObjectHandle model, const uint16_t* glyph, uint16_t x, uint16_t y, float size,
                                  uint32_t width, uint32_t height) {
    ModelDecalRecord record;
    record.m_hModel = model;
    record.m_pTexture = kCountDownTexture;
    // Texels become fractions of a texture taken as 256 by 32: an edge at texel 64 across becomes
    // 0.25.
    record.m_Source[0] = glyph[0] / 256.0f;
    record.m_Source[1] = glyph[1] / 32.0f;
    record.m_Source[2] = glyph[2] / 256.0f;
    record.m_Source[3] = glyph[3] / 32.0f;
    // The fifth and sixth numbers less the left and top edges give the half extents. With 8 and 0
    // across and a size of 1.5, the half width is 12; centred at 100 on a skin 256 wide, the glyph
    // spans 88 to 112, or 0.34375 to 0.4375.
    const float halfWidth = size * (static_cast<float>(glyph[4]) - glyph[0]);
    const float halfHeight = size * (static_cast<float>(glyph[5]) - glyph[1]);
    record.m_Target[0] = (x - halfWidth) / static_cast<float>(width);
    record.m_Target[1] = (y - halfHeight) / static_cast<float>(height);
    record.m_Target[2] = (x + halfWidth) / static_cast<float>(width);
    record.m_Target[3] = (y + halfHeight) / static_cast<float>(height);
    const uint32_t id = g_pEngine->AddModelDecal(record);
    // The caller stores this id as it is, and ReleaseModelDecal later skips the engine call for
    // it.
    if (id == kNoModelDecal) KN_FX_REPORT("ERROR: BD_MAX_NUM_DECALS_REACHED!(FXManager::AddLCDNumbersToModel)");
    return id;
}
