// Server messages of the game's course: the class answer, rounds, objectives,
// the password, the event log, ammunition, chat, cameras, waypoints, votes,
// the ping list and the sound sub-table.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "clientshell/chat_lines.h"
#include "clientshell/client_objectives.h"
#include "clientshell/client_records.h"
#include "clientshell/draw_helper.h"
#include "clientshell/gui.h"
#include "clientshell/hud.h"
#include "clientshell/kn_sound.h"
#include "clientshell/phantom_gunners.h"
#include "clientshell/player_client.h"
#include "clientshell/quick_messages.h"
#include "clientshell/server_messages.h"
#include "clientshell/status_board.h"
#include "clientshell/vision_mode.h"
#include "clientshell/vote_menu.h"
#include "common/gun_base.h"
#include "common/log.h"
#include "common/message_ids.h"
#include "common/text_clean.h"
#include "common/util.h"
#include "common/world_volumes.h"

// Applies server messages to the client's match state and shows the results through the HUD, the
// menus, the sound layer and the log. A typical handler reads its fields, returns if the data ran
// out, and then acts; text is held in an OwnedString so that early returns free it too. Ammo, Chat
// and RoundReset each serve two messages through a flag, and Sound picks a case by a second type
// byte. Some handlers answer the server with a purchase, the password or the chosen slot. The
// waypoints declared here are set and cleared one by one by messages and emptied by RoundReset.
IntelWaypoints g_ClientIntelWaypoints;

namespace server_messages {
namespace {

constexpr int32_t kIdsCameraAcquired = 1181;
constexpr int32_t kIdsCameraLost = 1206;
constexpr int32_t kIdsIncorrectPassword = 1472;
constexpr int32_t kIdsVoteChangeMap = 1639;
constexpr int32_t kIdsVoteKickPlayer = 1641;
// Gunner messages in these handlers carry 0 to 15 directly, without the offset of 36 that the shot
// messages use.
constexpr uint8_t kGunnerCount = 16;
// The size of the fixed array in PingList and the limit of its loop; the two must stay the same.
constexpr int32_t kMaxPingEntries = 36;

// The text of a string id, freed with the holder.
const char* LoadText(OwnedString& holder, int32_t id) {
    // The returned text belongs to the holder, so the caller must keep the holder in scope for as
    // long as it uses the pointer.
    holder.Reset(g_pEngine->LoadStringId(id));
    return holder.Text();
}

void Motd(GameClientShell&, EngineMessage* m) {
    // The string goes into its holder before the overrun test, so it is freed even when the
    // message turns out to be cut short.
    OwnedString text(m->ReadHString());
    if (m->IsOverrun()) return;
    MotdPage::SetText(text.Text());
}

// A failed send is passed over without a report. The message stays the caller's, who must release
// it either way.
void SendBuyItem(EngineMessage* message) {
    if (g_pEngine->SendMessageObject(message, MID_BUY_ITEM, 0x80) != RESULT_OK) return;
}

// The started lesson's loadout: one purchase of its guns, one per equipment
// row. Each gun gives its attachment count as the lesson has it, then the
// attachments it names.
void BuyTutorialLoadout(GameClientShell& shell) {
    // With no tutorials loaded the index is -1. A null result means there is no lesson, and
    // nothing is bought.
    const Tutorial* tutorial = Tutorials::GetTutorial(g_pTutorials ? g_pTutorials->started : -1);
    if (!tutorial) return;
    const uint8_t* start = shell.GetGameStartInfo().Bytes();
    // The two gun ids lie next to each other in the start data; 255 marks an empty place.
    const uint8_t guns[2] = {start[GameStartInfo::kItemOffset], start[GameStartInfo::kItemOffset + 1]};
    const uint8_t counts[2] = {tutorial->primaryAttachmentCount, tutorial->sidearmAttachmentCount};
    const int32_t* attachments[2] = {tutorial->primaryAttachments, tutorial->sidearmAttachments};
    EngineMessage* message = nullptr;
    if (g_pEngineCommon->CreateMessage(&message) == RESULT_OK && message) {
        // Each comparison counts as 0 or 1: ids 30 and 255 give a count of 1. With both empty, a
        // purchase with count 0 is still sent.
        message->WriteByte(static_cast<uint8_t>((guns[0] != 255) + (guns[1] != 255)));
        for (int gun = 0; gun < 2; ++gun) {
            if (guns[gun] == 255) continue;
            // Each gun is a block of 255, its id, the attachment count and then the attachment
            // ids, in that order.
            message->WriteByte(255);
            message->WriteByte(guns[gun]);
            message->WriteByte(counts[gun]);
            // A count of 0 writes no ids. With count 2 and attachments 4, -1 and 9 the message
            // gets 2, 4, 9, because -1 marks an unused place.
            if (counts[gun] != 0)
                for (int i = 0; i < 3; ++i)
                    if (attachments[gun][i] != -1) message->WriteByte(static_cast<uint8_t>(attachments[gun][i]));
        }
        SendBuyItem(message);
        message->Release();
    }
    // The equipment is bought even if the gun message could not be created, since each row makes
    // its own message.
    for (int32_t row : tutorial->equipment) {
        if (row == -1) continue;
        // The pointer still holds the message released in the round before, so it is cleared for
        // the null test to mean something.
        message = nullptr;
        if (g_pEngineCommon->CreateMessage(&message) != RESULT_OK || !message) continue;
        message->WriteByte(1);
        message->WriteByte(255);
        // Equipment rows are numbered from 0 while item ids for them start at 64: row 3 is bought
        // as item 67, with no attachments.
        message->WriteByte(static_cast<uint8_t>(row + 64));
        message->WriteByte(0);
        SendBuyItem(message);
        message->Release();
    }
}

// The server's answer to the team and specialty choice. A refusal also tells
// the in-game menu, which waits for an answer.
void ClientState(GameClientShell& shell, EngineMessage* m) {
    const uint8_t result = m->ReadByte();
    // The string id is present only in a refusal. Reading it after an acceptance would run past
    // the fields and make a good message look cut.
    const int32_t stringId = result == 0 ? static_cast<int32_t>(m->ReadDWord()) : 0;
    if (m->IsOverrun()) return;
    // This runs before the result is examined and before the return for a VIP team, so neither
    // holds the tutorial's purchases back.
    if (shell.GetGameMode() == kGameModeTutorial) BuyTutorialLoadout(shell);
    if (shell.m_pPlayerClient) {
        const ClientTeam* team = g_ClientTeamManager.FindTeam(shell.m_pPlayerClient->GetTeam());
        // For a player on a VIP team the answer ends here: no error box, no menu reply and no
        // change of screen.
        if (team && team->m_VIPTeam) return;
    }
    if (result == 0) {
        OwnedString holder;
        const char* text = LoadText(holder, stringId);
        g_pEngine->ConsolePrint("%s", text);
        GUI_MessageBox(text, "Error", 0, nullptr, nullptr);
        if (g_pInGameMenu) g_pInGameMenu->OnClassReply(0);
        return;
    }
    if (shell.GetGameMode() == kGameModeTutorial) {
        // A tutorial goes straight to the game screen and does not wait on the in-game menu's
        // pages.
        GUI_SetScreen(kScreenHud);
        GUI_ShowInGame();
        return;
    }
    if (!g_pInGameMenu) return;
    g_pInGameMenu->OnClassReply(1);
    // The page is changed only while the menu is the current screen; the reply itself has been
    // delivered in any case.
    if (GUI_GetScreen() == kScreenInGameMenu) g_pInGameMenu->GotoPage(5);
}

// Passing true keeps the scores and resets the inventory; the restart path of RoundReset does the
// opposite.
void RoundStart(GameClientShell& shell, EngineMessage*) { RoundReset(shell, true); }

// What this resets is the held commands, the objective mark of each character record and the items
// in hand, which are holstered and not removed.
void HudMetersReset(GameClientShell& shell, EngineMessage*) {
    ClearHeldCommands();
    for (OtherPlayerClient& other : shell.m_OtherPlayers) other.m_ObjectiveMark = 0;
    if (shell.m_pPlayerClient) shell.m_pPlayerClient->GetInventoryClient().HolsterAll();
}

void ObjectiveState(GameClientShell& shell, EngineMessage* m) {
    const uint8_t kind = m->ReadByte();
    const uint8_t id = m->ReadByte();
    // The cast keeps the sign, so a byte of 255 is stored as team -1.
    const int32_t team = static_cast<int8_t>(m->ReadByte());
    const uint8_t announce = m->ReadByte();
    if (m->IsOverrun() || (kind != 1 && kind != 2)) return;
    ClientObjective* objective = ClientObjectiveList::FindById(id);
    if (!objective) return;
    // Kind 1 marks the objective completed and kind 2 takes that back. The team is stored in both
    // cases.
    objective->m_Completed = kind == 1 ? 1 : 0;
    objective->m_CompletedFor = team;
    PlayerClient* player = shell.m_pPlayerClient;
    // The new state is already stored. Only the text and sound are held back, when there is no
    // local player, when the life state is 0 or 1, or when the server asks for no announcement.
    if (!player || player->GetLifeState() == 0 || player->GetLifeState() == 1 || announce == 0) return;
    StringHandle text = kind == 1 ? objective->m_hCompletedMessage : objective->m_hIncompletedMessage;
    if (text) HUD_SetTimedText(g_pEngine->GetHStringText(text), 5.0f, 0xffff0000u);
    if (objective->m_hCompletedSound)
        KnSound_PlayLocalSoundFile(g_pEngine->GetHStringText(objective->m_hCompletedSound), 125, 125.0f, 4000.0f);
}

// Brings the client back to the start of the team choice: state tied to the old world is cleared
// first, then the in-game menu is reset and shown. Unlike RoundReset it clears each held character
// with ClearActor and not with ClearWounds.
void WorldReset(GameClientShell& shell, EngineMessage*) {
    g_bWorldLoading = 1;
    if (shell.m_pVisionMode) shell.m_pVisionMode->SetActive(false);
    ClearHeldCommands();
    ClientObjectiveList::ResetStates();
    for (OtherPlayerClient& other : shell.m_OtherPlayers)
        if (other.GetPlayerIndex() != -1) shell.m_PlayerDamage.ClearActor(&other);
    if (shell.m_pPlayerClient) shell.m_pPlayerClient->GetInventoryClient().ResetAll();
    shell.m_FXManager.ClearWorldDecals();
    shell.m_FXManager.ClearRoundFX();
    shell.m_FXManager.ClearDamageIndicators();
    if (g_pInGameMenu) {
        // Both earlier replies are wiped before page 1 opens, so an answer from before the reset
        // does not count for the new choice.
        g_pInGameMenu->OnTeamReply(kMenuReplyNone);
        g_pInGameMenu->OnClassReply(kMenuReplyNone);
        g_pInGameMenu->GotoPage(1);
    }
    GUI_SetScreen(kScreenInGameMenu);
    GUI_ShowInGame();
    if (shell.m_pGuiManager) shell.m_pGuiManager->ResetTargetIndex();
}

void ServerPassword(GameClientShell& shell, EngineMessage*) {
    const char* password = shell.GetGameSettings().GetPassword();
    EngineMessage* message = nullptr;
    // The message is created before the string, so this return has nothing to free.
    if (g_pEngineCommon->CreateMessage(&message) != RESULT_OK || !message) return;
    // A missing or empty password is sent as a single space, so the message carries a string in
    // every case.
    StringHandle text = g_pEngine->CreateHString(password && password[0] ? password : " ");
    message->WriteHString(text);
    g_pEngine->FreeHString(text);
    g_pEngine->SendMessageObject(message, MID_SERVER_PASSWORD, 0x80);
    message->Release();
}

// The client's event log: each code's fields, read before anything is logged.
void GameEvent(GameClientShell& shell, EngineMessage* m) {
    const uint8_t code = m->ReadByte();
    if (m->IsOverrun()) return;
    // The log may be null. The branches that carry fields test for it before writing, and each
    // overrun test comes before the log call.
    Log* log = shell.GetLog();
    CharacterBase* local = shell.m_pPlayerClient;
    // Turns an index into the base pointer the log's methods take. An index without a record gives
    // null, which is passed on to the log.
    auto character = [&](uint8_t index) -> CharacterBase* { return Character(shell, index); };
    if (code == 14) {
        const uint8_t a = m->ReadByte(), b = m->ReadByte();
        if (!m->IsOverrun() && log) log->LogReviveEvent(14, character(a), character(b));
    } else if (code == 15 || code == 16) {
        // Code 16 logs the local player on both sides, but its two index bytes must still be read
        // to reach the amount behind them.
        const uint8_t a = m->ReadByte(), b = m->ReadByte();
        const float amount = m->ReadFloat();
        if (m->IsOverrun() || !log) return;
        if (code == 15) log->LogHealEvent(15, character(a), character(b), amount);
        else log->LogHealEvent(16, local, local, amount);
    } else if (code == 17 || code == 18) {
        const uint8_t a = m->ReadByte(), b = m->ReadByte(), c = m->ReadByte();
        if (!m->IsOverrun() && log) log->LogKillAssistEvent(code, character(a), character(b), character(c));
    } else if (code >= 20 && code <= 36) {
        if (log) log->LogPlayerEvent(code, local);
    } else if (code == 42) {
        // An unused byte stands ahead of the text for this code; codes 43 and 44 start with the
        // text at once.
        m->ReadByte();
        OwnedString text(m->ReadHString());
        if (!m->IsOverrun() && log) log->LogPlayerTextEvent(42, local, text.Text());
    } else if (code == 43 || code == 44) {
        OwnedString text(m->ReadHString());
        if (!m->IsOverrun() && log) log->LogTextEvent(code, text.Text());
    } else if (code == 45) {
        OwnedString team(m->ReadHString());
        const uint16_t cash = m->ReadWord();
        if (!m->IsOverrun() && log) log->LogTeamCashEvent(45, team.Text(), cash);
    }
}

// The gun 91 and 92 name: the current item when it has the id; otherwise the
// one gun carried with it, which a switch finished before the answer came put
// away (two guns of one id leave the answer to neither).
GunClient* AnsweredGun(InventoryClient& inventory, uint8_t item) {
    if (item == inventory.GetCurrentItemId())
        return dynamic_cast<GunClient*>(inventory.GetItem(inventory.GetCurrentSlot()));
    GunClient* found = nullptr;
    for (int32_t slot = 0; slot < InventoryClient::kGunSlots; ++slot) {
        GunClient* gun = inventory.GetGun(slot);
        if (!gun || !gun->IsPresent() || gun->GetItemId() != item) continue;
        // With id 12 in two gun slots the answer could mean either, so the second match gives up
        // and neither gun's counts change.
        if (found) return nullptr;
        found = gun;
    }
    return found;
}

// 91 and 92: the counts hold for the gun in or out of the hand; the reload
// plays only on a gun still in the hand (a holster can leave a put-away gun
// current, and a late 92 would raise it to reload), while a twin magazine out
// of the hand still keeps step with the server's.
void Ammo(GameClientShell& shell, EngineMessage* m, bool reloaded) {
    const uint8_t item = m->ReadByte();
    const uint8_t clip = m->ReadByte();
    const uint8_t spare = m->ReadByte();
    if (m->IsOverrun() || !shell.m_pPlayerClient) return;
    InventoryClient& inventory = shell.m_pPlayerClient->GetInventoryClient();
    GunClient* gun = AnsweredGun(inventory, item);
    if (!gun) return;
    // The server's counts replace the gun's own for both messages, and are in place before either
    // reload call below.
    gun->SetAmmo(clip, spare);
    if (!reloaded) return;
    // Compared by object and not by id, so that another gun of the same id in the hand does not
    // pass for this one.
    if (inventory.GetInHandItem() == gun)
        gun->Reload();
    else
        gun->FollowReloadOutOfHand();
}

void WeaponAmmo(GameClientShell& shell, EngineMessage* m) { Ammo(shell, m, false); }
void WeaponReloaded(GameClientShell& shell, EngineMessage* m) { Ammo(shell, m, true); }

void PlayerTexture(GameClientShell& shell, EngineMessage* m) {
    const int32_t index = static_cast<int8_t>(m->ReadByte());
    if (m->IsOverrun()) return;
    // Only the index is taken here; ReceiveBadgeTexture reads the rest of the message.
    if (OtherPlayerClient* other = Character(shell, index)) other->ReceiveBadgeTexture(m);
}

// Makes two teams each other's ally. Each side is set on its own, so if one team is not found the
// other still records the link.
void VipState(GameClientShell&, EngineMessage* m) {
    const uint8_t a = m->ReadByte();
    const uint8_t b = m->ReadByte();
    if (m->IsOverrun()) return;
    ClientTeam* teamA = g_ClientTeamManager.FindTeam(a);
    ClientTeam* teamB = g_ClientTeamManager.FindTeam(b);
    if (teamA) teamA->m_AlliedTeam = b;
    if (teamB) teamB->m_AlliedTeam = a;
}

void TimedAction(GameClientShell& shell, EngineMessage* m) {
    const uint16_t milliseconds = m->ReadWord();
    const uint16_t action = m->ReadWord();
    if (m->IsOverrun() || !shell.m_pPlayerClient) return;
    // The server sends whole milliseconds and the player wants seconds: 1500 becomes 1.5. Sixteen
    // bits allow at most about 65.5 seconds.
    shell.m_pPlayerClient->StartTimedAction(milliseconds * 0.001f, action);
}

// One worker for both chat messages: team is 0 for a line to everyone and 1 for a team line, and
// it also picks the log code, 40 or 41. The line is shown even if the sender has no character
// record.
void Chat(GameClientShell& shell, EngineMessage* m, int32_t team) {
    OwnedString text(m->ReadHString());
    const uint8_t sender = m->ReadByte();
    if (m->IsOverrun()) return;
    HUD_AddChatLine(sender, text.Text(), team);
    if (Log* log = shell.GetLog()) log->LogPlayerTextEvent(team ? 41 : 40, Character(shell, sender), text.Text());
}

void Say(GameClientShell& shell, EngineMessage* m) { Chat(shell, m, 0); }
void TeamSay(GameClientShell& shell, EngineMessage* m) { Chat(shell, m, 1); }

void Progress(GameClientShell&, EngineMessage* m) {
    const float a = m->ReadFloat();
    const float b = m->ReadFloat();
    if (m->IsOverrun() || !IsFinite(a) || !IsFinite(b)) return;
    // The first number serves only as a marker. If it is -1 the bar is started with -1; otherwise
    // the second number is used, so 0 and 3 start it with 3.
    HUD_StartProgressBar(a == -1.0f ? a : b);
}

void WaypointSet(GameClientShell&, EngineMessage* m) {
    const uint8_t waypoint = m->ReadByte();
    const Vector3 pos = m->ReadVector();
    if (m->IsOverrun()) return;
    g_ClientIntelWaypoints.SetWaypoint(waypoint, pos);
}

void WaypointClear(GameClientShell&, EngineMessage* m) {
    const uint8_t waypoint = m->ReadByte();
    if (m->IsOverrun()) return;
    g_ClientIntelWaypoints.ClearWaypoint(waypoint);
}

void NodeBias(GameClientShell& shell, EngineMessage* m) {
    const int32_t index = m->ReadByte();
    // The bias is signed: a byte of 200 arrives as -56.
    const int8_t bias = static_cast<int8_t>(m->ReadByte());
    if (m->IsOverrun()) return;
    if (OtherPlayerClient* other = Character(shell, index)) other->SetNodeBias(bias);
}

// Stores the two counts that come with a vote's text. VoteYes and VoteNo later replace one count
// each with a new total, so the numbers are totals and not steps to add.
void VoteStart(GameClientShell& shell, int8_t yes, int8_t no) {
    shell.m_VoteYes = shell.m_VoteNo = 0;
    shell.m_VoteYes = yes;
    shell.m_VoteNo = no;
}

void VoteMap(GameClientShell& shell, EngineMessage* m) {
    const uint8_t yes = m->ReadByte();
    const uint8_t no = m->ReadByte();
    OwnedString map(m->ReadHString());
    if (m->IsOverrun()) return;
    VoteStart(shell, static_cast<int8_t>(yes), static_cast<int8_t>(no));
    char copy[256];
    // The changes below are made on a copy, because the vote menu is given the map's name exactly
    // as the server sent it.
    UTIL_CopyText(copy, sizeof(copy), map.Text());
    // The vote line is drawn with backslash codes read, so the path's backslashes are turned into
    // slashes for display.
    for (char* c = copy; *c; ++c)
        if (*c == '\\') *c = '/';
    OwnedString text(g_pEngine->LoadStringId(kIdsVoteChangeMap, copy));
    // A name too long for the vote line is shortened until the line fits: cut
    // at its end, the line lost its two counts.
    const size_t length = std::strlen(text.Text());
    if (length > kHudVoteTextLength) {
        const size_t name = std::strlen(copy);
        // Cuts as many characters from the name as the line is too long: 10 over with a name of 25
        // leaves 15. The minimum matters when the excess is larger than the name, since the
        // unsigned subtraction would otherwise wrap round; the name then becomes empty.
        copy[name - std::min(name, length - kHudVoteTextLength)] = '\0';
        // The line is built again from its string id with the shorter name, which leaves the rest
        // of its wording whole.
        text.Reset(g_pEngine->LoadStringId(kIdsVoteChangeMap, copy));
    }
    HUD_ShowVoteText(text.Text(), 30.0f);
    // One yes and no against is taken as a vote that has just begun. Later messages with other
    // counts refresh the text without starting the menu's vote again.
    if (yes == 1 && no == 0) VoteMenu::OnMapVoteStarted(map.Text());
}

void VoteKick(GameClientShell& shell, EngineMessage* m) {
    const int32_t index = m->ReadByte();
    const uint8_t yes = m->ReadByte();
    const uint8_t no = m->ReadByte();
    if (m->IsOverrun()) return;
    VoteStart(shell, static_cast<int8_t>(yes), static_cast<int8_t>(no));
    // An index nobody holds names nobody: its free record's default name
    // would read as a player called "Player".
    const OtherPlayerClient* other = Character(shell, index);
    const char* name = other && other->GetPlayerIndex() != -1 ? other->GetName() : "";
    // The line is drawn with its codes read: the name's backslashes go in doubled to show as they stand.
    char shown[2 * CharacterBase::kNameLength + 1];
    EscapeBackslashes(name, shown, sizeof(shown));
    OwnedString text(g_pEngine->LoadStringId(kIdsVoteKickPlayer, shown));
    HUD_ShowVoteText(text.Text(), 30.0f);
    // The menu gets the plain name; the doubled backslashes are meant only for the drawn line.
    if (yes == 1 && no == 0) VoteMenu::OnKickVoteStarted(name);
}

void VoteYes(GameClientShell& shell, EngineMessage* m) {
    const uint8_t yes = m->ReadByte();
    // Counts travel as bytes but are kept signed, as in VoteStart. A cut message leaves the old
    // count in place.
    if (!m->IsOverrun()) shell.m_VoteYes = static_cast<int8_t>(yes);
}

void VoteNo(GameClientShell& shell, EngineMessage* m) {
    const uint8_t no = m->ReadByte();
    if (!m->IsOverrun()) shell.m_VoteNo = static_cast<int8_t>(no);
}

void VoteResult(GameClientShell&, EngineMessage* m) {
    const uint8_t failed = m->ReadByte();
    if (!m->IsOverrun()) VoteMenu::ShowVoteResult(failed);
}

void AdminCommand(GameClientShell&, EngineMessage* m) {
    const uint8_t accepted = m->ReadByte();
    // An accepted command gives no sign here; only a refusal prints the text about the password.
    if (m->IsOverrun() || accepted) return;
    OwnedString holder;
    HUD_PrintMessage(LoadText(holder, kIdsIncorrectPassword));
}

void HelpText(GameClientShell&, EngineMessage* m) {
    const int32_t id = static_cast<int32_t>(m->ReadDWord());
    if (m->IsOverrun()) return;
    // The holder must outlive the call below, since the text it shows is freed with it.
    OwnedString holder;
    HUD_ShowHelpText(LoadText(holder, id));
}

// Entries up to the terminator 255, the end of the data or the 36th; a
// last entry cut short is left out.
void PingList(GameClientShell& shell, EngineMessage* m) {
    // Entries are gathered first and applied after the loop, so reading the message and changing
    // the records stay apart.
    struct Entry {
        uint8_t index;
        uint16_t ping;
    } entries[kMaxPingEntries];
    int32_t count = 0;
    while (count < kMaxPingEntries) {
        const uint8_t index = m->ReadByte();
        // The overrun test follows each read, so neither a made-up index nor a made-up ping is
        // stored. For 3, 50, 7, 120, 255 the loop keeps two entries and stops at the 255.
        if (m->IsOverrun() || index == 255) break;
        const uint16_t ping = m->ReadWord();
        if (m->IsOverrun()) break;
        entries[count++] = {index, ping};
    }
    // Unlike most handlers here, a message cut short is not dropped whole: the complete entries
    // before the cut are still used.
    for (int32_t i = 0; i < count; ++i)
        if (OtherPlayerClient* other = Character(shell, entries[i].index)) other->m_Ping = entries[i].ping;
}

void ObjectiveItemState(GameClientShell& shell, EngineMessage* m) {
    const uint8_t kind = m->ReadByte();
    const int32_t index = static_cast<int8_t>(m->ReadByte());
    const uint8_t value = m->ReadByte();
    if (m->IsOverrun()) return;
    OtherPlayerClient* other = Character(shell, index);
    if (!other) return;
    // Kind 1 stores the value sent, kind 2 clears the mark whatever the value is, and other kinds
    // change nothing.
    if (kind == 1) other->m_ObjectiveMark = value;
    if (kind == 2) other->m_ObjectiveMark = 0;
}

void GunnerAttach(GameClientShell& shell, EngineMessage* m) {
    const uint8_t gunner = m->ReadByte();
    ObjectHandle model = m->ReadObject();
    ObjectHandle carrier = m->ReadObject();
    const uint32_t socket = m->ReadDWord();
    // The fields are read in full before the gunner number is checked against 0 to 15, so one
    // return covers a cut message, a bad number and a missing gunner object.
    if (m->IsOverrun() || gunner >= kGunnerCount || !shell.m_pPhantomGunners) return;
    shell.m_pPhantomGunners->OnAttachWeapon(gunner, model, carrier, socket);
}

void GunnerShow(GameClientShell& shell, EngineMessage* m) {
    const uint8_t gunner = m->ReadByte();
    const uint8_t show = m->ReadByte();
    ObjectHandle aim = m->ReadObject();
    if (m->IsOverrun() || gunner >= kGunnerCount || !shell.m_pPhantomGunners) return;
    shell.m_pPhantomGunners->OnShowWeapon(gunner, show, aim);
}

void MapList(GameClientShell&, EngineMessage* m) { VoteMapList::ReadFromMessage(m); }

// ---------------------------------------------------------------------------
// Security cameras

void BindSecurityCam(GameClientShell&, EngineMessage* m) {
    // Reads just the object. The function it is handed to reads the other fields and makes the
    // overrun test for this one as well.
    ObjectHandle object = m->ReadObject();
    Handle_MID_BIND_SECURITYCAM(object, m);
}

void CommandeerSecurityCam(GameClientShell& shell, EngineMessage* m) {
    const uint8_t id = m->ReadByte();
    const int32_t team = static_cast<int8_t>(m->ReadByte());
    // The value is not used, but the read still counts: a message that lacks this byte is dropped
    // by the test below.
    m->ReadByte();
    if (m->IsOverrun()) return;
    // The id is used to look up the camera's team below, so it has to be in range before that.
    if (id >= SecurityCameraBase::kCameraCount) {
        g_pEngine->SetErrorLocation(__FILE__, __LINE__);
        g_pEngine->ReportError("gameclientshell",
                               "GameClientShell::OnMessage: MID_COMMANDEER_SECURITYCAM: Camera id %i out of range [0..%i)\n",
                               id, SecurityCameraBase::kCameraCount);
        return;
    }
    // The old team is fetched before SetTeam overwrites it; the choice between the two texts
    // depends on it.
    const int32_t old = SecurityCameraBase::GetTeam(id);
    // A message that changes nothing is reported and ends here, so players do not see the same
    // text twice.
    if (old == team) {
        g_pEngine->SetErrorLocation(__FILE__, __LINE__);
        g_pEngine->ReportError("gameclientshell", "GameClientShell::OnMessage: MID_COMMANDEER_SECURITYCAM: No team change!\n");
        return;
    }
    if (shell.m_pPlayerClient) {
        const int32_t local = shell.m_pPlayerClient->GetTeam();
        OwnedString holder;
        // If a camera passes from team 0 to team 1, a player of team 1 is told it was acquired, a
        // player of team 0 that it was lost, and one of another team sees nothing.
        if (local == team) HUD_SetTimedText(LoadText(holder, kIdsCameraAcquired), 5.0f, 0xff00ff00u);
        else if (local == old) HUD_SetTimedText(LoadText(holder, kIdsCameraLost), 5.0f, 0xffff0000u);
    }
    SecurityCameraBase::SetTeam(id, team);
}

// ---------------------------------------------------------------------------
// The sound sub-table

// A sound file named by the server stays inside the data folder.
bool SafeSoundFile(const OwnedString& file) {
    // A missing text is refused just like a path outside the data folder. The callers then play
    // nothing from that message.
    if (const char* text = file.Text(); text && IsDataRelativePath(text)) return true;
    g_pEngine->ConsolePrint("Sound file \"%s\" refused: outside the game's data", file.Text());
    return false;
}

void SoundQuickMessage(GameClientShell& shell, EngineMessage* m) {
    const uint8_t message = m->ReadByte();
    const int32_t sender = static_cast<int8_t>(m->ReadByte());
    if (m->IsOverrun()) return;
    // The message is sounded before the sender is looked up, so it is heard even if the index
    // names no character. Lip sync and the attached effect do need one.
    void* sample = QuickMessage_Send(message, 0, sender);
    OtherPlayerClient* other = Character(shell, sender);
    if (!other) return;
    if (sample) other->StartLipSync(sample);
    if (ObjectHandle model = other->GetEngineObject()) {
        // The place and direction are left empty because the effect is attached to the model given
        // below.
        SpriteFXRequest request = EffectAt(383, Vector3(), Vector3());
        request.m_Flags = kFXPrimary | kFXAttached;
        request.m_hObject = model;
        shell.m_FXManager.CreateSpriteFX(request);
    }
}

void SoundVoice(EngineMessage* m) {
    const uint8_t channel = m->ReadByte();
    const uint8_t length = m->ReadByte();
    // The length is one byte, so it cannot exceed 255 and the buffer always has room. The bytes
    // are used only if all of them were there.
    uint8_t data[255];
    for (uint32_t i = 0; i < length; ++i) data[i] = m->ReadByte();
    if (m->IsOverrun()) return;
    KnSound_ReceiveVoice(channel, data, length);
}

// Doors and rotators write the position as three plain floats.
void SoundObjectLoop(EngineMessage* m) {
    // Each float is read in its own statement because C++ does not fix the order in which
    // arguments of a call are evaluated; reading inside the constructor could mix up the axes.
    const float x = m->ReadFloat();
    const float y = m->ReadFloat();
    const float z = m->ReadFloat();
    const Vector3 pos(x, y, z);
    const uint8_t once = m->ReadByte();
    // The layout depends on the values read: the first file is present only if once is 1, the key
    // only for actions 1 and 2, the loop file only for action 1. Each read has to follow the same
    // conditions.
    OwnedString onceFile(once == 1 ? m->ReadHString() : nullptr);
    const uint8_t action = m->ReadByte();
    const uint32_t key = action == 1 || action == 2 ? m->ReadDWord() : 0;
    OwnedString loopFile(action == 1 ? m->ReadHString() : nullptr);
    if (m->IsOverrun()) return;
    // Both files are checked before either sound starts, so one refused name silences the whole
    // message.
    if ((once == 1 && !SafeSoundFile(onceFile)) || (action == 1 && !SafeSoundFile(loopFile))) return;
    if (once == 1) KnSound_PlaySoundFile(onceFile.Text(), pos, 120, 25.0f, 800.0f);
    if (action == 1) KnSound_SetObjectLoopSound(key, 1, pos, loopFile.Text());
    // Stopping a loop needs only its key and place, so no file is read or checked for action 2.
    if (action == 2) KnSound_SetObjectLoopSound(key, 0, pos, nullptr);
}

// The first byte picks the case, and each case reads its own fields and tests for overrun before
// acting. An unknown type is ignored.
void Sound(GameClientShell& shell, EngineMessage* m) {
    const uint8_t type = m->ReadByte();
    if (m->IsOverrun()) return;
    switch (type) {
    case 1: {
        const uint8_t speaker = m->ReadByte();
        if (!m->IsOverrun()) KnSound_StartSpeaker(speaker);
        break;
    }
    case 2: {
        const int32_t id = static_cast<int32_t>(m->ReadDWord());
        const Vector3 pos = m->ReadVector();
        if (!m->IsOverrun()) KnSound_PlayGameSound(id, &pos);
        break;
    }
    case 3: {
        OwnedString file(m->ReadHString());
        const Vector3 pos = m->ReadVector();
        // The overrun test comes first, so a cut message is dropped without a console line about
        // its file.
        if (!m->IsOverrun() && SafeSoundFile(file)) KnSound_PlaySoundFile(file.Text(), pos, 125, 125.0f, 4000.0f);
        break;
    }
    case 5: {
        ObjectHandle vehicle = m->ReadObject();
        if (!m->IsOverrun()) KnSound_SetListenerVehicle(vehicle);
        break;
    }
    case 8: SoundQuickMessage(shell, m); break;
    case 10: SoundVoice(m); break;
    case 12: {
        // The server writes the speaker as a 32-bit index.
        const int32_t set = static_cast<int8_t>(m->ReadByte());
        const int32_t speaker = static_cast<int32_t>(m->ReadDWord());
        // The vector is read and thrown away, but a message that lacks it still counts as cut.
        m->ReadVector();
        if (m->IsOverrun()) break;
        void* sample = KnSound_PlayAISpeechSample(set);
        OtherPlayerClient* other = Character(shell, speaker);
        // The speech plays even when the speaker has no record; lip sync needs both a sample and a
        // character.
        if (sample && other) other->StartLipSync(sample);
        break;
    }
    case 13: {
        const uint8_t speaker = m->ReadByte();
        const uint8_t action = m->ReadByte();
        // A string follows only with action 4; the other actions end after their byte.
        OwnedString file(action == 4 ? m->ReadHString() : nullptr);
        if (m->IsOverrun()) break;
        if (action == 1) KnSound_SetSpeakerState(speaker, 0);
        if (action == 2) KnSound_SetSpeakerState(speaker, 1);
        if (action == 3) KnSound_TriggerSpeaker(speaker);
        if (action == 4 && SafeSoundFile(file)) KnSound_TriggerSpeakerWithSound(speaker, file.Get());
        break;
    }
    case 14: {
        const int32_t a = static_cast<int8_t>(m->ReadByte());
        const int32_t b = static_cast<int8_t>(m->ReadByte());
        const uint8_t line = m->ReadByte();
        if (!m->IsOverrun()) KnSound_PlayConscriptSpeech(line, Character(shell, a), Character(shell, b));
        break;
    }
    case 15: SoundObjectLoop(m); break;
    case 16: {
        const int32_t set = static_cast<int8_t>(m->ReadByte());
        if (!m->IsOverrun()) KnSound_PlayAISound(set);
        break;
    }
    case 17: {
        const int32_t index = m->ReadByte();
        OwnedString file(m->ReadHString());
        m->ReadObject();  // named by the message; the layer does not use it
        const uint8_t value = m->ReadByte();
        if (m->IsOverrun() || !SafeSoundFile(file)) break;
        // The layer plays from the string and leaves it to the holder; an
        // index that names no character still speaks, without lip sync.
        KnSound_PlayCharacterSpeech(Character(shell, index), file.Get(), 0, value);
        break;
    }
    case 18: {
        const uint8_t key = m->ReadByte();
        const uint8_t state = m->ReadByte();
        // The sense is turned round: state 0 means silenced, and any other value lets the sound be
        // heard.
        if (!m->IsOverrun()) KnSound_SetVehicleSoundSilenced(key, state == 0 ? 1 : 0);
        break;
    }
    case 19: {
        const int32_t set = static_cast<int8_t>(m->ReadByte());
        if (!m->IsOverrun()) KnSound_PlayGameVoice(set);
        break;
    }
    default: break;
    }
}

}  // namespace

// Round start (61) and restart (190).
void RoundReset(GameClientShell& shell, bool roundStart) {
    IntelHud_ResetViews();
    // An empty text with no duration takes away a timed line left from the round before.
    HUD_SetTimedText("", 0.0f, 0);
    g_ClientIntelWaypoints.Clear();
    ClearHeldCommands();
    ClientObjectiveList::ResetStates();
    for (OtherPlayerClient& other : shell.m_OtherPlayers) {
        // Records with index -1 are held by nobody and have no wounds to clear.
        if (other.GetPlayerIndex() != -1) shell.m_PlayerDamage.ClearWounds(&other);
        // A restart starts the server's scores again from nothing.
        if (!roundStart) other.m_Kills = other.m_Deaths = 0;
    }
    if (PlayerClient* player = shell.m_pPlayerClient) {
        if (roundStart) {
            InventoryClient& inventory = player->GetInventoryClient();
            // The inventory is reset before the slot is read, so the server is told the slot that
            // is current after the reset. On a restart the inventory is left alone and only the
            // input is reset.
            inventory.ResetAll();
            if (EngineMessage* message = g_pEngine->StartMessage(MID_SELECT_SLOT)) {
                message->WriteByte(static_cast<uint8_t>(inventory.GetCurrentSlot()));
                g_pEngine->SendMessage(message);
            }
        } else {
            player->ResetInput();
        }
    }
    shell.m_FXManager.ClearWorldDecals();
    shell.m_FXManager.ClearRoundFX();
    shell.m_FXManager.ClearDamageIndicators();
    // A flash grenade's white (up to 20 s) does not blind the player into the
    // next round; other flashes (a respawn's held black) are left alone.
    if (HUD_WhiteFlashShowing(nullptr)) HUD_Flash(0, 0, 0, 0.0f, 0.0f);
    if (shell.m_pVisionMode) IRSkins::ClearCache();
}

// Ties each message id to its handler. A handler above that has no row is not reached by a
// message, and the sound cases all share the single MID_SOUND row.
const Row kGameRows[] = {
    {MID_MOTD, false, Motd},
    {MID_CLIENT_STATE, false, ClientState},
    {MID_ROUND_START, false, RoundStart},
    {MID_HUD_METERS_RESET, false, HudMetersReset},
    {MID_OBJECTIVE_STATE, false, ObjectiveState},
    {MID_WORLD_RESET, false, WorldReset},
    {MID_SERVER_PASSWORD, false, ServerPassword},
    {MID_GAME_EVENT, false, GameEvent},
    {MID_WEAPON_AMMO, false, WeaponAmmo},
    {MID_WEAPON_RELOADED, false, WeaponReloaded},
    {MID_PLAYER_TEXTURE, false, PlayerTexture},
    {MID_VIP_STATE, false, VipState},
    {MID_TIMED_ACTION, false, TimedAction},
    {MID_SAY, false, Say},
    {MID_TEAM_SAY, false, TeamSay},
    {MID_PROGRESS, false, Progress},
    {MID_BIND_SECURITYCAM, false, BindSecurityCam},
    {MID_COMMANDEER_SECURITYCAM, false, CommandeerSecurityCam},
    {MID_SET_WAYPOINT, false, WaypointSet},
    {MID_CLEAR_WAYPOINT, false, WaypointClear},
    {MID_NODE_BIAS, false, NodeBias},
    {MID_SOUND, false, Sound},
    {MID_PHANTOMGUNNER_ATTACH, false, GunnerAttach},
    {MID_PHANTOMGUNNER_SHOW, false, GunnerShow},
    {MID_MAP_LIST, false, MapList},
    {MID_VOTE_MAP, false, VoteMap},
    {MID_VOTE_KICK, false, VoteKick},
    {MID_VOTE_YES, false, VoteYes},
    {MID_VOTE_NO, false, VoteNo},
    {MID_VOTE_RESULT, false, VoteResult},
    {MID_ADMIN_COMMAND, false, AdminCommand},
    {MID_HELP_TEXT, false, HelpText},
    {MID_PING_LIST, false, PingList},
    {MID_OBJECTIVE_ITEM_STATE, false, ObjectiveItemState},
};
// Follows from the array itself, so the count stays right when rows are added or taken out.
const size_t kGameRowCount = sizeof(kGameRows) / sizeof(kGameRows[0]);

}  // namespace server_messages

// The security camera's binding: the object first (read by the dispatcher),
// then the fields; the name is freed on every path.
void Handle_MID_BIND_SECURITYCAM(ObjectHandle object, EngineMessage* m) {
    using server_messages::OwnedString;
    const uint8_t id = m->ReadByte();
    const int32_t team = static_cast<int8_t>(m->ReadByte());
    const uint8_t named = m->ReadByte();
    // A camera carries either its name as text or the id of a string, never both. The byte before
    // says which, so exactly one of these two reads takes place.
    OwnedString name(named ? m->ReadHString() : nullptr);
    const int32_t stringId = named ? 0 : static_cast<int32_t>(m->ReadDWord());
    if (m->IsOverrun()) return;
    // The id is looked up only once the message is known to be complete. From here on the name is
    // in the same holder whichever way it came.
    if (!named) name.Reset(g_pEngine->LoadStringId(stringId));
    // Valid ids run from 0 to the count less one. A bad id is reported and leaves the object and
    // the camera records unchanged.
    if (id >= SecurityCameraBase::kCameraCount) {
        g_pEngine->SetErrorLocation(__FILE__, __LINE__);
        g_pEngine->ReportError("gameclientshell", "Handle_MID_BIND_SECURITYCAM: Camera id %i out of range [0..%i)\n", id,
                               SecurityCameraBase::kCameraCount);
        return;
    }
    Rotation rotation;
    g_pEngine->GetObjectRotation(object, &rotation);
    float pitch = 0.0f, yaw = 0.0f;
    UTIL_RotationToPitchYaw(rotation, &pitch, &yaw);
    // The angles change places here: UTIL_RotationToPitchYaw gives pitch first, while this call
    // takes yaw first.
    SetSecurityCamera(object, id, team, name.Get(), yaw, pitch);
    // A world volume keeps its own record.
    if (object && VolumeKindOf(object) == 0) g_pEngine->SetObjectRecord(object, SecurityCameraBase::GetRecord(id));
    // Comes last, so the camera's data is already stored when the status board is told about it.
    StatusBoard_OnSecurityCamBound(id);
}
