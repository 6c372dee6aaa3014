// The in-game menu's pages that only show information: the message of the
// day, the scenario and team briefings and the title logo; and the blinking
// minutes-and-seconds countdown the equipment page and the HUD draw.
#pragma once

#include <cstdint>

#include "clientshell/clock_mark.h"
#include "clientshell/draw_helper.h"
#include "clientshell/string_holder.h"
#include "clientshell/widgets.h"
#include "platform/engine/engine_types.h"

class TextBlock;
class TextView;

// Minutes and seconds to an end time, blinking faster as it runs out.
class CountdownTimer {
public:
    void Start(float seconds);
    void Update();
    void Draw(const Rect& rect, uint8_t alpha);

    float m_Remaining = 0.0f;  // as of the last Update
    float m_EndTime = 0.0f;
    ClockMark m_LastBlink;
    int32_t m_BlinkOn = 0;  // 1 white, 0 red
};

// The server's message of the day under a title, in a frame.
class MotdPage : public Widget {
public:
    MotdPage(Widget* parent, uint32_t flags, const Rect* rect);
    ~MotdPage() override;

    // The shell's entry: the text goes to the menu's page when there is one.
    static void SetText(const char* text);
    // The text becomes the page's content.
    void ShowText(const char* text);

    void Layout(const Rect& rect) override;
    void Draw(ScreenSurface context, const Rect& rect) override;

    TextView* GetTextView() const { return m_Text; }
    const Rect& GetTitleRect() const { return m_TitleRect; }

private:
    StringHolder m_Title;
    FrameStyle m_Frame{1, 1};
    TextView* m_Text = nullptr;
    Rect m_TitleRect;
};

// The rects of a briefing page: the text, two pictures and a caption under each.
struct BriefingLayout {
    Rect text, picture1, caption1, picture2, caption2;
};
// The layout within a page rect; captions as high as their wrapped texts.
BriefingLayout LayoutBriefing(const Rect& page, const TextBlock* caption1, const TextBlock* caption2);

// The scenario's description beside its satellite picture.
class ScenarioBriefPage : public Widget {
public:
    ScenarioBriefPage(Widget* parent, uint32_t flags, const Rect* rect);
    // The scenario's texts read again.
    void Refresh();

    void Layout(const Rect& rect) override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    void OnFlagsChanged(uint32_t setBits, uint32_t clearedBits) override;

    TextBlock* GetText() const { return m_Text; }
    TextBlock* GetCaption(int32_t index) const { return index == 0 ? m_Caption1 : m_Caption2; }
    const BriefingLayout& GetLayout() const { return m_Layout; }

private:
    TextBlock* m_Text;
    TextBlock* m_Caption1;
    TextBlock* m_Caption2;
    BriefingLayout m_Layout;
};

// The player's team's briefing with its two diagrams and their captions.
class TeamBriefWidget : public Widget {
public:
    TeamBriefWidget(Widget* parent, uint32_t flags, const Rect* rect);
    void UpdateBriefing(int32_t team);

    void Layout(const Rect& rect) override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    void OnFlagsChanged(uint32_t setBits, uint32_t clearedBits) override;

    TextBlock* GetText() const { return m_Text; }
    TextBlock* GetCaption(int32_t index) const { return index == 0 ? m_Caption1 : m_Caption2; }
    // The team's diagram, read from its record when drawn: the records'
    // textures go with the world, the page stays. Null when there is none.
    TextureHandle GetPicture(int32_t index) const;
    const BriefingLayout& GetLayout() const { return m_Layout; }

private:
    TextBlock* m_Text;
    TextBlock* m_Caption1;
    TextBlock* m_Caption2;
    int32_t m_Team = -1;  // -1 until a known team is briefed
    BriefingLayout m_Layout;
};

// The title logo, in two halves side by side.
class TitlePage : public Widget {
public:
    TitlePage(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {}
    void Draw(ScreenSurface context, const Rect& rect) override;
};
