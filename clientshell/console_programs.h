// The client's own console programs (remote administration, the player
// list, two settings) and the window that lists the players.
#pragma once

#include <cstdint>
#include <string>

#include "clientshell/vote_menu.h"

class ListBox;
class PushButton;

void Console_RCommand(int argc, char** argv);
void Console_RPassword(int argc, char** argv);
void Console_PlayerInfo(int argc, char** argv);
void Console_WeaponKick(int argc, char** argv);
void Console_AlwaysRun(int argc, char** argv);

// The remote command line of "rcommand": the first argument, then each
// further one as a blank and the argument in double quotes.
std::string BuildRemoteCommand(int argc, char** argv);

class PlayerInfoWindow;
extern PlayerInfoWindow* g_pPlayerInfoWindow;

// A child of the GUI root, deleted with it; hidden until it is opened. Lists
// the players present, four times a second while shown.
class PlayerInfoWindow : public InGamePanel {
public:
    static constexpr int32_t kButtonId = 0, kListId = 1;
    static constexpr int32_t kRows = 24;
    static constexpr float kRefreshSeconds = 0.25f;

    PlayerInfoWindow(Widget* parent, int32_t id);
    ~PlayerInfoWindow() override;

    void OnOpen() override;
    void Layout(const Rect& rect) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;
    void Update(const Rect& rect) override;
    void FillList();
    // The world is left: the rows are read again at the next frame, on the
    // next world's clock.
    void OnWorldLeft() { m_NextRefresh = 0.0f; }

    PushButton* GetButton() const;
    ListBox* GetList() const;

private:
    WidgetWatch m_Button;
    WidgetWatch m_List;
    float m_NextRefresh = 0.0f;
    char m_RowText[kRows][256] = {};
};
