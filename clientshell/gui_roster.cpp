/*
 * Draws the end-of-round comparison of two teams and handles the buttons that change what it
 * shows. The constructor loads the strings, builds the buttons and runs Layout, which stores the
 * two panel rectangles that Draw later reads. Button codes reach OnNotify, which only changes the
 * page or a panel's mode; the next Draw picks the teams from the page and hands each panel its
 * mode. Team records, objectives and scores are read afresh at each draw, so only captions, modes,
 * page and rectangles are kept here.
 */
#include "clientshell/gui_roster.h"

#include <cstdio>

#include "clientshell/client_objectives.h"
#include "clientshell/client_records.h"
#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_resources.h"
#include "common/client_services.h"
#include "common/engine_binding.h"

TeamRosterWidget* g_pTeamRoster = nullptr;

namespace {

// String ids in the order of the Caption enum, which indexes the loaded handles; an entry added to
// one must be added at the same place in the other.
constexpr int32_t kCaptionIds[] = {1442, 1471, 1550, 1485, 1445, 1484, 1609, 1607, 1606, 1873, 1872, 2409};
constexpr int32_t kIdsObjectives = 1550;
constexpr int32_t kIdsStatistics = 1604;
constexpr int32_t kIdsFlip = 1608;
// Indexed by team number, so DrawTeamPanel must reject numbers outside 0-3 before reading it.
constexpr uint32_t kRosterColours[4] = {0x782670a6u, 0x7857d2e1u, 0x783ba72du, 0x78a18c21u};
constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kYellow = 0xffffff00u;
constexpr uint32_t kRed = 0xffff0000u;

int32_t WorldTeams() { return g_ClientTeamManager.m_TeamCount; }

GuiManager* Manager() { return g_pClientShell ? g_pClientShell->GetGuiManager() : nullptr; }

// Falls back to an empty string for a null handle or a missing engine, so callers can pass the
// result on without a check.
const char* Text(StringHandle handle) { return handle && g_pEngine ? g_pEngine->GetHStringText(handle) : ""; }

// Skips empty boxes, which the truncated fractions of a very small canvas can produce.
void Centred(const Font* font, const char* text, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    if (w > 0 && h > 0) DrawHelper::DrawText(font, text, x, y, w, h, colour, TEXT_CENTER | TEXT_VCENTER);
}

// The right panel's buttons: hidden on the second page of a three-team
// world, where there is no fourth team to show.
void PlaceRightButtons(TeamRosterWidget& roster) {
    const bool hide = roster.GetPage() == 1 && WorldTeams() == 3;
    for (int32_t value = 2; value < 4; ++value) {
        RadioButton* button = roster.GetModeButton(value);
        if (!button) continue;
        if (hide) button->Hide();
        else button->Show();
    }
}

// The scanline picture under a band of the team colour.
void ColourBand(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    if (TextureHandle scanline = GetGuiTexture(GUITEX_SCANLINE)) DrawHelper::DrawTextureAt(scanline, x, y, w, h, 0);
    DrawHelper::FillRectSolid(x, y, w, h, colour);
}

}  // namespace

// Buttons are first given the widget's own rectangle and get their real places from the Layout
// call at the end, which therefore has to follow their creation. The caption strings are held
// until the destructor, while the button labels are released here.
TeamRosterWidget::TeamRosterWidget(Widget* parent, const Rect* rect) : Screen(parent, 0, rect) {
    g_pTeamRoster = this;
    for (int32_t i = 0; i < kCaptionCount; ++i) m_Captions[i] = g_pEngine ? g_pEngine->LoadStringId(kCaptionIds[i]) : nullptr;
    StringHandle objectives = g_pEngine ? g_pEngine->LoadStringId(kIdsObjectives) : nullptr;
    StringHandle statistics = g_pEngine ? g_pEngine->LoadStringId(kIdsStatistics) : nullptr;
    StringHandle flip = g_pEngine ? g_pEngine->LoadStringId(kIdsFlip) : nullptr;
    const Rect own = GetRect();
    for (int32_t value = 0; value < 4; ++value) {
        // The value is the code OnNotify switches on: value / 2 gives the panel and value % 2 the
        // mode, so 3 is statistics on the right. The left pair passes 64 and the right pair 65.
        auto* button = new RadioButton(this, WIDGET_VISIBLE | WIDGET_ENABLED, &own, value, value < 2 ? 64 : 65,
                                       Text(value % 2 == 0 ? objectives : statistics));
        button->SetFillColours(0xc80788b5u, 0xc8ddc44fu, 0xc8ddc44fu);
        m_ModeButtons[value].Set(button);
    }
    // Created without WIDGET_VISIBLE; OnFlagsChanged shows it once the screen appears in a world
    // of more than two teams.
    m_FlipButton.Set(new PushButton(this, kFlipCommand, WIDGET_ENABLED, Text(flip), nullptr, &own));
    if (g_pEngine) {
        // Released only after the loop, because the objectives and statistics strings each label
        // two buttons.
        for (StringHandle handle : {objectives, statistics, flip})
            if (handle) g_pEngine->FreeHString(handle);
    }
    // The checked buttons must agree with the initial modes, both 0 for objectives.
    if (RadioButton* left = GetModeButton(0)) left->SetChecked(true);
    if (RadioButton* right = GetModeButton(2)) right->SetChecked(true);
    Layout(own);
}

TeamRosterWidget::~TeamRosterWidget() {
    // Cleared only if it still points here, so destroying an older roster leaves a newer one
    // registered.
    if (g_pTeamRoster == this) g_pTeamRoster = nullptr;
    for (StringHandle& caption : m_Captions) {
        if (caption && g_pEngine) g_pEngine->FreeHString(caption);
        caption = nullptr;
    }
}

// The cast relies on the constructor putting nothing but RadioButton objects in these watches.
RadioButton* TeamRosterWidget::GetModeButton(int32_t value) const {
    return value >= 0 && value < 4 ? static_cast<RadioButton*>(m_ModeButtons[value].Get()) : nullptr;
}

PushButton* TeamRosterWidget::GetFlipButton() const { return static_cast<PushButton*>(m_FlipButton.Get()); }

Rect TeamRosterWidget::GetPanelRect(int32_t panel) const { return m_Panels[panel == 0 ? 0 : 1]; }

const char* TeamRosterWidget::CaptionText(int32_t caption) const {
    return caption >= 0 && caption < kCaptionCount ? Text(m_Captions[caption]) : "";
}

// Works from the canvas size and ignores the rectangle passed in. At 1024 by 768 a panel is 435 by
// 637 with its top at 65, and the two start at x 39 and 551, centred on the quarter lines of the
// screen.
void TeamRosterWidget::Layout(const Rect&) {
    const int32_t sw = g_GuiCanvas.screenWidth, sh = g_GuiCanvas.screenHeight;
    const int32_t pw = static_cast<int32_t>(0.425f * static_cast<float>(sw));
    const int32_t ph = static_cast<int32_t>(0.83f * static_cast<float>(sh));
    const int32_t top = (sh - ph) / 2;
    m_Panels[0] = Rect{sw / 4 - pw / 2, top, pw, ph};
    m_Panels[1] = Rect{3 * sw / 4 - pw / 2, top, pw, ph};
    const int32_t bw = static_cast<int32_t>(0.139f * static_cast<float>(sw));
    const int32_t bh = static_cast<int32_t>(0.03f * static_cast<float>(sh));
    // The same 0.08 of the panel height as the lower colour band in DrawTeamPanel, so the buttons
    // sit on that band; change both together. With ph 637 the footer is 50, bh is 23 and the
    // buttons land at y 665.
    const int32_t footer = static_cast<int32_t>(0.08f * static_cast<float>(ph));
    const int32_t by = top + ph - footer + (footer - bh) / 2;
    for (int32_t value = 0; value < 4; ++value) {
        RadioButton* button = GetModeButton(value);
        if (!button) continue;
        const Rect& panel = m_Panels[value / 2];
        const int32_t centre = panel.x + (value % 2 == 0 ? pw / 4 : 3 * pw / 4);
        button->SetRect(Rect{centre - bw / 2, by, bw, bh});
    }
    if (PushButton* flip = GetFlipButton()) {
        // Shares the column of the right panel's statistics button.
        const int32_t x = m_Panels[1].x + 3 * pw / 4 - bw / 2;
        flip->SetRect(Rect{x, sh - flip->GetPreferredHeight() - bh, bw, bh});
    }
}

// Ties the GUI cursor and the flip button to this screen's visibility; changes to other flags do
// nothing.
void TeamRosterWidget::OnFlagsChanged(uint32_t setBits, uint32_t clearedBits) {
    PushButton* flip = GetFlipButton();
    if (setBits & WIDGET_VISIBLE) {
        GuiCursor::SetActive(true);
        if (flip && WorldTeams() > 2) flip->Show();
        // The page stays from round to round, the world's team count may not.
        PlaceRightButtons(*this);
    } else if (clearedBits & WIDGET_VISIBLE) {
        GuiCursor::SetActive(false);
        if (flip) flip->Hide();
    }
}

// Returns 1 for a code it handled and 0 otherwise. Modes belong to the panel, not the team, so
// flipping the page keeps them.
int32_t TeamRosterWidget::OnNotify(int32_t code, intptr_t) {
    switch (code) {
        case 0: m_LeftMode = 0; return 1;
        case 1: m_LeftMode = 1; return 1;
        case 2: m_RightMode = 0; return 1;
        case 3: m_RightMode = 1; return 1;
        case kFlipCommand: {
            m_Page ^= 1;
            PlaceRightButtons(*this);
            return 1;
        }
        default: return 0;
    }
}

void TeamRosterWidget::Draw(ScreenSurface, const Rect&) {
    const int32_t sw = g_GuiCanvas.screenWidth, sh = g_GuiCanvas.screenHeight;
    if (g_pClientShell && g_pClientShell->GetGameMode() == kGameModeTutorial) {
        // The message centred on the screen, in a box of 0.9 of it.
        const int32_t w = static_cast<int32_t>(0.9f * static_cast<float>(sw));
        const int32_t h = static_cast<int32_t>(0.9f * static_cast<float>(sh));
        Centred(g_pTitleFont, CaptionText(kCapSinglePlayer), sw / 2 - w / 2, sh / 2 - h / 2, w, h, kWhite);
        return;
    }
    // A page of 1 left from an earlier round counts only with more than two teams; otherwise teams
    // 0 and 1 are drawn.
    const int32_t first = m_Page == 1 && WorldTeams() > 2 ? 2 : 0;
    DrawTeamPanel(first, m_Panels[0], m_LeftMode);
    DrawTeamPanel(first + 1, m_Panels[1], m_RightMode);
}

// Stacks the bands downwards, with y moving past each. The fractions add up to 1, but each is
// truncated: a height of 637 gives 67 + 33 + 50 + 434 + 50 = 634. A team without a record draws
// nothing.
void TeamRosterWidget::DrawTeamPanel(int32_t team, const Rect& r, int32_t mode) {
    const ClientTeam* record = g_ClientTeamManager.FindTeam(team);
    if (!record || team < 0 || team > 3) return;
    const float h = static_cast<float>(r.h);
    const int32_t f = static_cast<int32_t>(0.106f * h), t = static_cast<int32_t>(0.052f * h);
    const int32_t e = static_cast<int32_t>(0.08f * h), body = static_cast<int32_t>(0.682f * h);
    const uint32_t colour = kRosterColours[team];
    char text[300];

    int32_t y = r.y;
    ColourBand(r.x, y, r.w, f, colour);
    if (record->m_hFlag) {
        // The flag keeps its texture's own size and is centred in the band, not stretched to it.
        uint32_t fw = 0, fh = 0;
        if (g_pEngineTexture) g_pEngineTexture->GetTextureDims(record->m_hFlag, &fw, &fh);
        const int32_t w = static_cast<int32_t>(fw), hh = static_cast<int32_t>(fh);
        DrawHelper::DrawTexture(record->m_hFlag, r.x + r.w / 2 - w / 2, y + f / 2 - hh / 2, w, hh, 0, kWhite);
    }
    y += f;

    // Winner: the round's winning team, or the partner its record names.
    bool winner = false;
    if (const GuiManager* manager = Manager()) {
        const ClientTeam* winning = g_ClientTeamManager.FindTeam(manager->m_RoundResult);
        // The partnership is read from the winner's record: if team 1 won and names 2 as its ally,
        // both 1 and 2 show as winners.
        winner = team == manager->m_RoundResult || (winning && winning->m_AlliedTeam == team);
    }
    DrawHelper::FillRectSolid(r.x, y, r.w, t, 0xb4054f85u);
    std::snprintf(text, sizeof(text), "%s %s", CaptionText(winner ? kCapWinner : kCapLoser),
                  Text(record->GetDisplayName()));
    Centred(g_pTitleFont, text, r.x, y, r.w, t, kWhite);
    y += t;

    DrawHelper::FillRectSolid(r.x, y, r.w, e, 0xb42670a5u);
    std::snprintf(text, sizeof(text), "%s: %d", CaptionText(kCapValue1), record->m_RoundsWon);
    Centred(g_pBodyFont, text, r.x, y, r.w, e / 2, kWhite);
    std::snprintf(text, sizeof(text), "%s: %d", CaptionText(kCapValue2), record->m_RoundsLost);
    // The second row takes the remainder, so an odd height loses no pixel: 51 splits into 25 and
    // 26.
    Centred(g_pBodyFont, text, r.x, y + e / 2, r.w, e - e / 2, kWhite);
    y += e;

    DrawHelper::FillRectSolid(r.x, y, r.w, body, 0xb4054f85u);
    if (mode == 0) DrawObjectives(team, r);
    else DrawStatistics(team, r);
    y += body;

    ColourBand(r.x, y, r.w, e, colour);
    // Drawn last so that the frame lies over the edges of the bands.
    DrawHelper::DrawFramedBox(r.x, r.y, r.w, r.h, false);
}

void TeamRosterWidget::DrawObjectives(int32_t team, const Rect& r) {
    const int32_t g = static_cast<int32_t>(0.038f * static_cast<float>(r.h));
    // The bands above end at 0.238 of the height, so the rows start a little way down the body.
    // DrawStatistics uses the same start and row height.
    int32_t y = r.y + static_cast<int32_t>(0.356f * static_cast<float>(r.h));
    for (ClientObjective* o = ClientObjectiveList::GetNext(nullptr); o; o = ClientObjectiveList::GetNext(o)) {
        // An index of -1 belongs to every team, so such an objective is listed in both panels.
        if (o->m_TeamIndex != team && o->m_TeamIndex != -1) continue;
        Centred(g_pBodyFont, o->m_hDescription ? Text(o->m_hDescription) : CaptionText(kCapNoDescription), r.x, y, r.w,
                g, kWhite);
        y += g;
        // Completed by this team only: another team's completion leaves it red here.
        const bool done = o->m_Completed && o->m_CompletedFor == team;
        Centred(g_pBodyFont, CaptionText(done ? kCapDone : kCapNotDone), r.x, y, r.w, g, done ? kYellow : kRed);
        y += g;
    }
}

void TeamRosterWidget::DrawStatistics(int32_t team, const Rect& r) {
    const GuiManager* manager = Manager();
    if (!manager) return;
    const int32_t g = static_cast<int32_t>(0.038f * static_cast<float>(r.h));
    int32_t y = r.y + static_cast<int32_t>(0.356f * static_cast<float>(r.h));
    const int32_t* values = manager->m_TeamScores[team].values;
    // The server's four values: first, second, fourth, third.
    const struct {
        int32_t caption;
        // Each entry pairs a caption with its value, so rows can be reordered only as whole
        // entries.
        int32_t value;
    } lines[] = {{kCapStat1, values[0]}, {kCapStat2, values[1]}, {kCapStat4, values[3]}, {kCapStat3, values[2]}};
    // Room for any 32-bit value: at most 11 characters with the sign, plus the terminator.
    char text[16];
    for (const auto& line : lines) {
        Centred(g_pBodyFont, CaptionText(line.caption), r.x, y, r.w, g, kWhite);
        y += g;
        std::snprintf(text, sizeof(text), "%d", line.value);
        Centred(g_pBodyFont, text, r.x, y, r.w, g, kYellow);
        y += g;
    }
}
