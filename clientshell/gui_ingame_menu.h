// The in-game menu (screen 3): message of the day, scenario briefing, team,
// team briefing, specialty and equipment pages; it asks the server for team
// and specialty and waits for the answers.
#pragma once

#include <cstdint>

#include "clientshell/gui_screen.h"

class LetterboxOverlay;
class MenuButton;
class WTeamSelect;
class ClassSelectScreen;
class EquipSelectWidget;
class ScenarioBriefPage;
class TeamBriefWidget;

// The answer the in-game menu gets for "none".
constexpr int32_t kMenuReplyNone = -1;

enum InGameMenuPage : int32_t {
    PAGE_MOTD = 0,
    PAGE_SCENARIO_BRIEFING = 1,
    PAGE_TEAM_SELECT = 2,
    PAGE_TEAM_BRIEFING = 3,
    PAGE_SPECIALTY_SELECT = 4,
    PAGE_EQUIPMENT = 5,
    PAGE_TITLE = 6,
    PAGE_NONE = 9,
};
constexpr int32_t kInGameMenuPages = 7;

// The forward and back buttons on the bottom band.
class InGameMenuBar : public Widget {
public:
    static constexpr int32_t kForward = 0;
    static constexpr int32_t kBack = 1;

    InGameMenuBar(Widget* parent, uint32_t flags, const Rect* rect);
    void Layout(const Rect& rect) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;

    MenuButton* GetButton(int32_t id) const { return id == kForward ? m_Forward : m_Back; }

private:
    MenuButton* m_Forward;
    MenuButton* m_Back;
};

// The menu's state, for a harness that runs many inputs against one client:
// what to save after start-up and put back between runs.
struct InGameMenuState {
    int32_t page = PAGE_MOTD;
    int32_t awaitingReply = 0, teamAccepted = 0, specialtyAccepted = 0;
    int32_t chosenSpecialty = 8;
    int32_t pendingTeam = -1;
    int32_t specialtyTeam = -1;  // the specialty page's team
};

class InGameMenu : public Screen {
public:
    InGameMenu(Widget* parent, const Rect* rect);
    ~InGameMenu() override;

    // Entry points of the shell and the GUI manager.
    void GotoPage(int32_t page);
    void OnTeamReply(int32_t answer);
    void OnClassReply(int32_t answer);
    void SelectSpecialty(int32_t specialty);
    void SetTeam(int32_t team);
    // The arguments are the membership message's; the lists are read again whole.
    void RefreshTeams(int32_t index, int32_t team);
    void RefreshBriefing();

    // Page steps.
    void ShowPage(int32_t page);
    bool ClosePage(int32_t page, bool forward);
    void Navigate(bool forward);
    void SetPendingTeam(int32_t team) { m_PendingTeam = team; }
    void SetChosenSpecialty(int32_t specialty) { m_ChosenSpecialty = specialty; }
    // A specialty request sent from elsewhere (the HUD's menu).
    void ForgetSpecialtyGrant() { m_GrantedSpecialty = 8; }
    // The VIP's and the officer's posts are a team's: one granted on the team
    // he leaves is not his on the next, and is asked for there again.
    void ForgetPostGrant() {
        if (m_GrantedSpecialty == 6 || m_GrantedSpecialty == 7) m_GrantedSpecialty = 8;
    }

    int32_t OnCommandOn(int32_t command) override;
    int32_t OnKeyDown(int32_t key) override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    void Layout(const Rect& rect) override;
    void OnFlagsChanged(uint32_t setBits, uint32_t clearedBits) override;

    InGameMenuState SaveState() const;
    // The saved page shown (every other hidden), the flags and picks put back,
    // the team page's selection cleared and the specialty page showing none.
    void RestoreState(const InGameMenuState& state);

    Widget* GetPage(int32_t page) const;
    WTeamSelect* GetTeamSelect() const { return m_TeamSelect; }
    ClassSelectScreen* GetClassSelect() const { return m_ClassSelect; }
    EquipSelectWidget* GetEquipSelect() const { return m_EquipSelect; }
    InGameMenuBar* GetMenuBar() const { return m_MenuBar; }
    LetterboxOverlay* GetLetterbox() const { return m_Letterbox; }
    int32_t GetPendingTeam() const { return m_PendingTeam; }
    int32_t GetChosenSpecialty() const { return m_ChosenSpecialty; }
    int32_t IsAwaitingReply() const { return m_AwaitingReply; }
    int32_t IsTeamAccepted() const { return m_TeamAccepted; }
    int32_t IsSpecialtyAccepted() const { return m_SpecialtyAccepted; }

    int32_t m_Page = PAGE_NONE;  // the page shown

private:
    void SetCaption(int32_t page);
    void Step(int32_t target);
    void ReturnToFrontEnd();
    // To the HUD (or the intel screen) and the ready message.
    void LeaveToGame(int32_t screen);
    void SendReady();

    Widget* m_Pages[kInGameMenuPages] = {};
    LetterboxOverlay* m_Letterbox = nullptr;
    InGameMenuBar* m_MenuBar = nullptr;
    WTeamSelect* m_TeamSelect = nullptr;
    ClassSelectScreen* m_ClassSelect = nullptr;
    EquipSelectWidget* m_EquipSelect = nullptr;
    ScenarioBriefPage* m_ScenarioBrief = nullptr;
    TeamBriefWidget* m_TeamBrief = nullptr;
    int32_t m_AwaitingReply = 0;
    int32_t m_TeamAccepted = 0;
    int32_t m_SpecialtyAccepted = 0;
    int32_t m_ChosenSpecialty = 8;
    int32_t m_PendingTeam = -1;
    // The specialty of the request that awaits its answer, and the one an
    // acceptance granted before the server's report of it came: 8 for none.
    int32_t m_AskedSpecialty = 8;
    int32_t m_GrantedSpecialty = 8;
    // The same for the team: -1 for none.
    int32_t m_AskedTeam = -1;
    int32_t m_GrantedTeam = -1;
    bool m_Shown = false;  // the visible bit as last seen
};
extern InGameMenu* g_pInGameMenu;
