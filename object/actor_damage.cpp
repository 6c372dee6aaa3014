#include <cmath>

#include "common/anim_controller.h"
#include "common/engine_binding.h"
#include "common/item_base.h"
#include "common/log.h"
#include "common/message_ids.h"
#include "common/server_options.h"
#include "common/user_flags.h"
#include "common/util.h"
#include "object/actor.h"
#include "object/ai_services.h"
#include "object/game_server_shell.h"
#include "object/gun_server.h"
#include "object/object_lists.h"
#include "object/scenario_mgr.h"
#include "object/server_seams.h"
#include "object/team.h"
#include "object/server_sound_util.h"
#include "object/server_utils.h"

namespace {

// Game-event codes of deaths and pay.
constexpr int32_t kEventKilled = 11;
constexpr int32_t kEventTeamKilled = 12;
constexpr int32_t kEventAssisted = 13;
constexpr int32_t kEventReconSupported = 17;
constexpr int32_t kEventReconIded = 18;
constexpr int32_t kEventSuicide = 19;

constexpr int32_t kItemC4Bomb = 78;
constexpr int32_t kItemC4DiffuseBomb = 79;
constexpr int32_t kItemNone = 255;
constexpr int32_t kSourceFall = 130;
constexpr int32_t kSourceKeepsSurvival = 131;
constexpr int32_t kFirstEquipmentId = 64;
constexpr int32_t kLastEquipmentId = 96;
constexpr int32_t kKillByMountedWeapon = 128;
constexpr uint8_t kAssistMarker = 129;

constexpr int32_t kItemKindObjective = 4;
constexpr int32_t kObjectiveSlot = 10;
constexpr int32_t kSpecialtyRecon = 1;
constexpr int32_t kSpecialtySniper = 3;
constexpr int32_t kSpecialtyDemoman = 5;

constexpr int32_t kTeamKillPenalty = 700;
constexpr int32_t kAssistPay = 250;
constexpr int32_t kReconSupportPay = 50;
constexpr int32_t kReconIdedPay = 100;
constexpr float kSniperSupportRange2 = 518400.0f;  // 720 units
constexpr float kReconSupportRange2 = 921600.0f;   // 960 units
constexpr float kDetectorRange2[3] = {0.0f, 5760000.0f, 36000000.0f};  // kinds 1 and 2: 2400, 6000 units
constexpr int32_t kDetectorDeployed = 2;

constexpr float kPainSoundInterval = 0.8f;
constexpr uint32_t kMaxDamageAmount = 1000000;
constexpr int32_t kMaxHitZone = 21;
constexpr uint32_t kMaxAttachments = 30;
constexpr char kErrorSource[] = "object\\Actor";
constexpr char kErrorOwner[] = "object";

uint8_t IndexByte(const CharacterBase* character) {
    return character ? static_cast<uint8_t>(character->GetPlayerIndex()) : 255;
}

float Distance2(const Vector3& a, const Vector3& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

Vector3 PositionOf(const CharacterBase* character) {
    Vector3 position;
    character->GetPosition(&position);
    return position;
}

bool IsC4(int32_t item) {
    return item == kItemC4Bomb || item == kItemC4DiffuseBomb;
}

int32_t AiKind(const Actor* actor) {
    const auto* ai = dynamic_cast<const aiPlayer*>(actor);
    return ai ? ai->m_AiKind : AITYPE_NONE;
}

// Producers of MID_DAMAGE truncate floats: a bounded whole amount, NaN as 0.
uint32_t WholeDamage(float amount) {
    if (!(amount > 0.0f)) return 0;
    if (amount >= static_cast<float>(kMaxDamageAmount)) return kMaxDamageAmount;
    return static_cast<uint32_t>(amount);
}


void DropObjective(ItemBase* item, CharacterBase* owner) {
    item->SetOwner(owner);
    item->DropToFloor();
    item->SetOwner(nullptr);
}

// Whether another team than the character's own holds it as its VIP: a VIP
// changing sides dies on his new team while the old one still holds his post.
bool HoldsAnotherTeamsVipPost(const Actor* character, const Team* own) {
    for (int32_t slot = 0; slot < Team::kTeamSlots; ++slot) {
        const Team* team = TeamMgr::GetTeam(slot);
        if (team != nullptr && team != own && team->GetVIPPlayer() == character) return true;
    }
    return false;
}

}  // namespace

// A non-finite amount is no hit: it would leave the health NaN for good.
void Actor::TakeDamage(float amount, Actor* attacker, const Vector3* direction, int32_t zone, int32_t item) {
    if (m_LifeState != 3) {
        if (m_LifeState == 6) SendHitZoneEffect(direction, zone);
        return;
    }
    if (attacker && attacker->m_CannotHurtPlayer) {
        SendHitZoneEffect(direction, zone);
        return;
    }
    if (!std::isfinite(amount)) amount = 0.0f;

    float mirror = 0.0f;
    const bool human = attacker && attacker != this && attacker->m_Kind == 0;
    if (human) {
        if (attacker->GetTeam() == GetTeam()) {
            amount *= g_ServerOptions.m_FFTeam;
            if (g_ServerOptions.m_MirrorDamage && !IsC4(item)) mirror = g_ServerOptions.m_MirrorDamagePercent * amount;
            ChargeFriendlyFire(attacker, item);
        } else if (attacker->m_pTeamObject && attacker->m_pTeamObject->GetAlliedTeam() == GetTeam()) {
            if (m_Specialty == kSpecialtyVip) amount *= g_ServerOptions.m_FFAllies;
            ChargeFriendlyFire(attacker, item);
        }
    }
    const int32_t aiKind = AiKind(this);
    if (IsAiCharacter()) {
        const bool alliedAttacker = attacker && attacker->GetTeam() == GetAlliedTeam();
        if (aiKind == AITYPE_HOSTAGE || aiKind == AITYPE_CIVILIAN)
            amount *= g_ServerOptions.m_FFAllies;
        else if ((aiKind == AITYPE_SYMPATHIZER || aiKind == AITYPE_POLICE) && alliedAttacker)
            amount *= g_ServerOptions.m_FFAllies;
        // A bot's allied team is its own: a team-mate's hit on it was charged above, once.
        if (human && alliedAttacker && aiKind != AITYPE_BOT) ChargeFriendlyFire(attacker, item);
    }

    m_Health -= amount;
    if (IsAiCharacter() && m_Health > 0.0f && m_Health < 60.0f) aiWorldManager::FindMedic(this);

    const bool tracked = !IsAiCharacter() || aiKind == AITYPE_BOT || aiKind == AITYPE_VIP;
    if (attacker && attacker->m_Kind == 0 && attacker->GetTeam() != GetTeam() && tracked) NoteAttacker(attacker);

    if (m_Health >= 1.0f) {
        SendHitZoneEffect(direction, zone);
    } else {
        m_LastHitZone = zone;
        Kill(attacker, item, 0);
    }
    SendHealth();

    if (g_ServerOptions.m_MirrorDamage && mirror != 0.0f && attacker->m_hObject)
        UTIL_DamageObject(nullptr, attacker->m_hObject, 1, WholeDamage(mirror), kItemNone, 0);
}

// A negative charge (a mistyped mirrorcash) charges nothing rather than paying the shooter.
void Actor::ChargeFriendlyFire(Actor* attacker, int32_t item) {
    if (g_ServerOptions.m_MirrorCash <= 0 || IsC4(item)) return;
    attacker->SubtractCash(g_ServerOptions.m_MirrorCash);
}

// The same attacker restarts its record; a new one takes a free record or the
// one closest to running out.
void Actor::NoteAttacker(Actor* attacker) {
    RecentAttacker* record = nullptr;
    for (RecentAttacker& r : m_RecentAttackers)
        if (r.m_pAttacker == attacker) record = &r;
    for (int32_t k = 0; record == nullptr && k < kRecentAttackerCount; ++k)
        if (m_RecentAttackers[k].m_pAttacker == nullptr) record = &m_RecentAttackers[k];
    if (record == nullptr) {
        record = &m_RecentAttackers[0];
        for (RecentAttacker& r : m_RecentAttackers)
            if (r.m_Timer.GetSecondsLeft() < record->m_Timer.GetSecondsLeft()) record = &r;
    }
    record->m_pAttacker = attacker;
    record->m_Timer.m_StartTime = ServerTime();
    record->m_Timer.m_Duration = g_ServerOptions.m_KATime;
    record->m_Timer.m_FixedTime = 0.0f;
    record->m_Timer.m_Active = 1;
}

void Actor::ForgetAttacker(Actor* attacker) {
    for (RecentAttacker& r : m_RecentAttackers)
        if (r.m_pAttacker == attacker) r = RecentAttacker();
}

void Actor::ExpireAttackers() {
    for (RecentAttacker& r : m_RecentAttackers)
        if (r.m_pAttacker && r.m_Timer.HasRunOut()) r = RecentAttacker();
}

void Actor::ClearAttackers() {
    for (RecentAttacker& r : m_RecentAttackers) r = RecentAttacker();
}

void Actor::SendHitZoneEffect(const Vector3* direction, int32_t zone) {
    if (direction == nullptr || zone < 0 || zone > kMaxHitZone) return;
    EngineMessage* message = NewServerMessage();
    if (message == nullptr) return;
    Vector3 position = m_Position;
    if (m_hObject) g_pEngine->GetObjectPos(m_hObject, &position);
    message->WriteByte(MID_HIT_REACTION);
    message->WriteByte(static_cast<uint8_t>(m_PlayerIndex));
    message->WriteByte(static_cast<uint8_t>(zone));
    message->WriteVector(*direction);
    g_pEngine->SendSpecialEffectAt(message, position, 1);
    message->Release();
}

// World damage: falls, crushing, mirror damage, blasts. Dying of it counts as a suicide.
void Actor::OnDamage(ObjectHandle /*sender*/, uint8_t /*kind*/, uint32_t amount, uint32_t source, uint32_t /*extra*/) {
    if (amount > kMaxDamageAmount) amount = kMaxDamageAmount;
    if (m_LifeState == 3) m_Health -= static_cast<float>(amount);
    SendHealth();
    if (m_Health <= 0.0f) {
        Kill(this, static_cast<int32_t>(source), 0);
        return;
    }
    const float now = ServerTime();
    if (now < m_PainSoundTime) return;
    if (m_hClient && source == kSourceFall)
        ServerSoundUtil::PlaySoundOnObjectForClient(amount < 20 ? 55 : 56, m_Position, m_hClient);
    else
        ServerSoundUtil::PlaySoundOnObject(amount < 20 ? 0 : 3, m_Position);
    m_PainSoundTime = now + kPainSoundInterval;
}

uint16_t Actor::HealthWord(float health) {
    if (!(health > -32768.0f)) return static_cast<uint16_t>(-32768);
    if (health > 32767.0f) return 32767;
    return static_cast<uint16_t>(static_cast<int32_t>(health));
}

void Actor::SendHealth() {
    if (g_pEngine == nullptr) return;
    if (m_hClient) {
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteFloat(m_Health);
            SendServerMessage(message, MID_HEALTH, m_hClient, 1);
        }
    }
    if (EngineMessage* message = NewServerMessage()) {
        message->WriteByte(static_cast<uint8_t>(m_PlayerIndex));
        message->WriteWord(HealthWord(m_Health));
        SendServerMessage(message, MID_CLIENT_HEALTH_STATE, nullptr, 1);
    }
    if (m_HealLimit == m_Health) {
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteByte(static_cast<uint8_t>(m_PlayerIndex));
            SendServerMessage(message, MID_ACTOR_189, nullptr, 1);
        }
    }
}

void Actor::SendDeathNotice() {
    if (EngineMessage* message = NewServerMessage()) {
        message->WriteByte(static_cast<uint8_t>(m_PlayerIndex));
        message->WriteDWord(static_cast<uint32_t>(m_LifeState));
        SendServerMessage(message, MID_DEATH, nullptr, 0x80);
    }
}

void Actor::Kill(Actor* killer, int32_t item, int32_t gib) {
    if (m_LifeState != 3 || m_Specialty == kSpecialtyIntelOfficer) return;
    if (killer == this && item != kItemNone && g_pEngine)
        g_pEngine->DebugOutput("Start Actor::Kill %s %s %d %d %d\n", killer->GetName(), GetName(),
                               killer->GetPlayerIndex(), GetPlayerIndex(), item);

    m_GibFlag = gib;
    if (item == kItemC4Bomb || m_Health < -50.0f) m_GibFlag = 1;

    aiWorldManager::OnActorKilled(this);
    ChangeObjectFlags(m_hObject, 0, 0, 0x2000);
    SetLifeState(5);
    SendDeathNotice();
    if (m_Specialty == kSpecialtyVip) ServerSoundUtil::PlayTeamSound(2, -1);

    m_Health = 0.0f;
    if (m_hObject && g_pEngine) g_pEngine->GetObjectPos(m_hObject, &m_Position);
    m_LastDroppedSlot = 255;

    DropItemsAtDeath();
    if (m_GibFlag) {
        RemoveAllItems();
        RemoveAttachmentsLeft();
    }

    if (m_pAnimController) m_pAnimController->PlayDeathAnim(m_LastHitZone);
    ChangeUserFlags(m_hObject, 0, UF_DAMAGEABLE);
    m_CommandFlags = 0;

    RemoveFromAllPlayers();

    const bool enemyKill = ScoreKill(killer, item);

    if (g_pEngine) {
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteByte(IndexByte(killer));
            message->WriteByte(static_cast<uint8_t>(m_PlayerIndex));
            message->WriteByte(killer && killer->m_Kind == 3 ? kKillByMountedWeapon : static_cast<uint8_t>(item));
            SendServerMessage(message, MID_KILL, nullptr, 1);
        }
    }

    // His new side's VIP objective does not hear of it: it would count another VIP killed.
    if (m_Specialty == kSpecialtyVip && m_pTeamObject && !HoldsAnotherTeamsVipPost(this, m_pTeamObject)) {
        const bool byEnemy = enemyKill && killer->GetTeam() != m_pTeamObject->GetAlliedTeam();
        m_pTeamObject->NotifyVIPObjective(7, byEnemy ? killer : nullptr);
    }

    // A human's death gives team 1 a round not yet paid; one already paid, or
    // already won by another team (his side's win earlier in the same frame),
    // stays as it is. A round decided with no winner yet still goes to team 1.
    if (m_hClient && g_pGameServerShell && g_pGameServerShell->GetGameType() == kGameTypeScripted &&
        !ScenarioMgr::IsResultPaid() && !TeamMgr::AnotherTeamWon(TeamMgr::GetTeam(1))) {
        if (Team* team = TeamMgr::GetTeam(1)) team->SetWon(1);
        ScenarioMgr::CheckForWin();
        ScenarioMgr::ResetObjectives();
    }
}

// The item in hand falls with the body; an objective item elsewhere is dropped too.
void Actor::DropItemsAtDeath() {
    ItemBase* held = nullptr;
    const uint8_t heldSlot = m_Inventory.GetCurrentItem(&held);  // an item no longer present is taken out and removed
    if (held) {
        EquipItemServer_OnOwnerDeath(held);
        if (auto* gun = dynamic_cast<GunServer*>(held)) {
            // An automatic run ends with its shooter: the other clients would go on firing it.
            gun->CheckBurst(-1);
            // Its light or laser goes out as it falls, as when put away: the gun's
            // last effect would show it lit to every client that meets it later.
            gun->SwitchOffLaserLight();
        }
        if (held->IsDroppable()) {
            // Laid below the hand while still owned, shown and free to take; left
            // as the hand held it, the item would stay unseen where nobody could reach it.
            if (held->IsPresent() && held->GetItemId() != kItemC4DiffuseBomb) held->DropToFloor();
            // An objective item in hand leaves as one on the back does: every client hears it is gone.
            if (held->GetKind() == kItemKindObjective && m_Inventory.GetItem(heldSlot) == held)
                m_Inventory.RemoveItem(heldSlot);
            else
                m_Inventory.RemoveObject(held);
            // The defusing kit belongs to the defuser alone: it never lies in the world.
            if (held->IsPresent() && held->GetItemId() != kItemC4DiffuseBomb) {
                if (held->GetKind() != kItemKindObjective) ObjectLists::AddDroppedObject(held);
            } else {
                held->RemoveFromWorld();
            }
        } else if (held->m_hObject) {
            UTIL_ClearObjectFlag0(held->m_hObject);
        }
    }
    ItemBase* objective = m_Inventory.GetItem(kObjectiveSlot);
    if (objective && objective != held && objective->GetKind() == kItemKindObjective) {
        m_Inventory.RemoveItem(kObjectiveSlot);
        DropObjective(objective, this);
    }
}

// Nothing should still hang on a body whose items are gone: report and detach.
void Actor::RemoveAttachmentsLeft() {
    if (m_hObject == nullptr || g_pEngine == nullptr || g_pEngineCommon == nullptr) return;
    ObjectHandle attached[kMaxAttachments] = {};
    uint32_t count = 0;
    if (g_pEngineCommon->ObjectQuery(m_hObject, attached, kMaxAttachments, &count, nullptr) != RESULT_OK) return;
    if (count > kMaxAttachments) count = kMaxAttachments;
    if (count == 0) return;
    g_pEngine->SetErrorLocation(kErrorSource, __LINE__);
    g_pEngine->ReportError(kErrorOwner, "Objects are still attached to %s\n", GetName());
    for (uint32_t i = 0; i < count; ++i) {
        AttachmentHandle attachment = nullptr;
        if (g_pEngine->FindAttachment(m_hObject, attached[i], &attachment) == RESULT_OK && attachment)
            g_pEngine->RemoveAttachment(attachment);
    }
}

void Actor::RemoveFromAllPlayers() {
    for (CharacterBase* other = ObjectLists::NextPlayer(nullptr); other; other = ObjectLists::NextPlayer(other)) {
        auto* player = dynamic_cast<Actor*>(other);
        if (player == nullptr || player == this) continue;
        if (IsAiCharacter()) player->m_Followers.Remove(m_hObject);
        player->ForgetAttacker(this);
        player->ForgetCharacter(this);
    }
    if (IsAiCharacter()) LeaveLeader();
    m_Followers.Clear();
}

bool Actor::ScoreKill(Actor* killer, int32_t item) {
    if (killer == this) {
        if (IsC4(item)) return false;
        ++m_Deaths;
        if (item != kSourceKeepsSurvival) m_SpawnTime = 0.0f;
        if (g_pServerLog) g_pServerLog->LogPlayerEvent(kEventSuicide, this);
        return false;
    }
    if (killer == nullptr) return false;
    switch (AiKind(this)) {
        case AITYPE_HOSTAGE: case AITYPE_VIP: case AITYPE_CIVILIAN: case AITYPE_SCRIPTED:
            killer->AddCivilianKill();
            return false;
        case AITYPE_SYMPATHIZER: case AITYPE_POLICE:
            return false;
        default:
            break;
    }
    if (killer->m_Kind != 0) return false;
    if (killer->GetTeam() == GetTeam()) {
        if (IsC4(item)) return false;
        killer->RemoveFrag();
        killer->AddTeamKill();
        killer->SubtractCash(kTeamKillPenalty);
        if (g_pServerLog) g_pServerLog->LogKillEvent(kEventTeamKilled, killer, this, item);
        return false;
    }
    ++m_Deaths;
    if (g_pServerLog) g_pServerLog->LogKillEvent(kEventKilled, killer, this, item);
    killer->AddFrag();
    PayKill(killer, item);
    PayReconSupport(killer);
    PayAssists(killer);
    return true;
}

// Kill money by the killer's class; a sniper earns more with a team-mate (most
// with the vip) near the victim.
void Actor::PayKill(Actor* killer, int32_t item) {
    int32_t money = 200;
    switch (killer->GetSpecialty()) {
        case 0: case 2: money = 300; break;
        case kSpecialtySniper: {
            const int32_t team = killer->GetAlliedTeam();
            for (CharacterBase* p = ObjectLists::NextPlayer(nullptr); p; p = ObjectLists::NextPlayer(p)) {
                if (p == killer || !p->IsAlive() || p->GetTeam() != team) continue;
                const bool vip = p->GetSpecialty() == kSpecialtyVip;
                if (!vip && money != 200) continue;
                if (Distance2(PositionOf(p), m_Position) > kSniperSupportRange2) continue;
                money = vip ? 400 : 300;
                if (vip) break;
            }
            break;
        }
        case kSpecialtyDemoman: money = item >= kFirstEquipmentId && item <= kLastEquipmentId ? 300 : 200; break;
        case kSpecialtyVip: return;
        case kSpecialtyIntelOfficer:
            if (g_pEngine) {
                g_pEngine->SetErrorLocation(kErrorSource, __LINE__);
                g_pEngine->ReportError(kErrorOwner, "%s is an Intel Officer, they cannot have killed!",
                                       killer->GetName());
            }
            money = 250;
            break;
        default: break;
    }
    killer->AddCash(money);
}

// A recon near the killer with a deployed detector supports the kill; one
// whose detector reaches the victim identified it.
void Actor::PayReconSupport(Actor* killer) {
    if (g_pGameServerShell == nullptr) return;
    const int32_t team = killer->GetAlliedTeam();
    const Vector3 killerPos = PositionOf(killer);
    for (CharacterBase* p = ObjectLists::NextPlayer(nullptr); p; p = ObjectLists::NextPlayer(p)) {
        auto* recon = dynamic_cast<Actor*>(p);
        if (recon == nullptr || recon == killer || !recon->IsAlive() || recon->GetSpecialty() != kSpecialtyRecon ||
            recon->GetTeam() != team)
            continue;
        const int32_t reconTeam = recon->GetTeam(), index = recon->GetPlayerIndex();
        if (reconTeam < 0 || reconTeam > 3 || index < 0 || index >= TeamLSDData::kEntryCount) continue;
        const TeamLSDData::Entry& entry = g_pGameServerShell->m_TeamLSD[reconTeam].m_Entries[index];
        if (entry.m_Value != kDetectorDeployed || (entry.m_Kind != 1 && entry.m_Kind != 2)) continue;
        const Vector3 reconPos = PositionOf(recon);
        if (Distance2(reconPos, killerPos) <= kReconSupportRange2) {
            recon->AddCash(kReconSupportPay);
            if (g_pServerLog) g_pServerLog->LogKillAssistEvent(kEventReconSupported, recon, killer, this);
        }
        if (Distance2(reconPos, m_Position) <= kDetectorRange2[entry.m_Kind]) {
            recon->AddCash(kReconIdedPay);
            if (g_pServerLog) g_pServerLog->LogKillAssistEvent(kEventReconIded, recon, killer, this);
        }
    }
}

// The killer's own record is spent on the kill: kept, a revive within the
// window would pay him an assist on his team-mate's next kill of the same
// victim for the damage that had already made his own.
void Actor::PayAssists(Actor* killer) {
    for (RecentAttacker& record : m_RecentAttackers) {
        Actor* helper = record.m_pAttacker;
        if (helper == killer) record = RecentAttacker();
        if (helper == nullptr || helper == killer || helper->GetTeam() != killer->GetTeam()) continue;
        helper->AddCash(kAssistPay);
        helper->AddAssist();
        if (g_pServerLog) g_pServerLog->LogKillAssistEvent(kEventAssisted, helper, killer, this);
        record.m_Timer.m_Active = 0;
        if (helper->m_hClient && g_pEngine) {
            if (EngineMessage* message = NewServerMessage()) {
                message->WriteByte(IndexByte(killer));
                message->WriteByte(static_cast<uint8_t>(m_PlayerIndex));
                message->WriteByte(kAssistMarker);
                message->WriteByte(IndexByte(helper));
                SendServerMessage(message, MID_KILL, helper->m_hClient, 1);
            }
        }
        record = RecentAttacker();
    }
}

void Actor::Incapacitate() {
    SetLifeState(4);
    const float bleedOut = static_cast<float>(g_ServerOptions.m_IncapacitatedTime);
    m_BleedOutTimer.m_StartTime = ServerTime();
    m_BleedOutTimer.m_Duration = bleedOut;
    m_BleedOutTimer.m_FixedTime = 0.0f;
    m_BleedOutTimer.m_Active = 1;
    if (m_hClient && g_pEngine) {
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteFloat(bleedOut);
            SendServerMessage(message, MID_HEART_RATE, m_hClient, 0);
        }
    }
    ChangeObjectFlags(m_hObject, 0, 0, 0x22082);
    ChangeUserFlags(m_hObject, UF_SHOTS_PASS, UF_DAMAGEABLE);  // shots pass a body that is down
    m_Velocity = Vector3();
    if (m_hObject && g_pEngine) g_pEngine->SetObjectVelocity(m_hObject, m_Velocity);
    m_CommandFlags = 0;

    // The lying animation is lower than the standing one: keep the body on the floor.
    Vector3 before, after;
    const bool sized = m_hObject && g_pEngine && g_pEngine->GetObjectDims(m_hObject, &before) == RESULT_OK;
    if (m_pAnimController) m_pAnimController->PlayIncapAnim();
    if (sized && g_pEngine->GetObjectDims(m_hObject, &after) == RESULT_OK && before.y != after.y) {
        Vector3 position;
        g_pEngine->GetObjectPos(m_hObject, &position);
        position.y -= before.y - after.y;
        g_pEngine->SetObjectPos(m_hObject, position);
        m_Position = position;
    }
}

// Only below the heal limit: above it the amount would turn negative and hurt.
float Actor::Heal(float amount) {
    if (m_TransitionMode != 0) {
        if (g_pEngine) {
            g_pEngine->SetErrorLocation(kErrorSource, __LINE__);
            g_pEngine->ReportError(kErrorOwner, "you shouldn't have been able to heal this fading dude");
        }
        return 0.0f;
    }
    // A heal while the get-up plays is an ordinary heal: the revive happened.
    if (m_LifeState == 4 && !IsGettingUp()) {
        if (m_HealLimit < 50.0f) m_HealLimit = 50.0f;
        if (m_pAnimController) m_pAnimController->PlayStandAnim();
        ChangeObjectFlags(m_hObject, 0, 0x82, 0);
        // Going down made it undamageable: back up, blasts and falls reach it again.
        ChangeUserFlags(m_hObject, UF_DAMAGEABLE, UF_SHOTS_PASS);
    }
    if ((m_LifeState != 3 && m_LifeState != 4 && m_LifeState != 7) || !(m_Health < m_HealLimit)) return 0.0f;
    if (amount > m_HealLimit - m_Health) amount = m_HealLimit - m_Health;
    m_Health += amount;
    if (m_Health > m_HealthCap) m_Health = m_HealthCap;
    if (m_Health > m_HealLimit) m_Health = m_HealLimit;
    SendHealth();
    return amount;
}

bool Actor::IsGettingUp() const {
    return m_LifeState == 4 && m_pAnimController != nullptr && m_pAnimController->m_StandUpPlaying != 0;
}

// The end of the bleed-out: the body is emptied and fades away.
void Actor::ReleaseItemsWhenDown() {
    if (m_LifeState != 4) return;
    RemoveAllItems();
    SetFading(2);
    aiWorldManager::OnActorRemoved(this);
    RemoveFromAllPlayers();
    if (m_pAnimController) m_pAnimController->StopTracks();
    RemoveAttachmentsLeft();
}

