// The end-of-round screen: two teams side by side, each with its flag,
// whether it won, its two round values and either its objectives or its
// round statistics; with more than two teams a button flips to the second pair.
#pragma once

#include <cstdint>

#include "clientshell/gui_screen.h"

class PushButton;
class RadioButton;

class TeamRosterWidget : public Screen {
public:
    TeamRosterWidget(Widget* parent, const Rect* rect);
    ~TeamRosterWidget() override;

    void Draw(ScreenSurface context, const Rect& rect) override;
    void Layout(const Rect& rect) override;
    void OnFlagsChanged(uint32_t setBits, uint32_t clearedBits) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;

    // Radio buttons 0-3 (left objectives, left statistics, right objectives,
    // right statistics) and the flip button; null once deleted.
    RadioButton* GetModeButton(int32_t value) const;
    PushButton* GetFlipButton() const;
    int32_t GetPage() const { return m_Page; }
    int32_t GetMode(int32_t panel) const { return panel == 0 ? m_LeftMode : m_RightMode; }
    // A panel's rectangle as laid out (0 left, 1 right).
    Rect GetPanelRect(int32_t panel) const;

    static constexpr int32_t kFlipCommand = 4;

private:
    enum Caption {
        kCapDone, kCapNotDone, kCapNoDescription, kCapStat1, kCapStat2, kCapStat4, kCapStat3, kCapWinner, kCapLoser,
        kCapValue1, kCapValue2, kCapSinglePlayer, kCaptionCount
    };
    const char* CaptionText(int32_t caption) const;
    void DrawTeamPanel(int32_t team, const Rect& rect, int32_t mode);
    void DrawObjectives(int32_t team, const Rect& rect);
    void DrawStatistics(int32_t team, const Rect& rect);

    StringHandle m_Captions[kCaptionCount] = {};
    WidgetWatch m_ModeButtons[4];
    WidgetWatch m_FlipButton;
    int32_t m_LeftMode = 0, m_RightMode = 0;
    int32_t m_Page = 0;
    Rect m_Panels[2];
};
extern TeamRosterWidget* g_pTeamRoster;
