// The GUI manager: the crosshair ray and the use key, and the first reading
// of every server message for the HUD and the team roster.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "clientshell/client_records.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/hud.h"
#include "clientshell/hud_choice.h"
#include "clientshell/other_player_client.h"
#include "clientshell/player_client.h"
#include "common/client_services.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/surface_table.h"
#include "common/user_flags.h"
#include "common/util.h"

namespace {

// Tracks what the player looks at and turns server messages into HUD, screen and team state. While
// the manager is enabled in an active world, Update runs a crosshair trace about every tenth of a
// second, which sets the crosshair character, the highlight and the distance and then probes for
// an object to use. OnCommandOn and OnCommandOff activate and release the object that probe found.
// Engine objects are remembered by handle, so OnObjectRemove and ClearTarget must be called as
// objects or the world go. OnMessage checks the values it reads for overrun before it stores them,
// so a message cut short does not leave half-read values.
constexpr float kSkyDistance = 9999.0f;
// Shorter than kSkyDistance, so the distance reported for sky or a miss stays apart from that of a
// real hit.
constexpr float kTraceLength = 9448.8f;
constexpr float kTraceStart = 20.0f;
constexpr float kUseReach = 150.0f;
constexpr float kNameReach = 629.92f;
constexpr float kTraceInterval = 0.1f;
constexpr uint32_t kUsableHighlight = 0x8;
constexpr int32_t kScreenRoster = 6;

float Now() { return g_pEngine->GetTime(); }
float Distance(const Vector3& a, const Vector3& b) {
    const Vector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

bool IsSkyPoly(PolyHandle poly) {
    const SurfaceInfo* surface = FindSurface(g_pEngineCommon->GetSurfaceFlags(poly));
    return surface && std::strcmp(surface->m_Name, "Sky") == 0;
}

// Lets the ray pass through whatever the crosshair has no interest in. Type 2 objects with flag
// 0x2000 stop it whatever their user flags; other objects need UF_USABLE or UF_CHARACTER. The
// ignored object is the client's own, which RayQuery passes as user data.
bool CrosshairObjectFilter(ObjectHandle object, void* ignore) {
    if (!object || object == ignore) return false;
    uint32_t flags = 0, type = 0;
    g_pEngineCommon->GetObjectFlags(object, 0, &flags);
    if (!(flags & 0x1)) return false;
    g_pEngineCommon->GetObjectType(object, &type);
    if (type == 2 && (flags & 0x2000)) return true;
    return (g_pEngine->GetObjectUserFlags(object) & (UF_USABLE | UF_CHARACTER)) != 0;
}

bool CrosshairPolyFilter(PolyHandle poly, void*) {
    if (poly == NO_POLY) return false;
    // Sky is tested before the surface flags, so it stops the ray even if its surface carries bit
    // 0x1; TraceCrosshair needs that hit to recognise sky. A polygon with no surface record stops
    // the ray too.
    if (IsSkyPoly(poly)) return true;
    const SurfaceInfo* surface = FindSurface(g_pEngineCommon->GetSurfaceFlags(poly));
    return !(surface && (surface->m_Flags & 0x1));
}

// A segment of the crosshair or use ray, past the local client's own object.
SegmentQuery RayQuery(const Vector3& from, const Vector3& to, ObjectFilterFn objects, PolyFilterFn polys) {
    SegmentQuery query;
    query.m_From = from;
    query.m_To = to;
    query.m_Flags = 5;
    query.m_FilterFn = objects;
    query.m_PolyFilterFn = polys;
    query.m_pUserData = g_pEngine->GetClientObject();
    return query;
}

void SendObject(uint8_t id, ObjectHandle object) {
    // When no message can be started nothing is sent, and the caller is not told.
    if (EngineMessage* message = g_pEngine->StartMessage(id)) {
        message->WriteObject(object);
        g_pEngine->SendMessage(message);
    }
}

bool LocalAlive(GameClientShell* shell) {
    const PlayerClient* player = shell ? shell->GetPlayerClient() : nullptr;
    return player && player->IsAlive();
}

}  // namespace

CharacterBase* GuiManager::GetCrosshairCharacter() { return s_pCrosshairCharacter; }

GuiManager::~GuiManager() {
    // The manager owns the timed text's string: it is freed here or when the next text replaces
    // it.
    if (m_hTimedText && g_pEngine) g_pEngine->FreeHString(static_cast<StringHandle>(m_hTimedText));
    s_pCrosshairCharacter = nullptr;
}

void GuiManager::Enable(GameClientShell* shell) {
    ClientSeamTrace("GuiManager::Enable");
    m_Enabled = 1;
    m_pShell = shell;
}

void GuiManager::Disable() {
    ClientSeamTrace("GuiManager::Disable");
    m_Enabled = 0;
    s_pCrosshairCharacter = nullptr;
}

void GuiManager::ClearTarget() {
    ClientSeamTrace("GuiManager::ClearTarget");
    m_TargetIndex = -1;
    s_pCrosshairCharacter = nullptr;
    // The objects go with the world left: nothing is unhighlighted or
    // deactivated through them any more.
    m_hHighlighted = nullptr;
    m_hActivationTarget = nullptr;
    m_hActivated = nullptr;
    // The next world's clock may start from 0 (another server).
    m_NextTrace = 0.0f;
    // The screen kept at a round's end was this world's: a round start in
    // the next one, before any end there, leaves the player in the in-game menu.
    m_SavedScreen = kScreenInGameMenu;
}

void GuiManager::ResetTargetIndex() {
    ClientSeamTrace("GuiManager::ResetTargetIndex");
    m_TargetIndex = -1;
}

// Only forgets the handle. No unhighlight or deactivate goes out, as the object itself is going.
void GuiManager::OnObjectRemove(ObjectHandle object) {
    if (!object) return;
    if (m_hHighlighted == object) m_hHighlighted = nullptr;
    if (m_hActivationTarget == object) m_hActivationTarget = nullptr;
    if (m_hActivated == object) m_hActivated = nullptr;
}

void GuiManager::SetWorldName(const char* name) {
    ClientSeamTracef("GuiManager::SetWorldName %s", name ? name : "");
    // A longer name is cut to fit the buffer and stays terminated; null is stored as an empty
    // name.
    std::snprintf(m_WorldName, sizeof(m_WorldName), "%s", name ? name : "");
}

void GuiManager::Update() {
    ClientSeamTrace("GuiManager::Update");
    if (m_Enabled && m_pShell && m_pShell->IsWorldActive()) TraceCrosshair();
}

void GuiManager::TraceCrosshair() {
    if (!m_pShell || !m_pShell->GetPlayerClient()) return;
    const float now = Now();
    // A trace at 12.0 sets the next for 12.1, and updates up to then leave target, highlight and
    // distance as they were.
    if (!(now > m_NextTrace)) return;
    ObjectHandle camera = m_pShell->GetCamera();
    Vector3 eye;
    Rotation rotation;
    g_pEngine->GetObjectPos(camera, &eye);
    g_pEngine->GetObjectRotation(camera, &rotation);
    Vector3 right, up, forward;
    g_pEngine->ComputeLookVectors(rotation, &right, &up, &forward);
    // The ray starts 20 units ahead of the eye, while the probe for the use key starts at the eye
    // itself, so something nearer than that can be usable without being under the crosshair.
    const Vector3 start = eye + forward * kTraceStart;
    const SegmentQuery query =
        RayQuery(start, eye + forward * kTraceLength, CrosshairObjectFilter, CrosshairPolyFilter);
    SegmentHit hit;
    float distance = kSkyDistance;
    auto unhighlight = [this] {
        if (m_hHighlighted) UTIL_UnhighlightObject(m_hHighlighted);
        m_hHighlighted = nullptr;
    };
    if (g_pEngine->IntersectSegment(query, &hit)) {
        // Measured from the eye and not from the ray's start, so the 20 units skipped are counted
        // in.
        distance = Distance(eye, hit.m_Point);
        const uint32_t userFlags = hit.m_hObject ? g_pEngine->GetObjectUserFlags(hit.m_hObject) : 0;
        if (userFlags & UF_CHARACTER) {
            const PlayerClient* local = m_pShell->GetPlayerClient();
            // The hit gives only an engine object, so the player is found by comparing it with
            // each slot in use. Only life states 3 and 4 can become the crosshair character.
            for (int32_t i = 0; i < kOtherPlayerCount; ++i) {
                OtherPlayerClient* other = m_pShell->GetOtherPlayer(i);
                if (!other || other->GetPlayerIndex() == -1 || other->GetEngineObject() != hit.m_hObject) continue;
                const int32_t state = other->GetLifeState();
                if (state != 3 && state != 4) continue;
                const int32_t specialty = other->GetSpecialty();
                // Team mates and players of specialty 6 or 8 are identified at any range the ray
                // covers; others only within kNameReach, measured from the ray's start. An
                // opponent 640 units from the eye is 620 from the start and still counts, one at
                // 660 does not.
                if (specialty == 6 || specialty == 8 || other->GetTeam() == local->GetTeam() ||
                    Distance(hit.m_Point, start) <= kNameReach) {
                    s_pCrosshairCharacter = other;
                    HUD_SetAutoIdTarget(i);
                }
            }
        } else if ((userFlags & kUsableHighlight) && distance <= kUseReach && LocalAlive(m_pShell)) {
            if (m_hHighlighted != hit.m_hObject) {
                // The old object loses its highlight before the new one gains it, so the single
                // handle is enough to undo it later.
                unhighlight();
                UTIL_HighlightObject(hit.m_hObject);
                m_hHighlighted = hit.m_hObject;
            }
        } else {
            unhighlight();
            s_pCrosshairCharacter = nullptr;
            // Sky is a surface with a hit point of its own, but it counts as nothing hit and
            // reports the same distance as a miss.
            if (!hit.m_hObject && IsSkyPoly(hit.m_hPoly)) distance = kSkyDistance;
        }
    } else {
        unhighlight();
        s_pCrosshairCharacter = nullptr;
    }
    // Runs on a miss as well, since it must notice that the player has looked away from a used
    // object. It casts its own ray, with the use filters and the shorter reach.
    ProbeActivation(eye, forward);
    m_CrosshairDistance = distance;
    HUD_SetAutoIdDistance(distance);
    m_NextTrace = now + kTraceInterval;
}

// Looking away from a used object releases it.
void GuiManager::ProbeActivation(const Vector3& eye, const Vector3& forward) {
    // Cleared first, so that a miss, an object without UF_USABLE or a dead player all leave no
    // target.
    m_hActivationTarget = nullptr;
    if (m_pShell && m_pShell->GetPlayerClient()) {
        const SegmentQuery query =
            RayQuery(eye, eye + forward * kUseReach, UTIL_UseRayObjectFilter, UTIL_UseRayPolyFilter);
        SegmentHit hit;
        if (g_pEngine->IntersectSegment(query, &hit) && hit.m_hObject &&
            (g_pEngine->GetObjectUserFlags(hit.m_hObject) & UF_USABLE) && LocalAlive(m_pShell))
            m_hActivationTarget = hit.m_hObject;
    }
    // With no target this also releases the object in use. Turning from one usable object to
    // another deactivates the first, but the second waits for a new press.
    if (m_hActivated && m_hActivated != m_hActivationTarget) {
        SendObject(MID_DEACTIVATE, m_hActivated);
        m_hActivated = nullptr;
    }
}

int32_t GuiManager::OnCommandOn(int32_t command) {
    ClientSeamTracef("GuiManager::OnCommandOn %d", command);
    if (command == 14) {
        if (m_hActivationTarget) {
            // The object is remembered so that the release goes to the one that was activated,
            // whatever the player looks at by then.
            m_hActivated = m_hActivationTarget;
            SendObject(MID_ACTIVATE, m_hActivated);
        }
        return 0;
    }
    if (command != 42 || g_ClientTeamManager.m_TeamCount == 0) return 0;
    const PlayerClient* player = m_pShell ? m_pShell->GetPlayerClient() : nullptr;
    // A player in any life state but 10 or 11 gets 1 back and no menu. Without a player the check
    // is passed, and the page falls back to 5.
    if (player && player->GetLifeState() != 10 && player->GetLifeState() != 11) return 1;
    const ClientTeam* team = player ? g_ClientTeamManager.FindTeam(player->GetTeam()) : nullptr;
    // Page 3 is for a team marked as VIP; other teams, and a player whose team has no record, get
    // page 5.
    const int32_t page = team && team->m_VIPTeam ? 3 : 5;
    if (g_pInGameMenu) g_pInGameMenu->GotoPage(page);
    GUI_SetScreen(kScreenInGameMenu);
    GUI_ShowInGame();
    return 0;
}

int32_t GuiManager::OnCommandOff(int32_t command) {
    ClientSeamTracef("GuiManager::OnCommandOff %d", command);
    if (command == 14 && m_hActivated) {
        SendObject(MID_DEACTIVATE, m_hActivated);
        // Forgotten once released, so letting go of the key after looking away, which has already
        // sent the message, sends no second one.
        m_hActivated = nullptr;
    }
    return 0;
}

void GuiManager::OnMessage(uint8_t id, EngineMessage* m) {
    ClientSeamTracef("GuiManager::OnMessage %u", id);
    if (!m) return;
    switch (id) {
    case MID_TEAM_CHANGE: {
        m->ResetRead();
        const int32_t answer = static_cast<int32_t>(m->ReadDWord());
        const int32_t team = static_cast<int32_t>(m->ReadDWord());
        if (m->IsOverrun()) break;
        // Both menus hear of every complete answer, 0 included; the steps below are for a nonzero
        // answer only.
        if (g_pInGameMenu) g_pInGameMenu->OnTeamReply(answer);
        if (g_pTeamMenu) g_pTeamMenu->OnTeamAnswer(answer, team);
        if (answer == 0) break;
        if (PlayerClient* player = m_pShell ? m_pShell->GetPlayerClient() : nullptr) player->SetTeamHelpPending();
        if (GUI_GetScreen() == kScreenInGameMenu && g_pInGameMenu) g_pInGameMenu->GotoPage(3);
        const ClientTeam* record = g_ClientTeamManager.FindTeam(team);
        // A VIP team is answered at once with client state 6, without waiting for a choice on the
        // page just opened.
        if (record && record->m_VIPTeam) {
            if (EngineMessage* state = g_pEngine->StartMessage(MID_CLIENT_STATE)) {
                state->WriteDWord(6);
                g_pEngine->SendMessage(state);
            }
        }
        break;
    }
    case MID_TIMED_TEXT: {
        m->ResetRead();
        const int32_t stringId = static_cast<int32_t>(m->ReadDWord());
        if (m->IsOverrun()) break;
        // The old string is freed only after the new id has been read whole, so a message cut
        // short leaves the present text and its time running.
        if (m_hTimedText) g_pEngine->FreeHString(static_cast<StringHandle>(m_hTimedText));
        m_hTimedText = UTIL_LoadStringById(stringId);
        m_TimedTextStart = Now();
        m_TimedTextDuration = 5.0f;
        break;
    }
    case MID_ROUND_START:
        // Goes back to the screen kept at the round's end, or to the in-game menu if ClearTarget
        // has run since.
        GUI_SetScreen(m_SavedScreen);
        s_LastHealth = 100.0f;
        break;
    case MID_ROUND_RESTART:
        // A restart in the pause after a round's end starts a round of its
        // own: the roster of the one that ended goes, as at a round start.
        if (GUI_GetInGameScreen() == kScreenRoster) GUI_SetScreen(m_SavedScreen);
        break;
    case MID_HUD_METERS_RESET:
        HUD_SetRoundTimer(0.0f);
        HUD_SetTtdTimer(0.0f);
        IntelHud_SetTimer(0.0f);
        break;
    case MID_ROUND_END: {
        m->ResetRead();
        // The first byte decides the layout of the rest: kind 1 ends the round with a result and
        // the teams' counts, kind 2 carries one team's four scores. Other kinds change nothing.
        const uint8_t kind = m->ReadByte();
        if (m->IsOverrun()) break;
        if (kind == 1 && m_pShell && m_pShell->GetGameMode() == kGameModeTutorial) {
            GUI_ShowFrontEnd();
            m_pShell->m_PendingTransition = 1;
        } else if (kind == 1) {
            // A message cut before the result leaves the screen and the result alone.
            const int32_t result = static_cast<int32_t>(m->ReadDWord());
            if (m->IsOverrun()) break;
            const int32_t current = GUI_GetInGameScreen();
            // If the roster is still up from an earlier end, it must not be saved as the screen to
            // return to, or the next round start would bring it back. The in-game menu is kept
            // instead.
            if (current == kScreenRoster) {
                g_pEngine->ConsolePrint("SID_SCENARIO_EVALUATE_OBJECTIVES: GUI_ENDROUND still active!\n");
                m_SavedScreen = kScreenInGameMenu;
            } else {
                m_SavedScreen = current;
            }
            GUI_SetScreen(kScreenRoster);
            m_RoundResult = result;
            // Three bytes per team of the world; a team id without a record keeps nothing.
            for (int32_t i = 0; i < g_ClientTeamManager.m_TeamCount; ++i) {
                const uint8_t id = m->ReadByte();
                const uint8_t won = m->ReadByte();
                const uint8_t lost = m->ReadByte();
                // Teams read before a cut keep their new counts. With two teams and only five
                // bytes, the first is updated and the second left as it was.
                if (m->IsOverrun()) break;
                if (ClientTeam* team = g_ClientTeamManager.FindTeam(id)) {
                    team->m_RoundsWon = won;
                    team->m_RoundsLost = lost;
                }
            }
        } else if (kind == 2) {
            // Read as signed, so a byte of 255 becomes -1 and is refused below. The scores go into
            // a local array first, so m_TeamScores changes only when all four have arrived and the
            // team lies in 0 to 3.
            const int8_t team = static_cast<int8_t>(m->ReadByte());
            int32_t values[4];
            for (int32_t& value : values) value = static_cast<int32_t>(m->ReadDWord());
            if (m->IsOverrun() || team < 0 || team > 3) break;
            for (int i = 0; i < 4; ++i) m_TeamScores[team].values[i] = values[i];
        }
        break;
    }
    case MID_HEALTH_RESET:
        s_LastHealth = 100.0f;
        break;
    case MID_PLAYER_STATUS: {
        m->ResetRead();
        const uint8_t status = m->ReadByte();
        if (!m->IsOverrun()) HUD_SetPlayerStatus(status);
        break;
    }
    case MID_HEALTH: {
        m->ResetRead();
        const float health = m->ReadFloat();
        // A value that is not finite is dropped like a cut message, and the last health stands.
        if (m->IsOverrun() || !std::isfinite(health)) break;
        s_LastHealth = health;
        HUD_SetHealth(health);
        break;
    }
    case MID_SPAWN_WAIT_TIME:
    case MID_COUNTDOWN_TIME: {
        m->ResetRead();
        const float seconds = m->ReadFloat();
        if (m->IsOverrun() || !std::isfinite(seconds)) break;
        // Both messages carry one float of seconds. The spawn wait sets only the TTD timer, while
        // the countdown sets the round timer and the intel timer together.
        if (id == MID_SPAWN_WAIT_TIME) {
            HUD_SetTtdTimer(seconds);
        } else {
            HUD_SetRoundTimer(seconds);
            IntelHud_SetTimer(seconds);
        }
        break;
    }
    default:
        break;
    }
}
