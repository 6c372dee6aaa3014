// Tab strips and tab folders: a strip of up to eight tabs (drawn from the tab
// pictures, or push buttons) over a page area; a folder shows the page of the
// selected tab. A tab is known by its page value, chosen by the owner.
#pragma once

#include <cstdint>

#include "clientshell/widgets.h"

constexpr int32_t MAX_TABS = 8;

// Container style flags.
constexpr uint32_t TABS_FRAMED = 0x1;
constexpr uint32_t TABS_PUSH_BUTTONS = 0x2;
constexpr uint32_t TABS_HIDE_SINGLE = 0x4;  // no strip while there is at most one tab

// A tab of a TabHeader; made only by TabHeader::AddTab.
class TabButton : public Widget {
public:
    TabButton(Widget* parent, const char* label, int32_t page);

    void OnLButtonDown(int32_t keys, int32_t x, int32_t y) override;
    void Draw(ScreenSurface context, const Rect& rect) override;

    void SetSelected(bool selected);
    bool IsSelected() const { return m_Selected; }
    int32_t GetPage() const { return m_Page; }
    const char* GetLabel() const { return m_Label; }

private:
    int32_t m_CapId, m_BarId;
    bool m_Selected = false;
    int32_t m_Page;
    char m_Label[64] = {};
};

class TabHeader : public Widget {
public:
    TabHeader(Widget* parent, uint32_t flags, const Rect* rect, int32_t commandId, int32_t headerParameter);

    void Layout(const Rect& rect) override;
    // From a tab: code is its page.
    int32_t OnNotify(int32_t code, intptr_t argument) override;

    virtual void RemoveAllTabs();
    virtual bool AddTab(const char* label, int32_t page);
    virtual int32_t GetSelectedPage();
    virtual const char* GetTabLabel(int32_t page);
    virtual bool SelectTab(int32_t page);
    virtual int32_t GetHeaderHeight();
    virtual int32_t FindTab(int32_t page);
    virtual int32_t GetTabCount();

    Widget* GetTab(int32_t index) const;

protected:
    // Appends a made tab; the caller checked the room.
    void Append(Widget* tab, int32_t page);
    // The common end of AddTab: the first tab is selected, a later one
    // keeps the selected tab in front.
    void FinishAdd(int32_t page);
    bool Select(int32_t page, bool pushButtons);

    int32_t m_CommandId;
    int32_t m_HeaderParameter;
    WidgetWatch m_Tabs[MAX_TABS];
    int32_t m_Pages[MAX_TABS] = {};
    WidgetWatch m_Selected;
    int32_t m_Count = 0;
};

// A strip whose tabs are push buttons; the header parameter is each tab's margin.
class PBTabHeader : public TabHeader {
public:
    PBTabHeader(Widget* parent, uint32_t flags, const Rect* rect, int32_t commandId, int32_t headerParameter);

    void Layout(const Rect& rect) override;
    bool AddTab(const char* label, int32_t page) override;
    const char* GetTabLabel(int32_t page) override;
    bool SelectTab(int32_t page) override;
    int32_t GetHeaderHeight() override;
};

class TabContainer : public Widget {
public:
    TabContainer(Widget* parent, int32_t commandId, uint32_t flags, uint32_t styleFlags, int32_t headerParameter,
                 const Rect* rect);

    void Draw(ScreenSurface context, const Rect& rect) override;
    void Layout(const Rect& rect) override;
    // Code 0 from the strip: the page selected.
    int32_t OnNotify(int32_t code, intptr_t argument) override;

    virtual void RemoveAllTabs();
    virtual bool AddTab(const char* label, int32_t page);
    virtual void SelectPage(int32_t /*page*/) {}

    void SetBackgroundColour(uint32_t colour) { m_Background = colour; }  // 0: none
    TabHeader* GetHeader() const { return static_cast<TabHeader*>(m_Header.Get()); }
    const Rect& GetClientRect() const { return m_ClientRect; }
    const Rect& GetBodyRect() const { return m_BodyRect; }

protected:
    // Shows or hides the strip by the tab count; a change lays the container out again.
    void ApplyStripRule();

    int32_t m_CommandId;
    uint32_t m_StyleFlags;
    uint32_t m_Background = 0xff397dacu;
    WidgetWatch m_Header;
    Rect m_ClientRect, m_BodyRect;
};

// A container whose tabs switch page widgets (children of the folder).
class TabFolder : public TabContainer {
public:
    TabFolder(Widget* parent, int32_t commandId, uint32_t flags, uint32_t styleFlags, int32_t headerParameter,
              const Rect* rect);

    void Layout(const Rect& rect) override;
    void RemoveAllTabs() override { RemoveAllPages(); }
    // Refused: pages come with AddPage.
    bool AddTab(const char* label, int32_t page) override;
    void SelectPage(int32_t page) override;

    // A refused page is deleted.
    bool AddPage(Widget* page, const char* label, int32_t id);
    void RemoveAllPages();
    int32_t GetSelectedPage() const { return m_SelectedPage; }
    Widget* GetPage(int32_t index) const;

private:
    int32_t m_SelectedPage = -1;
    WidgetWatch m_Pages[MAX_TABS];
};
