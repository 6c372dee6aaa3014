#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/anim_controller.h"
#include "common/character_node_control.h"
#include "common/engine_binding.h"
#include "common/gun_base.h"
#include "common/item_base.h"
#include "common/message_ids.h"
#include "common/player_class_table.h"
#include "common/player_movement.h"
#include "common/server_options.h"
#include "common/user_flags.h"
#include "common/util.h"
#include "common/log.h"
#include "common/world_volumes.h"
#include "object/actor.h"
#include "object/game_server_shell.h"
#include "object/gun_server.h"
#include "object/object_lists.h"
#include "object/ai_services.h"
#include "object/security_camera.h"
#include "object/server_utils.h"
#include "object/team.h"
#include "object/doors.h"
#include "object/world_services.h"

namespace {

constexpr uint32_t kCmdCrouch = 0x80;
constexpr uint32_t kCmdReload = 0x4000;
constexpr uint32_t kCmdPrimary = 0x8000;
constexpr uint32_t kCmdSecondary = 0x10000;
constexpr uint32_t kCmdSuicide = 0x20000;
constexpr uint32_t kCmdToggleSpectating = 0x200000;
constexpr uint32_t kCmdFireMode = 0x800000;
constexpr uint32_t kCmdLight = 0x1000000;
constexpr uint32_t kCmdPendingAnim = 0x4000000;

constexpr int32_t kCategoryGun = 0;
constexpr int32_t kCategoryThrown = 2;
constexpr float kSpectatorStep = 0.3f;

void SendByteToAll(uint8_t id, uint8_t value, uint32_t flags) {
    EngineMessage* message = nullptr;
    if (!g_pEngineCommon || g_pEngineCommon->CreateMessage(&message) != RESULT_OK) return;
    message->WriteByte(value);
    g_pEngine->SendToClient(message, id, nullptr, flags);
    message->Release();
}

}  // namespace

void Actor::OnUpdate() {
    UpdateHealth();
    if (m_pVolumeQuery && m_hObject) {
        Vector3 dims;
        g_pEngine->GetObjectDims(m_hObject, &dims);
        m_pVolumeQuery->Recheck(m_Position, m_Position - dims, m_Position + dims);
    }
    if (m_LifeState == 3) {
        if (m_pNodeControl) m_pNodeControl->Update();
        if (m_pMovement && !m_Pushed && m_hObject) {
            Rotation rotation;
            if (g_pEngineMath) g_pEngineMath->SetupEuler(&rotation, m_Pitch, m_Yaw, 0.0f);
            const uint32_t kinds = m_pVolumeQuery ? m_pVolumeQuery->m_Mask : 0;
            m_pMovement->Update(m_CommandFlags, kinds, g_pEngine->GetFrameTime(), &rotation, this);
        }
        if (m_SpawnFlagTimer.m_Active && m_SpawnFlagTimer.HasRunOut()) {
            m_SpawnFlagTimer.m_Active = 0;
            if (m_SpawnFlag) SetSpawnFlag(0);
        }
        ExpireAttackers();
    } else if (m_LifeState >= 4 && m_LifeState <= 6 && m_hObject && g_pEngineCommon) {
        uint32_t flags = 0;
        g_pEngineCommon->GetObjectFlags(m_hObject, 0, &flags);
        g_pEngineCommon->SetObjectFlags(m_hObject, 0, flags | 0x20000);
    }
    ProcessCommands();
    UpdateAnimation();
    // The vip's escape is told once as he enters an active extraction zone,
    // not again each frame he stays there.
    const SectorRecord* zone = m_pVolumeQuery ? m_pVolumeQuery->GetObjectiveZone() : nullptr;
    const bool escaping =
        zone && zone->m_Active && (zone->m_Flags & 0x4) && m_Specialty == kSpecialtyVip && m_LifeState == 3;
    if (escaping && !m_InEscapeZone) {
        if (m_pTeamObject) m_pTeamObject->NotifyVIPObjective(6, this);
        if (g_pServerLog) g_pServerLog->LogPlayerEvent(29, this);
    }
    m_InEscapeZone = escaping ? 1 : 0;
    if (m_Landed && m_pMovement && (m_pMovement->GetGroundState() || m_pMovement->IsOnLadder())) m_Landed = 0;
    CheckKickLimits();
    UpdateFade();
}

void Actor::UpdateHealth() {
    EndGasWhenRunOut();
    if (m_LifeState < 3 || m_LifeState > 5) return;
    UpdateEyePosition();
    if (m_HealLimit > m_Health + 10.0f) {
        m_HealLimit -= (g_pEngine ? g_pEngine->GetFrameTime() : 0.0f) * 0.5f;
        if (m_HealLimit < m_Health + 10.0f) m_HealLimit = m_Health + 10.0f;
    }
    UpdateFalling();
}

// The gas runs out in whatever state the character has gone on to: one sent
// to observe at the round's end, or an officer sent back to waiting, would
// otherwise go on coughing on every client until his next spawn. A character
// out of the game (state 0) may have given up its index: nothing is sent.
void Actor::EndGasWhenRunOut() {
    if (!m_Gassed || m_LifeState == 0 || !(ServerTime() > m_GasEndTime)) return;
    SendByteToAll(MID_GAS_EFFECT_END, static_cast<uint8_t>(m_PlayerIndex), 1);
    m_Gassed = 0;
    m_GasEndTime = 0.0f;
}

void Actor::UpdateEyePosition() {
    m_EyePosition = m_Position;
    m_EyePosition.y += (m_CommandFlags & kCmdCrouch) ? 30.0f : 55.0f;
    if (IsAiCharacter()) SendNodeBias();
    if (m_hObject && g_pEngine && g_pEngineMath) {
        Rotation rotation;
        g_pEngine->GetObjectRotation(m_hObject, &rotation);
        m_ViewRotation = rotation;
        Vector3 right, up;
        g_pEngineMath->GetRotationVectors(rotation, &right, &up, &m_Forward);
        m_ViewVector = m_Forward;
    }
}

// The AI head follows its pitch on every client; sent at most every 0.3 s.
void Actor::SendNodeBias() {
    if (!(std::fabs(m_Pitch - m_LastSentPitch) > 0.05f) || !(ServerTime() > m_NodeBiasSendTime)) return;
    float scaled = m_Pitch * 0.7142857f;
    scaled = scaled < -1.0f ? -1.0f : (scaled > 1.0f ? 1.0f : scaled);
    const int8_t bias = static_cast<int8_t>(std::trunc(scaled * 100.0f));
    if (m_pNodeControl) m_pNodeControl->SetNodeBias(static_cast<float>(bias));
    EngineMessage* message = nullptr;
    if (g_pEngineCommon && g_pEngineCommon->CreateMessage(&message) == RESULT_OK) {
        message->WriteByte(static_cast<uint8_t>(m_PlayerIndex));
        message->WriteByte(static_cast<uint8_t>(bias));
        g_pEngine->SendToClient(message, MID_NODE_BIAS, nullptr, 1);
        message->Release();
    }
    m_LastSentPitch = m_Pitch;
    m_NodeBiasSendTime = ServerTime() + 0.3f;
}

void Actor::UpdateFalling() {
    if (m_pMovement == nullptr) return;
    // Down or dying, the movement no longer runs and its ground is where the
    // life ended: the fall it was in ends there, and a revived character does
    // not land it (its body came down meanwhile).
    if (m_LifeState != 3) {
        m_Falling = 0;
        return;
    }
    const bool grounded = m_pMovement->GetGroundState() || m_pMovement->IsOnLadder();
    if (grounded) {
        // A ladder counts as landed, so a jump taken on one never falls: it
        // lands there once the movement has taken it.
        if (m_JumpState == 3 && m_pMovement->IsOnLadder() && m_pMovement->IsJumpUsed()) m_JumpState = 2;
        if (!m_Falling) return;
        if (m_JumpState == 3) m_JumpState = 2;
        m_Falling = 0;
        if (!IsAiCharacter() || !(ServerTime() - m_FallStartTime > 0.0f)) return;
        const uint32_t signDraw = UTIL_Random();
        const uint32_t damage = FallDamage(m_FallStart.y - m_Position.y, signDraw, UTIL_Random());
        if (damage) UTIL_DamageObject(m_hObject, m_hObject, 0, damage, 255, 0);
        return;
    }
    if (IsAiCharacter() && !m_Falling) {
        m_FallStart = m_Position;
        m_FallStartTime = ServerTime();
    }
    m_Falling = 1;
    m_Landed = 1;
}

// The float is clamped before it becomes an unsigned amount: a long drop
// would otherwise convert out of range. An endless drop counts as the longest
// finite one: infinity times a zero or negative spread would give no damage.
uint32_t Actor::FallDamage(float drop, uint32_t signDraw, uint32_t percentDraw) {
    if (!(drop > 250.0f)) return 0;
    const double length = std::min(static_cast<double>(drop), static_cast<double>(std::numeric_limits<float>::max()));
    const double base = (length - 250.0) * (length - 250.0) * 0.001;
    double percent = std::trunc(percentDraw / 4294967296.0 * 11.0);
    if (signDraw < 0x80000000u) percent = -percent;
    double damage = std::trunc(base + base * percent * 0.01 + 0.5);
    if (!(damage > 0.0)) return 0;
    if (damage > 4294967295.0) damage = 4294967295.0;
    return static_cast<uint32_t>(damage);
}

void Actor::OnGasExposure() {
    if (!m_Gassed) {
        SendByteToAll(MID_GAS_EFFECT_START, static_cast<uint8_t>(m_PlayerIndex), 1);
        m_Gassed = 1;
        if (auto* ai = dynamic_cast<aiPlayer*>(this)) ai->Gas();
    }
    m_GasEndTime = ServerTime() + 0.5f;
}

void Actor::CheckKickLimits() {
    if (g_pGameServerShell == nullptr || !g_pGameServerShell->IsAfkKickAllowed()) return;
    ApplyKickLimits();
}

// The engine drops a kicked client only at the end of the frame: one kick is enough.
void Actor::ApplyKickLimits() {
    if (!g_ServerOptions.m_TKPunish || m_hClient == nullptr || m_KickSent) return;
    uint32_t reason = 0;
    if (m_TeamKills != 0 && m_TeamKills >= g_ServerOptions.m_NumTKsToKick) reason = 96;
    else if (m_CivilianKills != 0 && m_CivilianKills >= g_ServerOptions.m_NumCivsToKick) reason = 97;
    if (reason == 0) return;
    m_KickSent = 1;
    g_pEngine->KickClient(m_hClient, reason);
}

void Actor::SetFading(int32_t mode) {
    m_TransitionMode = mode;
    m_TransitionStart = ServerTime();
}

int32_t Actor::UpdateFade() {
    bool finished = false;
    if (m_TransitionMode == 1) {
        m_TransitionValue = ServerTime() - m_TransitionStart;
        if (m_TransitionValue >= 1.0f) {
            m_TransitionValue = 1.0f;
            finished = true;
        }
    } else if (m_TransitionMode == 2) {
        m_TransitionValue -= g_pEngine ? g_pEngine->GetFrameTime() : 0.0f;
        if (m_TransitionValue <= 0.0f) {
            m_TransitionValue = 0.0f;
            finished = true;
        }
    }
    if (!finished) return 0;
    m_TransitionValue = m_TransitionValue2 = 0.1f;
    if (m_LifeState == 4) SetLifeState(6);
    m_TransitionMode = 0;
    return 1;
}

void Actor::ProcessCommands() {
    if (m_CommandFlags & kCmdToggleSpectating) {
        if (m_LifeState == 7 && m_Specialty != kSpecialtyIntelOfficer) SetLifeState(8);
        else if (m_LifeState == 8) SetLifeState(7);
    }
    if (m_LifeState != 3 && m_LifeState != 7 && m_LifeState != 8) return;
    m_Inventory.RemoveInvalidItem();

    ItemBase* item = nullptr;
    m_Inventory.GetCurrentItem(&item);  // takes out an item no longer present
    const int32_t category = item ? item->GetKind() : -1;
    GunBase* gun = category == kCategoryGun ? dynamic_cast<GunBase*>(item) : nullptr;

    if (m_CommandFlags & kCmdPrimary) {
        if (item && (m_hClient == nullptr || category != kCategoryGun)) {
            item->OnInput1();
            m_FireLatch = 1;
        }
        if (m_LifeState == 8) {
            UpdateSpectator();
        } else if (m_Specialty == kSpecialtyIntelOfficer) {
            // From the cameras to a team-mate's eyes at once: it is no step between
            // team-mates, which waits a third of a second.
            if (!m_OfficerFlag) m_NextSpectatorStep = 0.0f;
            m_OfficerFlag = 1;
            UpdateSpectator();
        }
    } else if (m_FireLatch) {
        if (item && !(category == kCategoryThrown && m_hClient != nullptr)) item->OnInput2();
        m_FireLatch = 0;
    } else if (m_CommandFlags & kCmdSecondary) {
        if (m_Specialty == kSpecialtyIntelOfficer) {
            // Leaving a team-mate's eyes: a team with a single camera puts him back at it,
            // and at once: it is no step between cameras, which waits a third of a second.
            const bool following = m_OfficerFlag != 0;
            m_OfficerFlag = 0;
            if (following) m_NextCameraSwitch = 0.0f;
            NextSecurityCamera(following);
        } else if (item) {
            item->OnInput3();
            m_SecondaryLatch = 1;
        }
    } else if (m_SecondaryLatch) {
        if (item) item->OnInput4();
        m_SecondaryLatch = 0;
    } else if ((m_CommandFlags & kCmdReload) && gun) {
        if (auto* serverGun = dynamic_cast<GunServer*>(gun)) serverGun->Reload();
    } else if ((m_CommandFlags & kCmdFireMode) && gun) {
        gun->CycleFireMode();
        if (auto* serverGun = dynamic_cast<GunServer*>(gun)) serverGun->CheckBurst(-1);
    } else if ((m_CommandFlags & kCmdLight) && gun) {
        gun->ToggleLaserLight();
    }

    if (m_CommandFlags & kCmdSuicide) {
        Kill(this, kDamageSourceNone, 1);
        m_CommandFlags = 0;
    }
}

void Actor::UpdateAnimation() {
    if (m_PendingAnimFlag) {
        m_PendingAnimFlag = 0;
        m_CommandFlags |= kCmdPendingAnim;
    }
    if (m_pAnimController && m_hObject)
        m_pAnimController->Update(m_hObject, m_CommandFlags, m_Pitch, m_Yaw, g_pEngine->GetFrameTime());
}

void Actor::SetVisible(int32_t on) {
    if (m_hObject == nullptr || g_pEngine == nullptr) return;
    ChangeUserFlags(m_hObject, on ? UF_USABLE : 0, on ? 0 : UF_USABLE);  // the shown bit
    for (int32_t slot = 0; slot < InventoryServer::kSlotCount; ++slot) {
        ItemBase* item = m_Inventory.GetItem(slot);
        if (item == nullptr || item->m_hObject == nullptr) continue;
        bool shares = slot <= 2 || slot == 10;
        if (slot >= 6 && slot <= 8) {
            const ItemId id = item->GetItemId();
            shares = (id == 70 || id == 71 || id == 76) && item->GetState() == 7;
        }
        if (shares) {
            ShareVisibility(item->m_hObject);
        } else {
            ChangeUserFlags(item->m_hObject, 0, UF_USABLE);
            g_pEngine->SetDeactivationMode(item->m_hObject, 1);
        }
    }
    ItemBase* held = nullptr;
    m_Inventory.GetCurrentItem(&held);
    if (held && held->m_hObject) ShareVisibility(held->m_hObject);
}

void Actor::DropItemInSlot(int32_t slot) {
    m_LastDroppedSlot = static_cast<uint8_t>(slot);
    if (ItemBase* item = m_Inventory.GetItem(slot)) {
        if (item->m_hObject) UTIL_SetObjectFlag0(item->m_hObject);
        m_Inventory.DropItem(slot, true);
    }
    m_LastDroppedSlot = 255;
}

// The walk goes round the player list at most once, however the list is linked.
void Actor::UpdateSpectator() {
    if (m_hClient == nullptr) return;
    const float now = ServerTime();
    if (now < m_NextSpectatorStep) return;
    m_NextSpectatorStep = now + kSpectatorStep;

    int32_t count = 0;
    for (CharacterBase* p = ObjectLists::NextPlayer(nullptr); p && count <= ObjectLists::kMaxPlayers;
         p = ObjectLists::NextPlayer(p))
        ++count;
    CharacterBase* start = m_SpectatedIndex != 255 ? ObjectLists::FindPlayerByClientIndex(m_SpectatedIndex) : nullptr;
    CharacterBase* found = nullptr;
    CharacterBase* candidate = start;
    for (int32_t step = 0; step < count; ++step) {
        candidate = ObjectLists::NextPlayer(candidate);
        if (candidate == nullptr) candidate = ObjectLists::NextPlayer(nullptr);
        if (candidate == nullptr) break;
        if (candidate != this && candidate->GetTeam() == m_Team && candidate->GetLifeState() == 3 &&
            candidate->GetSpecialty() != kSpecialtyIntelOfficer) {
            found = candidate;
            break;
        }
    }
    if (found != nullptr) {
        m_CameraFlag = 0;
        m_SpectatedIndex = static_cast<uint8_t>(found->GetPlayerIndex());
        Vector3 eye;
        found->GetEyePosition(&eye);
        g_pEngine->SetClientViewPos(m_hClient, eye);
        EngineMessage* message = nullptr;
        if (g_pEngineCommon && g_pEngineCommon->CreateMessage(&message) == RESULT_OK) {
            message->WriteByte(m_SpectatedIndex);
            g_pEngine->SendToClient(message, MID_SPECTATOR_STATE, m_hClient, 0x80);
            message->Release();
        }
        return;
    }
    // On the cameras nobody is followed: the next team-mate to come alive is taken up.
    // Coming from a team-mate's eyes, a team with a single camera puts him back at it.
    m_SpectatedIndex = 255;
    if (m_CameraFlag) return;
    m_CameraFlag = 1;
    m_NextCameraSwitch = 0.0f;
    NextSecurityCamera(true);
    EngineMessage* message = nullptr;
    if (g_pEngineCommon && g_pEngineCommon->CreateMessage(&message) == RESULT_OK) {
        message->WriteByte(255);
        g_pEngine->SendToClient(message, MID_SPECTATOR_STATE, m_hClient, 0x80);
        message->Release();
    }
}

// The walk goes round the camera list once from the current camera; only a
// camera of the character's team, other than the current one, is taken
// (the current one too when asked to place the character at it again).
void Actor::NextSecurityCamera(bool retake) {
    SecurityCamera* first = ObjectLists::NextSecurityCamera(nullptr);
    if (first == nullptr) {
        if (m_Specialty == kSpecialtyIntelOfficer) m_OfficerFlag = 1;
        return;
    }
    const float now = ServerTime();
    if (now < m_NextCameraSwitch) return;
    auto* current = dynamic_cast<SecurityCamera*>(g_pEngine->HandleToObject(m_hCurrentCamera));
    int32_t count = 0;
    for (SecurityCamera* c = first; c; c = ObjectLists::NextSecurityCamera(c)) ++count;
    SecurityCamera* found = nullptr;
    SecurityCamera* candidate = current;
    for (int32_t step = 0; step < count; ++step) {
        candidate = candidate ? ObjectLists::NextSecurityCamera(candidate) : nullptr;
        if (candidate == nullptr) candidate = first;
        if (candidate->GetTeam() == m_Team) {
            found = candidate;
            break;
        }
    }
    if (found == nullptr) {
        // Every camera is another team's: the officer looks through a
        // team-mate's eyes, as with no cameras at all, not through theirs.
        if (m_Specialty == kSpecialtyIntelOfficer) m_OfficerFlag = 1;
        return;
    }
    if (found == current && !retake) return;
    m_hCurrentCamera = found->m_hObject;
    found->GetPosition(&m_Position);
    m_OfficerFlag = 0;
    float pitch = 0.0f, yaw = 0.0f;
    found->GetViewAngles(&pitch, &yaw);
    if (m_hClient) {
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteVector(m_Position);
            SendServerMessage(message, MID_SET_POSITION, m_hClient, 0x80);
        }
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteVector(Vector3(pitch, yaw, 0.0f));
            SendServerMessage(message, MID_SET_VIEW, m_hClient, 0x80);
        }
        g_pEngine->SetClientViewPos(m_hClient, m_Position);
    }
    m_NextCameraSwitch = now + kSpectatorStep;
}

void Actor::Spawn() {
    const float now = ServerTime();
    m_RestockFlag = 0;
    m_GibFlag = 0;
    m_SpawnTime = now;
    EnterRound();
    ClearAttackers();
    m_LastDroppedSlot = 255;

    m_Position = m_SpawnPosition;
    if (m_pAnimController && m_hObject) m_pAnimController->Init(m_hObject, m_pMovement, this, 0);
    SetSpawnRotation(m_SpawnRotation);
    m_Velocity = Vector3();
    if (m_hObject) g_pEngine->SetObjectVelocity(m_hObject, m_Velocity);
    m_FireLatch = 0;
    m_SecondaryLatch = 0;

    m_Health = m_HealLimit = m_HealthCap;
    SendHealth();

    if (m_hObject) {
        Rotation rotation;
        if (g_pEngineMath) g_pEngineMath->SetupEuler(&rotation, 0.0f, m_Yaw, 0.0f);
        g_pEngine->SetObjectRotation(m_hObject, rotation);
        g_pEngine->SetObjectPos(m_hObject, m_Position);
    }
    SendModelObject();

    if (m_hObject && g_pEngineCommon) {
        g_pEngineCommon->SetObjectFlags(m_hObject, 0, 0x18B3C83);
        SetVisible(1);
        g_pEngineCommon->SetObjectFlags(m_hObject, 1, (m_Specialty >= 0 && m_Specialty <= 6) ? 0xD030 : 0x4020);
        // A body that went down let shots pass: a new life is hit again.
        ChangeUserFlags(m_hObject, UF_DAMAGEABLE | UF_CHARACTER_MARKS, UF_SHOTS_PASS);
        UTIL_MoveToFloor(m_hObject);
    }

    m_Pushed = false;
    m_Falling = 0;
    m_Landed = 0;
    m_FallStart = Vector3();
    m_FallStartTime = 0.0f;
    m_CommandFlags = 0;
    m_DamageDecals.Release();

    if (m_Gassed) {
        m_Gassed = 0;
        SendByteToAll(MID_GAS_EFFECT_STOP, static_cast<uint8_t>(m_PlayerIndex), 1);
    }

    m_LastHitZone = -1;
    aiWorldManager::OnActorRemoved(this);
    aiWorldManager::OnActorSpawned(this);
    m_JumpState = 0;
    SetVisible(1);

    if (!IsAiCharacter()) {
        m_Inventory.SelectSlot(m_Inventory.GetNextSlot());
        ItemBase* item = nullptr;
        m_Inventory.GetCurrentItem(&item);  // deletes an item no longer present
        if (item && m_pAnimController) m_pAnimController->SetItem(item->GetItemId(), item->GetKind());
    }
    if (m_pAnimController && m_hObject) {
        m_pAnimController->SetIdleAnim(-1);
        m_pAnimController->Update(m_hObject, 0, m_Pitch, m_Yaw, 0.0f);
    }
}

void Actor::EnterRound() {
    if (m_RoundFlag != 0) return;
    m_RoundFlag = 1;
    m_FirstRound = 0;
}

void Actor::StowWeapon() {
    ItemBase* item = nullptr;
    m_Inventory.GetCurrentItem(&item);
    m_Inventory.SelectSlot(m_Inventory.GetNextSlot());
    m_Inventory.GetCurrentItem(&item);
    if (item && m_pAnimController) {
        const int32_t category = item->GetKind();
        m_pAnimController->SetItem(category == kCategoryThrown ? 64 : item->GetItemId(), category);
    }
}

namespace {

// Creates one loadout item by class name; null while that class is not registered.
ItemBase* CreateLoadoutItem(const char* className, uint32_t id) {
    ClassHandle cls = g_pEngine ? g_pEngine->GetClass(className) : nullptr;
    if (cls == nullptr) return nullptr;
    ObjectCreateRecord record;
    auto* item = dynamic_cast<ItemBase*>(g_pEngine->CreateObject(cls, &record));
    if (item) item->SetItemId(id);
    return item;
}

}  // namespace

void Actor::CreateLoadout() {
    RemoveAllItems();
    RestockLoadout();
}

void Actor::CreateLoadoutFrom(const LoadoutRows& rows) {
    RemoveAllItems();
    FillEmptySlots(rows);
}

// The kit comes back with the class's own armour when the last life's was lost.
void Actor::RestockLoadout() {
    if (m_pClassRow == nullptr) return;
    if (m_ArmourType == kArmourNone && m_pClassRow->m_DefaultArmour != kArmourNone)
        SetArmour(m_pClassRow->m_DefaultArmour);
    LoadoutRows rows;
    for (int32_t slot = 0; slot < InventoryServer::kSlotCount; ++slot) rows[slot] = m_pClassRow->m_DefaultLoadout[slot];
    FillEmptySlots(rows);
}

void Actor::FillEmptySlots(const LoadoutRows& rows) {
    for (int32_t slot = 0; slot < InventoryServer::kSlotCount; ++slot) {
        const int16_t row = rows[slot];
        if (row < 0 || m_Inventory.GetItem(slot) != nullptr) continue;
        ItemBase* item = nullptr;
        if (slot <= 2) item = CreateLoadoutItem("GunServer", static_cast<uint32_t>(row));
        else if (slot <= 9) item = CreateLoadoutItem("EquipItemServer", static_cast<uint32_t>(row) + 64);
        if (item == nullptr) continue;
        if (m_Inventory.AddItem(item) == InventoryServer::kNoSlot) item->RemoveFromWorld();
    }
}

namespace {

// Whether a player of this specialty, in this game, is timed while idle.
bool IdleTimerRuns(int32_t specialty) {
    if (specialty == 7 || g_pGameServerShell == nullptr) return false;
    const int32_t gameType = g_pGameServerShell->GetGameType();
    return gameType != kGameTypeSinglePlayer && gameType != kGameTypeScripted;
}

}  // namespace

// The last action is kept also while the kick is off: a limit set later
// holds a player who has idled since to the time he has idled.
void Actor::ResetIdleTimer() {
    if (!IdleTimerRuns(m_Specialty)) return;
    m_IdleTimer.m_StartTime = ServerTime();
    m_IdleTimer.m_Duration = static_cast<float>(g_ServerOptions.m_KickAfkTime) * 60.0f;
    m_IdleTimer.m_Active = 1;
}

// The limit is the setting of now, which may have changed since the last
// action; a negative idle time from the settings turns the kick off, as 0 does.
void Actor::CheckIdleTimer() {
    if (g_ServerOptions.m_KickAfkTime <= 0 || !IdleTimerRuns(m_Specialty) || !m_IdleTimer.m_Active) return;
    m_IdleTimer.m_Duration = static_cast<float>(g_ServerOptions.m_KickAfkTime) * 60.0f;
    if (!m_IdleTimer.HasRunOut()) return;
    m_IdleTimer.m_Active = 0;
    if (m_hClient) g_pEngine->KickClient(m_hClient, 93);
}

void Actor::EnterCameraView() {
    if (m_hObject && g_pEngineCommon) g_pEngineCommon->SetObjectFlags(m_hObject, 0, 0);
    m_hCurrentCamera = nullptr;
    m_NextCameraSwitch = 0.0f;
    m_OfficerFlag = 0;
    NextSecurityCamera();
}

void Actor::UseTrace(const Vector3& start, const Vector3& direction) {
    if (g_pEngine == nullptr) return;
    SegmentQuery query;
    query.m_From = start;
    query.m_To = start + Vector3(direction.x * 150.0f, direction.y * 150.0f, direction.z * 150.0f);
    query.m_FilterFn = m_Specialty == 4 ? UTIL_MedicUseFilter : UTIL_UseFilter;
    query.m_pUserData = static_cast<CharacterBase*>(this);
    SegmentHit info;
    if (g_pEngine->IntersectSegment(query, &info) && info.m_hObject) UTIL_ActivateObject(m_hObject, info.m_hObject);
}

void Actor::OnTouch(ObjectHandle object, uint32_t forceBits) {
    if (std::bit_cast<float>(forceBits) > 0.0f) m_Pushed = false;
    if (object == nullptr || g_pEngine == nullptr) return;
    uint16_t code = 0;
    if (m_pVolumeQuery && g_pEngine->GetObjectTypeCode(object, &code) == RESULT_OK) {
        m_pVolumeQuery->m_Mask |= VolumeKindBit(code);
        Vector3 center, dims, ownDims;
        g_pEngine->GetObjectPos(object, &center);
        g_pEngine->GetObjectDims(object, &dims);
        const Vector3 min = center - dims, max = center + dims;
        if (code == kVolumeClimbable) {
            if (m_hObject) g_pEngine->GetObjectDims(m_hObject, &ownDims);
            const Vector3 ownMin = m_Position - ownDims, ownMax = m_Position + ownDims;
            if (ownMin.x < max.x && ownMax.x > min.x && ownMin.y < max.y && ownMax.y > min.y &&
                ownMin.z < max.z && ownMax.z > min.z)
                m_pVolumeQuery->m_hClimbable = object;
        } else if (code == kVolumeSector) {
            auto* volume = dynamic_cast<BaseVirtual*>(g_pEngine->HandleToObject(object));
            auto* sector = volume ? static_cast<SectorRecord*>(volume->GetVolumeRecord()) : nullptr;
            const Vector3& p = m_Position;
            if (sector && p.x > min.x && p.x < max.x && p.y > min.y && p.y < max.y && p.z > min.z && p.z < max.z) {
                if (sector->m_Flags & kSectorSpecialAreaFlags)
                    m_pVolumeQuery->m_pSpecialArea = sector;
                else
                    m_pVolumeQuery->m_pSector = sector;
            }
        }
    }
    // A no-hostage zone is a volume too.
    auto* zone = dynamic_cast<NoHostageZone*>(g_pEngine->HandleToObject(object));
    if (zone == nullptr || !zone->IsActive() || m_LifeState != 3) return;
    if (!IsAiCharacter()) {
        for (CharacterBase* other = ObjectLists::NextPlayer(nullptr); other; other = ObjectLists::NextPlayer(other))
            if (auto* ai = dynamic_cast<aiPlayer*>(other); ai && ai->m_hLeader == m_hObject) ai->RefuseNoHostageZone();
        return;
    }
    auto* self = dynamic_cast<aiPlayer*>(this);
    if (self == nullptr || (self->m_AiKind != AITYPE_HOSTAGE && self->m_AiKind != AITYPE_VIP)) return;
    // One brought out walks on to its sector: turned back, it would set off
    // on the same way again and never leave play.
    if (self->m_Rescued) return;
    // The other hostages and VIPs of its leader turn back with it; his bots walk on.
    if (self->m_hLeader) {
        const ObjectHandle leader = self->m_hLeader;
        for (CharacterBase* other = ObjectLists::NextPlayer(nullptr); other; other = ObjectLists::NextPlayer(other)) {
            auto* ai = dynamic_cast<aiPlayer*>(other);
            if (ai && ai != self && ai->m_hLeader == leader &&
                (ai->m_AiKind == AITYPE_HOSTAGE || ai->m_AiKind == AITYPE_VIP))
                ai->SetLeader(nullptr, 0);
        }
    }
    self->SetLeader(nullptr, 0);
    self->OnEnterNoHostageZone(object);
}

void Actor::OnCrush(ObjectHandle object) {
    if (m_LifeState != 3 || object == nullptr || g_pEngine == nullptr) return;
    // Every kind of door hears of it, sliding and rotating alike.
    if (!UTIL_IsKindOf(object, g_pEngine->GetClass("BasicDoor"))) return;
    if (auto* door = dynamic_cast<BasicDoor*>(g_pEngine->HandleToObject(object))) door->OnCrush(m_hObject);
}

void Actor::OnModelKey(void* keyArgs) {
    const char* key = static_cast<const char*>(keyArgs);
    if (key == nullptr) return;
    if (std::strcmp(key, "KEY_STOW_GUN") == 0)
        StowWeapon();
    else if (std::strcmp(key, "KEY_DEPLOY_GUN") == 0)
        DeployWeapon();
}

void Actor::OnInitialUpdate(uint32_t /*precreateBits*/) {
    if (m_hObject == nullptr || g_pEngine == nullptr) return;
    if (g_pEngineCommon)
        g_pEngineCommon->SetObjectFlags(m_hObject, 1, m_Specialty >= 0 && m_Specialty <= 5 ? 0x9030u : 0x20u);
    g_pEngine->SetObjectRenderFlags(m_hObject, 7);
    if (g_pEnginePhysics) {
        g_pEnginePhysics->SetForceCeiling(m_hObject, 200.0f);
        g_pEnginePhysics->SetFriction(m_hObject, 5.0f);
        g_pEnginePhysics->SetMass(m_hObject, 0.0f);
    }
    g_pEngine->SetBlockingPriority(m_hObject, 0);
    g_pEngine->SetNextUpdate(m_hObject, 0.001f);
}
