/*
 * Keeps the table of teams and client rows that the flat StatusBoard_ calls fill, and passes
 * changes on to the linked StatusBoardPanel objects. One panel, the score board, takes its figures
 * from the client shell's characters on each draw and only the team names and the local row from
 * the table. The other, ViewpointList, rebuilds its list of team-mates from the table when a
 * handler runs, and collects cameras as they are bound. SetTeamCount empties the teams, so names
 * and clients have to be set after it. Both panels draw heartbeat icons from one shared animation
 * state, which StatusBoard_ClearMarks must release for each frame.
 */
#include "clientshell/status_board.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "clientshell/client_objectives.h"
#include "clientshell/client_records.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_resources.h"
#include "clientshell/other_player_client.h"
#include "clientshell/player_client.h"
#include "common/engine_binding.h"
#include "common/util.h"

namespace {

constexpr const char* kSource = "gui_statusboard";
// The one specialty whose arrival on the local row makes ViewpointList rebuild its team-mates.
constexpr int32_t kSpecialtyIntel = 7;

// A team's member list holds row numbers, and each listed row's own team field must name that same
// team. A row with team -1 is in no list, and localRow -1 means that no local row is known.
struct BoardState {
    StatusBoardTeam teams[kStatusBoardTeams];
    StatusBoardRow rows[kStatusBoardRows];
    int32_t teamCount = 0;
    int32_t localRow = -1;
};
BoardState g_Board;

bool ValidRow(int32_t row) { return row >= 0 && row < kStatusBoardRows; }
bool ValidTeam(int32_t team) { return team >= 0 && team < kStatusBoardTeams; }

void CopyName(char* out, const char* name) {
    // A longer name is cut to fit and still terminated, and null becomes an empty name.
    std::snprintf(out, kStatusBoardNameSize, "%s", name ? name : "");
}

// Each report names its own place: the engine keeps the last one given.
void Report(int line, const char* format, int32_t value) {
    if (!g_pEngine) return;
    g_pEngine->SetErrorLocation(__FILE__, line);
    g_pEngine->ReportError(kSource, format, value);
}

// Every panel in turn; a panel may destroy itself in its handler.
template <typename Fn>
void ForEachPanel(Fn&& fn) {
    StatusBoardPanel* panel = StatusBoardPanel::First();
    while (panel) {
        // Read before the call, because the panel may be gone when the handler returns. The next
        // panel must outlive that handler, since its pointer is already held here.
        StatusBoardPanel* next = panel->Next();
        fn(panel);
        panel = next;
    }
}

// Takes the row out of whatever member list holds it.
void Unlist(int32_t row) {
    for (StatusBoardTeam& team : g_Board.teams) {
        for (int32_t i = 0; i < team.memberCount; ++i) {
            if (team.members[i] != row) continue;
            // Closes the gap and keeps the order of the others. Taking row 7 out of {4, 7, 9}
            // finds it at i = 1, moves 3 - 1 - 1 = 1 entry down and leaves {4, 9}.
            std::memmove(&team.members[i], &team.members[i + 1],
                         sizeof(int32_t) * static_cast<size_t>(team.memberCount - i - 1));
            --team.memberCount;
            // The entry that moved into this place has not been looked at yet, so the same index
            // is tested again.
            --i;
        }
    }
}

// Appends the row to the team's list; a full list is reported.
void List(int32_t row, int32_t team) {
    StatusBoardTeam& record = g_Board.teams[team];
    // Callers unlist the row first, so a list holds each row at most once and has room for all of
    // them. This check guards the array should a new caller skip that step.
    if (record.memberCount >= kStatusBoardRows) {
        Report(__LINE__, "Statusboard max team clients exceeded (%i)\n", kStatusBoardRows);
        return;
    }
    record.members[record.memberCount++] = row;
}

}  // namespace

// ---------------------------------------------------------------------------
// The flat interface

void StatusBoard_SetTeamCount(int32_t count) {
    ClientSeamTracef("StatusBoard_SetTeamCount %d", count);
    if (count > kStatusBoardTeams) {
        Report(__LINE__, "Statusboard max teams exceeded (%i)", kStatusBoardTeams);
        count = kStatusBoardTeams;
    }
    if (count < 0) count = 0;
    g_Board.teamCount = count;
    // Names and member lists go for every team, not just those above the new count. The rows must
    // lose their team in the same step, or they would name teams that no longer list them; their
    // names and other fields stay.
    for (StatusBoardTeam& team : g_Board.teams) team = StatusBoardTeam{};
    for (StatusBoardRow& row : g_Board.rows) row.team = -1;
    // The panels are told last, when the table is already consistent and may be read from the
    // handlers.
    ForEachPanel([count](StatusBoardPanel* p) { p->OnTeamCount(count); });
}

void StatusBoard_SetLocalClient(int32_t row) {
    ClientSeamTracef("StatusBoard_SetLocalClient %d", row);
    // A negative number leaves the known row in place; only StatusBoard_ForgetLocalClient and the
    // module reset clear it. The upper end is not checked here, so read the row through
    // StatusBoard_GetRow, which gives null when it is out of range.
    if (row >= 0) g_Board.localRow = row;
}

void StatusBoard_ForgetLocalClient() {
    ClientSeamTrace("StatusBoard_ForgetLocalClient");
    g_Board.localRow = -1;
}

void StatusBoard_SetTeamName(int32_t team, const char* name) {
    ClientSeamTracef("StatusBoard_SetTeamName %d %s", team, name ? name : "");
    // Any valid team slot takes a name, even one at or above the current team count.
    if (ValidTeam(team)) CopyName(g_Board.teams[team].name, name);
}

void StatusBoard_AddClient(int32_t row, int32_t team, int32_t specialty, const char* name) {
    ClientSeamTracef("StatusBoard_AddClient %d %d %d %s", row, team, specialty, name ? name : "");
    if (!ValidRow(row) || !ValidTeam(team)) return;
    // A row arriving again with another team leaves its old list first, so it
    // is listed once, under the team its record names.
    Unlist(row);
    List(row, team);
    StatusBoardRow& record = g_Board.rows[row];
    // Starting from a default record keeps the health state, status and values of the row's former
    // client from showing under the new one.
    record = StatusBoardRow{};
    record.team = team;
    record.specialty = specialty;
    CopyName(record.name, name);
    // Told only after the list and the record agree, because ViewpointList reads both while it
    // rebuilds.
    ForEachPanel([row](StatusBoardPanel* p) { p->OnClientChanged(row); });
}

namespace {
// The panels hear of the removal while the row is still listed and its record whole, so a handler
// can look up who is leaving. A handler that walks the member lists must therefore skip this row
// itself.
void RemoveRow(int32_t row) {
    ForEachPanel([row](StatusBoardPanel* p) { p->OnClientRemoved(row); });
    Unlist(row);
    g_Board.rows[row].team = -1;
}
}  // namespace

void StatusBoard_RemoveClient(int32_t row) {
    ClientSeamTracef("StatusBoard_RemoveClient %d", row);
    if (ValidRow(row)) RemoveRow(row);
}

void StatusBoard_SetClientName(int32_t row, const char* name) {
    ClientSeamTracef("StatusBoard_SetClientName %d %s", row, name ? name : "");
    if (ValidRow(row)) CopyName(g_Board.rows[row].name, name);
}

void StatusBoard_SetClientTeam(int32_t row, int32_t team) {
    ClientSeamTracef("StatusBoard_SetClientTeam %d %d", row, team);
    if (!ValidRow(row) || !ValidTeam(team)) return;
    // Saved first, because RemoveRow sets the row's team to -1.
    const int32_t old = g_Board.rows[row].team;
    // A change of team is a removal followed by an arrival. Moving row 5 from team 0 to team 1
    // gives the panels OnClientRemoved(5), then OnClientChanged(5) with the new team in place,
    // then OnClientTeamChanged(5, 0, 1). Unlike StatusBoard_AddClient, the rest of the record is
    // kept.
    RemoveRow(row);
    List(row, team);
    g_Board.rows[row].team = team;
    ForEachPanel([row](StatusBoardPanel* p) { p->OnClientChanged(row); });
    ForEachPanel([=](StatusBoardPanel* p) { p->OnClientTeamChanged(row, old, team); });
}

void StatusBoard_SetClientSpecialty(int32_t row, int32_t specialty) {
    ClientSeamTracef("StatusBoard_SetClientSpecialty %d %d", row, specialty);
    if (!ValidRow(row)) return;
    const int32_t old = g_Board.rows[row].specialty;
    // The handlers run before the record changes: the row still holds the old specialty, and the
    // new one is known only from the argument.
    ForEachPanel([=](StatusBoardPanel* p) { p->OnClientSpecialtyChanged(row, old, specialty); });
    g_Board.rows[row].specialty = specialty;
}

int32_t StatusBoard_SetClientHealth(int32_t row, int32_t health) {
    ClientSeamTracef("StatusBoard_SetClientHealth %d %d", row, health);
    // Health falls into four steps: 76 and up gives 0, 41 to 75 gives 1, 1 to 40 gives 2, and 0 or
    // less gives 3. The step is returned even when the row is out of range and nothing is stored.
    const int32_t state = health > 75 ? 0 : health > 40 ? 1 : health >= 1 ? 2 : 3;
    if (ValidRow(row)) g_Board.rows[row].healthState = state;
    return state;
}

void StatusBoard_SetClientStatus(int32_t row, int32_t value1, int32_t value2, int32_t status) {
    ClientSeamTracef("StatusBoard_SetClientStatus %d %d %d %d", row, value1, value2, status);
    if (!ValidRow(row)) return;
    g_Board.rows[row].value1 = value1;
    g_Board.rows[row].value2 = value2;
    g_Board.rows[row].status = status;
}

void StatusBoard_OnSecurityCamBound(int32_t cameraId) {
    ClientSeamTracef("StatusBoard_OnSecurityCamBound %d", cameraId);
    ForEachPanel([cameraId](StatusBoardPanel* p) { p->OnSecurityCamBound(cameraId); });
}

void StatusBoard_Refresh() {
    ClientSeamTrace("StatusBoard_Refresh");
    ForEachPanel([](StatusBoardPanel* p) { p->Refresh(); });
}

int32_t StatusBoard_GetTeamCount() { return g_Board.teamCount; }
int32_t StatusBoard_GetLocalClient() { return g_Board.localRow; }
// This and StatusBoard_GetRow point straight into the board: the pointer stays usable, but what it
// shows changes with later calls.
const StatusBoardTeam* StatusBoard_GetTeam(int32_t team) { return ValidTeam(team) ? &g_Board.teams[team] : nullptr; }
const StatusBoardRow* StatusBoard_GetRow(int32_t row) { return ValidRow(row) ? &g_Board.rows[row] : nullptr; }


// ---------------------------------------------------------------------------
// StatusBoardPanel

StatusBoardPanel::StatusBoardPanel(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {
    // New panels go to the front, so the one built last hears of changes first.
    m_Next = s_Head;
    if (s_Head) s_Head->m_Prev = this;
    s_Head = this;
}

StatusBoardPanel::~StatusBoardPanel() {
    // A panel with nothing before it is the head, so the head moves on to the next one. Without
    // this ForEachPanel would walk into a destroyed panel.
    if (m_Prev) m_Prev->m_Next = m_Next;
    else if (s_Head == this) s_Head = m_Next;
    if (m_Next) m_Next->m_Prev = m_Prev;
}

// ---------------------------------------------------------------------------
// Heartbeat icons

namespace {

// Colours carry their alpha in the top byte, then red, green and blue.
constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kYellow = 0xffffff00u;
constexpr uint32_t kGreen = 0xff00ff00u;
constexpr uint32_t kRed = 0xffff0000u;

// One client's animation, shared by everything that draws his heartbeat. The frame runs from 0 to
// 9, and the phase holds the scaled time that has not yet been turned into frames.
struct Heartbeat {
    bool drawn = false;  // stepped this frame
    int32_t frame = 0;
    float phase = 0.0f;
};
Heartbeat g_Heartbeats[kStatusBoardRows];

StatusBoard* g_pBoardPanel = nullptr;

// Null without a client shell or for a number outside the rows, so callers can pass an unchecked
// client.
OtherPlayerClient* CharacterOf(int32_t client) {
    return g_pClientShell && ValidRow(client) ? g_pClientShell->GetOtherPlayer(client) : nullptr;
}

// Faded rows: characters observing or placed at a spawn point.
uint32_t RowAlpha(const CharacterBase* character) {
    const int32_t life = character->GetLifeState();
    return life == 7 || life == 10 ? 96u : 255u;
}

// Replaces the old alpha rather than blending with it: yellow 0xffffff00 with alpha 96 becomes
// 0x60ffff00.
uint32_t WithAlpha(uint32_t colour, uint32_t alpha) { return (colour & 0x00ffffffu) | (alpha << 24); }

int32_t FontHeight(const Font* font) { return font ? font->GetHeight() : 0; }

void TextureSize(TextureHandle texture, int32_t* w, int32_t* h) {
    // The sizes stay 0 without a texture or texture interface, so both results are written in
    // every case.
    uint32_t tw = 0, th = 0;
    if (texture && g_pEngineTexture) g_pEngineTexture->GetTextureDims(texture, &tw, &th);
    *w = static_cast<int32_t>(tw);
    *h = static_cast<int32_t>(th);
}

void Text(const Font* font, const char* text, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour,
          int32_t flags) {
    // Column widths are differences between positions and can drop to zero or below on a small
    // canvas; such text is left out.
    if (w > 0) DrawHelper::DrawText(font, text, x, y, w, h, colour, flags);
}

}  // namespace

void StatusBoard_ResetModuleState() {
    // Resets the table and the animations only. The linked panels, the board pointer and the
    // loaded strings stay, and no panel is told.
    g_Board = BoardState{};
    for (Heartbeat& beat : g_Heartbeats) beat = Heartbeat{};
}

void StatusBoard_ClearMarks() {
    ClientSeamTrace("StatusBoard_ClearMarks");
    // Has to run once per frame before the panels draw: a mark left set keeps its heartbeat
    // standing still. Frame and phase are kept, so the animation goes on where it was.
    for (Heartbeat& beat : g_Heartbeats) beat.drawn = false;
}

int32_t StatusBoard::HeartbeatWidth() { return GetSubtexture(SUB_HEARTBEAT1).w; }

void StatusBoard::DrawHeartbeat(int32_t client, int32_t x, int32_t y, uint8_t alpha) {
    const OtherPlayerClient* character = CharacterOf(client);
    if (!character) return;
    const int32_t life = character->GetLifeState();
    // Life state 5 keeps this 0 and so shows a red flat line, while state 10 counts as full health
    // whatever the character's figure is.
    int32_t health = 0;
    if (life == 10) health = 100;
    else if (life != 5) {
        // The server's figure may be any float: clamped before it becomes a whole number.
        const float figure = character->GetHealth();
        // A figure that is not a number fails both comparisons and ends as 0. Anything between 0
        // and 1 is also cut to 0 and gives the flat line.
        health = figure >= 100.0f ? 100 : figure > 0.0f ? static_cast<int32_t>(figure) : 0;
    }
    const bool down = life == 4;
    // State 4 is grey whatever the health. Otherwise 0 to 29 is red, 30 to 64 yellow and 65
    // upwards green; the alpha is added separately as the top byte.
    uint32_t colour = down ? 0x969696u : health < 30 ? 0xff0000u : health <= 64 ? 0xffff00u : 0x00ff00u;
    colour |= static_cast<uint32_t>(alpha) << 24;

    Heartbeat& beat = g_Heartbeats[client];
    const bool flat = down || health == 0;
    // Only the first draw of a client since StatusBoard_ClearMarks moves his animation. Were he
    // drawn in two panels without this, his heart would beat twice as fast.
    if (!beat.drawn) {
        beat.drawn = true;
        // Lower health beats faster: 100 gives speed 1.0, and 50 gives 50 * 0.013 + 1 = 1.65. A
        // cycle of ten frames takes 1.0 of phase, so that is about 1 second against 0.6.
        const float speed = flat ? 0.8f : static_cast<float>(100 - health) * 0.013f + 1.0f;
        const float frameTime = g_pEngine ? g_pEngine->GetFrameTime() : 0.0f;
        beat.phase += frameTime * speed;
        // Each full 0.1 of phase is one frame, and a slow game frame can bring several. With phase
        // 0.25 and frame 9, n is 2, the frame wraps to (9 + 2) % 10 = 1 and about 0.05 is carried
        // over.
        const int32_t n = static_cast<int32_t>(beat.phase * 10.0f);
        if (n > 0) {
            beat.frame = (beat.frame + n) % 10;
            beat.phase = std::fmod(beat.phase - static_cast<float>(n) * 0.1f, 0.1f);
            // Rounding in the subtraction can leave a value just below zero, which must not carry
            // into the next step.
            if (beat.phase < 0.0f) beat.phase = 0.0f;
        }
    }
    // The ten pictures of either strip have consecutive numbers, and both strips use the same
    // frame counter.
    const int32_t first = flat ? SUB_FLATLINE1 : SUB_HEARTBEAT1;
    DrawHelper::DrawSubtexture(GetSubtexture(first + beat.frame), 0, colour, x, y);
}

// ---------------------------------------------------------------------------
// StatusBoard

namespace {
// The place in this list is the caption number that CaptionText takes, so the order must match the
// kCap constants and there must be an entry for each of the kCaptionCount captions.
constexpr int32_t kCaptionIds[] = {1582, 1583, 1580, 1581, 1585, 1584, 1442, 1471};
// Indexed by team, like the band colours below. The alpha of 0x78 lets the background show
// through.
constexpr uint32_t kRowColours[kStatusBoardTeams] = {0x782670a6u, 0x7857d2e1u, 0x783ba72du, 0x78a18c21u};
constexpr uint32_t kBandColours[kStatusBoardTeams] = {0x78054f85u, 0x7836b1c0u, 0x781a860cu, 0x787e6a00u};
constexpr int32_t kSpecialtyNames = 9;
// Filled by the board's constructor and freed by its destructor. An empty entry leaves the
// specialty column of that row blank.
StringHandle g_SpecialtyNames[kSpecialtyNames] = {};
}  // namespace

StatusBoard::StatusBoard(Widget* parent) : StatusBoardPanel(parent, 0, nullptr) {
    g_pBoardPanel = this;
    // Random starting points keep the clients' hearts from beating in step.
    for (Heartbeat& beat : g_Heartbeats) {
        beat.frame = static_cast<int32_t>(UTIL_Random() % 10);
        beat.phase = static_cast<float>(UTIL_Random() >> 8) / 16777216.0f * 0.99f;
    }
    for (int32_t i = 0; i < kCaptionCount; ++i) m_Captions[i] = g_pEngine ? g_pEngine->LoadStringId(kCaptionIds[i]) : nullptr;
    // The specialty names are loaded once here rather than on every drawn row.
    for (int32_t i = 0; i < kSpecialtyNames; ++i)
        if (!g_SpecialtyNames[i] && g_pEngine) g_SpecialtyNames[i] = UTIL_GetSpecialtyName(i);
}

StatusBoard::~StatusBoard() {
    // A board built later may have taken this place already, and then it has to stay registered.
    if (g_pBoardPanel == this) g_pBoardPanel = nullptr;
    for (StringHandle& caption : m_Captions) {
        if (caption && g_pEngine) g_pEngine->FreeHString(caption);
        caption = nullptr;
    }
    for (StringHandle& name : g_SpecialtyNames) {
        if (name && g_pEngine) g_pEngine->FreeHString(name);
        name = nullptr;
    }
}

StatusBoard* StatusBoard::Get() { return g_pBoardPanel; }

const char* StatusBoard::CaptionText(int32_t caption) const {
    // A number out of range, a string that was not loaded or a missing engine gives an empty text,
    // so callers can format the result without a check.
    const StringHandle handle = caption >= 0 && caption < kCaptionCount ? m_Captions[caption] : nullptr;
    return handle && g_pEngine ? g_pEngine->GetHStringText(handle) : "";
}

void StatusBoard::OnShow() { BringToFront(); }

namespace {
// Sums of the server's figures stay within an int however large they are.
int32_t AddHeld(int32_t sum, int32_t value) {
    // Added in 64 bits, because a clamp after an overflow would come too late: 2147483647 plus 5
    // stays 2147483647.
    const int64_t total = static_cast<int64_t>(sum) + value;
    return static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}
}  // namespace

// Refills the groups on every draw from the characters, so kills and team changes need no notice
// from the flat interface. The players field counts the whole team and feeds the caption and the
// totals, while count and members cover just the rows that are drawn.
void StatusBoard::BuildTeams() {
    // Every member first: the rows shown are the best of the whole team.
    int32_t members[kStatusBoardTeams][kStatusBoardRows];
    for (int32_t t = 0; t < kStatusBoardTeams; ++t) {
        m_Groups[t] = Group{};
        m_Groups[t].rowColour = kRowColours[t];
        m_Groups[t].bandColour = kBandColours[t];
    }
    for (int32_t i = 0; i < kStatusBoardRows; ++i) {
        const OtherPlayerClient* character = CharacterOf(i);
        if (!character || character->GetPlayerIndex() < 0) continue;
        const int32_t team = character->GetTeam();
        if (!ValidTeam(team)) continue;
        Group& group = m_Groups[team];
        // Each client is appended at most once, so no list can outgrow its kStatusBoardRows
        // places.
        members[team][group.players++] = i;
        group.kills = AddHeld(group.kills, character->m_Kills);
        group.deaths = AddHeld(group.deaths, character->m_Deaths);
    }
    for (int32_t t = 0; t < kStatusBoardTeams; ++t) {
        Group& group = m_Groups[t];
        int32_t* list = members[t];
        // Most kills first; equal kills keep their client order.
        std::stable_sort(list, list + group.players, [](int32_t a, int32_t b) {
            return CharacterOf(a)->m_Kills > CharacterOf(b)->m_Kills;
        });
        group.count = std::min(group.players, kMaxGroup);
        std::copy(list, list + group.count, group.members);
        // The local player ranked below the last row takes that row: he always sees his own.
        const int32_t local = g_Board.localRow;
        // The search covers only the ranks behind the cut, so a local player already shown is not
        // listed twice. The row he takes belonged to the last member shown, whose kills still
        // count in the total. A local row of -1 matches nobody.
        if (group.players > kMaxGroup && std::find(list + kMaxGroup, list + group.players, local) != list + group.players)
            group.members[kMaxGroup - 1] = local;
    }
}

void StatusBoard::Draw(ScreenSurface, const Rect& rect) {
    const PlayerClient* player = g_pClientShell ? g_pClientShell->GetPlayerClient() : nullptr;
    if (!player) return;
    DrawHelper::FillRectSolid(rect.x, rect.y, rect.w, rect.h, 0xc8000000u);
    BuildTeams();
    const GuiCanvas& c = g_GuiCanvas;
    // Distances are given for a canvas 768 high and scaled with whole numbers: at 1080 this is
    // 12960 / 768, cut to 16.
    const int32_t gap = c.height * 12 / 768;
    int32_t y = c.height / 96;
    const int32_t localTeam = player->GetTeam();
    // The local team comes first and the rest follow by number. Each DrawTeam returns the height
    // it used, which places the next block. Without a valid local team the loop below draws them
    // all.
    if (ValidTeam(localTeam)) y += DrawTeam(localTeam, y, true) + gap;
    const int32_t teams = std::min(g_ClientTeamManager.m_TeamCount, kStatusBoardTeams);
    for (int32_t t = 0; t < teams; ++t)
        if (t != localTeam) y += DrawTeam(t, y, false) + gap;
}

// Paints downwards with cur as the running edge: captions, totals, member rows and, for the local
// team, the objectives. Frame and banner come last because they lie over the edges of the list.
// BuildTeams must have run in the same draw.
int32_t StatusBoard::DrawTeam(int32_t team, int32_t y, bool localTeam) {
    if (!ValidTeam(team)) return 0;
    const GuiCanvas& c = g_GuiCanvas;
    const int32_t S = c.width;
    const int32_t m = (S * 12) >> 10;
    const int32_t b = c.height * 12 / 768;
    const int32_t F = FontHeight(g_pBodyFont);
    const TextureHandle banner = GetGuiTexture(GUITEX_SCOREBOARD_NAMEBAR);
    int32_t bw = 0, bh = 0;
    TextureSize(banner, &bw, &bh);

    const int32_t W = (S * 700) >> 10;
    const int32_t L = c.screenWidth / 2 - W / 2;
    const int32_t l = L + 4, w = W - 8;
    // Left edges of the name, specialty, score and ping columns, with x4 as the right end; texts
    // stop m short of the next column. On a canvas and screen 1920 wide, W is 1312 and L is 304,
    // which puts the columns at 428, 942, 1282 and 1500 and the end at 1612.
    const int32_t x0 = l + ((S * 64) >> 10);
    const int32_t x1 = l + w / 2 - ((S * 10) >> 10);
    const int32_t x2 = l + w - ((S * 176) >> 10);
    const int32_t x3 = l + w - ((S * 60) >> 10);
    const int32_t x4 = l + w;
    const Group& group = m_Groups[team];
    const uint32_t row = group.rowColour, band = group.bandColour;
    const int32_t local = g_Board.localRow;
    char text[160];

    // The list starts 3 pixels above the banner's lower edge, so no gap shows between them.
    int32_t cur = y + bh - 3;
    DrawHelper::FillRectSolid(L, cur, W, b / 2, band);
    cur += b / 2;

    DrawHelper::FillRectSolid(L, cur, W, F, band);
    std::snprintf(text, sizeof(text), "%d %s", group.players, CaptionText(kCapMembers));
    Text(g_pBodyFont, text, x0, cur, x1 - m - x0, F, kYellow, TEXT_VCENTER);
    if (localTeam) Text(g_pBodyFont, CaptionText(kCapSpecialty), x1, cur, x2 - m - x1, F, kYellow, TEXT_VCENTER);
    Text(g_pBodyFont, CaptionText(kCapKills), x2, cur, x3 - m - x2, F, kYellow, TEXT_VCENTER | TEXT_RIGHT);
    Text(g_pBodyFont, CaptionText(kCapPing), x3, cur, x4 - m - x3, F, kYellow, TEXT_VCENTER | TEXT_RIGHT);
    cur += F;

    // Without a record for the team, both round figures are shown as 0.
    const ClientTeam* record = g_ClientTeamManager.FindTeam(team);
    DrawHelper::FillRectSolid(L, cur, W, F, band);
    std::snprintf(text, sizeof(text), "%s %d   %s %d", CaptionText(kCapValue1), record ? record->m_RoundsWon : 0,
                  CaptionText(kCapValue2), record ? record->m_RoundsLost : 0);
    Text(g_pBodyFont, text, x0, cur, x2 - m - x0, F, kYellow, TEXT_VCENTER);
    std::snprintf(text, sizeof(text), "%d/%d", group.kills, group.deaths);
    Text(g_pBodyFont, text, x2, cur, x3 - m - x2, F, kYellow, TEXT_VCENTER | TEXT_RIGHT);
    cur += F;

    DrawHelper::FillRectGradient(L, cur, W, b, band, row, row, band);
    cur += b;
    // The colour of the lowest line painted so far. The objective fade and the closing strip start
    // from it, so it changes to the band colour once an objective has been drawn.
    uint32_t last = row;

    const int32_t beatW = HeartbeatWidth(), beatH = GetSubtexture(SUB_HEARTBEAT1).h;
    const Subtexture& objectiveIcon = GetSubtexture(SUB_OBJECTIVE_ITEM);
    for (int32_t i = 0; i < group.count; ++i) {
        const int32_t client = group.members[i];
        // Not checked for null, because BuildTeams listed only clients whose character it had just
        // found.
        const OtherPlayerClient* character = CharacterOf(client);
        DrawHelper::FillRectSolid(L, cur, W, F, row);
        // A thin green laid over the row colour marks the local player's own line.
        if (client == local) DrawHelper::FillRectSolid(L, cur, W, F, 0x2800ff00u);
        uint32_t alpha = 255;
        // Heartbeat, objective mark, specialty and fading are for the local team alone. Other
        // teams' rows show name, score and ping at full strength.
        if (localTeam) {
            alpha = RowAlpha(character);
            // The icons are placed leftwards from the name column: the heartbeat ends m / 2 before
            // the name, and the objective mark ends m / 2 before the heartbeat.
            const int32_t beatX = x0 - m / 2 - beatW;
            DrawHeartbeat(client, beatX, cur + (F - beatH) / 2, static_cast<uint8_t>(alpha));
            if (character->m_ObjectiveMark)
                DrawHelper::DrawSubtexture(objectiveIcon, 0, WithAlpha(kWhite, alpha), beatX - m / 2 - objectiveIcon.w,
                                           cur + (F - objectiveIcon.h) / 2);
            const int32_t specialty = character->GetSpecialty();
            const StringHandle name = specialty >= 0 && specialty < kSpecialtyNames ? g_SpecialtyNames[specialty] : nullptr;
            if (name && g_pEngine)
                Text(g_pBodyFont, g_pEngine->GetHStringText(name), x1, cur, x2 - m - x1, F, WithAlpha(kWhite, alpha),
                     TEXT_VCENTER);
        }
        const uint32_t white = WithAlpha(kWhite, alpha);
        // Names stand as the players chose them: backslashes are no colour codes.
        Text(g_pBodyFont, character->GetName(), x0, cur, x1 - m - x0, F, white, TEXT_VCENTER | TEXT_RAW);
        std::snprintf(text, sizeof(text), "%d/%d", character->m_Kills, character->m_Deaths);
        Text(g_pBodyFont, text, x2, cur, x3 - m - x2, F, white, TEXT_VCENTER | TEXT_RIGHT);
        std::snprintf(text, sizeof(text), "%d", static_cast<int32_t>(character->m_Ping));
        Text(g_pBodyFont, text, x3, cur, x4 - m - x3, F, white, TEXT_VCENTER | TEXT_RIGHT);
        cur += F;
    }

    if (localTeam) {
        bool first = true;
        for (ClientObjective* o = ClientObjectiveList::GetNext(nullptr); o; o = ClientObjectiveList::GetNext(o)) {
            // Team index -1 marks an objective that is listed for every team.
            if (o->m_TeamIndex != team && o->m_TeamIndex != -1) continue;
            // The fade is drawn with the first objective that passes the filter, so a team without
            // objectives gets no empty strip.
            if (first) {
                DrawHelper::FillRectGradient(L, cur, W, b, last, band, band, last);
                cur += b;
                first = false;
            }
            DrawHelper::FillRectSolid(L, cur, W, F, band);
            const StringHandle description = o->m_hDescription ? o->m_hDescription : o->m_hName;
            if (description && g_pEngine)
                Text(g_pBodyFont, g_pEngine->GetHStringText(description), x0, cur, x2 - m - x0, F, kYellow, TEXT_VCENTER);
            if (o->m_Completed) Text(g_pBodyFont, CaptionText(kCapDone), x2, cur, x4 - x2, F, kGreen, TEXT_VCENTER | TEXT_RIGHT);
            else Text(g_pBodyFont, CaptionText(kCapNotDone), x2, cur, x4 - x2, F, kRed, TEXT_VCENTER | TEXT_RIGHT);
            cur += F;
            last = band;
        }
    }

    DrawHelper::FillRectSolid(L, cur, W, b / 2, last);
    cur += b / 2;
    // The frame reaches 4 pixels beyond the list at both ends, and the returned height includes
    // the lower 4. With y = 11, bh = 40 and cur = 300, top is 44, the frame is 260 high and ends
    // at 304, and the result is 293, which is 304 - 11.
    const int32_t top = y + bh - 7;
    m_Frame.Draw(Rect{L, top, W, cur - top + 4});
    const int32_t bannerX = L + W / 2 - bw / 2;
    // The band colour is made opaque here, so the list edge and the frame do not show through the
    // banner. Without a banner texture bw is 0, and Text then leaves out the team name too.
    if (banner) DrawHelper::DrawTexture(banner, bannerX, y, bw, bh, 0, band | 0xff000000u);
    Text(g_pTitleFont, g_Board.teams[team].name, bannerX, y, bw, bh, kWhite, TEXT_CENTER | TEXT_VCENTER);
    return cur - y + 4;
}

void StatusBoard_Show(bool on) {
    ClientSeamTracef("StatusBoard_Show %d", on ? 1 : 0);
    if (!g_pBoardPanel) return;
    if (on) g_pBoardPanel->Show();
    else g_pBoardPanel->Hide();
}

// ---------------------------------------------------------------------------
// SlotList

SlotList::SlotList(Widget* parent, int32_t count, int32_t notifyId)
    : Widget(parent, WIDGET_VISIBLE | WIDGET_MOUSEMOVE_AFTER, nullptr),
      m_Count(std::max(0, count)),
      m_NotifyId(notifyId) {
    // The array is never resized, so slot pointers handed out by GetSlot hold until the list is
    // destroyed.
    m_Slots = new ViewMode[static_cast<size_t>(m_Count)];
}

SlotList::~SlotList() { delete[] m_Slots; }

ViewMode* SlotList::GetSlot(int32_t i) { return i >= 0 && i < m_Count ? &m_Slots[i] : nullptr; }

// The minimum of 18 also keeps the division in SlotAt away from zero when no font is loaded.
int32_t SlotList::RowHeight() { return std::max(18, FontHeight(g_pBodyFont)); }

// Lays the slot out from left to right: x moves past each icon, and the text gets the width that
// remains.
void SlotList::DrawSlot(const ViewMode& slot, const Rect& rect, uint32_t textColour) {
    const int32_t gap = (g_GuiCanvas.width * 4) >> 10;
    int32_t x = rect.x;
    uint32_t textAlpha = textColour >> 24;
    auto icon = [&](const Subtexture& sub, uint32_t alpha) {
        x += gap;
        DrawHelper::DrawSubtexture(sub, 0, WithAlpha(kWhite, alpha), x, rect.y + (rect.h - sub.h) / 2);
        x += sub.w;
    };
    if (slot.kind == kViewKindClient) {
        if (const OtherPlayerClient* character = CharacterOf(slot.id)) {
            const uint32_t alpha = RowAlpha(character);
            const int32_t specialty = character->GetSpecialty();
            // The specialty pictures have consecutive numbers from SUB_SP_COMMANDO, and only 0 to
            // 7 have one.
            if (specialty >= 0 && specialty <= 7) icon(GetSubtexture(SUB_SP_COMMANDO + specialty), alpha);
            x += gap;
            StatusBoard::DrawHeartbeat(slot.id, x, rect.y + (rect.h - GetSubtexture(SUB_HEARTBEAT1).h) / 2,
                                       static_cast<uint8_t>(alpha));
            x += StatusBoard::HeartbeatWidth();
            // The text fades with the client's icons: full alpha 255 on a faded row gives 255 * 96
            // / 255 = 96.
            textAlpha = textAlpha * alpha / 255;
        }
    } else if (slot.kind == kViewKindCamera) {
        const StatusBoardRow* local = StatusBoard_GetRow(g_Board.localRow);
        // Which picture applies depends on the local row's team, so a camera has no icon while
        // that row is unknown.
        if (local)
            icon(GetSubtexture(SecurityCameraBase::GetTeam(slot.id) == local->team ? SUB_CAM_LIVE : SUB_CAM_ENCRYPTED), 255);
    } else if (slot.icon) {
        icon(*slot.icon, 255);  // the tactical map's and the no-view slot's pictures
    }
    if (slot.icon2) icon(*slot.icon2, 255);
    x += gap;
    // A team-mate's name is drawn as it stands; camera names keep their codes.
    const int32_t flags = slot.kind == kViewKindClient ? TEXT_VCENTER | TEXT_RAW : TEXT_VCENTER;
    Text(g_pBodyFont, slot.text.c_str(), x, rect.y, rect.x + rect.w - x, rect.h, WithAlpha(textColour, textAlpha),
         flags);
}

void SlotList::Draw(ScreenSurface, const Rect& rect) {
    const int32_t rowHeight = RowHeight();
    for (int32_t i = 0; i < m_Count; ++i) {
        const Rect r{rect.x + 1, rect.y + i * rowHeight, rect.w - 2, rowHeight};
        // Drawn before the test for a used slot, so an empty row lights up under the pointer as
        // well.
        if ((m_Track & kTracking) && i == m_Under) DrawHelper::FillRectSolid(r.x, r.y, r.w, r.h, 0xff006bc4u);
        const ViewMode& slot = m_Slots[i];
        if (!(slot.flags & kViewModeUsed)) continue;
        DrawSlot(slot, r, (slot.flags & kViewModeHighlighted) ? kGreen : kWhite);
    }
}

int32_t SlotList::SlotAt(int32_t x, int32_t y) const {
    const Rect& r = GetRect();
    if (x < r.x || x >= r.x + r.w || y < r.y || y >= r.y + r.h) return -1;
    // With the list at y = 100 and rows 18 high, a pointer at 140 gives 40 / 18 = row 2. Space
    // below the last row counts as no slot.
    const int32_t i = (y - r.y) / RowHeight();
    return i < m_Count ? i : -1;
}

void SlotList::OnLButtonDown(int32_t, int32_t x, int32_t y) {
    // kButtonHeld lasts from press to release, while kTracking says that the pointer is also
    // inside the list. Keeping them apart lets a press survive the pointer leaving and coming
    // back.
    m_Track = kTracking | kButtonHeld;
    m_Under = SlotAt(x, y);
}

void SlotList::OnMouseMove(int32_t, int32_t x, int32_t y) {
    if (m_Track & kTracking) m_Under = SlotAt(x, y);
}

// While the button is held, leaving the list suspends the highlight and entering resumes it.
void SlotList::OnMouseLeave() {
    if (m_Track & kButtonHeld) m_Track &= ~kTracking;
}

void SlotList::OnMouseEnter() {
    if (m_Track & kButtonHeld) m_Track |= kTracking;
}

void SlotList::OnLButtonUp(int32_t, int32_t x, int32_t y) {
    // Read before the state is cleared. A click counts when the press began in this list and the
    // release falls on a row, which need not be the one pressed.
    const bool held = (m_Track & kButtonHeld) != 0;
    m_Track = 0;
    const int32_t slot = SlotAt(x, y);
    m_Under = -1;
    // The parent gets a pointer to the list's own slot, used or not. Its contents change when the
    // list is next cleared or filled, so it is no lasting copy.
    if (held && slot >= 0) NotifyParent(m_NotifyId, reinterpret_cast<intptr_t>(&m_Slots[slot]));
}

// ---------------------------------------------------------------------------
// ViewpointList

namespace {
// The next unused slot of a list, or null with the report.
ViewMode* AllocItem(SlotList* list) {
    // The slot is not marked here: until the caller sets kViewModeUsed, the next call returns the
    // same one.
    for (int32_t i = 0; i < list->GetCount(); ++i)
        if (!(list->GetSlot(i)->flags & kViewModeUsed)) return list->GetSlot(i);
    Report(__LINE__, "ViewpointList::AllocItem: numslots (%i) exceeded", ViewpointList::kSlots);
    return nullptr;
}

void ClearList(SlotList* list) {
    if (!list) return;
    // Slots are reset in place, so pointers to them stay valid but read as unused.
    for (int32_t i = 0; i < list->GetCount(); ++i) *list->GetSlot(i) = ViewMode{};
}
}  // namespace

ViewpointList::ViewpointList(Widget* parent) : StatusBoardPanel(parent, 0, nullptr) {
    // List 0 holds the team-mates and list 1 the cameras; GetList and the handlers rely on this
    // order.
    m_Lists[0].Set(new SlotList(this, kSlots, 0));
    m_Lists[1].Set(new SlotList(this, kSlots, 1));
    SetFlags(WIDGET_MOUSEMOVE_AFTER, 0);
    // These two modes belong to no list. They are function statics shared by every ViewpointList,
    // so their addresses outlive any panel, and each constructor writes the same values again.
    ViewMode& map = TacticalMapMode();
    map.flags = kViewModeUsed;
    map.kind = kViewKindTacticalMap;
    map.icon = &GetSubtexture(SUB_IO_TACMAP);
    ViewMode& none = EmptyMode();
    none.flags = kViewModeUsed;
    none.kind = kViewKindNone;
    none.icon = &GetSubtexture(SUB_IO_NOVIEW);
}

SlotList* ViewpointList::GetList(int32_t i) {
    return i == 0 || i == 1 ? static_cast<SlotList*>(m_Lists[i].Get()) : nullptr;
}

ViewMode& ViewpointList::TacticalMapMode() {
    static ViewMode mode;
    return mode;
}

ViewMode& ViewpointList::EmptyMode() {
    static ViewMode mode;
    return mode;
}

void ViewpointList::Layout(const Rect& rect) {
    // Both lists keep room for all their slots, so the cameras start at the same height however
    // few team-mates there are.
    const int32_t height = kSlots * SlotList::RowHeight();
    if (SlotList* mates = GetList(0)) mates->SetRect(Rect{rect.x + 1, rect.y + 1, rect.w - 2, height});
    if (SlotList* cameras = GetList(1)) cameras->SetRect(Rect{rect.x + 1, rect.y + 1 + height, rect.w - 2, height});
}

// Either list's click reaches the parent as code 0: the parent's code 1 is its own back button.
int32_t ViewpointList::OnNotify(int32_t, intptr_t argument) {
    NotifyParent(0, argument);
    return 1;
}

// Everything is rebuilt whichever row changed, because a new team for the local row replaces all
// the team-mates.
void ViewpointList::OnClientChanged(int32_t) { RebuildTeamMates(); }

// The row is still listed while the panels hear of its removal: it is left out here.
void ViewpointList::OnClientRemoved(int32_t row) { RebuildTeamMates(row); }

void ViewpointList::OnClientSpecialtyChanged(int32_t row, int32_t, int32_t newSpecialty) {
    // The record still holds the old specialty at this point, which does no harm as the rebuild
    // does not read it.
    if (row == g_Board.localRow && newSpecialty == kSpecialtyIntel) RebuildTeamMates();
}

void ViewpointList::OnSecurityCamBound(int32_t cameraId) { AddCamera(cameraId); }

// Only the cameras are dropped; they return one by one through OnSecurityCamBound. The team-mates
// stay.
void ViewpointList::Refresh() { ClearList(GetList(1)); }

void ViewpointList::RebuildTeamMates(int32_t leaving) {
    SlotList* list = GetList(0);
    if (!list) return;
    // Cleared before the checks below, so the list ends up empty when there is no local row or it
    // is leaving.
    ClearList(list);
    const StatusBoardRow* local = StatusBoard_GetRow(g_Board.localRow);
    // The local row on its way out of its team has no team-mates any more.
    if (!local || leaving == g_Board.localRow) return;
    for (const StatusBoardTeam& team : g_Board.teams) {
        for (int32_t i = 0; i < team.memberCount; ++i) {
            const int32_t row = team.members[i];
            // Listed rows have a valid team, so a local row with team -1 matches none of them and
            // gets an empty list.
            if (row == g_Board.localRow || row == leaving || g_Board.rows[row].team != local->team) continue;
            ViewMode* slot = AllocItem(list);
            if (!slot) return;
            slot->flags = kViewModeUsed;
            slot->kind = kViewKindClient;
            slot->text = g_Board.rows[row].name;
            slot->id = row;
        }
    }
}

void ViewpointList::AddCamera(int32_t cameraId) {
    SlotList* list = GetList(1);
    if (!list) return;
    ViewMode* slot = nullptr;
    // A camera bound again keeps its slot and only has its name refreshed, so it never appears
    // twice.
    for (int32_t i = 0; i < list->GetCount() && !slot; ++i) {
        ViewMode* s = list->GetSlot(i);
        if ((s->flags & kViewModeUsed) && s->kind == kViewKindCamera && s->id == cameraId) slot = s;
    }
    if (!slot) slot = AllocItem(list);
    if (!slot) return;
    // Added to the flags rather than assigned, so a reused slot keeps its highlight.
    slot->flags |= kViewModeUsed;
    slot->kind = kViewKindCamera;
    slot->text = GetSecurityCameraName(cameraId);
    slot->id = cameraId;
}
