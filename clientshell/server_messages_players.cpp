// Server messages about the players: entries, leaving, teams, specialties,
// kills, deaths, health, models, the detector, the view and the heartbeat.
#include <cstring>
#include <strings.h>

#include "clientshell/client_records.h"
#include "clientshell/gui.h"
#include "clientshell/gui_ingame_menu.h"
#include "clientshell/gui_resources.h"
#include "clientshell/hud.h"
#include "clientshell/kn_sound.h"
#include "clientshell/lsd_nodes.h"
#include "clientshell/player_client.h"
#include "clientshell/server_messages.h"
#include "clientshell/status_board.h"
#include "clientshell/vision_mode.h"
#include "common/log.h"
#include "common/message_ids.h"
#include "common/text_clean.h"
#include "common/util.h"

namespace server_messages {
namespace {

constexpr uint8_t kNodeCount = 22;
constexpr int32_t kSpecialtyOfficer = 7;

enum class EntryKind { Info, Connected, ListEntry };

struct PlayerEntry {
    uint8_t index = 0;
    uint32_t clientId = 0;
    int32_t status1 = 0, status2 = 0;
    int32_t team = -1, specialty = 8;
    float health = 0.0f, cap = 0.0f;
    uint8_t lifeState = 0;
    bool hasLifeState = false;
};

// Health cap, health (not above the cap) and the heal limit it lowers.
void SetHealth(OtherPlayerClient* character, float health, float cap) {
    const float wholeCap = static_cast<float>(UTIL_ClampToInt(cap));
    float wholeHealth = static_cast<float>(UTIL_ClampToInt(health));
    if (wholeHealth > wholeCap) wholeHealth = wholeCap;
    character->SetHealthCap(wholeCap);
    character->SetHealth(wholeHealth);
    if (wholeHealth + 1.0f > character->GetHealLimit()) character->SetHealLimit(wholeHealth);
}

void SetEntryFields(OtherPlayerClient* character, const PlayerEntry& entry) {
    character->SetClientId(entry.clientId);
    character->SetTeam(entry.team);
    character->SetSpecialty(entry.specialty);
    character->m_Status1 = entry.status1;
    character->m_Status2 = entry.status2;
    // The server's kills and deaths: the scoreboard takes them over its own tally.
    character->m_Kills = entry.status1;
    character->m_Deaths = entry.status2;
    SetHealth(character, entry.health, entry.cap);
    if (entry.hasLifeState) character->SetLifeState(entry.lifeState);
}

// The entry of a player (151, 152, 154). 154 at a round reset lacks the
// life state: the character keeps its own.
void PlayerEntryMessage(GameClientShell& shell, EngineMessage* m, EntryKind kind) {
    PlayerEntry entry;
    entry.index = m->ReadByte();
    if (m->IsOverrun()) return;
    // Every byte value but 0-35 names no character, nor a life-signs entry.
    if (!Character(shell, entry.index)) {
        g_pEngine->ConsolePrint("Player entry for client index %u dropped: no such client", entry.index);
        return;
    }
    entry.clientId = m->ReadDWord();
    OwnedString name(m->ReadHString());
    entry.status1 = static_cast<int32_t>(m->ReadDWord());
    entry.status2 = static_cast<int32_t>(m->ReadDWord());
    entry.team = static_cast<int32_t>(m->ReadDWord());
    entry.specialty = static_cast<int32_t>(m->ReadDWord());
    entry.health = m->ReadFloat();
    entry.cap = m->ReadFloat();
    if (m->IsOverrun()) return;
    entry.lifeState = m->ReadByte();
    entry.hasLifeState = !m->IsOverrun();
    if (!entry.hasLifeState && kind != EntryKind::ListEntry) return;
    if (!IsTeamValue(entry.team) || !IsSpecialty(entry.specialty)) return;

    const int8_t index = static_cast<int8_t>(entry.index);
    OtherPlayerClient* character = shell.AssignOtherPlayer(index);
    if (!character) return;
    // The name as the character keeps it, for the console and the scoreboard as well.
    char newName[CharacterBase::kNameLength + 1];
    CharacterBase::KeptName(name.Text(), newName);
    if (kind == EntryKind::Info) {
        const int32_t board = character->GetPlayerIndex();
        if (strcasecmp(newName, character->GetName()) != 0) {
            char before[32];
            UTIL_CopyText(before, sizeof(before), character->GetName(), 31);
            character->SetName(newName);
            StatusBoard_SetClientName(board, newName);
            if (Log* log = shell.GetLog()) log->LogPlayerTextEvent(10, character, before);
        }
        const int32_t oldTeam = character->GetTeam();
        SetEntryFields(character, entry);
        if (entry.team < 0 && oldTeam >= 0) {
            StatusBoard_RemoveClient(board);
        } else if (entry.team >= 0 && oldTeam < 0) {
            StatusBoard_AddClient(board, entry.team, entry.specialty, character->GetName());
            StatusBoard_SetClientStatus(board, entry.status1, entry.status2, 0);
        } else {
            StatusBoard_SetClientTeam(board, entry.team);
            StatusBoard_SetClientSpecialty(board, entry.specialty);
            StatusBoard_SetClientStatus(board, entry.status1, entry.status2, 0);
        }
        LSDData::SetKind(entry.index, entry.specialty == 1 ? 1 : 0);
        return;
    }

    if (kind == EntryKind::Connected) g_pEngine->ConsolePrint("%s connected", newName);
    // Another player taking the index: a kill line of the one before still names him.
    if (std::strcmp(newName, character->GetName()) != 0) HUD_KeepKillLineName(character->GetName());
    SetEntryFields(character, entry);
    character->SetName(newName);
    if (entry.team >= 0) StatusBoard_AddClient(entry.index, entry.team, entry.specialty, newName);
    StatusBoard_SetClientStatus(entry.index, entry.status1, entry.status2, 0);
    uint32_t localId = 0;
    if (g_pEngine->GetLocalClientId(&localId) == RESULT_OK && localId == entry.clientId) {
        shell.SetWorldActive(1);
        if (PlayerClient* player = shell.m_pPlayerClient) {
            player->SetPlayerIndex(entry.index);
            player->SetOwnEntry(character);
        }
        const GameSettings& settings = shell.GetGameSettings();
        if (settings.m_Badge) character->CheckBadgeFile(BadgeList::Get(settings.m_PlayerBadge));
        StatusBoard_SetLocalClient(entry.index);
        LSDData::SetLocalClient(entry.index);
    }
    LSDData::SetKind(entry.index, entry.specialty == 1 ? 1 : 0);
}

void PlayerInfo(GameClientShell& shell, EngineMessage* m) { PlayerEntryMessage(shell, m, EntryKind::Info); }
void PlayerConnected(GameClientShell& shell, EngineMessage* m) { PlayerEntryMessage(shell, m, EntryKind::Connected); }
void PlayerListEntry(GameClientShell& shell, EngineMessage* m) { PlayerEntryMessage(shell, m, EntryKind::ListEntry); }

void ClientJoined(GameClientShell&, EngineMessage*) {}

void PlayerLeft(GameClientShell& shell, EngineMessage* m) {
    const int32_t index = static_cast<int8_t>(m->ReadByte());
    if (m->IsOverrun()) return;
    OtherPlayerClient* character = Character(shell, index);
    if (!character) return;
    // His detector goes with him: whoever is handed the index starts put away, in mode 0.
    LSDData::SetKind(index, 0);
    LSDData::SetValue(index, 0);
    // One who leaves before his entry came was never named here: no line
    // names him by the free record's default name.
    if (character->GetPlayerIndex() != -1) g_pEngine->ConsolePrint("%s has left the game", character->GetName());
    const bool onTeam = character->GetTeam() >= 0;
    shell.m_PlayerDamage.ClearActor(character);
    StatusBoard_RemoveClient(index);
    shell.ReleaseOtherPlayer(static_cast<int8_t>(index));
    // His kill lines go on naming him, not the free record's default name or the next player's.
    HUD_KeepKillLineName(character->GetName());
    character->Reset();
    shell.m_FXManager.SetLightState(2, false, character, nullptr);
    shell.m_FXManager.SetLightState(1, false, character, nullptr);
    // The team page lists him no more, and the place he held is free.
    if (onTeam && g_pInGameMenu) g_pInGameMenu->RefreshTeams(index, -1);
}

void PlayerTeam(GameClientShell& shell, EngineMessage* m) {
    const int32_t index = static_cast<int8_t>(m->ReadByte());
    if (m->IsOverrun()) return;
    OtherPlayerClient* character = Character(shell, index);
    bool ownMove = false;
    if (character) {
        const int32_t team = static_cast<int32_t>(m->ReadDWord());
        if (m->IsOverrun() || !IsTeamValue(team)) return;
        const int32_t old = character->GetTeam();
        if (team < 0 && old >= 0) StatusBoard_RemoveClient(index);
        if (team >= 0 && old < 0) {
            StatusBoard_AddClient(index, team, character->GetSpecialty(), character->GetName());
            StatusBoard_SetClientStatus(index, character->m_Status1, character->m_Status2, 0);
        }
        StatusBoard_SetClientTeam(index, team);
        character->SetTeam(team);
        // His detector in hand goes down here: the team he leaves hears no more of it.
        LSDData::PutAway(index);
        // The team page reads the members again: after the move, so it shows it.
        if (g_pInGameMenu) g_pInGameMenu->RefreshTeams(index, team);
        PlayerClient* player = shell.m_pPlayerClient;
        ownMove = player && player->GetOwnEntry() == character;
        if (ownMove) {
            // The old team's waypoints and detectors are forgotten; the server
            // sends the new team's. Another player's move keeps them.
            g_ClientIntelWaypoints.Clear();
            for (int32_t i = 0; i < LSDData::kCharacterCount; ++i) LSDData::PutAway(i);
            if (g_pInGameMenu) g_pInGameMenu->SetTeam(team);
            player->GetInventoryClient().ResetAll();
            const ClientTeam* record = g_ClientTeamManager.FindTeam(team);
            if (Log* log = shell.GetLog(); log && record)
                log->LogPlayerTextEvent(8, player, g_pEngine->GetHStringText(record->GetDisplayName()));
        }
    }
    // Another player's move leaves the local player's gas running: the server,
    // which still counts him gassed, would not start it again in the cloud.
    if (ownMove) shell.m_FXManager.ClearDamageIndicators();
    else shell.m_FXManager.ClearHitIndicators();
}

// The local officer made something else by the server (moved to the other
// side, or his post given up) leaves the cameras as their back button would:
// waiting, for the specialty page; in play, for the HUD. One looking on
// through the screen from the HUD keeps it until his spawn.
void LeaveCameras(PlayerClient* player) {
    if (GUI_GetInGameScreen() != kScreenIntel || player->IsIntelViewActive()) return;
    if (player->GetLifeState() == 1) {
        GUI_SetScreen(kScreenInGameMenu);
        if (g_pInGameMenu) g_pInGameMenu->GotoPage(PAGE_SPECIALTY_SELECT);
    } else {
        GUI_SetScreen(kScreenHud);
    }
}

void SpecialtyChanged(GameClientShell& shell, EngineMessage* m) {
    const int32_t index = static_cast<int8_t>(m->ReadByte());
    if (m->IsOverrun()) return;
    PlayerClient* player = shell.m_pPlayerClient;
    if (OtherPlayerClient* character = Character(shell, index)) {
        const int32_t specialty = static_cast<int32_t>(m->ReadDWord());
        if (m->IsOverrun() || !IsSpecialty(specialty)) return;
        character->SetSpecialty(specialty);
        if (g_pInGameMenu) {
            g_pInGameMenu->OnClassReply(specialty == 8 ? 0 : 1);
            g_pInGameMenu->SelectSpecialty(specialty);
        }
        if (player && player->GetOwnEntry() == character && specialty != kSpecialtyOfficer) LeaveCameras(player);
    }
    if (shell.GetGameMode() != kGameModeTutorial && player && index == player->GetPlayerIndex())
        if (Log* log = shell.GetLog()) log->LogPlayerEvent(9, player);
}

void AiState(GameClientShell& shell, EngineMessage* m) {
    const int32_t index = m->ReadByte();
    const Vector3 pos = m->ReadVector();
    if (m->IsOverrun() || !IsFinite(pos)) return;
    if (OtherPlayerClient* character = CharacterWithModel(shell, index))
        g_pEnginePhysics->TeleportObject(character->GetEngineObject(), pos, 1);
}

// The kill line; the log keeps only kills that concern the local player.
void Kill(GameClientShell& shell, EngineMessage* m) {
    int32_t killer = static_cast<int8_t>(m->ReadByte());
    const int32_t victim = static_cast<int8_t>(m->ReadByte());
    const uint8_t cause = m->ReadByte();
    const int32_t assister = cause == 129 ? m->ReadByte() : -1;
    if (m->IsOverrun()) return;
    PlayerClient* player = shell.m_pPlayerClient;
    if (!player) return;
    if (killer >= 36) killer = -1;
    OtherPlayerClient* killerCharacter = Character(shell, killer);
    OtherPlayerClient* victimCharacter = Character(shell, victim);
    OtherPlayerClient* assisterCharacter = Character(shell, assister);
    if (cause == 129) HUD_AddDeathMessage(assister, victim, 129);
    else HUD_AddDeathMessage(killer, victim, cause);
    Log* log = shell.GetLog();
    OtherPlayerClient* own = player->GetOwnEntry();
    if (!log || !own || (killerCharacter != own && victimCharacter != own && assisterCharacter != own)) return;
    if (!killerCharacter) {
        if (cause == 128) log->LogPlayerEvent(19, victimCharacter);
    } else if (cause == 129) {
        log->LogKillAssistEvent(13, assisterCharacter, killerCharacter, victimCharacter);
    } else if (cause == 78 || cause == 79) {
        if (victimCharacter && killerCharacter != victimCharacter &&
            killerCharacter->GetTeam() != victimCharacter->GetTeam())
            log->LogKillEvent(11, killerCharacter, victimCharacter, cause);
    } else if (!victimCharacter) {
    } else if (victimCharacter == killerCharacter) {
        log->LogPlayerEvent(19, victimCharacter);
    } else {
        log->LogKillEvent(killerCharacter->GetTeam() == victimCharacter->GetTeam() ? 12 : 11, killerCharacter,
                          victimCharacter, cause);
    }
}

void SpectatorState(GameClientShell& shell, EngineMessage* m) {
    const uint8_t index = m->ReadByte();
    if (m->IsOverrun()) return;
    PlayerClient* player = shell.m_pPlayerClient;
    if (!player) return;
    if (index == 255) {
        player->SetViewedCharacter(nullptr);
        return;
    }
    if (player->GetSpecialty() == 7) player->SetViewThrough(true);
    player->SetViewedCharacter(Character(shell, index));
}

// A life state outside the characters' states is ignored.
void Death(GameClientShell& shell, EngineMessage* m) {
    const int32_t index = m->ReadByte();
    const uint32_t state = m->ReadDWord();
    if (m->IsOverrun() || !IsLifeState(state)) return;
    OtherPlayerClient* character = Character(shell, index);
    if (!character) return;
    if (state == 5 && character->GetEngineObject()) {
        const Vector3 pos = UTIL_ObjectPos(character->GetEngineObject());
        KnSound_PlayGameSound(4, &pos);
    }
    character->SetLifeState(static_cast<int32_t>(state));
    if (shell.m_pPlayerClient && index == shell.m_pPlayerClient->GetPlayerIndex())
        shell.m_pPlayerClient->ChangeLifeState(static_cast<int32_t>(state));
}

void ViewMode(GameClientShell& shell, EngineMessage* m) {
    const Vector3 pos = m->ReadVector();
    const Vector3 angles = m->ReadVector();
    if (m->IsOverrun() || !IsFinite(pos) || !IsFinite(angles)) return;
    Rotation rotation;
    g_pEngineMath->SetupEuler(&rotation, angles.x, angles.y, angles.z);
    if (ObjectHandle camera = shell.GetCamera()) {
        g_pEngine->SetObjectRotation(camera, rotation);
        g_pEngine->SetObjectPos(camera, pos);
    }
    // The view keeps the place until a life-state or class change takes it back to the player.
    PlayerView& view = shell.GetPlayerView();
    view.SetViewPosition(pos);
    view.SetViewRotation(rotation);
    view.SetMode(PlayerView::MODE_HELD);
    if (PlayerClient* player = shell.m_pPlayerClient) {
        player->SetViewFromServer(angles.x, angles.y);
    }
}

void ClientHealthState(GameClientShell& shell, EngineMessage* m) {
    const int32_t index = static_cast<int8_t>(m->ReadByte());
    // Signed: a killing blow leaves the health below zero.
    const int32_t health = static_cast<int16_t>(m->ReadWord());
    if (m->IsOverrun()) return;
    OtherPlayerClient* character = Character(shell, index);
    if (!character) return;
    float value = static_cast<float>(health);
    if (value > character->GetHealthCap()) value = character->GetHealthCap();
    character->SetHealth(value);
    if (value + 1.0f > character->GetHealLimit()) character->SetHealLimit(value);
    StatusBoard_SetClientHealth(index, health);
}

// The infra-red skin a model gets under thermal vision: soldiers are
// specialties 0-6; the layout 0 when the character has none.
void ApplyThermalSkin(GameClientShell& shell, OtherPlayerClient* character, ObjectHandle model) {
    const int32_t layout = shell.m_PlayerDamage.GetSkinLayout(character);
    IRSkins::Apply(model, 0, character->GetSpecialty() <= 6 ? 1 : 0, layout == -1 ? 0 : layout);
}

bool ThermalActive(GameClientShell& shell) {
    return shell.m_pVisionMode && shell.m_pVisionMode->IsActive() && shell.m_pVisionMode->GetMode() == 1;
}

void ModelObject(GameClientShell& shell, EngineMessage* m) {
    const int32_t index = static_cast<int8_t>(m->ReadByte());
    if (m->IsOverrun()) return;
    OtherPlayerClient* character = Character(shell, index);
    if (!character) return;
    ObjectHandle model = m->ReadObject();
    if (m->IsOverrun()) return;
    character->SetModelObject(model);
    SkinNewModel(shell, character, model);
}

void LsdScanMode(GameClientShell& shell, EngineMessage* m) {
    const uint8_t index = m->ReadByte();
    const uint8_t mode = m->ReadByte();
    if (m->IsOverrun() || !Character(shell, index)) return;
    // Stored as sent; the detector clamps it to its three modes where it picks a row.
    LSDData::SetValue(index, mode);
}

void DeployLsd(GameClientShell& shell, EngineMessage* m, int32_t kind) {
    const uint8_t index = m->ReadByte();
    if (m->IsOverrun()) return;
    OtherPlayerClient* character = Character(shell, index);
    if (!character) return;
    if (character->GetSpecialty() == 1) {
        LSDData::SetKind(index, kind);
        return;
    }
    g_pEngine->SetErrorLocation(__FILE__, __LINE__);
    g_pEngine->ReportError("gameclientshell", "GameClientShell::OnMessage: MID_DEPLOYLSD: player specialty (%i) not valid\n",
                           character->GetSpecialty());
    LSDData::SetKind(index, 0);
}

void DeployLsdMain(GameClientShell& shell, EngineMessage* m) { DeployLsd(shell, m, 1); }
void DeployLsdAlt(GameClientShell& shell, EngineMessage* m) { DeployLsd(shell, m, 2); }

// A colour component as a byte: clamped to 0-255, NaN 0.
uint32_t ColourByte(float value) {
    if (!(value > 0.0f)) return 0;
    return value >= 255.0f ? 255u : static_cast<uint32_t>(value);
}

void TextMessage(GameClientShell&, EngineMessage* m) {
    const uint8_t byId = m->ReadByte();
    const int32_t id = byId ? static_cast<int32_t>(m->ReadDWord()) : 0;
    OwnedString text(byId ? nullptr : m->ReadHString());
    const Vector3 colour = m->ReadVector();
    const float seconds = m->ReadFloat();
    if (m->IsOverrun()) return;
    if (!IsFinite(seconds)) {
        g_pEngine->ConsolePrint("Centre message dropped: its time is not a number");
        return;
    }
    if (byId) text.Reset(g_pEngine->LoadStringId(id));
    const uint32_t argb = 0xff000000u + (ColourByte(colour.x) << 16) + (ColourByte(colour.y) << 8) + ColourByte(colour.z);
    HUD_ShowCenterMessage(text.Text(), seconds, argb);
}

void HitReaction(GameClientShell& shell, EngineMessage* m) {
    const int32_t index = static_cast<int8_t>(m->ReadByte());
    const uint8_t node = m->ReadByte();
    const Vector3 direction = m->ReadVector();
    if (m->IsOverrun() || node >= kNodeCount) return;
    if (OtherPlayerClient* character = CharacterWithModel(shell, index)) character->ApplyHitReaction(node, direction);
}

// The mission won is the one the menu started.
void SinglePlayerCompleted(GameClientShell& shell, EngineMessage*) {
    SinglePlayerMenu::UpdateProgress();
    shell.m_PendingTransition = 1;
}

void ServerMessage(GameClientShell&, EngineMessage* m) {
    OwnedString text(m->ReadHString());
    if (m->IsOverrun()) return;
    HUD_PrintMessage(text.Text());
}

// The heartbeat; the local view's lights and vision go off.
void HeartRate(GameClientShell& shell, EngineMessage* m) {
    const float period = m->ReadFloat();
    if (m->IsOverrun()) return;
    if (!IsFinite(period)) {
        g_pEngine->ConsolePrint("Heart rate dropped: its period is not a number");
        return;
    }
    HUD_SetHeartRate(period);
    shell.m_FXManager.SetLightState(2, false, shell.m_pPlayerClient, nullptr);
    shell.m_FXManager.SetLightState(1, false, shell.m_pPlayerClient, nullptr);
    VisionMode* vision = shell.m_pVisionMode;
    if (vision && vision->IsActive()) {
        const bool thermal = vision->GetMode() == 1;
        vision->SetActive(false);
        if (thermal) {
            for (OtherPlayerClient& other : shell.m_OtherPlayers)
                if (other.GetEngineObject()) ApplyThermalSkin(shell, &other, other.GetEngineObject());
            if (PlayerClient* player = shell.m_pPlayerClient) {
                InventoryClient& inventory = player->GetInventoryClient();
                if (ItemBase* item = inventory.GetItem(inventory.GetCurrentSlot()); item && item->GetModelObject())
                    IRSkins::Apply(item->GetModelObject(), 1, 0, 0);
            }
        }
        vision->Update(shell.GetFrameTime());
        IRSkins::ClearCache();
    }
    shell.m_FXManager.ClearDamageIndicators();
}

void Actor189(GameClientShell& shell, EngineMessage* m) {
    const int32_t index = static_cast<int8_t>(m->ReadByte());
    if (m->IsOverrun()) return;
    if (OtherPlayerClient* character = Character(shell, index)) character->ResetHealLimit();
}

void RoundRestart(GameClientShell& shell, EngineMessage*) { RoundReset(shell, false); }

}  // namespace

void SkinNewModel(GameClientShell& shell, OtherPlayerClient* character, ObjectHandle model) {
    if (character && model && ThermalActive(shell)) ApplyThermalSkin(shell, character, model);
}

const Row kPlayerRows[] = {
    {MID_CLIENT_JOINED, true, ClientJoined},
    {MID_PLAYER_INFO, false, PlayerInfo},
    {MID_PLAYER_CONNECTED, true, PlayerConnected},
    {MID_PLAYER_LEFT, false, PlayerLeft},
    {MID_PLAYER_LIST_ENTRY, true, PlayerListEntry},
    {MID_PLAYER_TEAM, false, PlayerTeam},
    {MID_SPECIALTY_CHANGED, true, SpecialtyChanged},
    {MID_AI_STATE, false, AiState},
    {MID_KILL, true, Kill},
    {MID_SPECTATOR_STATE, false, SpectatorState},
    {MID_DEATH, false, Death},
    {MID_VIEW_MODE, false, ViewMode},
    {MID_CLIENT_HEALTH_STATE, true, ClientHealthState},
    {MID_MODEL_OBJECT, false, ModelObject},
    {MID_LSDSCANMODE, false, LsdScanMode},
    {MID_DEPLOYLSD, false, DeployLsdMain},
    {MID_DEPLOYLSD_ALT, false, DeployLsdAlt},
    {MID_TEXT_MESSAGE, false, TextMessage},
    {MID_HIT_REACTION, false, HitReaction},
    {MID_SP_COMPLETED, false, SinglePlayerCompleted},
    {MID_SERVER_MESSAGE, false, ServerMessage},
    {MID_HEART_RATE, false, HeartRate},
    {MID_ACTOR_189, true, Actor189},
    {MID_ROUND_RESTART, false, RoundRestart},
};
const size_t kPlayerRowCount = sizeof(kPlayerRows) / sizeof(kPlayerRows[0]);

}  // namespace server_messages
