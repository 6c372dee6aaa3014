#include "common/gun_base.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/character_base.h"
#include "common/engine_binding.h"
#include "common/surface_table.h"
#include "common/user_flags.h"
#include "common/util.h"

#if defined(KN_CLIENT_BUILD)
#include "common/client_services.h"
#endif

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegToRad = kPi / 180.0f;
constexpr float kRadToDeg = 180.0f / kPi;
constexpr float kEuler = 2.71828f;

constexpr float kMaxRange = 35433.0f;
constexpr float kSegmentLength = 5118.1f;
constexpr float kMinRemainingRange = 787.4f;  // 10 m
constexpr uint32_t kShotQueryFlags = 7;

constexpr int32_t kGunG11 = 23;
constexpr float kG11BurstInterval = 0.027f;
constexpr int32_t kLifeStateAlive = 3;

// Command flags the gun reads.
constexpr uint32_t kCmdJump = 0x10;
constexpr uint32_t kCmdCrouch = 0x80;
constexpr uint32_t kCmdRun = 0x200;
constexpr uint32_t kCmdMoveKeys = 0x63;  // forward, back, strafe left and right
#if defined(KN_SERVER_BUILD)
constexpr uint32_t kCmdAnyMovement = 0x873;
#endif

// Item states and ids of the worn vision devices.
constexpr int32_t kItemStateWorn = 7;

constexpr uint32_t kScopeBits[] = {kAttachScope3x3, kAttachScope3x5, kAttachScope3x8,
                                   kAttachScope3x10, kAttachScope4x12, kAttachScope4x15};
constexpr int32_t kScopeZoom[][2] = {{3, 3}, {3, 5}, {3, 8}, {3, 10}, {4, 12}, {4, 15}};
constexpr int kMaxScopePieces = 3;

#if defined(KN_SERVER_BUILD)
constexpr float kServerSingleIntervalFactor = 0.9f;
constexpr float kServerHandCycledFactor = 0.85f;
constexpr float kServerReloadFactor = 0.85f;
constexpr float kServerModeChangeFactor = 0.9f;
constexpr float kServerDeployFactor = 0.7f;
constexpr float kRiseCrouched = 7.5f;
constexpr float kRiseStanding = 4.5f;
constexpr uint32_t kClearedModelFlags1 = 0;
#else
constexpr float kRiseCrouched = 6.0f;
constexpr float kRiseStanding = 3.0f;
constexpr uint32_t kClearedModelFlags1 = 32;
constexpr uint32_t kClientModelFlag20 = 0x20;  // object flag of a client model whose row asks for it
constexpr int32_t kLocalPlayerKind = 2;
#endif

bool IsFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float RandomFraction() { return static_cast<float>(static_cast<double>(UTIL_Random()) / 4294967296.0); }

// A surface type without a row stops bullets like "Generic".
float PenetrationFactor(uint32_t surfaceType) {
    const SurfaceInfo* row = FindSurface(surfaceType);
    return row ? row->m_PenetrationFactor : 1.0f;
}

struct ShotFilter {
    ObjectHandle shooter = nullptr;
    bool inside = false;
};


bool ShotObjectFilter(ObjectHandle object, void* user) {
    const auto* filter = static_cast<const ShotFilter*>(user);
    const uint32_t userFlags = g_pEngine->GetObjectUserFlags(object);
    if (filter->inside) return (userFlags & UF_SOLID_MODEL) == 0;
    if (object == filter->shooter || (userFlags & UF_SHOTS_PASS)) return false;
    if (userFlags & UF_SOLID_MODEL) return true;
    uint32_t flags = 0;
    g_pEngineCommon->GetObjectFlags(object, 0, &flags);
    return (flags & OF_SOLID) != 0;
}

bool CastShot(const Vector3& from, const Vector3& to, ShotFilter* filter, SegmentHit* info) {
    SegmentQuery query;
    query.m_From = from;
    query.m_To = to;
    query.m_Flags = kShotQueryFlags;
    query.m_FilterFn = &ShotObjectFilter;
    query.m_PolyFilterFn = &UTIL_RayFilterPenetrable;
    query.m_pUserData = filter;
    return g_pEngine->IntersectSegment(query, info);
}

void HidePiece(ObjectHandle object, const char* name) {
    ModelPiece piece = NO_MODEL_PIECE;
    if (object == nullptr || g_pEngineModel->FindPiece(object, name, &piece) != RESULT_OK) return;
    g_pEngineModel->SetPieceHidden(object, piece, true);
}

void ShowPiece(ObjectHandle object, const char* name, bool shown) {
    ModelPiece piece = NO_MODEL_PIECE;
    if (object == nullptr || g_pEngineModel->FindPiece(object, name, &piece) != RESULT_OK) return;
    g_pEngineModel->SetPieceHidden(object, piece, !shown);
}

#if defined(KN_CLIENT_BUILD)
// The first-person model: the first "w_" or "W_" of the path becomes "v_".
void ToViewModelPath(char* path) {
    for (char* p = path; p[0] != '\0' && p[1] != '\0'; ++p) {
        if ((p[0] == 'w' || p[0] == 'W') && p[1] == '_') {
            p[0] = 'v';
            return;
        }
    }
}
#endif

}  // namespace

Vector3 UTIL_ProjectPoint(const Matrix4& m, const Vector3& p) {
    Vector3 out(m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
                m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
                m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]);
    const float w = m.m[3][0] * p.x + m.m[3][1] * p.y + m.m[3][2] * p.z + m.m[3][3];
    if (w != 0.0f && w != 1.0f) out = out * (1.0f / w);
    return out;
}

#if defined(KN_SERVER_BUILD)
GunBase::GunBase() : ItemBase(1) {
#else
GunBase::GunBase(bool createModel) : ItemBase(createModel) {
#endif
    m_Kind = ITEM_KIND_GUN;
    GunTable::Bind();
}

// ---------------------------------------------------------------------------
// Small helpers

bool GunBase::FiresFromMagazine() const {
    const GunInfo* row = GetRow();
    return row && (GetTableFlags() & kGunFlagOpenMagazine);
}

int32_t GunBase::GetClipSize() const {
    const GunInfo* row = GetRow();
    if (!row) return 0;
    return (m_AttachmentWord & kAttachMagazineA) ? row->m_RoundsExt : row->m_RoundsStd;
}

void GunBase::ChamberRound() {
    m_Chambered = 1;
    if (!FiresFromMagazine()) --m_Magazine;
}

void GunBase::TakeRound() {
    if (m_Magazine > 0) {
        --m_Magazine;
        if (FiresFromMagazine() && m_Magazine == 0) m_Chambered = 0;
    } else {
        m_Chambered = 0;
        StopFiring();
    }
}

template <class Fn>
void GunBase::CallHook(Fn hook) {
    m_InCallback = 1;
    hook();
    m_InCallback = 0;
}

float GunBase::RecoilBase() const {
    const GunInfo* row = GetRow();
    if (!row) return 0.0f;
    if (static_cast<int32_t>(m_TableIndex) == kGunG11 && m_FireMode == GUN_MODE_BURST) {
        return m_BurstCounter != 0 ? 0.1f : 0.7f;
    }
    return row->m_Recoil;
}

bool GunBase::IsUnsteadyHeavyGun() const {
    const GunInfo* row = GetRow();
    if (!row || !m_pOwner) return false;
    if (row->m_Class != GUN_CLASS_MG && row->m_Class != GUN_CLASS_SNIPER) return false;
    const uint32_t cmd = m_pOwner->GetCommandFlags();
    return (cmd & kCmdJump) || ((cmd & kCmdRun) && (cmd & kCmdMoveKeys));
}

float GunBase::DamageAt(float energy, float distance) const {
    const GunInfo* row = GetRow();
    if (!row) return 0.0f;
    const float silencer = (m_AttachmentWord & kAttachSilencer) ? 0.9f : 1.0f;
    const float x = distance / kMaxRange * m_Falloff * 6.5f;
    return row->m_Damage * silencer * 100.0f * energy / std::pow(kEuler, x * x);
}

// ---------------------------------------------------------------------------
// Setting the gun

void GunBase::SetItemId(uint32_t id) { SetItem(id, 0); }

uint32_t GunBase::GetTableFlags() const { return GunTable::GetFlags(m_TableIndex); }

uint16_t GunBase::GetPrice(uint32_t id) const { return GunTable::GetPrice(id); }

void GunBase::EnableReload(bool enabled) {
    m_AttachmentWord = enabled ? (m_AttachmentWord & ~kAttachReloadBlocked) : (m_AttachmentWord | kAttachReloadBlocked);
}

void GunBase::EnableFireModeChange(bool enabled) {
    m_AttachmentWord =
        enabled ? (m_AttachmentWord & ~kAttachFireModeBlocked) : (m_AttachmentWord | kAttachFireModeBlocked);
}

void GunBase::EnableTrigger(bool enabled) {
    m_AttachmentWord =
        enabled ? (m_AttachmentWord & ~kAttachTriggerBlocked) : (m_AttachmentWord | kAttachTriggerBlocked);
}

// An id without a gun row (35-63, and every equipment id) is set like 255,
// so that no later row read leaves the table.
static bool HasGunRow(uint32_t id) {
    return ItemKindOfId(id) == ITEM_KIND_GUN && GunTable::Get(ItemRowOfId(id)) != nullptr;
}

bool GunBase::SetItem(uint32_t id, uint16_t word) {
    if (!HasGunRow(id)) id = ITEM_NOTHING;
    ItemBase::SetItemId(id);
    m_AttachmentWord = word;
    if (!MountAttachments()) return false;
    const GunInfo* row = GetRow();
    const bool extended = (m_AttachmentWord & kAttachMagazineA) != 0;
    const int32_t clips = extended ? row->m_ClipsExt : row->m_ClipsStd;
    const int32_t rounds = extended ? row->m_RoundsExt : row->m_RoundsStd;
    const int32_t total = clips * rounds;
    if (rounds < total) {
        m_Magazine = rounds;
        m_Spare = total - rounds;
    } else {
        m_Magazine = total;
        m_Spare = 0;
    }
    m_Chambered = 0;
    return true;
}

bool GunBase::SetItemWithAmmo(uint32_t id, uint16_t word, int32_t magazine, int32_t spare) {
    if (!HasGunRow(id)) id = ITEM_NOTHING;
    ItemBase::SetItemId(id);
    m_AttachmentWord = word;
    if (!MountAttachments()) return false;
    const GunInfo* row = GetRow();
    const bool extended = (m_AttachmentWord & (kAttachMagazineA | kAttachMagazineB)) != 0;
    const int32_t clips = extended ? row->m_ClipsExt : row->m_ClipsStd;
    const int32_t rounds = extended ? row->m_RoundsExt : row->m_RoundsStd;
    m_Spare = std::min(spare, clips * rounds - rounds);
    if (magazine == 0) {
        m_Magazine = 0;
        m_Chambered = 0;
    } else if (magazine == rounds && !FiresFromMagazine()) {
        m_Magazine = magazine;
        m_Chambered = 0;
    } else {
        m_Chambered = 1;
        m_Magazine = std::max(0, FiresFromMagazine() ? magazine : magazine - 1);
    }
    return true;
}

bool GunBase::MountAttachments() {
    m_Chambered = 0;
    m_Zoom = 0;
    m_Reloading = 0;
    m_ReloadPhase = 0;
    m_ReadyTime = 0.0f;
    m_Now = 0.0f;
    m_Magazine = 0;
    m_Spare = 0;
    m_BurstCounter = 0;
    m_InCallback = 0;
    m_TurnPenalty = 0.0f;

    const ObjectHandle object = ItemObject();
    const GunInfo* row = GetRow();
    if (m_TableIndex == kItemNoRow || row == nullptr) {
        m_AttachmentWord = 0;
        if (object != nullptr) g_pEngineCommon->SetObjectFlags(object, 1, kClearedModelFlags1);
        return false;
    }
    m_Present = 1;
    m_Droppable = 1;

    const bool refresh = (m_AttachmentWord & kAttachRefreshOnly) != 0;
    if (!refresh && object != nullptr) {
        ObjectCreateRecord record;
        std::snprintf(record.m_Filename, sizeof(record.m_Filename), "%s", row->m_Model);
        std::snprintf(record.m_SkinNames[0], sizeof(record.m_SkinNames[0]), "%s", row->m_Skin);
#if defined(KN_CLIENT_BUILD)
        if (m_pOwner != nullptr && m_pOwner->GetKind() == kLocalPlayerKind) {
            ToViewModelPath(record.m_Filename);
            ToViewModelPath(record.m_SkinNames[0]);
            if (GetTableFlags() & kGunFlagHandSkin) {
                const char* handSkin = PlayerDamage::GetViewArmTexture(m_pOwner);
                std::snprintf(record.m_SkinNames[1], sizeof(record.m_SkinNames[1]), "%s", handSkin ? handSkin : "");
            }
        }
#endif
        g_pEngineCommon->SetObjectFilenames(object, &record);
#if defined(KN_CLIENT_BUILD)
        if (GetTableFlags() & kGunFlagClientModel20) ChangeObjectFlags(object, 0, kClientModelFlag20, 0);
#endif
    }

    // The count includes bits the row does not accept: they still cost handling.
    // A refresh counts the fitted ones again, so a re-applied gun handles as before.
    const uint32_t accepted = GetTableFlags() & kGunFlagAttachMask;
    uint32_t word = m_AttachmentWord;
    int count = 0;
    if (word != 0) {
        for (uint32_t bit : {kAttachLaser, kAttachTacLight, kAttachSilencer, kAttachMagazineA, kAttachMagazineB}) {
            if (!(word & bit)) continue;
            ++count;
            if (!(accepted & bit)) word &= ~bit;
        }
        uint32_t keptScope = 0;
        bool anyScope = false;
        for (uint32_t bit : kScopeBits) {
            if (!(word & bit)) continue;
            anyScope = true;
            if (accepted & bit) keptScope = bit;
        }
        if (anyScope) ++count;
        word = (word & ~kAttachScopeMask) | keptScope;
    }
    m_AttachmentWord = static_cast<uint16_t>(word);

    m_FittedCount = count;
    m_Stability = 0.03f * count + row->m_Stability;
    ApplyHandling(*row);

    const float silencer = (m_AttachmentWord & kAttachSilencer) ? 0.9f : 1.0f;
    m_Falloff = 1.0f - (1.3f * row->m_Penetration + row->m_Damage * silencer) / 2.0f;
    if (!(m_Falloff > 0.0f)) m_Falloff = 0.001f;
    const float spread = m_Falloff * 6.5f;
    m_MaxRange = std::min(kMaxRange, kMaxRange * std::sqrt(1.0f / (spread * spread * kEuler * 0.5f)));

    const bool automaticSet = row->m_FireModeSet >= 2 && row->m_FireModeSet <= 4;
    m_FireMode = automaticSet && row->m_Class != GUN_CLASS_PISTOL ? GUN_MODE_AUTOMATIC : GUN_MODE_SINGLE;

    if (!refresh && (GetTableFlags() & kGunFlagBuiltInScope) && !(m_AttachmentWord & kAttachScopeMask)) {
        uint32_t first = 0;
        for (uint32_t bit : kScopeBits) {
            if (accepted & bit) {
                first = bit;
                break;
            }
        }
        if (first == 0) {
            g_pEngine->ConsolePrint("ERROR: No scope is set for the %s yet its supposed to come with one!", row->m_Name);
            return false;
        }
        m_AttachmentWord = static_cast<uint16_t>(m_AttachmentWord | first);
    }

    m_ZoomLevel1 = m_ZoomLevel2 = 0;
    for (int i = 0; i < 6; ++i) {
        if (m_AttachmentWord & kScopeBits[i]) {
            m_ZoomLevel1 = kScopeZoom[i][0];
            m_ZoomLevel2 = kScopeZoom[i][1];
        }
    }

    // Model pieces of the attachments the row accepts.
    const uint32_t fitted = m_AttachmentWord;
    const struct {
        uint32_t bit;
        const char* piece;
    } optional[] = {{kAttachLaser, "laser"}, {kAttachTacLight, "taclight"}, {kAttachSilencer, "silencer"}};
    for (const auto& part : optional) {
        if ((accepted & part.bit) && !(fitted & part.bit)) HidePiece(object, part.piece);
    }
    if (accepted & kAttachMagazineA) {
        HidePiece(object, (fitted & kAttachMagazineA) ? "clip0" : "clip1");
    } else if (accepted & kAttachMagazineB) {
        if (fitted & kAttachMagazineB) {
            HidePiece(object, "clip2");
            m_ReloadPhase = 0;
        } else {
            HidePiece(object, "clip1");
            HidePiece(object, "clip2");
        }
    }
    static const char* const kScopePieces[kMaxScopePieces] = {"scope0", "scope1", "scope2"};
    int scopePiece = 0;
    for (uint32_t bit : kScopeBits) {
        if (!(accepted & bit)) continue;
        if (scopePiece == kMaxScopePieces) {
            g_pEngine->ConsolePrint("ERROR: The %s has more then the maximum number of scopes allowed!", row->m_Name);
            return false;
        }
        if (!(fitted & bit)) HidePiece(object, kScopePieces[scopePiece]);
        ++scopePiece;
    }
    if ((GetTableFlags() & kGunFlagHideHandle) && (fitted & kAttachScopeMask)) HidePiece(object, "handle");
    return true;
}

void GunBase::ApplyHandling(const GunInfo& row) {
    float handling = 1.0f;
    if (m_pOwner != nullptr) {
        const float proficiency = GunTable::GetProficiency(m_pOwner->GetSpecialty(), row.m_Class);
        handling = std::max(1.0f, 1.0f + 0.9f * (1.0f - proficiency));
    }
    m_MovementPenalty = std::min(1.0f, handling * row.m_MovementPenalty + 0.03f * m_FittedCount);
    m_ChamberedReloadTime = handling * row.m_ReloadChambered;
    m_EmptyReloadTime = handling * row.m_ReloadEmpty;
    m_RecoveryRate = (2.0f - m_Stability) * (2.0f - m_MovementPenalty) * 0.8f;
}

// The server sets a bought or spawned gun up before an inventory takes it.
void GunBase::SetOwner(CharacterBase* owner) {
    ItemBase::SetOwner(owner);
    if (const GunInfo* row = GetRow()) ApplyHandling(*row);
}

void GunBase::Reapply() {
    m_Zoom = 0;
    // Through the laser and light hook: on a scoped gun the zoom toggle only leaves the zoom.
    if (m_LightOn) CallHook([this] { ToggleLaserLight(); });
    const uint32_t index = m_TableIndex;
    SetItem(index, static_cast<uint16_t>(m_AttachmentWord | kAttachRefreshOnly));
    m_AttachmentWord = static_cast<uint16_t>(m_AttachmentWord & ~kAttachRefreshOnly);
}

void GunBase::SetAmmo(int32_t magazine, int32_t spare) {
    m_Spare = spare;
    if (FiresFromMagazine()) {
        // The round in the chamber is the magazine's own: an empty count leaves none.
        m_Magazine = magazine;
        if (magazine == 0) m_Chambered = 0;
    } else if (magazine == 0) {
        m_Magazine = 0;
        m_Chambered = 0;
    } else {
        m_Chambered = 1;
        m_Magazine = magazine - 1;
    }
    StopFiring();
}

// ---------------------------------------------------------------------------
// Drawing and stowing

float GunBase::Activate(uint8_t* chambered) {
    if (chambered) *chambered = 0;
    ItemBase::Activate();
    m_Recovery = 1.0f;
    m_Accuracy = 1.0f;
    m_Reloading = 0;
    m_RecoveryTime = 0.0f;
    m_TurnPenalty = 0.0f;
    m_Zoom = 0;
    m_LightOn = 0;
    m_MovementAccuracy = 0.0f;
    m_BurstStart = 0;
    // A gun taken from a dead hand is not put away first: a burst it was firing ends here.
    m_BurstCounter = 0;
    m_ReloadInterrupted = 0;
    m_Now = g_pEngine->GetTime();
    const GunInfo* row = GetRow();
    if (!row) return 0.0f;
    float deploy = row->m_DeployTime;
    if (!m_Chambered && m_Magazine >= 1) {
        ChamberRound();
        if (chambered) *chambered = 1;
        if (row->m_Class != GUN_CLASS_LAUNCHER) deploy += 0.5f;
    }
    m_ReadyTime = m_Now + deploy;
#if defined(KN_SERVER_BUILD)
    return deploy * kServerDeployFactor;
#else
    return deploy;
#endif
}

float GunBase::Deactivate() {
    ItemBase::Deactivate();
    m_BurstCounter = 0;
    m_Reloading = 0;
    m_Zoom = 0;
    if (m_LightOn) CallHook([this] { ToggleLaserLight(); });
    m_Now = g_pEngine->GetTime();
    const GunInfo* row = GetRow();
    const float stow = row ? row->m_StowTime : 0.0f;
    m_ReadyTime = m_Now + stow;
    return stow;
}

void GunBase::SwitchOffLaserLight() {
    if (m_LightOn) CallHook([this] { ToggleLaserLight(); });
}

void GunBase::EndZoom() {
    if (m_Active && m_Zoom != 0) CallHook([this] { OnInput3(); });
}

void GunBase::StopUse() {
    if (!m_Active) return;
    EndZoom();
    if (m_LightOn) CallHook([this] { ToggleLaserLight(); });
}

// ---------------------------------------------------------------------------
// Firing

bool GunBase::StartFiring() {
    const bool previous = m_TriggerHeld != 0;
#if defined(KN_SERVER_BUILD)
    if (m_pOwner == nullptr || m_pOwner->GetClient() == nullptr) return previous;
    m_ReadyTime = 0.0f;
#endif
    m_TriggerHeld = 1;
    return previous;
}

bool GunBase::StopFiring() {
    const bool previous = m_TriggerHeld != 0;
    m_TriggerHeld = 0;
    return previous;
}

void GunBase::PullTrigger(int32_t* code) {
    int32_t result = GUN_NOTHING;
    const GunInfo* row = GetRow();
    const bool blocked = (m_BurstCounter != 0 && !m_InCallback) || (m_AttachmentWord & kAttachTriggerBlocked);
    if (row == nullptr || blocked) {
        if (code) *code = result;
        return;
    }
    m_Now = g_pEngine->GetTime();
#if defined(KN_SERVER_BUILD)
    const float singleInterval = row->m_SingleInterval * kServerSingleIntervalFactor;
    const float handCycledInterval = row->m_AutoInterval * kServerHandCycledFactor;
#else
    const float singleInterval = row->m_SingleInterval;
    const float handCycledInterval = row->m_AutoInterval;
#endif

    if (m_Reloading && (GetTableFlags() & kGunFlagSingleRounds)) {
        if (!m_ReloadInterrupted) {
            m_ReloadInterrupted = 1;
            result = GUN_INTERRUPT_RELOAD;
        }
    } else if (m_Chambered && m_Now >= m_ReadyTime) {
        TakeRound();
        if (m_FireMode == GUN_MODE_SINGLE && !m_TriggerHeld) {
            const bool cycled = (GetTableFlags() & kGunFlagHandCycled) && !m_Chambered;
            m_ReadyTime = m_Now + (cycled ? handCycledInterval : singleInterval);
            result = GUN_FIRED;
        } else {
            if (m_BurstCounter == 0) m_BurstStart = 1;
            if (m_FireMode == GUN_MODE_BURST && m_Chambered) {
                m_BurstCounter = (m_BurstCounter == 0 || m_BurstCounter > 2) ? 2 : m_BurstCounter - 1;
            } else {
                m_BurstCounter = 0;
            }
            const bool g11Burst = static_cast<int32_t>(m_TableIndex) == kGunG11 && m_FireMode == GUN_MODE_BURST;
            const float interval = g11Burst ? kG11BurstInterval : row->m_AutoInterval;
            result = GUN_FIRED;
            if (m_TriggerHeld && m_ReadyTime != 0.0f) {
                const bool late = m_Now - m_ReadyTime >= interval;
                m_ReadyTime += interval;
                if (late) {
#if defined(KN_SERVER_BUILD)
                    // The server catches up through its fire hook: each round
                    // that is still late fires the next one from there.
                    OnInput1();
#else
                    // A long frame fires the rounds it missed at once; a
                    // burst's only those left of it.
                    const bool burst = m_FireMode == GUN_MODE_BURST;
                    while (m_Now - m_ReadyTime > interval && m_Chambered && (!burst || m_BurstCounter > 0)) {
                        TakeRound();
                        if (burst) --m_BurstCounter;
                        m_ReadyTime += interval;
                    }
                    if (!m_Chambered) result = GUN_DRY_FIRE;
#endif
                }
            } else {
                m_ReadyTime = m_Now + interval;
            }
        }
    } else if (!m_Chambered && m_Now >= m_ReadyTime) {
        result = GUN_DRY_FIRE;
        m_ReadyTime = m_Now + (row->m_FireModeSet == 0 ? row->m_AutoInterval : singleInterval);
    }
    if (code) *code = result;
}

// ---------------------------------------------------------------------------
// Reloading

float GunBase::ReloadTime(float normalTime, float magazineBTime) {
    if ((m_AttachmentWord & kAttachMagazineB) && !m_ReloadPhase) {
        m_ReloadPhase = 1;
        return magazineBTime;
    }
    m_ReloadPhase = 0;
    return normalTime;
}

void GunBase::Reload(uint8_t* started) {
    if (started) *started = 0;
    m_Now = g_pEngine->GetTime();
    const GunInfo* row = GetRow();
    if (row == nullptr || m_Now < m_ReadyTime) return;
    StopFiring();
    // A magazine holding more than a clip (counts are set unclamped) counts as full.
    if (m_Reloading || (m_AttachmentWord & kAttachReloadBlocked) || m_Magazine >= GetClipSize() || m_Spare == 0) {
        return;
    }
    float time;
    if (m_Chambered || (GetTableFlags() & (kGunFlagChamberedReload | kGunFlagSingleRounds))) {
        time = ReloadTime(m_ChamberedReloadTime, 1.5f);
    } else {
        time = ReloadTime(m_EmptyReloadTime, 2.5f);
    }
#if defined(KN_SERVER_BUILD)
    time *= kServerReloadFactor;
#endif
    m_ReadyTime = m_Now + time;
    m_Zoom = 0;
    m_Reloading = 1;
    m_BurstCounter = 0;  // the rest of a burst is not fired after the reload
    if (started) *started = 1;
}

// Answers 0 once nothing more can be loaded, so that the reload ends.
int32_t GunBase::ReloadOneRound() {
    const GunInfo* row = GetRow();
    if (row == nullptr || !(GetTableFlags() & kGunFlagSingleRounds)) return 0;
    m_Now = g_pEngine->GetTime();
    if (m_Now < m_ReadyTime) return 0;
    const int32_t clip = row->m_RoundsStd;
    if (m_Spare > 0 && m_Magazine < clip) {
        ++m_Magazine;
        --m_Spare;
    }
    if (m_ReloadInterrupted) return 0;
    m_ReadyTime = m_Now + m_EmptyReloadTime;
    return m_Spare > 0 ? std::max(0, clip - m_Magazine) : 0;
}

// ---------------------------------------------------------------------------
// Fire modes, zoom, laser and light

GunBase::FireModeChange GunBase::NextFireMode(int32_t set, int32_t mode, bool pistol, int32_t v) {
    if (set < 0 || set > 4 || mode < GUN_MODE_SINGLE || mode > GUN_MODE_AUTOMATIC) return {mode, -1, false};
    switch (set * 3 + mode) {
        case 0 * 3 + GUN_MODE_SINGLE: return {GUN_MODE_SINGLE, -1, false};
        case 0 * 3 + GUN_MODE_BURST: return {GUN_MODE_SINGLE, -1, false};
        case 0 * 3 + GUN_MODE_AUTOMATIC: return {GUN_MODE_SINGLE, -1, false};
        case 1 * 3 + GUN_MODE_SINGLE: return {GUN_MODE_BURST, v / 2, true};
        case 1 * 3 + GUN_MODE_BURST: return {GUN_MODE_SINGLE, 0, true};
        case 1 * 3 + GUN_MODE_AUTOMATIC: return {GUN_MODE_SINGLE, -1, false};
        case 2 * 3 + GUN_MODE_SINGLE: return {GUN_MODE_BURST, v / 2, true};
        case 2 * 3 + GUN_MODE_BURST: return {GUN_MODE_AUTOMATIC, pistol ? v : 0, true};
        case 2 * 3 + GUN_MODE_AUTOMATIC: return {GUN_MODE_SINGLE, pistol ? 0 : v, true};
        case 3 * 3 + GUN_MODE_SINGLE: return {GUN_MODE_AUTOMATIC, pistol ? v : 0, true};
        case 3 * 3 + GUN_MODE_BURST: return {GUN_MODE_SINGLE, -1, false};
        case 3 * 3 + GUN_MODE_AUTOMATIC: return {GUN_MODE_SINGLE, pistol ? 0 : v, true};
        case 4 * 3 + GUN_MODE_SINGLE: return {GUN_MODE_AUTOMATIC, -1, false};
        case 4 * 3 + GUN_MODE_BURST: return {GUN_MODE_SINGLE, -1, false};
        default: return {GUN_MODE_AUTOMATIC, -1, false};  // set 4, automatic
    }
}

int32_t GunBase::CycleFireMode() {
    const GunInfo* row = GetRow();
    m_Now = g_pEngine->GetTime();
    if (row == nullptr || (m_AttachmentWord & kAttachFireModeBlocked) || m_Now < m_ReadyTime) return -1;
    if (!m_Chambered && !(GetTableFlags() & kGunFlagModeChangeEmpty)) return -1;
    const FireModeChange change =
        NextFireMode(row->m_FireModeSet, m_FireMode, row->m_Class == GUN_CLASS_PISTOL, row->m_ModeValue);
    // A burst left running in another mode would block every later trigger pull.
    if (change.mode != m_FireMode) m_BurstCounter = 0;
    m_FireMode = change.mode;
    if (change.delay) m_ReadyTime = m_Now + ModeChangeWait(*row);
    return change.value;
}

float GunBase::ModeChangeWait(const GunInfo& row) {
#if defined(KN_SERVER_BUILD)
    return row.m_ModeChangeDelay * kServerModeChangeFactor;
#else
    return row.m_ModeChangeDelay;
#endif
}

bool GunBase::IsVisionDeviceActive() const {
    if (m_pOwner == nullptr) return false;
    for (int slot = INV_EQUIPMENT1; slot <= INV_EQUIPMENT3; ++slot) {
        const ItemBase* item = m_pOwner->GetInventoryItem(slot);
        if (item == nullptr || !item->IsPresent() || item->GetState() != kItemStateWorn) continue;
        const ItemId id = item->GetItemId();
        if (id == ITEM_THERMAL_VISION || id == ITEM_NIGHT_VISION) return true;
    }
    return false;
}

// The laser wins over the light when both are fitted. False when neither is.
bool GunBase::ToggleLaserOrLight(int32_t* code) {
    if (m_AttachmentWord & kAttachLaser) {
        m_LightOn = !m_LightOn;
        *code = m_LightOn ? GUN_LASER_ON : GUN_LASER_OFF;
    } else if (m_AttachmentWord & kAttachTacLight) {
        if (!m_LightOn && IsVisionDeviceActive()) return false;
        m_LightOn = !m_LightOn;
        *code = m_LightOn ? GUN_LIGHT_ON : GUN_LIGHT_OFF;
    } else {
        return false;
    }
    // Called back while reloading or cycling, the switch cuts no wait short.
    m_ReadyTime = std::max(m_ReadyTime, m_Now + 0.4f);
    return true;
}

int32_t GunBase::ToggleTacLas(int32_t* code) {
    int32_t result = GUN_TOGGLE_NOTHING;
    m_Now = g_pEngine->GetTime();
    const bool may = (m_Now >= m_ReadyTime && !m_Reloading) || m_InCallback;
    if (may && GetRow() != nullptr) {
        if (!(m_AttachmentWord & kAttachScopeMask)) {
            ToggleLaserOrLight(&result);
        } else if (m_InCallback) {
            m_Zoom = 0;
            result = GUN_ZOOM_OUT;
        } else if (m_Zoom == 0) {
            m_Zoom = m_ZoomLevel1;
            m_ReadyTime = m_Now + 0.3f;
            result = GUN_ZOOM_IN;
        } else if (m_Zoom == m_ZoomLevel1 && m_ZoomLevel1 != m_ZoomLevel2) {
            m_Zoom = m_ZoomLevel2;
            m_ReadyTime = m_Now + 0.4f;
            result = GUN_ZOOM_IN;
        } else {
            m_Zoom = 0;
            m_ReadyTime = m_Now + 0.3f;
            result = GUN_ZOOM_OUT;
        }
    }
    if (code) *code = result;
    return m_Zoom;
}

int32_t GunBase::ToggleLaserLight(int32_t* code) {
    int32_t result = GUN_TOGGLE_NOTHING;
    m_Now = g_pEngine->GetTime();
    const bool may = (m_Now >= m_ReadyTime && !m_Reloading) || m_InCallback;
    if (may && GetRow() != nullptr) ToggleLaserOrLight(&result);
    if (code) *code = result;
    return m_Zoom;
}

// ---------------------------------------------------------------------------
// The per-frame update

void GunBase::RunTurnPenalty(float frameTime, bool crouched) {
    Rotation view;
    m_pOwner->GetViewRotation(&view);
    Vector3 right, up, forward;
    g_pEngineMath->GetRotationVectors(view, &right, &up, &forward);
    const float t = std::min(1.0f, (1.0f - forward.Dot(m_LastForward)) / frameTime * 15.0f);
    m_LastForward = forward;
    if (t > m_TurnPenalty) {
        m_TurnPenalty = std::min(t, m_TurnPenalty + frameTime * m_MovementPenalty * 1.5f);
    } else {
        const float fall = frameTime * (1.1f - m_MovementPenalty) * (crouched ? 8.0f : 6.0f);
        m_TurnPenalty = std::max(t, m_TurnPenalty - fall);
    }
    m_TurnPenalty = std::max(0.0f, m_TurnPenalty);
}

void GunBase::Update() {
    m_Now = g_pEngine->GetTime();
    const GunInfo* row = GetRow();
    if (row == nullptr) return;

    if (!m_Reloading) {
        if (m_BurstCounter != 0 && m_FireMode == GUN_MODE_BURST && m_Now >= m_ReadyTime) {
            CallHook([this] { PullTrigger(nullptr); });
        } else if (!m_Chambered && m_Magazine > 0) {
            ChamberRound();
        }
    }

    if (m_Recovery < 1.0f) {
        // A clock that went back (a character's gun kept into the next
        // server's world) settles nothing, rather than a negative recovery.
        const float elapsed = std::max(0.0f, m_Now - m_RecoveryTime);
        m_Recovery = std::min(1.0f, m_Recovery + elapsed * m_RecoveryRate);
        m_RecoveryTime = m_Now;
    }

    if (m_pOwner == nullptr) {
        m_Accuracy = 1.0f;
        return;
    }

    const bool moving = m_pOwner->HasMovementRecord();
    if (moving && m_Reloading && m_Now >= m_ReadyTime) {
        if (GetTableFlags() & kGunFlagSingleRounds) {
            if (ReloadOneRound() == 0) {
                m_Reloading = 0;
                m_ReloadInterrupted = 0;
            }
        } else {
            // A magazine above the clip would make the transfer negative and grow spare.
            const int32_t clip = GetClipSize();
            m_Magazine = std::min(m_Magazine, clip);
            const int32_t transfer = std::max(0, std::min(m_Spare, clip - m_Magazine));
            m_Magazine += transfer;
            m_Spare = std::max(0, m_Spare - transfer);
            if (!m_Chambered && m_Magazine > 0) ChamberRound();
            m_Reloading = 0;
#if defined(KN_SERVER_BUILD)
            if (m_AttachmentWord & kAttachMagazineB) ShowClipSockets(m_ReloadPhase ? 1 : 0);
#endif
        }
    }

    if (m_pOwner->GetLifeState() != kLifeStateAlive) return;
    const uint32_t cmd = m_pOwner->GetCommandFlags();
    const bool crouched = (cmd & kCmdCrouch) != 0;
    Vector3 velocity;
    m_pOwner->GetVelocity(&velocity);
    float speed = velocity.Length() / 700.0f;
    if (m_Zoom != 0) speed *= 1.3f;
    speed = std::min(1.0f, speed);
    float a = 1.0f - speed * m_MovementPenalty;
#if defined(KN_SERVER_BUILD)
    if (!m_pOwner->IsPushed() && !(cmd & kCmdAnyMovement)) a = 1.0f;
#endif

    if (moving) {
        const bool jumping = (cmd & kCmdJump) != 0;
        if (!(crouched && !jumping)) a -= 0.03f * m_MovementPenalty;
        const bool running = (cmd & kCmdRun) && (cmd & kCmdMoveKeys);
        if ((jumping || running) && m_Zoom != 0) CallHook([this] { OnInput3(); });
        if (m_pOwner->GetGroundState() == 0 && !m_pOwner->IsOnLadder()) a -= 0.35f;
        a = std::max(0.0f, a);
    }

    const float frameTime = g_pEngine->GetFrameTime();
    if (a > m_MovementAccuracy) {
        const float rise = frameTime * (1.2f - m_MovementPenalty) * (crouched ? kRiseCrouched : kRiseStanding);
        m_MovementAccuracy = std::min(a, m_MovementAccuracy + rise);
    } else {
        m_MovementAccuracy = a;
    }

    // A first or paused frame has no time to turn in.
    if (!moving) {
        m_TurnPenalty = 0.0f;
    } else if (frameTime > 0.0f && std::isfinite(frameTime)) {
        RunTurnPenalty(frameTime, crouched);
    }

    float accuracy = m_MovementAccuracy - m_TurnPenalty;
    if ((m_AttachmentWord & kAttachLaser) && m_LightOn) accuracy = std::min(1.0f, accuracy * 1.15f);
    if (m_pOwner->IsGassed()) accuracy *= 0.65f;
    m_Accuracy = std::max(0.0f, accuracy);
}

// ---------------------------------------------------------------------------
// Spread and the bullet's flight

float GunBase::GetSpread(float scale) const {
    const float b = IsUnsteadyHeavyGun() ? 0.03f : 0.35f;
    return RecoilBase() * ((1.0f - m_Accuracy) * 1.1f + 1.0f) * (1.0f - b * m_Stability) * scale;
}

void GunBase::UpdateSpread() {
    const GunInfo* row = GetRow();
    if (row == nullptr) return;
    const float base = RecoilBase();
    float kick;
    if (m_pOwner != nullptr) {
        float k = (m_pOwner->GetCommandFlags() & kCmdCrouch) ? 0.38f : 0.56f;
        if (row->m_Class == GUN_CLASS_MG || row->m_Class == GUN_CLASS_SNIPER) k *= 2.0f - m_Accuracy;
        kick = base * (k + (1.0f - m_Stability) / 2.0f);
    } else {
        kick = base * ((1.0f - m_Stability) / 2.0f + 0.56f);
    }
    m_Recovery = std::max(0.0f, m_Recovery - kick);
    m_RecoveryTime = g_pEngine->GetTime();
}

bool GunBase::ComputeShotDirection(Vector3* direction, float spread, bool useRowAccuracy, bool ownAccuracyOnly) {
    const GunInfo* row = GetRow();
    if (direction == nullptr || row == nullptr) return false;
    Vector3 d = *direction;
    const float length = d.Length();
    // The direction may come from a client: a zero or broken one has no aim to perturb.
    if (!IsFinite(d) || !(length > 0.0f) || !std::isfinite(length)) return false;

    const float limit = IsUnsteadyHeavyGun() ? 20.0f : 6.0f;
    float e;
    if (useRowAccuracy) {
        e = row->m_Accuracy;
    } else if (ownAccuracyOnly) {
        e = spread * m_Accuracy * m_Recovery;
    } else {
        e = spread * row->m_Accuracy * m_Accuracy * m_Recovery;
    }
    const float cone = limit * (1.0f - e);
    const float radius = (RandomFraction() * 2.0f - 1.0f) * cone;
    const float angle = RandomFraction() * 359.0f * kDegToRad;

    // Pitch -asin(y) for every aim, straight up (-90) included.
    if (length != 1.0f) d = d * (1.0f / length);
    const float pitch = -std::asin(std::clamp(d.y, -1.0f, 1.0f)) * kRadToDeg;
    float yaw = 0.0f;
    if (d.x != 0.0f || d.z != 0.0f) {  // straight up or down has no yaw
        yaw = std::atan(d.x / d.z) * kRadToDeg;
        if (d.z < 0.0f) yaw += 180.0f;
        else if (d.x < 0.0f) yaw += 360.0f;
    }
    Rotation aim;
    g_pEngineMath->SetupEuler(&aim, pitch * kDegToRad, yaw * kDegToRad, 0.0f);
    Matrix4 matrix;
    g_pEngineMath->AlignRotation(&matrix, aim);

    Rotation offset;
    g_pEngineMath->SetupEuler(&offset, radius * std::cos(angle) * kDegToRad, radius * std::sin(angle) * kDegToRad,
                              0.0f);
    Vector3 right, up, forward;
    g_pEngineMath->GetRotationVectors(offset, &right, &up, &forward);
    const Vector3 result = UTIL_ProjectPoint(matrix, forward);
    if (!IsFinite(result)) return false;
    *direction = result;
    return true;
}

void GunBase::GetSurfaceFactor(ShotTrace* trace, float thickness, uint32_t entryType, uint32_t exitType) {
    const GunInfo* row = GetRow();
    if (trace == nullptr || row == nullptr) return;
    const auto capacity = [&](uint32_t type) {
        const float p = PenetrationFactor(type);
        return (1.2f - (p - row->m_Penetration)) * (1.0f - p) * 4.0f * trace->m_Damage;
    };
    float f = capacity(entryType);
    if (exitType != entryType) f = (f + capacity(exitType)) / 2.0f;
    const float used = std::max(0.05f, f > thickness ? thickness / f : 1.0f);
    trace->m_Energy -= used;
    if (trace->m_Energy > 0.0f) {
        trace->m_Damage = DamageAt(trace->m_Energy, trace->m_Distance);
    } else {
        trace->m_Energy = 0.0f;
    }
    if (trace->m_Energy <= 0.1f) trace->m_Distance = std::min(f, thickness);
}

void GunBase::ProcessShotResult(ShotTrace* trace) {
    const GunInfo* row = GetRow();
    if (trace == nullptr) return;
    if (trace->m_State == SHOT_NEW) {
        trace->m_Normal = Vector3();
        trace->m_Damage = 1.0f;
        trace->m_Energy = 1.0f;
        trace->m_Distance = 0.0f;
        trace->m_hObject = nullptr;
        trace->m_hPoly = NO_POLY;
        trace->m_SurfaceType = 0;
        // On the server the start and direction come from a client: a shot that
        // cannot be aimed ends here rather than sending NaN into the ray casts.
        const float length = trace->m_Dir.Length();
        if (row == nullptr || !IsFinite(trace->m_Pos) || !IsFinite(trace->m_Dir) || !(length > 0.0f) ||
            !std::isfinite(length)) {
            trace->m_State = SHOT_FINISHED;
            return;
        }
        trace->m_Dir = trace->m_Dir * (1.0f / length);
        if (trace->m_Flags & kShotPerturb) {
            if (row->m_Class == GUN_CLASS_SHOTGUN) {
                ComputeShotDirection(&trace->m_Dir, trace->m_Spread, true, false);
            } else {
                ComputeShotDirection(&trace->m_Dir, trace->m_Spread, false, true);
                UpdateSpread();
            }
        }
    }
    if (trace->m_State == SHOT_FINISHED || row == nullptr) {
        trace->m_State = SHOT_FINISHED;
        return;
    }
    const float remaining = m_MaxRange - trace->m_Distance;
    if (!(trace->m_Energy > 0.1f && trace->m_Damage > 0.5f && trace->m_Distance <= m_MaxRange) ||
        remaining < kMinRemainingRange) {
        trace->m_State = SHOT_FINISHED;
        return;
    }

    const bool inside = trace->m_State == SHOT_IN_SURFACE;
    trace->m_hObject = nullptr;  // names only what this step hit
    const float length = std::min(remaining, kSegmentLength);
    const Vector3 start = trace->m_Pos;
    const Vector3 end = start + trace->m_Dir * length;
    ShotFilter filter;
    filter.shooter = m_pOwner ? m_pOwner->GetEngineObject() : nullptr;
    filter.inside = inside;
    SegmentHit hit;
    if (!CastShot(start, end, &filter, &hit)) {
        if (!inside && length == kSegmentLength) {
            trace->m_State = SHOT_FLEW_SEGMENT;
            trace->m_Pos = end;
            trace->m_Distance += kSegmentLength;
        } else {
            trace->m_State = SHOT_FINISHED;
        }
        return;
    }

    Vector3 point = hit.m_Point;
    Vector3 normal = hit.m_PlaneNormal;
    if (inside) {
        if (hit.m_hPoly == NO_POLY) {
            trace->m_State = SHOT_FINISHED;
            return;
        }
        // The exit face is the first face met casting back from the far hit.
        SegmentHit exit;
        if (!CastShot(hit.m_Point, start, &filter, &exit) || exit.m_hPoly == NO_POLY) {
            trace->m_State = SHOT_FINISHED;
            return;
        }
        const float thickness = (exit.m_Point - start).Length();
        const uint32_t exitType = g_pEngineCommon->GetSurfaceFlags(exit.m_hPoly);
        GetSurfaceFactor(trace, thickness, trace->m_SurfaceType, exitType);
        if (trace->m_Energy <= 0.1f) {
            trace->m_State = SHOT_FINISHED;
            return;
        }
        trace->m_State = SHOT_LEFT_SURFACE;
        trace->m_hPoly = exit.m_hPoly;
        trace->m_SurfaceType = exitType;
        point = exit.m_Point;
        normal = exit.m_PlaneNormal;
    } else if (hit.m_hObject != nullptr && (g_pEngine->GetObjectUserFlags(hit.m_hObject) & UF_SOLID_MODEL)) {
        trace->m_State = SHOT_HIT_CHARACTER;
        trace->m_hObject = hit.m_hObject;
    } else if (hit.m_hPoly != NO_POLY) {
        trace->m_State = SHOT_IN_SURFACE;
        trace->m_hObject = hit.m_hObject;  // the world model owning the face, if any
        trace->m_hPoly = hit.m_hPoly;
        trace->m_SurfaceType = g_pEngineCommon->GetSurfaceFlags(hit.m_hPoly);
    } else {
        trace->m_State = SHOT_FINISHED;
        return;
    }

    trace->m_Distance += (point - start).Length();
    trace->m_Pos = point;
    trace->m_Normal = normal;
    if (trace->m_State != SHOT_LEFT_SURFACE) trace->m_Damage = DamageAt(trace->m_Energy, trace->m_Distance);
}

void GunBase::ShowClipSockets(int32_t which) {
    if (!(m_AttachmentWord & kAttachMagazineB)) return;
    const ObjectHandle object = ItemObject();
    if (object == nullptr) return;
    if (which == -1) {
        ModelPiece piece = NO_MODEL_PIECE;
        bool hidden = false;
        if (g_pEngineModel->FindPiece(object, "clip2", &piece) != RESULT_OK) return;
        g_pEngineModel->GetPieceHidden(object, piece, &hidden);
        which = hidden ? 1 : 0;
    }
    ShowPiece(object, "clip1", which == 0);
    ShowPiece(object, "clip2", which != 0);
}

// The gun's penetration trace, the laser and the light: a polygon whose
// surface lets bullets pass (penetration factor 0) is passed.
bool UTIL_RayFilterPenetrable(PolyHandle poly, void*) {
    if (poly == NO_POLY) return false;
    return PenetrationFactor(g_pEngineCommon->GetSurfaceFlags(poly)) > 0.0f;
}
