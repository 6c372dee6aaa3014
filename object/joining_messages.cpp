// A client's way into play: the password answer, its player info and the
// world state it is sent, team and specialty choices with their one-per-team
// and balance rules, the spawn request, and the small state reports.
#include <iterator>

#include "common/anim_controller.h"
#include "common/item_base.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/server_options.h"
#include "object/ai_services.h"
#include "object/client_index_table.h"
#include "object/client_messages.h"
#include "object/game_server_shell.h"
#include "object/grenade_base.h"
#include "object/inventory_server.h"
#include "object/object_lists.h"
#include "object/objective.h"
#include "object/player.h"
#include "object/rotator.h"
#include "object/server_seams.h"
#include "object/server_utils.h"
#include "object/speakers.h"
#include "object/destructible.h"
#include "object/doors.h"
#include "object/world_services.h"

namespace {

constexpr int32_t kSpecialtyVip = Actor::kSpecialtyVip;
constexpr int32_t kSpecialtyOfficer = Actor::kSpecialtyIntelOfficer;
constexpr int32_t kSpecialtyNone = Actor::kSpecialtyNone;
constexpr int32_t kVipExists = 2433;
constexpr int32_t kOfficerExists = 1784;
constexpr int32_t kGameTypeLocal = 3;
constexpr uint32_t kTeamSyncFlags = 0x83;
constexpr uint32_t kStatusFlags = 0x80;
constexpr uint32_t kWorldStateFlags = 0x80;
constexpr int32_t kJumpStateAirborne = 3;  // the jump state of a character in the air
constexpr int32_t kLifeAlive = 3;
constexpr uint8_t kDetectorItem = 74;
constexpr int32_t kTeamSlots = Team::kTeamSlots;

// The kit of a level without teams: guns by row, then equipment rows, no objective item.
constexpr Actor::LoadoutRows kTeamlessKit = {23, 16, 0, 0, 2, 3, 5, 6, 7, 11, -1};

GameServerShell* JoinShell() { return g_pGameServerShell; }

int32_t JoinGameType() { return JoinShell() ? JoinShell()->GetGameType() : kGameTypeMultiplayer; }

void MarkPlayerListChanged() {
    if (JoinShell()) JoinShell()->m_HostPlayerListDirty = 1;
}

void SendInfoToAll(Actor* player, uint8_t id) {
    if (JoinShell()) JoinShell()->SendPlayerInfo(nullptr, player, id);
}

void ReportTeamError(int line, const char* format, int32_t team) {
    g_pEngine->SetErrorLocation("object\\GameServerShell", line);
    g_pEngine->ReportError("object", format, team, kTeamSlots);
}

void SendStatusByte(Player* player, uint8_t value) {
    if (!player->GetClient()) return;
    if (EngineMessage* message = NewServerMessage()) {
        message->WriteByte(value);
        SendServerMessage(message, MID_PLAYER_STATUS, player->GetClient(), kStatusFlags);
    }
}

void SendTeamOfPlayer(Actor* player) {
    if (EngineMessage* message = g_pEngine->StartMessage(nullptr, MID_PLAYER_TEAM)) {
        message->WriteByte(static_cast<uint8_t>(player->GetPlayerIndex()));
        message->WriteDWord(static_cast<uint32_t>(player->GetTeam()));
        g_pEngine->EndMessage(message);
    }
}

// 53's answers: granted (flags 1), or refused with the reason's string id (default flags).
void AnswerSpecialty(Player* player, bool granted, int32_t reason) {
    const ClientHandle client = player->GetClient();
    if (!client) return;
    if (granted) {
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteByte(1);
            SendServerMessage(message, MID_CLIENT_STATE, client, 1);
        }
        return;
    }
    if (EngineMessage* message = g_pEngine->StartMessage(client, MID_CLIENT_STATE)) {
        message->WriteByte(0);
        message->WriteDWord(static_cast<uint32_t>(reason));
        g_pEngine->EndMessage(message);
    }
}

// ---------------------------------------------------------------------------
// 73: the password answer. Nothing is sent; the frame update drops a refused client.
// The first answer to a request decides: later ones, which would let a client
// try many passwords before the next frame drops it, are ignored.

void OnServerPassword(ClientHandle client, EngineMessage* reader) {
    const StringHandle answer = reader->ReadHString();
    const bool overrun = reader->IsOverrun();
    GameServerShell* shell = JoinShell();
    GameServerShell::PasswordSlot* slot = shell ? shell->FindPasswordSlot(client) : nullptr;
    const bool open = !slot || slot->m_State == GameServerShell::PASSWORD_ASKED;
    if (!slot && shell && !overrun) slot = shell->TakePasswordSlot(client);
    if (!overrun && open && slot) {
        const bool accepted = g_ServerOptions.IsServerPassword(g_pEngine->GetHStringText(answer));
        *slot = GameServerShell::PasswordSlot{
            client, accepted ? GameServerShell::PASSWORD_ACCEPTED : GameServerShell::PASSWORD_REFUSED};
    }
    if (answer) g_pEngine->FreeHString(answer);
}

// ---------------------------------------------------------------------------
// 150: the joining client's player info; the world it entered is sent to it once.

void ExchangeBadges(Player* newcomer, Player* other) {
    if (other->GetBadgeFlag() && newcomer->HasBadgeTexture()) newcomer->SendCustomTexture(other);
    if (newcomer->GetBadgeFlag() && other->HasBadgeTexture()) other->SendCustomTexture(newcomer);
}

// What the level's objects became before the client came: broken
// destructibles, mounted guns, switched speakers, turning rotators, moving
// doors and the vehicles' engine sounds.
void SendWorldObjectStates(ClientHandle client) {
    WorldObjectWalk walk;
    for (ObjectHandle object = walk.Next(); object; object = walk.Next()) {
        if (UTIL_IsExactClass(object, "PhantomGunner")) {
            if (auto* gunner = dynamic_cast<PhantomGunner*>(g_pEngine->HandleToObject(object))) gunner->SendGunState(client);
            continue;
        }
        if (UTIL_IsExactClass(object, "Speaker")) {
            if (auto* speaker = dynamic_cast<Speaker*>(g_pEngine->HandleToObject(object))) speaker->SendStateTo(client);
            continue;
        }
        if (UTIL_IsExactClass(object, "Rotator")) {
            if (auto* rotator = dynamic_cast<Rotator*>(g_pEngine->HandleToObject(object))) rotator->SendStateTo(client);
            continue;
        }
        if (UTIL_IsExactClass(object, "SlidingDoor") || UTIL_IsExactClass(object, "RotatingDoor")) {
            if (auto* door = dynamic_cast<BasicDoor*>(g_pEngine->HandleToObject(object))) door->SendStateTo(client);
            continue;
        }
        if (!UTIL_IsExactClass(object, "DestructibleModel")) continue;
        auto* model = dynamic_cast<DestructibleModel*>(g_pEngine->HandleToObject(object));
        if (!model || !model->IsBroken() || model->GetEffectId() < 0) continue;
        const int32_t direction = model->GetBreakDirection();
        if (direction != 0 && direction != 1) continue;
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteWord(static_cast<uint16_t>(model->GetEffectId()));
            message->WriteObject(object);
            SendServerMessage(message, direction == 0 ? MID_DESTRUCTIBLE_BREAK : MID_DESTRUCTIBLE_STATE, client,
                              kWorldStateFlags);
        }
    }
    VehicleRegistry::SendSoundStates(client);
}

void SendObjectiveStates(ClientHandle client) {
    const ClassHandle objectiveClass = g_pEngine->GetClass("Objective");
    if (!objectiveClass) return;
    for (ObjectHandle object = g_pEngine->GetNextInactiveObject(nullptr); object;
         object = g_pEngine->GetNextInactiveObject(object)) {
        if (!UTIL_IsKindOf(object, objectiveClass)) continue;
        if (auto* objective = dynamic_cast<Objective*>(g_pEngine->HandleToObject(object))) objective->SendState(client, 1);
    }
}

void OnClientJoined(ClientHandle client, EngineMessage* reader) {
    Player* player = ClientMessages::GetPlayer(client);
    if (!player || player->m_Joined) return;
    bool read = false;
    player->ReadPlayerInfo(reader, &read);
    if (!read) return;
    player->m_Joined = 1;
    SendInfoToAll(player, MID_PLAYER_CONNECTED);
    if (JoinGameType() == kGameTypeSinglePlayer) SendTeamOfPlayer(player);
    for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c)) {
        auto* other = dynamic_cast<Actor*>(c);
        if (!other || other == player || other->GetClient() == client) continue;
        if (JoinShell()) JoinShell()->SendPlayerInfo(client, other, MID_PLAYER_LIST_ENTRY);
        // Who carries an objective item was told at the pick-up, before this client came.
        other->GetInventory()->SendObjectiveStateTo(client);
        auto* otherPlayer = dynamic_cast<Player*>(other);
        if (otherPlayer && otherPlayer->GetClient()) ExchangeBadges(player, otherPlayer);
    }
    SendWorldObjectStates(client);
    SendObjectiveStates(client);
    SendRunningVoteTo(client);
    VoiceRelay::AddPlayer(player);
}

// 151: a new name is told to everybody; the two flags alone are not.
void OnPlayerInfo(ClientHandle client, EngineMessage* reader) {
    Player* player = ClientMessages::GetPlayer(client);
    if (player && player->ReadPlayerInfo(reader)) SendInfoToAll(player, MID_PLAYER_INFO);
}

// ---------------------------------------------------------------------------
// 52: team change.

// With forced balance a team may not be joined while it has two or more
// members over any other team. The mover is not counted on the side he
// leaves: from teams of 3 and 2 the smaller side's player would make them 4
// and 1.
bool BalanceRefuses(int32_t requested, const Team* leaving) {
    if (!g_ServerOptions.m_ForceTeamBalance) return false;
    const Team* wanted = TeamMgr::GetTeam(requested);
    if (!wanted || wanted->GetPlayerCount() == wanted->GetMaxPlayers()) return false;
    for (int32_t j = 0; j < kTeamSlots; ++j) {
        const Team* other = TeamMgr::GetTeam(j);
        if (!other || j == wanted->GetTeamID()) continue;
        const int32_t staying = other->GetPlayerCount() - (other == leaving ? 1 : 0);
        if (wanted->GetPlayerCount() - staying >= 2) return true;
    }
    return false;
}

// An officer cannot be killed: leaving a life he waits instead, and whoever
// held on to him (followers, attackers, the AI's roles) lets go as at a death.
// No death tells the clients that the old state is over: his own would go on
// looking on for the team or post he left, the others would see him placed,
// frozen or at the cameras there.
void WaitWithoutKill(Player* player) {
    const int32_t left = player->GetLifeState();
    if (left == 3) {
        aiWorldManager::OnActorRemoved(player);
        player->RemoveFromAllPlayers();
    }
    player->SetLifeState(1);
    if (left != 1) player->SendDeathNotice();
}

// Leaving the old life: the character gives up what it carried.
void LeaveOldLife(Player* player) {
    int32_t life = player->GetLifeState();
    // An officer at the cameras cannot be killed: he waits instead, so that
    // his request for another specialty is taken up at once.
    if (life == 3 && player->GetSpecialty() == kSpecialtyOfficer) life = 1;
    switch (life) {
        case 3:
            player->StripInventory();
            player->Kill(player, 255, 1);
            break;
        case 4:
            player->StripInventory();
            // A revive under way ends with the life: he would get up on his new side where he lay.
            if (AnimController* anims = player->GetAnimController()) anims->m_StandUpPlaying = 0;
            player->m_BleedOutTimer.m_StartTime = 0.0f;
            player->m_BleedOutTimer.m_Duration = 0.0f;
            break;
        case 5:
            player->StripInventory();
            player->m_GibFlag = 1;
            break;
        case 6:
            player->StripInventory();
            // A dead VIP stays dead for the round on his side; on the new one
            // he holds no post, and waits to spawn as a player there.
            if (player->GetSpecialty() == kSpecialtyVip) {
                WaitWithoutKill(player);
                player->SetLifeState(1);
            }
            break;
        default:
            // Twice, so that the previous life state is waiting as well.
            WaitWithoutKill(player);
            player->SetLifeState(1);
            player->StripInventory();
            break;
    }
}

// The kit's value is taken before the old life strips it, and paid back here.
// The officer's round cash is his start cash of nothing, which in a map's first
// round would wipe his cash: he is paid once he has taken up his next
// specialty. True when the pay-back is left for then.
bool LeaveOldTeam(Player* player, Team* old, int32_t kitValue) {
    if (!old) return false;
    // The team loses its VIP only when the VIP leaves: another member leaving
    // would leave the VIP in the team without the post.
    if (old->IsVIPTeam() && old->GetVIPPlayer() == player) old->SetVIPPlayer(nullptr);
    if (old->IsVIPTeam() && player->GetSpecialty() == kSpecialtyVip) player->RequestSpecialty(0);
    if (old->GetIntelOfficer() == player) old->SetIntelOfficer(nullptr);
    const bool officer = player->GetSpecialty() == kSpecialtyOfficer;
    if (player->GetSpecialty() != kSpecialtyNone && !officer) player->GiveRoundCash(kitValue);
    old->RemovePlayer(player);
    return officer;
}

void TakeUpSpecialty(Player* player) {
    const int32_t specialty = player->GetSpecialty();
    if (specialty == kSpecialtyNone) {
        player->SetSpecialty(kSpecialtyNone);
        // A post asked for on the old team and waiting for the next spawn
        // was that team's: taken up on the new one, he would be its officer
        // or VIP without the post.
        const int32_t requested = player->GetRequestedSpecialty();
        if (requested == kSpecialtyVip || requested == kSpecialtyOfficer) player->m_RequestedSpecialty = kSpecialtyNone;
        return;
    }
    if (specialty == kSpecialtyVip || specialty == kSpecialtyOfficer) {
        player->RequestSpecialty(0);
    } else {
        player->ClearSpecialty();
        player->RequestSpecialty(specialty);
    }
    SendInfoToAll(player, MID_PLAYER_INFO);
}

// The team-mates' scan modes and held detectors, for the player's client.
void SyncScanModes(Player* player, int32_t team) {
    if (team < 0 || team >= kTeamSlots) {
        ReportTeamError(__LINE__, "SyncLSDScanModes: Team id %i out of range [0..%i)\n", team);
        return;
    }
    const ClientHandle client = player->GetClient();
    const TeamLSDData* data = JoinShell() ? &JoinShell()->m_TeamLSD[team] : nullptr;
    for (int32_t j = 0; j < kClientIndexCount; ++j) {
        if (j == player->GetPlayerIndex() || !ClientIndexTable::IsUsed(j)) continue;
        CharacterBase* mate = ClientIndexTable::GetPlayer(j);
        if (!mate) {
            g_pEngine->SetErrorLocation("object\\GameServerShell", __LINE__);
            g_pEngine->ReportError("object", "SyncLSDScanModes: null player instance\n");
            continue;
        }
        if (mate->GetTeam() != team || !client || !data) continue;
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteByte(static_cast<uint8_t>(j));
            message->WriteByte(static_cast<uint8_t>(data->GetScanMode(j)));
            SendServerMessage(message, MID_LSDSCANMODE, client, kTeamSyncFlags);
        }
        ItemBase* held = nullptr;
        if (InventoryServer* inventory = mate->GetInventory()) inventory->GetCurrentItem(&held);
        if (!held || held->GetItemId() != kDetectorItem) continue;
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteByte(static_cast<uint8_t>(j));
            SendServerMessage(message, MID_DEPLOYLSD_ALT, client, kTeamSyncFlags);
        }
    }
}

void SyncWaypoints(Player* player, int32_t team) {
    if (team < 0 || team >= kTeamSlots) {
        ReportTeamError(__LINE__, "SyncWaypoints: Team id %i out of range [0..%i)\n", team);
        return;
    }
    if (!player->GetClient()) return;
    const IntelWaypoints& waypoints = g_TeamIntelWaypoints[team];
    for (uint8_t i = 0; i < 4; ++i) {
        if (!(waypoints.m_Records[i].m_Flags & 0x1)) continue;
        if (EngineMessage* message = NewServerMessage()) {
            message->WriteByte(i);
            message->WriteVector(waypoints.m_Records[i].m_Pos);
            SendServerMessage(message, MID_SET_WAYPOINT, player->GetClient(), kTeamSyncFlags);
        }
    }
}

void SendTeamAnswer(Player* player, int32_t result) {
    if (player->GetClient()) {
        if (EngineMessage* message = g_pEngine->StartMessage(player->GetClient(), MID_TEAM_CHANGE)) {
            message->WriteDWord(static_cast<uint32_t>(result));
            message->WriteDWord(static_cast<uint32_t>(player->GetTeam()));
            g_pEngine->EndMessage(message);
        }
    }
}

void AnswerTeamChange(Player* player, int32_t result) {
    SendTeamAnswer(player, result);
    SyncWaypoints(player, player->GetTeam());
}

void OnTeamChange(ClientHandle client, EngineMessage* reader) {
    const int32_t requested = static_cast<int32_t>(reader->ReadDWord());
    if (reader->IsOverrun()) return;
    Player* player = ClientMessages::GetPlayer(client);
    if (TeamMgr::GetTeamCount() == 0 || !player) return;
    player->ResetIdleTimer();
    Team* old = player->GetTeamObject();
    const int32_t oldId = old ? old->GetTeamID() : -1;
    // A teamless player asking for the automatic choice has no team to keep.
    // Its own team: the answer alone, the team's waypoints are known.
    if (old && requested == oldId) {
        SendTeamAnswer(player, 1);
        return;
    }
    // The automatic choice never keeps a player on his own team: for one who
    // has a team it is a move like any other and the balance rule holds for it.
    const Team* autoTeam = requested == -1 && old ? TeamMgr::GetAutoTeam(player) : nullptr;
    const int32_t balanced = autoTeam ? autoTeam->GetTeamID() : requested;
    if (BalanceRefuses(balanced, old) || !TeamMgr::JoinTeam(requested, player)) {
        AnswerTeamChange(player, 0);
        return;
    }
    // His detector's scan mode goes with him; kept on his team by the
    // automatic choice, he starts there again without one.
    const int32_t newId = player->GetTeam();
    MoveScanMode(player->GetPlayerIndex(), oldId, newId != oldId ? newId : -1);
    // What he threw or placed for his old side is no longer his: it goes off
    // for nobody, as when he leaves, instead of scoring for the new side.
    if (newId != oldId) {
        for (GrenadeBase* g = ObjectLists::NextGrenade(nullptr); g; g = ObjectLists::NextGrenade(g))
            g->ForgetCharacter(player);
    }
    SendTeamOfPlayer(player);
    SendStatusByte(player, 0);
    const int32_t kitValue = old && player->GetSpecialty() != kSpecialtyNone ? player->TakeInventoryValue() : 0;
    LeaveOldLife(player);
    const bool officerPaysLater = LeaveOldTeam(player, old, kitValue);
    TakeUpSpecialty(player);
    if (officerPaysLater) player->GiveRoundCash(kitValue);
    player->SetSpawnFlag(1);
    VoiceRelay::UpdatePlayer(player);
    SyncScanModes(player, player->GetTeam());
    MarkPlayerListChanged();
    AnswerTeamChange(player, 1);
}

// ---------------------------------------------------------------------------
// 53: specialty request.

// A level without teams: the player spawns at once at the last start point with the fixed kit.
void SpawnWithoutTeams(Player* player, int32_t specialty) {
    player->ResetIdleTimer();
    player->RequestSpecialty(specialty);
    Vector3 position;
    Rotation rotation;
    UTIL_FindLastStartPoint(&position, &rotation);
    player->SetSpawnFlag(1);
    player->SetSpawnPosition(position.x, position.y, position.z);
    player->SetSpawnRotation(rotation);
    player->Spawn();
    if (AnimController* controller = player->GetAnimController(); controller && player->m_hObject)
        controller->Init(player->m_hObject, player->GetMotionRecord(), player, 0);
    player->SetLifeState(3);
    player->CreateLoadoutFrom(kTeamlessKit);
    SendInfoToAll(player, MID_PLAYER_INFO);
    MarkPlayerListChanged();
}

// A player that keeps its kit for now is not paid for it: a request that
// waits for the next spawn is paid back by that spawn, when the kit goes.
// Paid now, a dying player could ask away and back and keep a kit it was paid for.
// Frozen at a round's end a player counts as alive, but his request is taken
// up at once and the new kit replaces his: that kit is paid for now.
bool KeepsKit(Player* player) {
    const bool frozenTakesItUp = player->GetLifeState() == 7 && JoinGameType() != kGameTypeScripted;
    return (player->IsAlive() && !frozenTakesItUp && player->GetSpecialty() != kSpecialtyNone) ||
           player->SpecialtyRequestWaits();
}

// The post is free: the request for a held one was answered before.
void BecomeVip(Player* player, Team* team) {
    team->SetVIPPlayer(player);
    const int32_t value = KeepsKit(player) ? 0 : player->TakeInventoryValue();
    // The VIP's cash takes no additions: what was bought for the kit the post
    // replaces is added before he takes it up. In a map's first round the
    // round cash that follows sets the VIP's start cash; a lesson replaces no kit.
    const bool paidBefore = value > 0 && player->m_FirstRound != 1 && JoinGameType() != kGameTypeScripted;
    if (paidBefore) player->AddCash(value);
    player->RequestSpecialty(kSpecialtyVip);
    player->GiveRoundCash(paidBefore ? 0 : value);
    player->RequestSpecialty(kSpecialtyVip);
    SendInfoToAll(player, MID_PLAYER_INFO);
    AnswerSpecialty(player, true, 0);
    MarkPlayerListChanged();
}

void BecomeOfficer(Player* player, Team* team, bool hadOfficer) {
    if (hadOfficer) {
        AnswerSpecialty(player, false, kOfficerExists);
        return;
    }
    team->SetIntelOfficer(player);
    team->ReleaseSpawn(player);
    // The officer's kit replaces a kit that goes now: what was bought for it is
    // paid back. Added, not given as round cash: in a map's first round that
    // would set the cash to the officer's start cash of nothing. A lesson
    // replaces no kit.
    const int32_t value = KeepsKit(player) ? 0 : player->TakeInventoryValue();
    player->RequestSpecialty(kSpecialtyOfficer);
    if (value > 0 && JoinGameType() != kGameTypeScripted) player->AddCash(value);
    SendInfoToAll(player, MID_PLAYER_INFO);
    AnswerSpecialty(player, true, 0);
    SendStatusByte(player, 0);
    MarkPlayerListChanged();
}

void ChangeSpecialty(Player* player, int32_t specialty) {
    const int32_t value = KeepsKit(player) ? 0 : player->TakeInventoryValue();
    player->RequestSpecialty(specialty);
    player->GiveRoundCash(value);
    MarkPlayerListChanged();
    if (player->IsAlive() && JoinGameType() != kGameTypeScripted) return;
    AnswerSpecialty(player, true, 0);
    SendInfoToAll(player, MID_PLAYER_INFO);
}

void OnClientState(ClientHandle client, EngineMessage* reader) {
    const int32_t specialty = static_cast<int32_t>(reader->ReadDWord());
    if (reader->IsOverrun()) return;
    Player* player = ClientMessages::GetPlayer(client);
    // Only the server leaves a player without a specialty: asked for, the
    // class's kit, armour and speeds would stay with no class's gun handling.
    if (!player || specialty < 0 || specialty >= kSpecialtyNone) return;
    if (TeamMgr::GetTeamCount() == 0) {
        // A living teamless player would be respawned and re-equipped by every message,
        // a downed or dying one would skip his bleed-out.
        // The officer's post and cameras are a team's: spawned as one here, the
        // player would stand armed and unseen where no shot can reach him.
        const int32_t life = player->GetLifeState();
        if (!player->IsAlive() && life != 4 && life != 5 && specialty != kSpecialtyOfficer)
            SpawnWithoutTeams(player, specialty);
        return;
    }
    player->ResetIdleTimer();
    Team* team = player->GetTeamObject();
    // Only the team the level's VIP objective marks has a VIP post. Our client
    // never asks for it elsewhere; a VIP on any other side would be passed over
    // by every bot and wear the VIP's kit with no objective to play.
    if (team && specialty == kSpecialtyVip && !team->IsVIPTeam()) {
        AnswerSpecialty(player, false, kVipExists);
        return;
    }
    // A VIP request that is refused or repeated changes nothing: the officer
    // asking it keeps his post and his cameras.
    if (team && specialty == kSpecialtyVip && team->GetVIPPlayer()) {
        if (team->GetVIPPlayer() != player) AnswerSpecialty(player, false, kVipExists);
        return;
    }
    bool hadOfficer = false;
    if (team) {
        hadOfficer = team->GetIntelOfficer() != nullptr;
        // The officer asking again keeps the post: a refusal would leave him
        // specialty 7 with the team's post empty.
        if (team->GetIntelOfficer() == player) {
            team->SetIntelOfficer(nullptr);
            hadOfficer = false;
        }
        if (player->GetSpecialty() == kSpecialtyOfficer && specialty != kSpecialtyOfficer) WaitWithoutKill(player);
    }
    if (specialty == kSpecialtyVip) {
        if (team) BecomeVip(player, team);
    } else if (specialty == kSpecialtyOfficer) {
        if (team) BecomeOfficer(player, team, hadOfficer);
    } else {
        ChangeSpecialty(player, specialty);
        // Asking again for the specialty it plays leaves nothing to take up at
        // the next spawn, where the post would go: a VIP post asked for
        // meanwhile is given up now.
        if (team && team->GetVIPPlayer() == player && player->GetSpecialty() != kSpecialtyVip &&
            player->GetRequestedSpecialty() == player->GetSpecialty())
            team->SetVIPPlayer(nullptr);
    }
}

// ---------------------------------------------------------------------------
// 146: the player is ready to spawn.

void OnSelectSpecialty(ClientHandle client, EngineMessage* /*reader*/) {
    Player* player = ClientMessages::GetPlayer(client);
    if (!player) return;
    const int32_t life = player->GetLifeState();
    const int32_t gameType = JoinGameType();
    const bool local = gameType == kGameTypeSinglePlayer || gameType == kGameTypeLocal;
    // The VIP's and the officer's first request start a local round and its
    // bots as any other specialty's does: without it the round never started.
    // A round already decided ends first: a fresh timer would cancel its result.
    const bool startsRound = local && life == 1 && !ScenarioMgr::IsRoundDecided();
    auto spawnWaitingBots = []() {
        for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c)) {
            auto* bot = dynamic_cast<Actor*>(c);
            if (!bot || !bot->IsBot() || bot->GetLifeState() != 2) continue;
            if (Team* botTeam = bot->GetTeamObject()) botTeam->SpawnPlayer(bot);
        }
    };
    if (player->GetSpecialty() == kSpecialtyOfficer) {
        // His later requests only step to the next camera.
        if (startsRound) ScenarioMgr::StartRoundTimer();
        if (local && life == 1) spawnWaitingBots();
        player->SetLifeState(3);
        player->EnterRound();
        player->NextSecurityCamera();
        return;
    }
    // A downed player gives up through 95; placing him here would skip his bleed-out.
    if (life == 3 || life == 4 || life == 5 || life == 6 || life == 10 || life == 11) return;
    if (startsRound) ScenarioMgr::StartRoundTimer();
    if (Team* team = player->GetTeamObject()) team->SpawnPlayer(player);
    if (local) spawnWaitingBots();
}

// ---------------------------------------------------------------------------
// Player-state reports.

// 95: an incapacitated player gives up; the bleed-out ends at its next update.
void OnDeadMode(ClientHandle client, EngineMessage* /*reader*/) {
    Player* player = ClientMessages::GetPlayer(client);
    if (!player || player->GetLifeState() != 4) return;
    player->ResetIdleTimer();
    player->m_BleedOutTimer.m_StartTime = 0.0f;
    player->m_BleedOutTimer.m_Duration = 0.0f;
}

void OnPlayerStatus(ClientHandle client, EngineMessage* reader) {
    const uint8_t status = reader->ReadByte();
    if (reader->IsOverrun()) return;
    Player* player = ClientMessages::GetPlayer(client);
    if (!player) return;
    player->ResetIdleTimer();
    player->m_StatusValue = status;
}

void OnPlayerSetState(ClientHandle client, EngineMessage* /*reader*/) {
    // The client jumped: its character is in the air until it lands. A report
    // that comes late, once the character is out of play (down, dead, frozen
    // at the round's end), is dropped: nothing would land that jump, and the
    // revived body would hop on its own or keep the jump pose.
    Player* player = ClientMessages::GetPlayer(client);
    if (player && player->GetLifeState() == kLifeAlive) player->SetJumpState(kJumpStateAirborne);
}

constexpr ClientMessageRow kJoiningRows[] = {
    {MID_TEAM_CHANGE, &OnTeamChange},           {MID_CLIENT_STATE, &OnClientState},
    {MID_SERVER_PASSWORD, &OnServerPassword},   {MID_DEAD_MODE, &OnDeadMode},
    {MID_SELECT_SPECIALTY, &OnSelectSpecialty}, {MID_PLAYER_STATUS, &OnPlayerStatus},
    {MID_CLIENT_JOINED, &OnClientJoined},       {MID_PLAYER_INFO, &OnPlayerInfo},
    {MID_PLAYER_SET_STATE, &OnPlayerSetState},
};

}  // namespace

ClientMessageFamily JoiningMessages() { return {kJoiningRows, std::size(kJoiningRows)}; }

void SendTeamScanModes(Player* player, int32_t team) {
    if (player) SyncScanModes(player, team);
}
