// Explosives, hits and the camera shake: the records of thrown and planted
// explosives with their glows, loops, bounce sounds and countdown digits;
// detonations with their blast, sound, scorch and shake; flashes and
// deafness; hits with blood or a puff, an indicator and a view kick.
#include <algorithm>
#include <cmath>

#include "clientshell/fx_internal.h"
#include "clientshell/fx_manager.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/hud.h"
#include "clientshell/kn_sound.h"
#include "clientshell/player_client.h"
#include "common/message_ids.h"
#include "common/util.h"

namespace {

using namespace fx_shared;

void KickView(float duration, float pitch, float yaw, float roll) {
    if (g_pClientShell) g_pClientShell->GetPlayerView().AddKick(duration, pitch, yaw, roll, 0.0f, true, 1);
}

// Explosive kinds as the server numbers them.
constexpr int32_t kKindFrag = 0, kKindSmoke = 1, kKindGas = 2, kKindFlash = 3, kKindBomb = 4, kKindLaw = 5;
constexpr int32_t kKindBounce = 6, kKindTimedC4 = 7, kKindC4 = 8;

constexpr float kShakeRadiusScale = 3500.0f;
constexpr float kLawShakeRadiusScale = 2800.0f;
constexpr float kShakeAmplitudeScale = 10.0f;
constexpr float kShakeStep = 0.1f;
constexpr float kScorchReach = 100.0f;
constexpr float kScorchMinSpeed = 50.0f;
constexpr float kBounceDot = 0.85f;
constexpr float kBounceSoundGap = 0.25f;
constexpr float kFirstTick = 0.2f;
// A countdown byte's whole range: a frame later than this has run any down.
constexpr int32_t kCountdownMost = 255;
constexpr float kHitKickLength = 0.35f;
constexpr float kHitKickGap = 0.5f;

// The detonation table's row of a kind; -1 for kinds without one.
int32_t GrenadeRowOf(int32_t kind) {
    switch (kind) {
    case kKindFrag: return 0;
    case kKindFlash: return 1;
    case kKindBomb: return 2;
    case kKindLaw: return 3;
    case kKindBounce: return 4;
    case kKindC4: return 5;
    case kKindTimedC4: return 6;
    default: return -1;
    }
}

bool HasDigits(int32_t kind) { return kind == kKindBomb || kind == kKindTimedC4; }

// Texel places of the two digits and their size.
struct DigitPlaces {
    uint16_t tensX, tensY, unitsX, unitsY;
    float size;
};
constexpr DigitPlaces kTimedC4Digits = {30, 49, 38, 49, 0.5025f};
constexpr DigitPlaces kBombFirstDigits = {117, 6, 124, 6, 0.25f};
constexpr DigitPlaces kBombLaterDigits = {118, 7, 124, 7, 0.3f};

// A hit effect: its sound (a second one a random step on), the indicator's
// strength, the view kick in degrees and the effect shown with blood off.
struct HitRow {
    int32_t effect;
    int32_t sound;
    int32_t soundSpread;  // 1: the sound or the next, at random
    float strength;
    float kick;
    int32_t bloodlessEffect;  // -1: the same effect
};
constexpr HitRow kHitRows[] = {
    {329, 15, 1, 45.0f, 15.000001f, 388}, {331, 17, 1, 65.0f, 20.0f, 393}, {333, 9, 1, 100.0f, 15.000001f, 393},
    {337, 19, 0, 10.0f, 10.0f, 394},      {388, 11, 1, 20.0f, 17.5f, -1},  {393, 13, 1, 30.0f, 22.5f, -1},
    {394, 20, 0, 10.0f, 11.25f, -1},
};

const HitRow* HitRowOf(int32_t effect) {
    for (const HitRow& row : kHitRows)
        if (row.effect == effect) return &row;
    return nullptr;
}

Vector3 VelocityOf(ObjectHandle object) {
    Vector3 velocity;
    if (g_pEnginePhysics->GetVelocity(object, &velocity) != RESULT_OK) return Vector3();
    if (!std::isfinite(velocity.x) || !std::isfinite(velocity.y) || !std::isfinite(velocity.z)) return Vector3();
    return velocity;
}

bool IsZero(const Vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

Vector3 Unit(Vector3 v) {
    v.SetLength(1.0f);
    return v;
}

double RandomUnit() { return static_cast<double>(UTIL_Random()) / 4294967296.0; }

float Now() { return g_pEngine->GetTime(); }

}  // namespace

const FXPlayerCalls kFXPlayerLayer = {KnSound_CreateLoopAt, KnSound_MoveLoop, KnSound_StartDeafness,
                                      KnSound_GetGameSoundLength, KickView};
FXPlayerCalls g_FXPlayer = kFXPlayerLayer;

// ---------------------------------------------------------------------------
// Records

ObjectFXRecord* FXManager::FindObjectFXRecord(ObjectHandle object) {
    for (LinkedListNode* node = m_ObjectFX.m_pHead; node; node = node->m_pNext)
        if (DataOf<ObjectFXRecord>(node)->m_hObject == object) return DataOf<ObjectFXRecord>(node);
    return nullptr;
}

void FXManager::PaintCountdown(ObjectFXRecord* record, bool everySecond) {
    const DigitPlaces& at = record->m_Kind == kKindTimedC4 ? kTimedC4Digits
                            : everySecond                  ? kBombLaterDigits
                                                           : kBombFirstDigits;
    AddLCDNumbersToModel(record->m_hObject, at.tensX, at.tensY, at.unitsX, at.unitsY, at.size, record->m_Countdown);
}

// Asks the server how long the planted item has left (its answer is message 44).
void FXManager::SendTimeLeftRequest(ObjectHandle object) {
    EngineMessage* message = nullptr;
    if (g_pEngineCommon->CreateMessage(&message) != RESULT_OK || !message) return;
    message->WriteObject(object);
    g_pEngine->SendMessageObject(message, MID_ITEM_TIME_LEFT, 1);
    message->Release();
}

void FXManager::CreateBombFX(EngineMessage* reader, ObjectHandle object) {
    if (!object || !reader) return;
    const int32_t kind = reader->ReadWord();
    const int32_t countdown = HasDigits(kind) ? reader->ReadByte() : -1;
    if (reader->IsOverrun() || !m_pTable) return;
    // A repeated plant keeps the item's one record and its effects; only the countdown is taken.
    // The server's projectiles are pooled: one launched again within a frame
    // was never seen hidden. A launch of another kind, or after its cloud went
    // off, is a new flight: what the last one showed goes first.
    if (ObjectFXRecord* planted = FindObjectFXRecord(object)) {
        if (planted->m_Kind != kind || planted->m_WentOff) {
            RemoveFXOfObject(object);
        } else {
            // A flight of the same kind may have begun in another direction:
            // the turn from the last one is no bounce.
            planted->m_Direction = Unit(VelocityOf(object));
            planted->m_NextBounceTime = 0.0f;
            if (HasDigits(kind)) {
                planted->m_Countdown = countdown;
                PaintCountdown(planted, false);
                planted->m_NextTick = Now() + kFirstTick;
            }
            return;
        }
    }
    ObjectFXRecord* record = TakeObjectFXRecord();
    if (!record) return;
    record->m_hObject = object;
    record->m_Kind = kind;
    record->m_Countdown = -1;
    record->m_NextBounceTime = 0.0f;
    record->m_Direction = Unit(VelocityOf(object));

    SpriteFXRequest request;
    request.m_Flags = kFXPrimary | kFXAttached;
    request.m_Pos = UTIL_ObjectPos(object);
    request.m_hObject = object;
    switch (kind) {
    case kKindLaw:
        record->m_pLoop = g_FXPlayer.createLoopAt(35, request.m_Pos);
        request.m_Sfx = 139;
        CreateSpriteFX(request);
        break;
    case kKindBounce:
        request.m_Sfx = 360;
        CreateSpriteFX(request);
        break;
    case kKindBomb:
    case kKindTimedC4:
    case kKindC4:
        request.m_Sfx = kind == kKindBomb ? 53 : 196;
        request.m_Node = 0;
        if (!CreateSpriteFX(request)) g_pEngine->ConsolePrint("ERROR, BOMB FX FAILED");
        if (kind != kKindC4) SendTimeLeftRequest(object);
        break;
    default: break;
    }
    if (HasDigits(kind)) {
        record->m_Countdown = countdown;
        PaintCountdown(record, false);
        record->m_NextTick = Now() + kFirstTick;
    }
}

void FXManager::AddLCDCountdown(EngineMessage* reader) {
    if (!reader) return;
    ObjectHandle object = reader->ReadObject();
    const int32_t value = reader->ReadByte();
    if (reader->IsOverrun() || !object) return;
    ObjectFXRecord* record = FindObjectFXRecord(object);
    if (!record || !HasDigits(record->m_Kind)) return;
    record->m_Countdown = value;
    PaintCountdown(record, false);
    record->m_NextTick = Now() + kFirstTick;
}

// With two bombs planted, the defused one is the one whose glow and digits go.
// A message without the bomb (as a server that names none sends it) takes the
// first bomb's record.
void FXManager::RemoveBombFX(EngineMessage* reader) {
    ObjectHandle bomb = reader ? reader->ReadObject() : nullptr;
    const bool named = reader && !reader->IsOverrun();
    if (named && !bomb) return;
    for (LinkedListNode* node = m_ObjectFX.m_pHead; node; node = node->m_pNext) {
        ObjectFXRecord* record = DataOf<ObjectFXRecord>(node);
        if (record->m_Kind != kKindBomb || (named && record->m_hObject != bomb)) continue;
        RemoveModelDecalsOf(record->m_hObject);
        ReleaseObjectFXRecord(record);
        return;
    }
}

void FXManager::UpdateObjectFX() {
    const float now = m_Now;
    for (LinkedListNode* node = m_ObjectFX.m_pHead; node;) {
        LinkedListNode* next = node->m_pNext;
        ObjectFXRecord* record = DataOf<ObjectFXRecord>(node);
        node = next;
        uint32_t flags = 0;
        const bool shown = g_pEngineCommon->GetObjectFlags(record->m_hObject, 0, &flags) == RESULT_OK &&
                           (flags & OF_VISIBLE);
        if (!shown && record->m_Kind != kKindBomb) {
            ReleaseObjectFXRecord(record);
            continue;
        }
        if (HasDigits(record->m_Kind) && now >= record->m_NextTick) {
            // One step for each second passed, on the beat of the first: a
            // late or long frame leaves the digits no later than the fuse.
            const float late = now - record->m_NextTick;
            const bool behind = late < static_cast<float>(kCountdownMost);
            const int32_t steps = behind ? 1 + static_cast<int32_t>(late) : kCountdownMost;
            if (record->m_Countdown > 0) record->m_Countdown = std::max(0, record->m_Countdown - steps);
            if (record->m_Countdown >= 0) PaintCountdown(record, true);
            record->m_NextTick = behind ? record->m_NextTick + static_cast<float>(steps) : now + 1.0f;
        }
        const Vector3 velocity = VelocityOf(record->m_hObject);
        if (IsZero(velocity)) {
            record->m_Direction = Vector3();
            continue;
        }
        const Vector3 pos = UTIL_ObjectPos(record->m_hObject);
        if (record->m_pLoop && !g_FXPlayer.moveLoop(record->m_pLoop, pos)) record->m_pLoop = nullptr;
        const Vector3 direction = Unit(velocity);
        if (!IsZero(record->m_Direction) && direction.Dot(record->m_Direction) < kBounceDot &&
            now > record->m_NextBounceTime) {
            g_FXSound.playGameSound(31, &pos);
            record->m_NextBounceTime = now + kBounceSoundGap;
        }
        record->m_Direction = direction;
    }
}

// ---------------------------------------------------------------------------
// Detonations

void FXManager::DetonateGrenade(EngineMessage* reader) {
    if (!reader) return;
    ObjectHandle object = reader->ReadObject();
    const int32_t kind = reader->ReadWord();
    const bool cloud = kind == kKindSmoke || kind == kKindGas;
    const int32_t cloudEffect = cloud ? reader->ReadWord() : 0;
    if (reader->IsOverrun() || !object || !m_pTable) return;
    const int32_t row = GrenadeRowOf(kind);
    if (!cloud && (row < 0 || row >= m_GrenadeRowCount)) return;

    ObjectFXRecord* record = FindObjectFXRecord(object);
    if (!record) {
        record = TakeObjectFXRecord();
        if (!record) return;
        record->m_hObject = object;
        record->m_Kind = kind;
    }

    SpriteFXRequest request;
    request.m_Flags = kFXPrimary;
    request.m_Pos = UTIL_ObjectPos(object);
    request.m_Normal = Vector3(0.0f, 1.0f, 0.0f);
    request.m_hObject = object;
    const Vector3 at = request.m_Pos;
    if (cloud) {
        request.m_Sfx = cloudEffect;
        request.m_Flags |= kFXAttached;
        g_FXSound.playGameSound(37, &at);
        if (record->m_pLoop) g_FXSound.destroyLoop(record->m_pLoop);
        record->m_pLoop = g_FXPlayer.createLoopAt(36, at);
        record->m_WentOff = 1;
        CreateSpriteFX(request);
        return;  // the record stays with the cloud
    }

    const GrenadeFXInfo& g = m_pGrenadeTable[row];
    request.m_Sfx = g.m_EffectId;
    float shakeRadius = g.m_RadiusFactor * kShakeRadiusScale;
    int32_t sound = 30;
    Vector3 scorch;  // zero: no scorch search
    switch (kind) {
    case kKindFlash: sound = 32; break;
    case kKindBomb:
        sound = 33;
        RemoveModelDecalsOf(object);
        break;
    case kKindLaw:
    case kKindBounce: {
        if (kind == kKindLaw) {
            sound = 34;
            if (record->m_pLoop) g_FXSound.destroyLoop(record->m_pLoop);
            record->m_pLoop = nullptr;
            shakeRadius = g.m_RadiusFactor * kLawShakeRadiusScale;
        }
        const Vector3 velocity = VelocityOf(object);
        if (velocity.Length() > kScorchMinSpeed) scorch = Unit(velocity);
        break;
    }
    case kKindTimedC4:
    case kKindC4: {
        if (kind == kKindTimedC4) {
            sound = 51;
            RemoveModelDecalsOf(object);
        } else {
            const auto ms = static_cast<int64_t>(static_cast<double>(Now()) * 1000.0);
            sound = ms % 2 == 0 ? 53 : 52;
        }
        Rotation rotation;
        g_pEngine->GetObjectRotation(object, &rotation);
        Vector3 right, up, forward;
        g_pEngineMath->GetRotationVectors(rotation, &right, &up, &forward);
        scorch = up * -1.0f;
        break;
    }
    default: break;
    }
    g_FXSound.playGameSound(sound, &at);
    ShakeCamera(at, shakeRadius, g.m_AmplitudeFactor * kShakeAmplitudeScale);

    if (!IsZero(scorch)) {
        SegmentQuery query;
        query.m_From = at;
        query.m_To = at + scorch * kScorchReach;
        query.m_Flags = 7;
        query.m_FilterFn = UTIL_RayFilterEffectObject;
        query.m_PolyFilterFn = UTIL_RayFilterEffectPoly;
        SegmentHit hit;
        if (g_pEngine->IntersectSegment(query, &hit) && hit.m_hPoly != NO_POLY) {
            request.m_Pos = hit.m_Point;
            request.m_Poly = hit.m_hPoly;
        }
    }
    CreateSpriteFX(request);
    ReleaseObjectFXRecord(record);
}

// ---------------------------------------------------------------------------
// Flash, deafness and the camera shake

void FXManager::FlashScreen(uint8_t flash) {
    const float t = static_cast<float>(flash) / 255.0f * 10.0f;
    float hold = t, fade = t;
    // A second flash does not cut short a white flash still on the screen
    // (a weak one from behind would end a full one at once): the white holds
    // until the later of the two holds ends and fades out by the later end.
    // A flash of 0 (a blast hidden behind cover) shows nothing: it leaves the
    // running white as it is rather than lift a fading one back to full.
    HudFlashRamp running;
    const float now = Now();
    if (HUD_WhiteFlashShowing(&running)) {
        if (!(t > 0.0f)) return;
        const float holdEnd = std::fmax(running.startTime, now + t);
        const float fadeEnd = std::fmax(running.endTime, now + 2.0f * t);
        hold = holdEnd - now;
        fade = fadeEnd - holdEnd;
    }
    HUD_Flash(0xffffffu, 255, 0, hold, fade);
}

void FXManager::Deafen(uint8_t deafness) {
    // A blast that does not deafen (a flash grenade out of its deafening
    // reach sends 0) leaves a running deafness alone: the sound layer takes
    // (0, 0) as the order to stop it.
    if (deafness == 0) return;
    const float s = static_cast<float>(deafness) / 255.0f;
    g_FXPlayer.startDeafness(static_cast<int32_t>(s * 1000.0f), s);
}

void FXManager::ShakeCamera(const Vector3& pos, float radius, float amplitude) {
    // The server's radius and place come as read: 0 would divide by zero.
    if (!(radius > 0.0f) || !std::isfinite(radius) || !std::isfinite(amplitude) || !std::isfinite(pos.x) ||
        !std::isfinite(pos.y) || !std::isfinite(pos.z) || !g_pClientShell)
        return;
    const ObjectHandle camera = g_pClientShell->GetCamera();
    const Vector3 from = camera ? UTIL_ObjectPos(camera) : g_pClientShell->GetPlayerView().GetCameraPos();
    const Vector3 offset = from - pos;
    const float e = std::fmin(1.0f, offset.Dot(offset) / (radius * radius));
    const float g = 1.0f - e;
    if (!(g > 0.0f)) return;
    m_ShakeTime = 0.4f + e + static_cast<float>(RandomUnit() * 0.1);
    m_ShakeStep = kShakeStep;
    m_ShakeSign = 1.0f;
    const float swing = (4.0f * g + 1.0f + static_cast<float>(RandomUnit())) * 0.017453292f;
    m_ShakeRoll = -1.5f * g * swing;
    m_ShakeYaw = swing * g * amplitude;
}

void FXManager::UpdateCameraShake() {
    m_ShakeStep += m_Preset.m_Time;
    if (!(m_ShakeTime > 0.0f) || m_ShakeStep < kShakeStep) return;
    m_ShakeTime -= kShakeStep;
    m_ShakeStep -= kShakeStep;
    g_FXPlayer.addKick(kShakeStep, 0.0f, m_ShakeSign * m_ShakeYaw, m_ShakeSign * m_ShakeRoll);
    m_ShakeRoll *= 0.85f;
    m_ShakeYaw *= 0.5f;
    m_ShakeSign = -m_ShakeSign;
}

// ---------------------------------------------------------------------------
// Hits

void FXManager::CreateHitFX(EngineMessage* reader, int32_t own) {
    if (!reader) return;
    const int32_t effect = reader->ReadWord();
    const Vector3 pos = reader->ReadVectorB();
    Vector3 direction;
    UTIL_ReadDirection(reader, &direction);
    if (reader->IsOverrun()) return;
    if (!std::isfinite(pos.x) || !std::isfinite(pos.y) || !std::isfinite(pos.z)) {
        g_pEngine->ConsolePrint("Hit effect dropped: its place is not a point");
        return;
    }
    if (!g_pClientShell) return;
    // An id outside the table still shows its effect and a faint indicator;
    // it has no sound and gives no kick.
    const HitRow* row = HitRowOf(effect);
    const HitRow other = {effect, -1, 0, 0.0f, 0.0f, -1};
    const bool known = row != nullptr;
    if (!known) row = &other;

    const int32_t r = static_cast<int32_t>(UTIL_Random() & 1u);
    if (known) g_FXSound.playGameSound(row->sound + row->soundSpread * r, &pos);
    SpriteFXRequest request;
    request.Reset();
    request.m_Pos = pos;
    request.m_Normal = direction;
    request.m_Sfx = row->effect;
    if (row->bloodlessEffect >= 0 && !g_pClientShell->GetGameSettings().m_BloodSpray) request.m_Sfx = row->bloodlessEffect;
    CreateSpriteFX(request);
    if (own != 1) return;

    PlayerClient* player = g_pClientShell->GetPlayerClient();
    if (!player) return;
    Vector3 forward;
    player->GetForward(&forward);
    float pitch = 0.0f, hitYaw = 0.0f, viewYaw = 0.0f;
    FX_GetDirectionAngles(direction, &pitch, &hitYaw);
    FX_GetDirectionAngles(forward, &pitch, &viewYaw);
    float h = hitYaw - viewYaw;
    if (h < 0.0f) h += 360.0f;
    if (h >= 360.0f) h -= 360.0f;

    if (g_pClientShell->GetGameSettings().m_HitPlayerIndicator && m_FreeIndicators.m_pHead) {
        LinkedListNode* node = m_FreeIndicators.m_pHead;
        DataOf<DamageIndicator>(node)->Init(row->strength, -h);
        MoveToTail(m_FreeIndicators, m_Indicators, node);
    }

    const float now = Now();
    if (!known || player->GetLifeState() != 3 || now < m_NextHitKickTime) return;
    const float o = row->kick;
    const float f = std::fmod(h, 90.0f) / 90.0f;
    float kickPitch = 0.0f, kickRoll = 0.0f;
    if (h < 90.0f) {
        kickPitch = o * (1.0f - f);
        kickRoll = -o * f;
    } else if (h < 180.0f) {
        kickPitch = -o * f;
        kickRoll = -o * (1.0f - f);
    } else if (h < 270.0f) {
        kickPitch = -o * (1.0f - f);
        kickRoll = o * f;
    } else {
        kickPitch = o * f;
        kickRoll = o * (1.0f - f);
    }
    g_FXPlayer.addKick(kHitKickLength, kickPitch * kDegToRad, 0.0f, kickRoll * kDegToRad);
    m_NextHitKickTime = now + kHitKickGap;
}
