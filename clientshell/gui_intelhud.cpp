/*
 * Builds and runs a full-screen panel whose children report to IntelHud::OnNotify through small
 * integer codes. Codes that pick something to look at end in ShowInSelectedView, which puts a
 * ViewMode into whichever view the panel has marked as selected. Observer mode lives in the global
 * g_IntelObserverMode: it is sampled from the player when the screen becomes visible, and the
 * layout, the title and the back button then read it. Showing the screen also loads the tactical
 * map's blueprint and takes the cursor, and hiding it undoes both. Outside code reaches the screen
 * through g_pIntelHud, which is null until a screen exists.
 */
#include "clientshell/gui_intelhud.h"

#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_ingame_menu.h"
#include "clientshell/gui_popup.h"
#include "clientshell/gui_resources.h"
#include "clientshell/gui_static.h"
#include "clientshell/gui_tacmap.h"
#include "clientshell/hud.h"
#include "clientshell/hud_choice.h"
#include "clientshell/kn_sound.h"
#include "clientshell/player_client.h"
#include "clientshell/status_board.h"
#include "common/client_scenario.h"
#include "common/engine_binding.h"

IntelHud* g_pIntelHud = nullptr;
int32_t g_IntelObserverMode = 0;

namespace {

constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kBlack = 0xff000000u;
constexpr float kNoiseStep = 0.033333335f;  // 1/30 s
constexpr int32_t kChatSound = 59;
constexpr int32_t kPageSpecialtySelect = 4;
constexpr int32_t kTitleIntel = 2509, kTitleObserver = 2510, kBackCaption = 2511;

// Bound game commands the screen acts on.
namespace command {
constexpr int32_t kSelectTeam = 38, kSelectSpecialty = 39, kSay = 45, kTeamSay = 46, kEscapeMenu = 53;
}  // namespace command

// Codes the children notify.
constexpr int32_t kNotifyViewpoint = 0, kNotifySector = 4, kNotifyWaypoint = 5;

PlayerClient* LocalPlayer() { return g_pClientShell ? g_pClientShell->GetPlayerClient() : nullptr; }

bool Observing() { return (g_IntelObserverMode & 0x1) != 0; }

int32_t CanvasWidth() { return g_GuiCanvas.width; }

ButtonStyle MakeControlStyle() {
    ButtonStyle style;
    style.font = nullptr;  // the title font
    style.alignment = 5;
    const uint32_t colours[ButtonStyle::kSkins] = {kWhite, kWhite, 0xffa6c7dbu, kWhite, kWhite};
    // Skin i takes the id i places after the neutral one, so the cap and bar ids must stay
    // consecutive and in the same order as the colours above. Skin 2 is the one with its own text
    // colour.
    for (int32_t i = 0; i < ButtonStyle::kSkins; ++i) {
        style.textColour[i] = colours[i];
        style.capId[i] = SUB_IO_BNC_NEUTRAL + i;
        style.barId[i] = SUB_IO_BNS_NEUTRAL + i;
    }
    return style;
}

// Centres vertically only: x is the button's left edge. A button of height 20 in an inner box of
// height 30 starts 5 below its top; one taller than the box sticks out above and below.
void PlaceCentred(PushButton* button, int32_t x, const Rect& inner) {
    const int32_t w = button->GetPreferredWidth(), h = button->GetPreferredHeight();
    button->SetRect(Rect{x, inner.y + (inner.h - h) / 2, w, h});
}

}  // namespace

// ---------------------------------------------------------------------------
// The view panel

IntelViewPanel::IntelViewPanel(Widget* parent, const Rect* rect) : Widget(parent, WIDGET_VISIBLE, rect) {
    for (int32_t i = 0; i < kViewCount; ++i) m_Views[i] = new View(this, i);
}

IntelViewPanel::~IntelViewPanel() { TacticalMap_ReleaseBlueprint(); }

View* IntelViewPanel::GetView(int32_t index) const {
    return index >= 0 && index < kViewCount ? m_Views[index] : nullptr;
}

// Observer mode gives view 0 the whole area and empties and hides the others. Otherwise the large
// view sits above a strip of three. The same call serves both ways, so switching modes only needs
// the flag changed and the layout run again.
void IntelViewPanel::Layout(const Rect& rect) {
    if (Observing()) {
        m_Views[0]->SetRect(rect);
        for (int32_t i = 1; i < kViewCount; ++i) {
            // The raw setter is bracketed by LeaveMode and EnterMode by hand, so the old mode is
            // left before it is replaced and the empty one is entered after.
            m_Views[i]->LeaveMode();
            m_Views[i]->SetModeRaw(&ViewpointList::EmptyMode());
            m_Views[i]->EnterMode();
            m_Views[i]->Hide();
        }
        // The one view left is the one the viewpoints go to.
        m_Selected = 0;
        return;
    }
    const int32_t x = rect.x, y = rect.y, w = rect.w, h = rect.h;
    // The strip takes a quarter of the height and the middle view absorbs the rounding of the
    // thirds. For 1000 by 602, the strip is 150 high, the large view 452, and the widths are 333,
    // 334 and 333, so no gap is left at the right.
    const int32_t strip = h / 4, third = w / 3, stripY = y + h - strip;
    m_Views[0]->SetRect(Rect{x, y, w, h - strip});
    m_Views[1]->SetRect(Rect{x, stripY, third, strip});
    m_Views[2]->SetRect(Rect{x + third, stripY, w - 2 * third, strip});
    m_Views[3]->SetRect(Rect{x + w - third, stripY, third, strip});
    // Back from observer mode: the strip shows again.
    for (int32_t i = 1; i < kViewCount; ++i)
        if (!(m_Views[i]->GetFlags() & WIDGET_VISIBLE)) m_Views[i]->Show();
}

// The range check keeps m_Selected within 0-3, which is why GetSelectedView can be used without a
// null test. Every code is answered with 1 and goes no further, so view indices 0 and 1 cannot be
// mistaken for the screen's own codes 0 and 1.
int32_t IntelViewPanel::OnNotify(int32_t code, intptr_t) {
    if (code >= 0 && code < kViewCount) m_Selected = code;
    return 1;
}

// ---------------------------------------------------------------------------
// The control bar

const ButtonStyle& IntelControls::GetStyle() {
    // Built on the first call and kept for the rest of the program, so the address handed to the
    // buttons stays valid.
    static const ButtonStyle style = MakeControlStyle();
    return style;
}

IntelControls::IntelControls(Widget* parent, const Rect* rect) : Widget(parent, WIDGET_VISIBLE, rect) {
    const uint32_t shown = WIDGET_VISIBLE | WIDGET_ENABLED;
    m_Back = new PushButton(this, kBack, shown, nullptr, &GetStyle(), nullptr);
    m_Back->SetCaptionId(kBackCaption);
    m_Map = new PushButton(this, kTacticalMap, shown, nullptr, &GetStyle(), nullptr);
    m_Map->SetIcon(&GetSubtexture(SUB_IO_TACMAP), 0);
    m_Clear = new PushButton(this, kClearView, shown, nullptr, &GetStyle(), nullptr);
    m_Clear->SetIcon(&GetSubtexture(SUB_IO_NOVIEW), 0);
}

IntelControls::~IntelControls() {
    // The title handle belongs to this bar. The engine is tested because the bar may be destroyed
    // when the engine pointer is already null.
    if (m_Title && g_pEngine) g_pEngine->FreeHString(m_Title);
    m_Title = nullptr;
}

PushButton* IntelControls::GetButton(int32_t command) const {
    switch (command) {
    case kBack:
        return m_Back;
    case kTacticalMap:
        return m_Map;
    case kClearView:
        return m_Clear;
    default:
        return nullptr;
    }
}

// Works inwards from the right: the map button is placed first, the clear button is measured from
// it, the timer box from the clear button, and the title gets what is left. Changing the order
// would read a rectangle that has not been set yet.
void IntelControls::Layout(const Rect& rect) {
    const bool high = DrawHelper::IsHighRes();
    const int32_t dx = high ? 11 : 10, dy = high ? 10 : 9;
    const Rect inner{rect.x + dx, rect.y + dy, rect.w - 2 * dx, rect.h - 2 * dy};
    const int32_t a = CanvasWidth() * 8 / 1024;
    PlaceCentred(m_Back, inner.x, inner);
    PlaceCentred(m_Map, inner.x + inner.w - m_Map->GetPreferredWidth(), inner);
    const int32_t clearX = m_Map->GetRect().x - a - m_Clear->GetPreferredWidth();
    PlaceCentred(m_Clear, clearX, inner);
    // Sizes scale from a canvas 1024 wide. At that width a is 8 and the timer box 128 wide, so
    // with clearX at 800 the timer box starts at 656 and the title box ends at 640.
    const int32_t timerW = CanvasWidth() * 128 / 1024;
    m_TimerBox = Rect{clearX - 2 * a - timerW, inner.y, timerW, inner.h};
    const int32_t titleX = m_Back->GetRect().x + m_Back->GetRect().w + 2 * a;
    m_TitleBox = Rect{titleX, inner.y, m_TimerBox.x - 2 * a - titleX, inner.h};
}

void IntelControls::OnShow() {
    // The string of the last showing is freed first, so the bar holds one handle at most. The
    // choice is made anew here because observer mode can differ between showings.
    if (m_Title) g_pEngine->FreeHString(m_Title);
    m_Title = g_pEngine->LoadStringId(Observing() ? kTitleObserver : kTitleIntel);
}

void IntelControls::Draw(ScreenSurface, const Rect& rect) {
    const Subtexture& cap = GetSubtexture(SUB_IO_TITLECAP);
    const Subtexture& bar = GetSubtexture(SUB_IO_TITLEBAR);
    DrawHelper::DrawSubtexture(cap, 0, kWhite, rect.x, rect.y);
    // The bar stretches over the width between the two caps; the right cap is the left one
    // mirrored.
    DrawHelper::DrawSubtextureScaled(bar, 0, kWhite, rect.x + cap.w, rect.y, rect.w - 2 * cap.w, bar.h);
    DrawHelper::DrawSubtexture(cap, FLIP_HORIZONTAL, kWhite, rect.x + rect.w - cap.w, rect.y);
    if (m_Title)
        DrawHelper::DrawText(g_pTitleFont, g_pEngine->GetHStringText(m_Title), m_TitleBox.x, m_TitleBox.y,
                             m_TitleBox.w, m_TitleBox.h, kWhite, TEXT_CENTER | TEXT_VCENTER);
    m_Timer.Update();
    m_Timer.Draw(m_TimerBox, 255);
}

// The bar handles none of its buttons itself: their codes go up to the screen, whose answer is
// returned.
int32_t IntelControls::OnNotify(int32_t code, intptr_t argument) { return NotifyParent(code, argument); }

// ---------------------------------------------------------------------------
// The screen

IntelHud::IntelHud(Widget* parent, const Rect* rect) : Screen(parent, 0, rect) {
    // The children are made before the SetRect at the end, because Layout uses them without null
    // tests. A layout run from the base constructor could not reach this class's override, so the
    // rectangle is applied again here.
    m_pViews = new IntelViewPanel(this, nullptr);
    m_pViewpoints = new ViewpointList(this);
    m_pViewpoints->SetFlags(WIDGET_VISIBLE, 0);
    m_pControls = new IntelControls(this, nullptr);
    m_pPopup = new PopupMenu(this, 0, nullptr);
    m_pChatLines = new TextLinesPanel(this, WIDGET_VISIBLE | WIDGET_MOUSE_TRANSPARENT, nullptr);
    g_IntelObserverMode = 0;
    g_pIntelHud = this;
    if (rect) SetRect(*rect);
}

IntelHud::~IntelHud() {
    g_IntelObserverMode = 0;
    // Cleared only if it still points here, so destroying an old screen does not unhook a newer
    // one.
    if (g_pIntelHud == this) g_pIntelHud = nullptr;
}

// The control bar is as high as its cap picture, and the viewpoint list takes 272/1024 of the
// canvas width. On a canvas 1024 wide and a screen to match, the views get the remaining 752.
void IntelHud::Layout(const Rect& rect) {
    const int32_t b = GetSubtexture(SUB_IO_TITLECAP).h;
    const int32_t d = CanvasWidth() * 272 / 1024;
    m_pControls->SetRect(Rect{rect.x, rect.y, rect.w, b});
    m_pViewpoints->SetRect(Rect{rect.x + rect.w - d, rect.y + b, d, rect.h - b});
    m_pViews->SetRect(Rect{rect.x, rect.y + b, rect.w - d, rect.h - b});
    // Read only after the view panel has its rectangle, since that is what places view 0. The chat
    // lines sit at the bottom of view 0, inside margins of 5 at the sides and bottom and 25 (or
    // 22) at the top.
    const Rect r = m_pViews->GetView(0)->GetRect();
    const bool high = DrawHelper::IsHighRes();
    const Rect inner{r.x + 5, r.y + (high ? 25 : 22), r.w - 10, r.h - (high ? 30 : 27)};
    const int32_t lines = TextLinesPanel::GetPreferredHeight();
    m_pChatLines->SetRect(Rect{inner.x, inner.y + inner.h - lines, inner.w, lines});
}

void IntelHud::Draw(ScreenSurface, const Rect& rect) {
    DrawHelper::FillRect(rect.x, rect.y, rect.w, rect.h, 0, kBlack);
    const float now = g_pEngine->GetTime();
    // One step at most per drawn frame, and the next is timed from now. Steps missed in a slow
    // frame are not made up: at 10 frames a second the counter rises by 10, not 30.
    if (now >= m_NextNoise) {
        ++m_NoiseCounter;
        m_NextNoise = now + kNoiseStep;
    }
}

void IntelHud::OnFlagsChanged(uint32_t setBits, uint32_t clearedBits) {
    if (setBits & WIDGET_VISIBLE) {
        PlayerClient* player = LocalPlayer();
        // Must come before the SetRect below. The rectangle itself does not change; setting it
        // again makes the layout follow the mode just sampled.
        g_IntelObserverMode = player && player->IsIntelViewActive() ? 1 : 0;
        SetRect(GetRect());
        SetFlags(WIDGET_ENABLED, 0);
        if (g_pClientShell) g_pClientShell->UpdateViewModelVisibility();
        if (player) player->HandleItemCommands();
        GuiCursor::SetActive(true);
        TacticalMap_LoadBlueprint();
    } else if (clearedBits & WIDGET_VISIBLE) {
        // A waypoint or sector pop-up left open would keep the capture while hidden.
        if (m_pPopup->IsOpen()) m_pPopup->Close();
        // Enabled follows visible, so a hidden screen takes no input.
        SetFlags(0, WIDGET_ENABLED);
        GuiCursor::SetActive(false);
        TacticalMap_ReleaseBlueprint();
    }
}

// A null or unused mode counts as the empty one. Other modes are first taken out of every view
// that has them, so a mode is never in two views. With the map in view 0 and view 2 selected,
// asking for the map empties view 0 and fills view 2.
void IntelHud::ShowInSelectedView(ViewMode* mode) {
    ViewMode* const empty = &ViewpointList::EmptyMode();
    if (!mode || !(mode->flags & kViewModeUsed)) mode = empty;
    for (int32_t i = 0; i < IntelViewPanel::kViewCount; ++i) {
        View* view = m_pViews->GetView(i);
        if (view->GetMode() == mode) view->SetMode(empty);
    }
    m_pViews->GetSelectedView()->SetMode(mode);
}

// The selection itself is kept; only what the views show is reset. The map goes in only if its
// mode is marked used, otherwise the selected view stays empty.
void IntelHud::ResetViews() {
    ViewMode* const empty = &ViewpointList::EmptyMode();
    for (int32_t i = 0; i < IntelViewPanel::kViewCount; ++i) {
        View* view = m_pViews->GetView(i);
        view->LeaveMode();
        view->SetModeRaw(empty);
        view->EnterMode();
    }
    ViewMode& map = ViewpointList::TacticalMapMode();
    m_pViews->GetSelectedView()->SetMode((map.flags & kViewModeUsed) ? &map : empty);
    // A next step timed on the last world's clock would hold the noise still.
    m_NoiseCounter = 0;
    m_NextNoise = 0.0f;
}

// Codes from the viewpoint list and the control bar meet in this one switch, so the values 0, 1,
// 4, 5, 6 and 7 must stay distinct. The meaning of the argument depends on the code: a ViewMode
// pointer for a viewpoint, a number for a sector or waypoint.
int32_t IntelHud::OnNotify(int32_t code, intptr_t argument) {
    switch (code) {
    case kNotifyViewpoint:
        ShowInSelectedView(reinterpret_cast<ViewMode*>(argument));
        return 1;
    case IntelControls::kBack: {
        if (Observing()) {
            GUI_SetScreen(kScreenHud);
        } else {
            GUI_SetScreen(kScreenInGameMenu);
            // The page is chosen after the switch to the menu screen, and only if that menu
            // exists.
            if (g_pInGameMenu) g_pInGameMenu->GotoPage(kPageSpecialtySelect);
        }
        if (PlayerClient* player = LocalPlayer()) player->SetIntelViewActive(false);
        return 1;
    }
    case kNotifySector:
        TacticalMap_OnSectorChosen(static_cast<int32_t>(argument));
        return 1;
    case kNotifyWaypoint:
        TacticalMap_OnWaypointChosen(static_cast<int32_t>(argument));
        return 1;
    case IntelControls::kClearView:
        ShowInSelectedView(&ViewpointList::EmptyMode());
        return 1;
    case IntelControls::kTacticalMap:
        ShowInSelectedView(&ViewpointList::TacticalMapMode());
        return 1;
    default:
        return 0;
    }
}

// Returns 1 for a command taken and 0 for one left alone. A hidden screen or a missing player
// takes none, and an open choice pop-up is asked before the screen's own commands.
int32_t IntelHud::OnCommandOn(int32_t commandId) {
    PlayerClient* player = LocalPlayer();
    if (!IsVisible() || !player) return 0;
    if (g_pChoicePopup && g_pChoicePopup->OnCommandOn(commandId)) return 1;
    const int32_t life = player->GetLifeState();
    switch (commandId) {
    case command::kSelectTeam:
        // The shell pointer needs no test here: LocalPlayer gave a player, which it can do only
        // with a shell.
        return g_pClientShell->GetGameMode() != kGameModeMission && life == 3 ? 1 : 0;
    case command::kSelectSpecialty: {
        const ClientTeam* team = g_ClientTeamManager.FindTeam(player->GetTeam());
        return team && !team->m_VIPTeam && life == 3 ? 1 : 0;
    }
    case command::kSay:
    case command::kTeamSay:
        GUI_InvokeConsolePrompt(commandId == command::kTeamSay ? 1 : 0);
        KnSound_PlayGameSound(kChatSound, nullptr);
        return 1;
    case command::kEscapeMenu:
        GUI_ToggleEscapeMenu();
        return 1;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// The flat interface

void IntelHud_SetTimer(float seconds) {
    ClientSeamTracef("IntelHud_SetTimer %g", seconds);
    // A time sent while no screen exists is dropped, not kept for a later one.
    if (g_pIntelHud) g_pIntelHud->GetControls()->GetTimer().Start(seconds);
}

void IntelHud_ResetViews() {
    ClientSeamTrace("IntelHud_ResetViews");
    if (g_pIntelHud) g_pIntelHud->ResetViews();
}

bool IntelHud_IsObserverMode() { return Observing(); }

// Callers must be ready for null, which is the answer while there is no screen.
PopupMenu* IntelHud_GetPopup() { return g_pIntelHud ? g_pIntelHud->GetPopup() : nullptr; }
