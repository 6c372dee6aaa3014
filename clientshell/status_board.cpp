#include "clientshell/status_board.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "clientshell/game_client_shell.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_resources.h"
#include "clientshell/other_player_client.h"
#include "clientshell/client_records.h"
#include "common/engine_binding.h"
#include "common/util.h"

namespace {

constexpr const char* kSource = "gui_statusboard";
constexpr int32_t kSpecialtyIntel = 7;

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
    std::snprintf(out, kStatusBoardNameSize, "%s", name ? name : "");
}

void Report(const char* format, int32_t value) {
    if (g_pEngine) g_pEngine->ReportError(kSource, format, value);
}

// Every panel alive; a panel destroyed by another's handler is skipped.
template <typename Fn>
void ForEachPanel(Fn&& fn) {
    StatusBoardPanel* panel = StatusBoardPanel::First();
    while (panel) {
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
            std::memmove(&team.members[i], &team.members[i + 1],
                         sizeof(int32_t) * static_cast<size_t>(team.memberCount - i - 1));
            --team.memberCount;
            --i;
        }
    }
}

// Appends the row to the team's list; a full list is reported.
void List(int32_t row, int32_t team) {
    StatusBoardTeam& record = g_Board.teams[team];
    if (record.memberCount >= kStatusBoardRows) {
        Report("Statusboard max team clients exceeded (%i)\n", kStatusBoardRows);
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
        Report("Statusboard max teams exceeded (%i)", kStatusBoardTeams);
        count = kStatusBoardTeams;
    }
    if (count < 0) count = 0;
    g_Board.teamCount = count;
    for (StatusBoardTeam& team : g_Board.teams) team = StatusBoardTeam{};
    for (StatusBoardRow& row : g_Board.rows) row.team = -1;
    ForEachPanel([count](StatusBoardPanel* p) { p->OnTeamCount(count); });
}

void StatusBoard_SetLocalClient(int32_t row) {
    ClientSeamTracef("StatusBoard_SetLocalClient %d", row);
    if (row >= 0) g_Board.localRow = row;
}

void StatusBoard_SetTeamName(int32_t team, const char* name) {
    ClientSeamTracef("StatusBoard_SetTeamName %d %s", team, name ? name : "");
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
    record = StatusBoardRow{};
    record.team = team;
    record.specialty = specialty;
    CopyName(record.name, name);
    ForEachPanel([row](StatusBoardPanel* p) { p->OnClientChanged(row); });
}

namespace {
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
    const int32_t old = g_Board.rows[row].team;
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
    ForEachPanel([=](StatusBoardPanel* p) { p->OnClientSpecialtyChanged(row, old, specialty); });
    g_Board.rows[row].specialty = specialty;
}

int32_t StatusBoard_SetClientHealth(int32_t row, int32_t health) {
    ClientSeamTracef("StatusBoard_SetClientHealth %d %d", row, health);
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
const StatusBoardTeam* StatusBoard_GetTeam(int32_t team) { return ValidTeam(team) ? &g_Board.teams[team] : nullptr; }
const StatusBoardRow* StatusBoard_GetRow(int32_t row) { return ValidRow(row) ? &g_Board.rows[row] : nullptr; }

void StatusBoard_ResetModuleState() { g_Board = BoardState{}; }

// ---------------------------------------------------------------------------
// StatusBoardPanel

StatusBoardPanel::StatusBoardPanel(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {
    m_Next = s_Head;
    if (s_Head) s_Head->m_Prev = this;
    s_Head = this;
}

StatusBoardPanel::~StatusBoardPanel() {
    if (m_Prev) m_Prev->m_Next = m_Next;
    else if (s_Head == this) s_Head = m_Next;
    if (m_Next) m_Next->m_Prev = m_Prev;
}

// ---------------------------------------------------------------------------
// SlotList

SlotList::SlotList(Widget* parent, int32_t count, int32_t notifyId)
    : Widget(parent, WIDGET_VISIBLE | WIDGET_MOUSEMOVE_AFTER, nullptr),
      m_Count(std::max(0, count)),
      m_NotifyId(notifyId) {
    m_Slots = new ViewMode[static_cast<size_t>(m_Count)];
}

SlotList::~SlotList() { delete[] m_Slots; }

ViewMode* SlotList::GetSlot(int32_t i) { return i >= 0 && i < m_Count ? &m_Slots[i] : nullptr; }

int32_t SlotList::RowHeight() { return std::max(18, g_pBodyFont ? g_pBodyFont->GetHeight() : 0); }

void SlotList::DrawSlot(const ViewMode&, const Rect&, uint32_t) {}

void SlotList::Draw(ScreenSurface, const Rect&) {}

int32_t SlotList::SlotAt(int32_t x, int32_t y) const {
    const Rect& r = GetRect();
    if (x < r.x || x >= r.x + r.w || y < r.y) return -1;
    const int32_t i = (y - r.y) / RowHeight();
    return i < m_Count ? i : -1;
}

void SlotList::OnLButtonDown(int32_t, int32_t, int32_t) {}
void SlotList::OnLButtonUp(int32_t, int32_t, int32_t) {}
void SlotList::OnMouseMove(int32_t, int32_t, int32_t) {}
void SlotList::OnMouseEnter() {}
void SlotList::OnMouseLeave() {}

// ---------------------------------------------------------------------------
// ViewpointList

ViewpointList::ViewpointList(Widget* parent) : StatusBoardPanel(parent, 0, nullptr) {
    m_Lists[0].Set(new SlotList(this, kSlots, 0));
    m_Lists[1].Set(new SlotList(this, kSlots, 1));
    SetFlags(WIDGET_MOUSEMOVE_AFTER, 0);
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

void ViewpointList::Layout(const Rect&) {}
int32_t ViewpointList::OnNotify(int32_t, intptr_t) { return 1; }
void ViewpointList::OnClientChanged(int32_t) {}
void ViewpointList::OnClientRemoved(int32_t) {}
void ViewpointList::OnClientSpecialtyChanged(int32_t, int32_t, int32_t) {}
void ViewpointList::OnSecurityCamBound(int32_t) {}
void ViewpointList::Refresh() {}
void ViewpointList::RebuildTeamMates() {}
void ViewpointList::AddCamera(int32_t) {}

// ---------------------------------------------------------------------------
// StatusBoard

StatusBoard::StatusBoard(Widget* parent) : StatusBoardPanel(parent, 0, nullptr) {}
StatusBoard::~StatusBoard() {}
void StatusBoard::Draw(ScreenSurface, const Rect&) {}
void StatusBoard::OnShow() { BringToFront(); }
void StatusBoard::DrawHeartbeat(int32_t, int32_t, int32_t, uint8_t) {}
int32_t StatusBoard::HeartbeatWidth() { return GetSubtexture(SUB_HEARTBEAT1).w; }
int32_t StatusBoard::DrawTeam(int32_t, int32_t, bool) { return 0; }
void StatusBoard::BuildTeams() {}
const char* StatusBoard::CaptionText(int32_t) const { return ""; }

void StatusBoard_ClearMarks() { ClientSeamTrace("StatusBoard_ClearMarks"); }
void StatusBoard_Show(bool on) { ClientSeamTracef("StatusBoard_Show %d", on ? 1 : 0); }
