#include "clientshell/gui_ingame_menu.h"

#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_class_select.h"
#include "clientshell/gui_cursor.h"
#include "clientshell/gui_equip.h"
#include "clientshell/gui_letterbox.h"
#include "clientshell/gui_menu_pages.h"
#include "clientshell/gui_resources.h"
#include "clientshell/gui_team_select.h"
#include "clientshell/player_client.h"
#include "clientshell/seam_trace.h"
#include "common/client_scenario.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"

InGameMenu* g_pInGameMenu = nullptr;

namespace {

constexpr const char* kOwner = "menu";
constexpr int32_t kIdsForward = 1774;
constexpr int32_t kIdsBack = 1768;
// The bottom band's caption of pages 0-5.
constexpr int32_t kPageCaptions[6] = {1773, 1772, 1779, 1778, 1777, 1771};
constexpr int32_t kKeyEnter = 13;
constexpr int32_t kKeyBackspace = 8;
constexpr int32_t kCommandEscapeMenu = 53;
constexpr int32_t kSpecialtyNone = 8;
constexpr int32_t kSpecialtyOfficer = 7;

PlayerClient* LocalPlayer() { return g_pClientShell ? g_pClientShell->GetPlayerClient() : nullptr; }

int32_t GameMode() { return g_pClientShell ? g_pClientShell->GetGameMode() : kGameModeJoin; }

bool LocalOnVipTeam() {
    const PlayerClient* player = LocalPlayer();
    if (!player) return false;
    const ClientTeam* team = g_ClientTeamManager.FindTeam(player->GetTeam());
    return team && team->m_VIPTeam != 0;
}

void SendDword(uint8_t id, int32_t value) {
    EngineMessage* message = g_pEngine->StartMessage(id);
    if (!message) return;
    message->WriteDWord(static_cast<uint32_t>(value));
    g_pEngine->SendMessage(message);
}

void ShowAndEnable(Widget* page) {
    if (page) page->SetFlags(WIDGET_VISIBLE | WIDGET_ENABLED, 0);
}
void HideAndDisable(Widget* page) {
    if (page) page->SetFlags(0, WIDGET_VISIBLE | WIDGET_ENABLED);
}

void ReportMotdInSinglePlayer() {
    g_pEngine->SetErrorLocation("InGameMenu", __LINE__);
    g_pEngine->ReportError(kOwner, "InGameMenu::Navigate: Shouldn't be in the MOTD screen in single player!\n");
}

}  // namespace

// ---------------------------------------------------------------------------
// The bar

InGameMenuBar::InGameMenuBar(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {
    StringHandle forward = g_pEngine->LoadStringId(kIdsForward);
    StringHandle back = g_pEngine->LoadStringId(kIdsBack);
    m_Forward = new MenuButton(this, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, kForward,
                               forward ? g_pEngine->GetHStringText(forward) : "", -1);
    m_Back = new MenuButton(this, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, kBack,
                            back ? g_pEngine->GetHStringText(back) : "", -1);
    if (forward) g_pEngine->FreeHString(forward);
    if (back) g_pEngine->FreeHString(back);
    m_Forward->SetStyle(3);
    m_Back->SetStyle(3);
    if (rect) SetRect(*rect);
}

// Both buttons centred on the band: forward at three quarters of the canvas, back at one quarter.
void InGameMenuBar::Layout(const Rect& rect) {
    const GuiCanvas& canvas = g_GuiCanvas;
    for (MenuButton* button : {m_Forward, m_Back}) {
        button->SetStyle(3);  // the picture's size
        const Rect own = button->GetRect();
        const int32_t centre = canvas.left + canvas.width * (button == m_Forward ? 3 : 1) / 4;
        button->SetPosition(centre - own.w / 2, rect.y + (rect.h - own.h) / 2);
    }
}

int32_t InGameMenuBar::OnNotify(int32_t code, intptr_t) {
    if (code != kForward && code != kBack) return 0;
    if (g_pInGameMenu) g_pInGameMenu->Navigate(code == kForward);
    return 1;
}

// ---------------------------------------------------------------------------
// The menu

InGameMenu::InGameMenu(Widget* parent, const Rect* rect) : Screen(parent, 0, rect) {
    g_pInGameMenu = this;
    m_Page = PAGE_NONE;
    constexpr uint32_t kHidden = 0;
    m_Letterbox = new LetterboxOverlay(this, WIDGET_VISIBLE | WIDGET_ENABLED);
    m_Pages[PAGE_MOTD] = new MotdPage(this, kHidden, nullptr);
    m_Pages[PAGE_SCENARIO_BRIEFING] = m_ScenarioBrief = new ScenarioBriefPage(this, kHidden, nullptr);
    m_Pages[PAGE_TEAM_SELECT] = m_TeamSelect = new WTeamSelect(this, kHidden, nullptr);
    m_Pages[PAGE_TEAM_BRIEFING] = m_TeamBrief = new TeamBriefWidget(this, kHidden, nullptr);
    m_Pages[PAGE_SPECIALTY_SELECT] = m_ClassSelect = new ClassSelectScreen(this, kHidden, nullptr);
    m_Pages[PAGE_EQUIPMENT] = m_EquipSelect = new EquipSelectWidget(this, kHidden, nullptr);
    m_Pages[PAGE_TITLE] = new TitlePage(this, WIDGET_VISIBLE | WIDGET_MOUSE_TRANSPARENT, nullptr);
    m_MenuBar = new InGameMenuBar(this, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr);
    m_PendingTeam = -1;
    m_ChosenSpecialty = kSpecialtyNone;
    m_AwaitingReply = m_TeamAccepted = m_SpecialtyAccepted = 0;
    ShowPage(PAGE_MOTD);
    // Without a rect of its own the menu covers the screen.
    SetRect(rect ? *rect : Rect{0, 0, g_GuiCanvas.screenWidth, g_GuiCanvas.screenHeight});
}

InGameMenu::~InGameMenu() {
    if (g_pInGameMenu == this) g_pInGameMenu = nullptr;
}

InGameMenuState InGameMenu::SaveState() const {
    InGameMenuState state;
    state.page = m_Page;
    state.awaitingReply = m_AwaitingReply;
    state.teamAccepted = m_TeamAccepted;
    state.specialtyAccepted = m_SpecialtyAccepted;
    state.chosenSpecialty = m_ChosenSpecialty;
    state.pendingTeam = m_PendingTeam;
    state.specialtyTeam = m_ClassSelect ? m_ClassSelect->GetTeam() : -1;
    return state;
}

void InGameMenu::RestoreState(const InGameMenuState& state) {
    if (m_TeamSelect) m_TeamSelect->CanJoinTeam(-1);
    if (m_ClassSelect) {
        m_ClassSelect->SetTeamId(state.specialtyTeam);
        m_ClassSelect->ShowNone();
    }
    for (Widget* page : m_Pages) HideAndDisable(page);
    if (m_Pages[PAGE_TITLE]) m_Pages[PAGE_TITLE]->SetFlags(WIDGET_VISIBLE, 0);  // as made
    if (state.page >= 0 && state.page < kInGameMenuPages) ShowPage(state.page);
    m_AwaitingReply = state.awaitingReply;
    m_TeamAccepted = state.teamAccepted;
    m_SpecialtyAccepted = state.specialtyAccepted;
    m_ChosenSpecialty = state.chosenSpecialty;
    m_PendingTeam = state.pendingTeam;
    m_AskedSpecialty = m_GrantedSpecialty = kSpecialtyNone;
    m_AskedTeam = m_GrantedTeam = -1;
}

Widget* InGameMenu::GetPage(int32_t page) const {
    return page >= 0 && page < kInGameMenuPages ? m_Pages[page] : nullptr;
}

void InGameMenu::SetCaption(int32_t page) {
    if (page < 0 || page > PAGE_EQUIPMENT || !m_Letterbox) return;
    StringHandle text = g_pEngine->LoadStringId(kPageCaptions[page]);
    m_Letterbox->SetText(text ? g_pEngine->GetHStringText(text) : nullptr);
    if (text) g_pEngine->FreeHString(text);
}

void InGameMenu::GotoPage(int32_t page) {
    ClientSeamTrace("InGameMenu::GotoPage");
    if ((page < 0 || page >= kInGameMenuPages) && page != PAGE_NONE) return;
    if (m_Page == PAGE_TEAM_SELECT && page == PAGE_TEAM_BRIEFING && !m_TeamAccepted) return;
    if (m_Page == PAGE_SPECIALTY_SELECT && page == PAGE_EQUIPMENT && !m_SpecialtyAccepted) return;
    SetCaption(page);
    HideAndDisable(GetPage(m_Page));
    if (page == PAGE_NONE) return;
    ShowAndEnable(m_Pages[page]);
    m_Page = page;
}

void InGameMenu::ShowPage(int32_t page) {
    if (page < 0 || page >= kInGameMenuPages) return;
    SetCaption(page);
    m_Page = page;
    ShowAndEnable(m_Pages[page]);
}

bool InGameMenu::ClosePage(int32_t page, bool forward) {
    if (page != m_Page || page < 0 || page >= kInGameMenuPages) return false;
    PlayerClient* player = LocalPlayer();
    if (forward && page == PAGE_TEAM_SELECT) {
        // The page waits for the answer: an acceptance left from an earlier
        // request would let it pass with this one still open, and the
        // specialty page would then send nothing while the wait lasts.
        if (m_AwaitingReply || m_PendingTeam == -1 || !player) return false;
        // A move granted before its report came (the report may be lost) is
        // not asked for again: the server would answer again without one.
        if (player->GetTeam() != m_PendingTeam && m_GrantedTeam != m_PendingTeam) {
            SendDword(MID_TEAM_CHANGE, m_PendingTeam);
            m_AwaitingReply = 1;
            m_AskedTeam = m_PendingTeam;
            return false;
        }
    } else if (forward && page == PAGE_SPECIALTY_SELECT) {
        if (!m_AwaitingReply) {
            if (m_ChosenSpecialty == kSpecialtyNone || !player) return false;
            // A grant whose report is still on its way (the report may come
            // after the answer, or not at all) is not asked for again.
            if (player->GetSpecialty() != m_ChosenSpecialty && m_GrantedSpecialty != m_ChosenSpecialty) {
                SendDword(MID_CLIENT_STATE, m_ChosenSpecialty);
                // The server answers a player in play only for the officer's
                // post: any other specialty waits for his next life unanswered.
                // In training the answer goes straight to the HUD, and a VIP
                // team's answers are not passed on: the menu hears none of them.
                // Waiting would send no later choice and hold the team page.
                const bool answered = (m_ChosenSpecialty == kSpecialtyOfficer || !player->IsAlive()) &&
                                      GameMode() != kGameModeTutorial && !LocalOnVipTeam();
                if (answered) {
                    m_AwaitingReply = 1;
                    m_AskedSpecialty = m_ChosenSpecialty;
                }
            } else {
                m_SpecialtyAccepted = 1;  // he holds it: nothing to ask
            }
        }
        // The officer's post may be refused: its answer is awaited even after
        // an earlier acceptance, not to leave for the cameras without it.
        if (!m_SpecialtyAccepted || (m_AwaitingReply && m_ChosenSpecialty == kSpecialtyOfficer)) return false;
        if (m_ChosenSpecialty == kSpecialtyOfficer) {
            GUI_SetScreen(kScreenIntel);
            GUI_ShowInGame();
        }
    } else if (forward && page == PAGE_EQUIPMENT) {
        if (m_EquipSelect) m_EquipSelect->BuyLoadout();  // a refusal is not this step's concern
        SendReady();
    }
    HideAndDisable(m_Pages[page]);
    return true;
}

void InGameMenu::SendReady() {
    if (EngineMessage* message = g_pEngine->StartMessage(MID_SELECT_SPECIALTY)) g_pEngine->SendMessage(message);
}

void InGameMenu::LeaveToGame(int32_t screen) {
    GUI_SetScreen(screen);
    GUI_ShowInGame();
    SendReady();
}

void InGameMenu::ReturnToFrontEnd() {
    GUI_ShowFrontEnd();
    GUI_SetScreen(kScreenMainMenu);
}

void InGameMenu::Step(int32_t target) {
    if (target == m_Page || target < 0 || target > PAGE_EQUIPMENT) return;
    if (ClosePage(m_Page, target > m_Page)) ShowPage(target);
}

void InGameMenu::Navigate(bool forward) {
    const bool mission = GameMode() == kGameModeMission;
    const int32_t page = m_Page;
    if (forward) {
        const bool vip = !mission && LocalOnVipTeam();
        const int32_t gameScreen = m_ChosenSpecialty == kSpecialtyOfficer ? kScreenIntel : kScreenHud;
        switch (page) {
        case PAGE_MOTD:
            if (mission) ReportMotdInSinglePlayer();
            Step(PAGE_SCENARIO_BRIEFING);
            return;
        case PAGE_SCENARIO_BRIEFING:
            Step(mission ? PAGE_TEAM_BRIEFING : PAGE_TEAM_SELECT);
            return;
        case PAGE_TEAM_SELECT:
            if (!mission) Step(PAGE_TEAM_BRIEFING);
            return;
        case PAGE_TEAM_BRIEFING:
        case PAGE_SPECIALTY_SELECT:
            // A VIP picks nothing: the game starts while the pages move on behind it.
            if (vip) LeaveToGame(kScreenHud);
            Step(page + 1);
            return;
        case PAGE_EQUIPMENT:
            if (m_EquipSelect && !m_EquipSelect->BuyLoadout()) return;
            LeaveToGame(vip ? kScreenHud : gameScreen);
            return;
        default:
            return;
        }
    }
    if (mission) {
        switch (page) {
        case PAGE_MOTD:
            ReportMotdInSinglePlayer();
            ReturnToFrontEnd();
            return;
        case PAGE_SCENARIO_BRIEFING:
            ReturnToFrontEnd();
            return;
        case PAGE_TEAM_BRIEFING:
            Step(PAGE_SCENARIO_BRIEFING);
            return;
        case PAGE_SPECIALTY_SELECT:
        case PAGE_EQUIPMENT:
            Step(page - 1);
            return;
        default:
            return;
        }
    }
    if (page == PAGE_MOTD) {
        ReturnToFrontEnd();
        return;
    }
    if (page > PAGE_MOTD && page < kInGameMenuPages) Step(page - 1);
}

// Only a positive answer accepts: the shell passes 0 and kMenuReplyNone for a reset.
void InGameMenu::OnTeamReply(int32_t answer) {
    ClientSeamTracef("InGameMenu::OnTeamReply %d", answer);
    const bool accepted = answer > 0;
    m_TeamAccepted = accepted ? 1 : 0;
    m_GrantedTeam = accepted ? m_AskedTeam : -1;
    m_AskedTeam = -1;
    if (accepted) {
        ForgetPostGrant();
        m_AwaitingReply = 0;
        if (m_Page == PAGE_TEAM_SELECT && IsVisible()) Navigate(true);
        return;
    }
    if (m_TeamSelect) {
        m_TeamSelect->RefreshLists();
        m_TeamSelect->CanJoinTeam(-1);
    }
    m_AwaitingReply = 0;
}

void InGameMenu::OnClassReply(int32_t answer) {
    ClientSeamTracef("InGameMenu::OnClassReply %d", answer);
    const bool accepted = answer > 0;
    m_SpecialtyAccepted = accepted ? 1 : 0;
    m_AwaitingReply = 0;
    m_GrantedSpecialty = accepted && m_AskedSpecialty != kSpecialtyNone ? m_AskedSpecialty : kSpecialtyNone;
    m_AskedSpecialty = kSpecialtyNone;
    if (accepted) {
        if (m_Page == PAGE_SPECIALTY_SELECT && IsVisible()) Navigate(true);
        return;
    }
    m_ChosenSpecialty = kSpecialtyNone;
    if (m_ClassSelect) m_ClassSelect->ShowNone();
}

void InGameMenu::SelectSpecialty(int32_t specialty) {
    ClientSeamTracef("InGameMenu::SelectSpecialty %d", specialty);
    m_ChosenSpecialty = specialty;
    m_GrantedSpecialty = kSpecialtyNone;  // the report tells what he holds
    if (m_ClassSelect && m_ClassSelect->CanSelectSpecialty(specialty)) m_ClassSelect->Select(specialty);
}

void InGameMenu::SetTeam(int32_t team) {
    ClientSeamTracef("InGameMenu::SetTeam %d", team);
    m_GrantedTeam = -1;  // the report tells where he is
    ForgetPostGrant();  // also a move the server made
    // A pick of the team he stood on follows a move the server made (a
    // balance, a team flip): left as it was, going on from the team page
    // would ask to take him back. A pick of another team stays his.
    const int32_t previous = m_ClassSelect ? m_ClassSelect->GetTeam() : -1;
    if (m_TeamSelect && !m_AwaitingReply && m_PendingTeam != -1 && m_PendingTeam == previous && team != previous) {
        if (team >= 0 && team < m_TeamSelect->GetTeamCount()) m_TeamSelect->CanJoinTeam(team);
        if (m_TeamSelect->GetSelectedTeam() != team) m_TeamSelect->CanJoinTeam(-1);
    }
    if (m_ClassSelect) {
        m_ClassSelect->SetTeamId(team);
        m_ClassSelect->SetTeamPicture();
    }
    if (m_TeamBrief) m_TeamBrief->UpdateBriefing(team);
}

void InGameMenu::RefreshTeams(int32_t index, int32_t team) {
    ClientSeamTracef("InGameMenu::RefreshTeams %d %d", index, team);
    if (m_TeamSelect) m_TeamSelect->RefreshLists();
}

void InGameMenu::RefreshBriefing() {
    ClientSeamTrace("InGameMenu::RefreshBriefing");
    if (m_ScenarioBrief) m_ScenarioBrief->Refresh();
}

int32_t InGameMenu::OnCommandOn(int32_t command) {
    if (command != kCommandEscapeMenu) return 0;
    GUI_ToggleEscapeMenu();
    return 1;
}

// A held key's repeats are taken but are not presses: one press, one page.
int32_t InGameMenu::OnKeyDown(int32_t key) {
    if (key != kKeyEnter && key != kKeyBackspace) return 0;
    if (WidgetManager::IsKeyRepeat()) return 1;
    Navigate(key == kKeyEnter);
    return 1;
}

void InGameMenu::Draw(ScreenSurface, const Rect&) { g_pEngine->StartLoadingScreen(nullptr, 3, nullptr); }

void InGameMenu::Layout(const Rect&) {
    const GuiCanvas& canvas = g_GuiCanvas;
    const int32_t w = canvas.width, h = canvas.height, x0 = canvas.left, y0 = canvas.top;
    const int32_t band = h * 77 / 768;
    const Rect middle{x0, y0 + band, w, h - 2 * band};
    for (int32_t page = PAGE_SCENARIO_BRIEFING; page <= PAGE_SPECIALTY_SELECT; ++page)
        if (m_Pages[page]) m_Pages[page]->SetRect(middle);
    if (m_Pages[PAGE_EQUIPMENT]) m_Pages[PAGE_EQUIPMENT]->SetRect(Rect{0, y0 + band, canvas.screenWidth, h - 2 * band});
    if (m_Pages[PAGE_MOTD]) m_Pages[PAGE_MOTD]->SetRect(Rect{x0 + (w - 2 * w / 3) / 2, y0 + (h - 2 * h / 3) / 2,
                                                              2 * w / 3, 2 * h / 3});
    if (m_MenuBar) m_MenuBar->SetRect(Rect{0, y0 + h - band, canvas.screenWidth, band});
    if (m_Pages[PAGE_TITLE]) {
        const Subtexture& a = GetSubtexture(SUB_KNTITLE_A);
        const Subtexture& b = GetSubtexture(SUB_KNTITLE_B);
        const int32_t titleW = a.w + b.w, titleH = a.h > b.h ? a.h : b.h;
        m_Pages[PAGE_TITLE]->SetRect(Rect{x0 + (w - titleW) / 2, y0, titleW, titleH});
    }
}

void InGameMenu::OnFlagsChanged(uint32_t setBits, uint32_t clearedBits) {
    const bool wasShown = m_Shown;
    m_Shown = (GetFlags() & WIDGET_VISIBLE) != 0;
    if (setBits & WIDGET_VISIBLE) {
        // Shown again while it shows (the escape menu's resume): the equipment
        // page keeps the choices not yet bought.
        // As the page's own showing, the favourites get the loadout read afresh.
        if (!wasShown && m_EquipSelect && (m_EquipSelect->GetFlags() & WIDGET_VISIBLE)) {
            m_EquipSelect->Init();
            m_EquipSelect->SaveFavourites(m_EquipSelect->m_Specialty);
        }
        GuiCursor::SetActive(true);
        if (WidgetManager* manager = WidgetManager::Get()) manager->SetFocus(nullptr);
    } else if (clearedBits & WIDGET_VISIBLE) {
        GuiCursor::SetActive(false);
        // The equipment page stays the current page while the game goes on:
        // what was bought on it reaches the favourites as it leaves the view.
        if (m_EquipSelect && (m_EquipSelect->GetFlags() & WIDGET_VISIBLE))
            m_EquipSelect->SaveFavourites(m_EquipSelect->m_Specialty);
        // A page left with the focus would go on taking the keys of the
        // screen shown instead (a digit changing the specialty unseen).
        WidgetManager* manager = WidgetManager::Get();
        for (Widget* w = manager ? manager->GetFocus() : nullptr; w; w = w->GetParent())
            if (w == this) return manager->SetFocus(nullptr);
    }
}
