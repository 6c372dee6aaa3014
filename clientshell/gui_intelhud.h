// The intelligence screen (GUI screen 5): four views on the left, the
// viewpoint lists on the right and a control bar across the top. The
// intelligence officer works from it; a spectator opens it in observer mode,
// with one large view and no waypoint changes.
#pragma once

#include <cstdint>

#include "clientshell/gui.h"
#include "clientshell/gui_screen.h"
#include "clientshell/gui_view.h"
#include "platform/engine/engine_types.h"

class PopupMenu;
class PushButton;
class TextLinesPanel;
class ViewpointList;
struct ButtonStyle;

// The four views: view 0 the large one, 1-3 the strip below it.
class IntelViewPanel : public Widget {
public:
    static constexpr int32_t kViewCount = 4;

    IntelViewPanel(Widget* parent, const Rect* rect);
    ~IntelViewPanel() override;  // releases the blueprint picture
    void Layout(const Rect& rect) override;
    // A view's click: its index becomes the selected view.
    int32_t OnNotify(int32_t code, intptr_t argument) override;

    View* GetView(int32_t index) const;  // null outside 0-3
    int32_t GetSelected() const { return m_Selected; }
    View* GetSelectedView() const { return GetView(m_Selected); }

private:
    View* m_Views[kViewCount] = {};
    int32_t m_Selected = 0;
};

// The bar across the top: back, the title, the countdown and the two view buttons.
class IntelControls : public Widget {
public:
    static constexpr int32_t kBack = 1, kClearView = 6, kTacticalMap = 7;

    IntelControls(Widget* parent, const Rect* rect);
    ~IntelControls() override;
    void Layout(const Rect& rect) override;
    void OnShow() override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;

    CountdownTimer& GetTimer() { return m_Timer; }
    PushButton* GetButton(int32_t command) const;
    const Rect& GetTitleBox() const { return m_TitleBox; }
    const Rect& GetTimerBox() const { return m_TimerBox; }
    StringHandle GetTitle() const { return m_Title; }
    // The buttons' one style.
    static const ButtonStyle& GetStyle();

private:
    CountdownTimer m_Timer;
    PushButton* m_Back = nullptr;
    PushButton* m_Map = nullptr;
    PushButton* m_Clear = nullptr;
    Rect m_TitleBox, m_TimerBox;
    StringHandle m_Title = nullptr;
};

class IntelHud : public Screen {
public:
    IntelHud(Widget* parent, const Rect* rect);
    ~IntelHud() override;

    int32_t OnCommandOn(int32_t command) override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    void Layout(const Rect& rect) override;
    void OnFlagsChanged(uint32_t setBits, uint32_t clearedBits) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;
    int32_t GetInputMode() override { return 1; }
    int32_t GetCursorMode() override { return 1; }

    // Every view that shows `mode` goes back to the empty mode; the selected view takes it.
    void ShowInSelectedView(ViewMode* mode);
    // Every view back to the empty mode, the selected one to the map; the
    // noise starts afresh on the clock of the world entered.
    void ResetViews();

    IntelViewPanel* GetViewPanel() const { return m_pViews; }
    ViewpointList* GetViewpointList() const { return m_pViewpoints; }
    IntelControls* GetControls() const { return m_pControls; }
    PopupMenu* GetPopup() const { return m_pPopup; }
    TextLinesPanel* GetChatLines() const { return m_pChatLines; }
    int32_t GetNoiseCounter() const { return m_NoiseCounter; }

private:
    IntelViewPanel* m_pViews = nullptr;
    ViewpointList* m_pViewpoints = nullptr;
    IntelControls* m_pControls = nullptr;
    PopupMenu* m_pPopup = nullptr;
    TextLinesPanel* m_pChatLines = nullptr;
    int32_t m_NoiseCounter = 0;
    float m_NextNoise = 0.0f;
};
extern IntelHud* g_pIntelHud;
// Bit 0x1: observer mode (a spectator watching; no small views, no waypoint changes).
extern int32_t g_IntelObserverMode;

void IntelHud_SetTimer(float seconds);
void IntelHud_ResetViews();
