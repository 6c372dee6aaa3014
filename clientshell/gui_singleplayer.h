// The main menu's single-player folder: the mission list with its progress,
// pages and difficulty, and the training list. The lists themselves
// (SinglePlayerMenu, Tutorials) are declared in gui.h for the client shell.
#pragma once

#include <cstdint>

#include "clientshell/gui.h"
#include "clientshell/gui_list.h"
#include "clientshell/gui_tabs.h"
#include "clientshell/widgets.h"

class ChoiceSelector;
class Label;
class PushButton;

// String ids of the folder.
constexpr int32_t kIdsMissionsTab = 1496;
constexpr int32_t kIdsTrainingTab = 1626;
constexpr int32_t kIdsMissionWord = 1597;
constexpr int32_t kIdsMissionFinished = 1442;
constexpr int32_t kIdsMissionNext = 1471;
constexpr int32_t kIdsStart = 2442;
constexpr int32_t kIdsResetProgress = 2586;
constexpr int32_t kIdsResetQuestion = 2587;
constexpr int32_t kIdsPreviousPage = 1768;
constexpr int32_t kIdsNextPage = 1774;
constexpr int32_t kIdsPage = 1439;
constexpr int32_t kIdsDifficulty[3] = {1452, 1493, 1463};

// The mission list page.
class SinglePlayerPage : public Widget {
public:
    static constexpr int32_t kRowsPerPage = 13;
    static constexpr int32_t kColumns = 4;
    // Command ids of the parts.
    static constexpr int32_t kList = 0, kStart = 1, kReset = 2, kPrevious = 3, kNext = 4, kDifficulty = 5;
    static constexpr uint32_t kFinishedColour = 0xff00ff00u;
    static constexpr uint32_t kNextColour = 0xffff0000u;

    SinglePlayerPage(Widget* parent, uint32_t flags, const Rect* rect);
    ~SinglePlayerPage() override;

    void Layout(const Rect& rect) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;
    void OnShow() override;

    // Progress read again; label, rows and buttons follow.
    void Refresh();
    // The answers of the reset question and of the disconnect question.
    static void OnResetAnswer(int32_t answer, void* userData);
    static void OnDisconnectAnswer(int32_t answer, void* userData);

    SinglePlayerMenu& GetMenu() { return m_Menu; }
    int32_t GetPage() const { return m_Page; }
    int32_t GetPageCount() const { return m_PageCount; }
    int32_t GetFirstRow() const { return m_FirstRow; }
    int32_t GetRowHeight() const { return m_RowHeight; }
    ListBox* GetList() const { return static_cast<ListBox*>(m_List.Get()); }
    PushButton* GetButton(int32_t id) const;
    Label* GetPageLabel() const;
    ChoiceSelector* GetDifficulty() const;

private:
    void ApplyPage();
    void FillRows();
    void UpdateButtons();
    void SizeColumns();
    const char* Text(int32_t index) const;

    SinglePlayerMenu m_Menu;
    int32_t m_Page = 0;
    int32_t m_FirstRow = 0;
    int32_t m_PageCount = 1;
    int32_t m_RowHeight = 0;
    bool m_Built = false;
    StringHandle m_Strings[3] = {};  // the mission word, finished, next
    char m_Numbers[kRowsPerPage][8] = {};
    WidgetWatch m_List, m_Buttons[4], m_PageLabel, m_Difficulty;
};
extern SinglePlayerPage* g_pSinglePlayerPage;

// The training list page.
class TrainingPage : public Widget {
public:
    static constexpr int32_t kList = 0, kStart = 1;

    TrainingPage(Widget* parent, uint32_t flags, const Rect* rect);
    ~TrainingPage() override;

    void Layout(const Rect& rect) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;

    static void OnDisconnectAnswer(int32_t answer, void* userData);

    Tutorials& GetTutorials() { return m_Tutorials; }
    ListBox* GetList() const { return static_cast<ListBox*>(m_List.Get()); }
    PushButton* GetStartButton() const;

private:
    void FillRows();

    Tutorials m_Tutorials;
    WidgetWatch m_List, m_Start;
};

extern TrainingPage* g_pTrainingPage;

// The folder with the two pages; its tab strip hides while there is one tab.
class SinglePlayerFolder : public TabFolder {
public:
    static constexpr int32_t kMissionsPage = 0, kTrainingPage = 1;

    SinglePlayerFolder(Widget* parent, uint32_t flags, const Rect* rect);
};
