#include "clientshell/hud_lines.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "clientshell/chat_lines.h"
#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_playerhud.h"
#include "clientshell/gui_resources.h"
#include "clientshell/gui_static.h"
#include "clientshell/hud.h"
#include "clientshell/kn_sound.h"
#include "clientshell/other_player_client.h"
#include "common/client_services.h"
#include "common/engine_binding.h"
#include "common/util.h"
#include "common/world_volumes.h"

const uint32_t TeamColours[4] = {0xffff0000u, 0xff0000ffu, 0xff00ff00u, 0xffffff00u};

namespace {

constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kYellow = 0xffffff00u;
constexpr uint32_t kGrey = 0x808080u;
constexpr size_t kLineSize = 288;
constexpr int32_t kIdsGameMessage = 1425;
constexpr int32_t kIdsTeamTag = 2670;
constexpr int32_t kSoundPublicChat = 58;
constexpr int32_t kSoundTeamChat = 57;
constexpr int32_t kSpecialtyIntel = 7;
constexpr int32_t kSpecialtyNone = 8;

constexpr int32_t kIdsTeamKillHint = 1687;

// The team-kill hint: a one-shot flag of the local player that nothing sets
// yet, and the character that last killed the local player.
int32_t g_TeamKillHintArmed = 0;
const OtherPlayerClient* g_pLastKiller = nullptr;

float Now() { return g_pEngine ? g_pEngine->GetTime() : 0.0f; }
int32_t FontHeight() { return g_pBodyFont ? g_pBodyFont->GetHeight() : 0; }
// Names are players' own text, measured and drawn byte for byte: read as
// escapes, a backslash would hide the letter after it or recolour the rest.
constexpr int32_t kNameFlags = TEXT_VCENTER | TEXT_RAW;
int32_t NameWidth(const char* name) { return name && g_pBodyFont ? RawTextWidth(*g_pBodyFont, name) : 0; }

// The record of a client index; none outside 0-35 or without a shell.
OtherPlayerClient* Record(int32_t index) { return g_pClientShell ? g_pClientShell->GetOtherPlayer(index) : nullptr; }

// A team's colour for chat; white for a sender without a team.
uint32_t ChatColour(int32_t team) { return team >= 0 && team < 4 ? TeamColours[team] : kWhite; }
// A team's RGB for kill lines; grey outside 0-3.
uint32_t KillColour(int32_t team) { return team >= 0 && team < 4 ? TeamColours[team] & 0x00ffffffu : kGrey; }

const char* LocationName(const OtherPlayerClient& sender) {
    const SectorRecord* volume = FindLocationVolume(sender.GetModelObject());
    return volume && g_pEngine ? g_pEngine->GetHStringText(volume->m_Name) : nullptr;
}

void OfferTeamKillHint(const OtherPlayerClient& killer, const OtherPlayerClient& victim) {
    if (!g_TeamKillHintArmed || &killer != g_pLastKiller || victim.GetTeam() <= 0 || !g_pEngine) return;
    StringHandle hint = g_pEngine->LoadStringId(kIdsTeamKillHint);
    HUD_ShowHelpText(g_pEngine->GetHStringText(hint));
    if (hint) g_pEngine->FreeHString(hint);
    g_TeamKillHintArmed = 0;
}

HudDeathQueue* DeathQueue() {
    return g_pPlayerHud ? static_cast<HudDeathQueue*>(g_pPlayerHud->GetElement(HUD_DEATHQUEUE)) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// HudChatQueue

HudChatQueue::HudChatQueue(Widget* parent) : HudElement(parent) {
    // Clicks go to the element, which is dragged while the layout is edited.
    m_pPanel = new TextLinesPanel(this, WIDGET_VISIBLE | WIDGET_MOUSE_TRANSPARENT, nullptr);
}

void HudChatQueue::GetSize(int32_t out[2]) {
    out[0] = DrawHelper::IsHighRes() ? 736 : 460;
    out[1] = 6 * FontHeight() + 4;
}

void HudChatQueue::Layout(const Rect& rect) { m_pPanel->SetRect(rect); }

void HudChatQueue::Draw(ScreenSurface, const Rect& rect) { DrawPanelBackground(rect); }

// ---------------------------------------------------------------------------
// HudDeathQueue

HudDeathQueue::HudDeathQueue(Widget* parent) : HudElement(parent) { Measure(); }

void HudDeathQueue::OnResourcesReloaded(int32_t) { Measure(); }

// The line height and the names' widths in the body font of the moment.
void HudDeathQueue::Measure() {
    m_LineHeight = 4 * FontHeight();
    for (KillLine& line : m_Lines) {
        line.firstWidth = NameWidth(line.firstName);
        line.secondWidth = NameWidth(line.secondName);
    }
}

void HudDeathQueue::GetSize(int32_t out[2]) {
    out[0] = DrawHelper::IsHighRes() ? 320 : 200;
    out[1] = kCapacity * m_LineHeight;
}

void HudDeathQueue::Add(int32_t firstTeam, const char* firstName, int32_t secondTeam, const char* secondName,
                        int32_t cause) {
    if (m_Count == 0) {
        m_Head = m_Tail = 0;
        m_Count = 1;
    } else {
        if (m_Count == kCapacity) Dequeue();
        m_Tail = (m_Tail + 1) % kCapacity;
        ++m_Count;
    }
    KillLine& line = m_Lines[m_Tail];
    line.endTime = Now() + kLineSeconds;
    line.cause = cause;
    line.firstName = firstName;
    line.secondName = secondName;
    line.firstTeam = firstTeam;
    line.secondTeam = secondTeam;
    line.firstWidth = NameWidth(firstName);
    line.secondWidth = NameWidth(secondName);
}

void HudDeathQueue::KeepName(const char* name) {
    if (name == nullptr) return;
    for (KillLine& line : m_Lines) {
        const bool first = line.firstName == name, second = line.secondName == name;
        if (first) {
            std::snprintf(line.keptFirst, sizeof(line.keptFirst), "%s", name);
            line.firstName = line.keptFirst;
        }
        // A suicide's two names stay one: the line still shows the victim only.
        if (second && first) {
            line.secondName = line.keptFirst;
        } else if (second) {
            std::snprintf(line.keptSecond, sizeof(line.keptSecond), "%s", name);
            line.secondName = line.keptSecond;
        }
    }
}

void HudDeathQueue::Dequeue() {
    if (m_Count == 0) return;
    m_Head = (m_Head + 1) % kCapacity;
    --m_Count;
}

void HudDeathQueue::Draw(ScreenSurface, const Rect& rect) {
    DrawPanelBackground(rect);
    const float now = Now();
    while (m_Count > 0 && now >= m_Lines[m_Head].endTime) Dequeue();
    const int32_t rows = RowsOfHeight(rect.h, m_LineHeight);
    // Only as many lines as the rect holds: the newest ones.
    const int32_t shown = m_Count < rows ? m_Count : rows;
    const int32_t start = m_Count < rows ? m_Head : (m_Tail - rows + kCapacity + 1) % kCapacity;
    const uint32_t hudAlpha = HudColour >> 24;
    for (int32_t i = 0; i < shown; ++i) {
        const KillLine& line = m_Lines[(start + i) % kCapacity];
        uint32_t alpha = hudAlpha;
        if (line.endTime - kFadeSeconds < now)
            alpha = static_cast<uint32_t>((line.endTime - now) * static_cast<float>(hudAlpha) * 5.0f);
        DrawLine(line, rect.x, rect.y + i * m_LineHeight, alpha > 255 ? 255 : alpha);
    }
}

void HudDeathQueue::DrawLine(const KillLine& line, int32_t x, int32_t y, uint32_t alpha) {
    const int32_t fontHeight = FontHeight();
    const uint32_t alphaBits = alpha << 24;
    // A suicide names only the victim: both names are his record's. Two
    // players of one name (the default name) are still two.
    const bool first = line.firstName && line.firstName != line.secondName;
    if (first) {
        const int32_t width = line.firstWidth + 4;
        DrawHelper::DrawText(g_pBodyFont, line.firstName, x, y, width, fontHeight, alphaBits | KillColour(line.firstTeam),
                             kNameFlags);
        x += width;
    }

    int32_t texture = -1;
    if (line.cause == kCauseSuicide) texture = GUITEX_DEATH_SUICIDE2;
    else if (line.cause == kCauseFall || line.cause == kCauseOther || line.cause == kCauseUnknown)
        texture = GUITEX_DEATH_SUICIDE;
    else if (line.cause == kCauseAssist) texture = GUITEX_DEATH_ASSIST;
    if (texture >= 0) {
        const TextureHandle handle = GetGuiTexture(texture);
        uint32_t w = line.cause == kCauseAssist ? 64 : 32, h = line.cause == kCauseAssist ? 16 : 32;
        if (handle && g_pEngineTexture) g_pEngineTexture->GetTextureDims(handle, &w, &h);
        const int32_t boxWidth = static_cast<int32_t>(w) + 4;
        if (handle) DrawHelper::DrawTextureAt(handle, x, y, boxWidth, static_cast<int32_t>(h) + 2, 0);
        x += boxWidth;
    } else if (DrawHelper* helper = DrawHelper::Get()) {
        Vector3 offset;
        if (ObjectHandle model = helper->GetOverlayModel(line.cause, &offset)) {
            Vector3 dims;
            if (g_pEngineCommon) g_pEngineCommon->GetModelAnimUserDims(model, &dims, 0);
            const int32_t boxWidth = 2 * static_cast<int32_t>(dims.x * 2.125f) + 1 + 4;
            helper->DrawModelFullScreen(line.cause, x + boxWidth / 2, y + m_LineHeight / 2, alphaBits | 0xffffffu);
            x += boxWidth;
        }
    }

    if (line.secondName)
        DrawHelper::DrawText(g_pBodyFont, line.secondName, x, y, line.secondWidth + 4, fontHeight,
                             alphaBits | KillColour(line.secondTeam), kNameFlags);
}

// ---------------------------------------------------------------------------
// Locations

const SectorRecord* FindLocationVolume(ObjectHandle object) {
    if (!object || !g_pEngine) return nullptr;
    Vector3 pos;
    if (g_pEngine->GetObjectPos(object, &pos) != RESULT_OK) return nullptr;
    const Vector3 reach(16.0f, 4.0f, 16.0f);
    const Vector3 corner = pos + reach;
    uint32_t count = 0;
    ObjectHandle* found = UTIL_FindObjectsAtPoint(pos - reach, &corner, &count);
    const SectorRecord* answer = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t code = 0;
        if (g_pEngine->GetObjectTypeCode(found[i], &code) != RESULT_OK || code != kVolumeSector) continue;
        if (const auto* record = static_cast<const SectorRecord*>(UTIL_GetClientObject(found[i]))) answer = record;
    }
    return answer;
}

// ---------------------------------------------------------------------------
// The HUD calls

// The line on the console and in the chat ring. Its control characters
// become blanks, so that it stays one line: a line break or carriage return
// from a player's chat, a server's message or a place or team name read
// from a file would start a console line that reads as someone's chat or a notice.
void HUD_PostLine(const char* text, uint32_t colour) {
    std::string line = text ? text : "";
    for (char& c : line) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) c = ' ';
    }
    if (g_pEngine) g_pEngine->ConsolePrint("%s", line.c_str());
    ChatLines::Add(line.c_str(), colour);
}

void HUD_AddChatLine(int32_t sender, const char* text, int32_t team) {
    ClientSeamTracef("HUD_AddChatLine %d %s %d", sender, text ? text : "", team);
    if (!g_pPlayerHud) return;
    if (!text) text = "";
    const OtherPlayerClient* record = Record(sender);
    const char* name = record ? record->GetName() : "???";
    char line[kLineSize];
    if (!team) {
        std::snprintf(line, sizeof(line), "%s : %s", name, text);
        KnSound_PlayGameSound(kSoundPublicChat, nullptr);
        HUD_PostLine(line, kWhite);
        return;
    }
    StringHandle tag = g_pEngine ? g_pEngine->LoadStringId(kIdsTeamTag) : nullptr;
    const char* tagText = tag ? g_pEngine->GetHStringText(tag) : "";
    const char* location = nullptr;
    if (record && record->GetSpecialty() != kSpecialtyIntel && record->GetSpecialty() != kSpecialtyNone)
        location = LocationName(*record);
    if (location)
        std::snprintf(line, sizeof(line), "%s (%s) [%s] : %s", name, tagText, location, text);
    else
        std::snprintf(line, sizeof(line), "%s (%s)  : %s", name, tagText, text);
    if (tag) g_pEngine->FreeHString(tag);
    KnSound_PlayGameSound(kSoundTeamChat, nullptr);
    HUD_PostLine(line, record ? ChatColour(record->GetTeam()) : kWhite);
}

void HUD_PrintMessage(const char* text) {
    ClientSeamTracef("HUD_PrintMessage %s", text ? text : "");
    if (!g_pPlayerHud || !g_pEngine) return;
    StringHandle message = g_pEngine->LoadStringId(kIdsGameMessage, text ? text : "");
    if (!message) return;
    HUD_PostLine(g_pEngine->GetHStringText(message), kYellow);
    g_pEngine->FreeHString(message);
}

void HUD_AddRadioLine(int32_t sender, const char* text, int32_t show) {
    ClientSeamTracef("HUD_AddRadioLine %d %s %d", sender, text ? text : "", show);
    if (!g_pPlayerHud || !show) return;
    const OtherPlayerClient* record = Record(sender);
    if (!record) return;
    if (!text) text = "";
    char line[kLineSize];
    if (const char* location = LocationName(*record))
        std::snprintf(line, sizeof(line), "%s [%s]: %s", record->GetName(), location, text);
    else
        std::snprintf(line, sizeof(line), "%s: %s", record->GetName(), text);
    HUD_PostLine(line, ChatColour(record->GetTeam()));
}

void HUD_ClearDeathMessages() {
    ClientSeamTrace("HUD_ClearDeathMessages");
    if (HudDeathQueue* queue = DeathQueue())
        while (queue->GetCount() > 0) queue->Dequeue();
}

void HUD_KeepKillLineName(const char* name) {
    if (HudDeathQueue* queue = DeathQueue()) queue->KeepName(name);
}

void HUD_ClearServerLines() {
    ClientSeamTrace("HUD_ClearServerLines");
    ChatLines::Clear();
    if (!g_pPlayerHud) return;
    for (int32_t id : {HUD_HELP, HUD_AUTOID})
        if (HudElement* line = g_pPlayerHud->GetElement(id)) line->Reset();
}

// The team the server gives the characters a level places (hostages, civilians, guards).
constexpr int32_t kLevelCharacterTeam = -2;

namespace {
// A count taken over from the server may stand at an int limit: it holds there.
void Count(int32_t& count, int32_t step) {
    if (step > 0 ? count < INT32_MAX : count > INT32_MIN) count += step;
}
}  // namespace

void HUD_AddDeathMessage(int32_t killerIndex, int32_t victimIndex, int32_t cause) {
    ClientSeamTracef("HUD_AddDeathMessage %d %d %d", killerIndex, victimIndex, cause);
    HudDeathQueue* queue = DeathQueue();
    if (!queue) return;
    OtherPlayerClient* killer = Record(killerIndex);
    OtherPlayerClient* victim = Record(victimIndex);
    if (!victim) return;
    if (!killer) {
        if (cause == HudDeathQueue::kCauseSuicide || cause == 33 || cause == 34)
            queue->Add(victim->GetTeam(), victim->GetName(), -1, nullptr, cause);
        else
            queue->Add(-1, nullptr, victim->GetTeam(), victim->GetName(), cause);
        return;
    }
    const bool same = killer == victim;
    const bool sameTeam = killer->GetTeam() == victim->GetTeam();
    if (cause == HudDeathQueue::kCauseAssist) {
        // An assist counts nothing.
    } else if (!same && victim->GetTeam() == kLevelCharacterTeam) {
        // A level's own character (hostage, civilian, guard) plays on no side:
        // the server scores no frag for it, nor a death. A player without a
        // team (a level without teams) is no such character.
    } else if (cause == HudDeathQueue::kCauseOther && same) {
        Count(victim->m_Deaths, 1);  // a damage radius: the server counts it as a suicide
    } else if (cause == 78 || cause == 79 || cause == HudDeathQueue::kCauseOther) {
        if (!same && !sameTeam) {
            Count(killer->m_Kills, 1);
            Count(victim->m_Deaths, 1);
        }
    } else if (same) {
        Count(victim->m_Deaths, 1);
    } else if (sameTeam) {
        Count(killer->m_Kills, -1);  // a team kill costs a point
    } else {
        Count(killer->m_Kills, 1);
        Count(victim->m_Deaths, 1);
        OfferTeamKillHint(*killer, *victim);
    }
    queue->Add(killer->GetTeam(), killer->GetName(), victim->GetTeam(), victim->GetName(), cause);
}
