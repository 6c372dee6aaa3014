// Tab strips, tab containers and tab folders.
#include "clientshell/gui_tabs.h"

#include <algorithm>
#include <cstring>

#include "clientshell/draw_helper.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_resources.h"
#include "clientshell/kn_sound.h"
#include "common/engine_binding.h"

namespace gui_tabs {

// Builds tabbed areas from a header strip and the container that owns it. A click on a tab reaches
// the header's OnNotify with the page id as code; the header marks the tab, then notifies the
// container with code 0 and the page id, and the container calls SelectPage. TabFolder keeps its
// page widgets in the same index order as the header's tabs, so a tab index found by page id also
// finds the page. Notifications can run code that deletes the sender, so WidgetWatch guards are
// tested before members are used again.
constexpr const char* kSource = "clientshell\\gui_tabs";
constexpr const char* kOwner = "client";
constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kUnselectedText = 0xffa6c7dbu;
constexpr uint32_t kFrameLine = 0xff292c29u;
constexpr int32_t kClickSound = 28;

// Copies at most 63 characters and the terminator; a null label becomes an empty string.
void CopyLabel(char (&out)[64], const char* label) {
    if (!label) label = "";
    const size_t length = std::min(std::strlen(label), sizeof(out) - 1);
    std::memcpy(out, label, length);
    out[length] = '\0';
}

// The format must hold one integer conversion, which receives MAX_TABS.
void ReportFull(int line, const char* format) {
    g_pEngine->SetErrorLocation(kSource, line);
    g_pEngine->ReportError(kOwner, format, MAX_TABS);
}

int32_t TitleHeight() { return g_pTitleFont ? g_pTitleFont->GetHeight() : 0; }

}  // namespace gui_tabs

using namespace gui_tabs;

// ---------------------------------------------------------------------------
// TabButton

TabButton::TabButton(Widget* parent, const char* label, int32_t page)
    : Widget(parent, WIDGET_VISIBLE, nullptr), m_CapId(SUB_TAB_BACK_CAP), m_BarId(SUB_TAB_BACK), m_Page(page) {
    CopyLabel(m_Label, label);
}

void TabButton::SetSelected(bool selected) {
    m_Selected = selected;
    // Selection swaps the cap and bar art and, through m_Selected, the text colour in Draw. The
    // parent is not told here; TabHeader::Select does that.
    m_CapId = selected ? SUB_TAB_FRONT_CAP : SUB_TAB_BACK_CAP;
    m_BarId = selected ? SUB_TAB_FRONT : SUB_TAB_BACK;
}

void TabButton::OnLButtonDown(int32_t, int32_t, int32_t) {
    // After the notification no member is touched, so the handler may delete this button.
    NotifyParent(m_Page, 0);
    KnSound_PlayUISound(kClickSound);
}

void TabButton::Draw(ScreenSurface, const Rect& rect) {
    const Subtexture& cap = GetSubtexture(m_CapId);
    const Subtexture& bar = GetSubtexture(m_BarId);
    const int32_t x = rect.x, y = rect.y, w = rect.w;
    DrawHelper::DrawSubtexture(cap, 0, kWhite, x, y);
    // The bar fills the space between the left cap and its mirrored copy. With a width of 100 and
    // caps of 8, it starts at x + 8, is 84 wide, and the right cap starts at x + 92.
    DrawHelper::DrawSubtextureScaled(bar, 0, kWhite, x + cap.w, y, w - 2 * cap.w, cap.h);
    DrawHelper::DrawSubtexture(cap, FLIP_HORIZONTAL, kWhite, x + w - cap.w, y);
    DrawHelper::DrawText(g_pTitleFont, m_Label, x + cap.w, y + 2, w - 2 * cap.w, cap.h - 4,
                         m_Selected ? kWhite : kUnselectedText, TEXT_CENTER | TEXT_VCENTER);
}

// ---------------------------------------------------------------------------
// TabHeader

TabHeader::TabHeader(Widget* parent, uint32_t flags, const Rect* rect, int32_t commandId, int32_t headerParameter)
    : Widget(parent, flags, rect), m_CommandId(commandId), m_HeaderParameter(headerParameter) {}

Widget* TabHeader::GetTab(int32_t index) const {
    return index >= 0 && index < m_Count ? m_Tabs[index].Get() : nullptr;
}

// Has no bounds check: callers test m_Count against MAX_TABS first.
void TabHeader::Append(Widget* tab, int32_t page) {
    m_Tabs[m_Count].Set(tab);
    m_Pages[m_Count] = page;
    ++m_Count;
}

void TabHeader::FinishAdd(int32_t page) {
    WidgetWatch alive(this);
    // The first tab is selected at once, which notifies the parent and may end this header's life.
    // Later tabs leave the selection alone, and the selected tab is raised again above the new
    // one.
    if (m_Count == 1) {
        SelectTab(page);
        if (!alive.Get()) return;
    } else if (Widget* selected = m_Selected.Get()) {
        selected->BringToFront();
    }
    Layout(GetRect());
}

bool TabHeader::AddTab(const char* label, int32_t page) {
    if (m_Count >= MAX_TABS) {
        ReportFull(__LINE__, "TabHeader::AddTab: MAX_TABS exceeded (%i)\n");
        return false;
    }
    Append(new TabButton(this, label, page), page);
    FinishAdd(page);
    return true;
}

void TabHeader::RemoveAllTabs() {
    for (int32_t i = 0; i < m_Count; ++i) {
        Widget* tab = m_Tabs[i].Get();
        // The watch is emptied before the delete. The parent gets no notification about the lost
        // selection, so an owner that remembers a page must reset it itself, as RemoveAllPages
        // does.
        m_Tabs[i].Set(nullptr);
        delete tab;
    }
    m_Count = 0;
    m_Selected.Set(nullptr);
    Layout(GetRect());
}

// Returns the tab's index, not its page id, or -1. Tabs whose widget is gone are passed over, and
// with duplicate ids the first one wins.
int32_t TabHeader::FindTab(int32_t page) {
    for (int32_t i = 0; i < m_Count; ++i)
        if (m_Tabs[i].Get() && m_Pages[i] == page) return i;
    return -1;
}

int32_t TabHeader::GetSelectedPage() {
    const Widget* selected = m_Selected.Get();
    for (int32_t i = 0; selected && i < m_Count; ++i)
        if (m_Tabs[i].Get() == selected) return m_Pages[i];
    return -1;
}

const char* TabHeader::GetTabLabel(int32_t page) {
    const int32_t index = FindTab(page);
    return index < 0 ? nullptr : static_cast<TabButton*>(m_Tabs[index].Get())->GetLabel();
}

int32_t TabHeader::GetTabCount() { return m_Count; }

// pushButtons must match the kind of widget the header made, because the casts are unchecked. An
// unknown page returns false and leaves the old selection in place.
bool TabHeader::Select(int32_t page, bool pushButtons) {
    const int32_t index = FindTab(page);
    if (index < 0) return false;
    Widget* tab = m_Tabs[index].Get();
    // The old tab is cleared before the new one is marked, so selecting the current tab again
    // still leaves it marked.
    if (Widget* old = m_Selected.Get()) {
        if (pushButtons)
            static_cast<PushButton*>(old)->SetChecked(false);
        else
            static_cast<TabButton*>(old)->SetSelected(false);
    }
    if (pushButtons) {
        static_cast<PushButton*>(tab)->SetChecked(true);
    } else {
        static_cast<TabButton*>(tab)->SetSelected(true);
        tab->BringToFront();
    }
    // Stored before the notification, so a handler that asks for the selected page gets the new
    // one.
    m_Selected.Set(tab);
    NotifyParent(m_CommandId, page);
    return true;
}

bool TabHeader::SelectTab(int32_t page) { return Select(page, false); }

int32_t TabHeader::GetHeaderHeight() { return GetSubtexture(SUB_TAB_FRONT_CAP).h; }

void TabHeader::Layout(const Rect& rect) {
    const int32_t n = m_Count;
    if (n <= 0) return;
    // One pixel stays free at either end, and the last tab takes the rounding remainder. With x =
    // 0, a width of 102 and three tabs, width is 33, the tabs start at 1, 34 and 67, and the last
    // is 34 wide.
    const int32_t width = (rect.w - 2) / n;
    for (int32_t i = 0; i < n; ++i) {
        Widget* tab = m_Tabs[i].Get();
        if (!tab) continue;
        const int32_t x = rect.x + 1 + i * width;
        const int32_t w = i == n - 1 ? rect.x + rect.w - 1 - x : width;
        tab->SetRect(Rect{x, rect.y, w, rect.h});
    }
}

int32_t TabHeader::OnNotify(int32_t code, intptr_t) {
    // A click on the selected tab does nothing. SelectTab is overridden by PBTabHeader, so this
    // handler serves both kinds of header.
    if (code != GetSelectedPage()) SelectTab(code);
    return 1;
}

// ---------------------------------------------------------------------------
// PBTabHeader

PBTabHeader::PBTabHeader(Widget* parent, uint32_t flags, const Rect* rect, int32_t commandId,
                         int32_t headerParameter)
    : TabHeader(parent, flags, rect, commandId, headerParameter) {}

bool PBTabHeader::AddTab(const char* label, int32_t page) {
    if (m_Count >= MAX_TABS) {
        ReportFull(__LINE__, "PBTabHeader::AddTab: MAX_TABS exceeded (%i)\n");
        return false;
    }
    char caption[64];
    CopyLabel(caption, label);
    Append(new PushButton(this, page, WIDGET_VISIBLE | WIDGET_ENABLED, caption, &GetCentredButtonStyle(), nullptr),
           page);
    FinishAdd(page);
    return true;
}

const char* PBTabHeader::GetTabLabel(int32_t page) {
    const int32_t index = FindTab(page);
    return index < 0 ? nullptr : static_cast<PushButton*>(m_Tabs[index].Get())->GetCaption();
}

bool PBTabHeader::SelectTab(int32_t page) { return Select(page, true); }

int32_t PBTabHeader::GetHeaderHeight() { return TitleHeight() + 10; }

void PBTabHeader::Layout(const Rect& rect) {
    const int32_t n = m_Count;
    if (n <= 0) return;
    // m is the margin on both sides of a button. With x = 0, a width of 310, three tabs and m = 4,
    // the column is 103, the buttons start at 4, 107 and 210, and their widths are 95, 95 and 96.
    const int32_t column = rect.w / n, height = TitleHeight() + 2, m = m_HeaderParameter;
    const int32_t top = rect.y + rect.h / 2 - height / 2;
    for (int32_t i = 0; i < n; ++i) {
        Widget* tab = m_Tabs[i].Get();
        if (!tab) continue;
        const int32_t x = rect.x + i * column + m;
        const int32_t w = i == n - 1 ? rect.x + rect.w - m - x : column - 2 * m;
        tab->SetRect(Rect{x, top, w, height});
    }
}

// ---------------------------------------------------------------------------
// TabContainer

TabContainer::TabContainer(Widget* parent, int32_t commandId, uint32_t flags, uint32_t styleFlags,
                           int32_t headerParameter, const Rect* rect)
    : Widget(parent, flags, rect), m_CommandId(commandId), m_StyleFlags(styleFlags) {
    // Either header gets command id 0, the code OnNotify looks for. It is made without
    // WIDGET_VISIBLE, so the strip stays hidden until ApplyStripRule shows it.
    if (styleFlags & TABS_PUSH_BUTTONS)
        m_Header.Set(new PBTabHeader(this, 0, nullptr, 0, headerParameter));
    else
        m_Header.Set(new TabHeader(this, 0, nullptr, 0, headerParameter));
    ApplyStripRule();
    // The base constructor cannot reach this class's Layout, so the rect is applied again now that
    // the header exists.
    if (rect) SetRect(*rect);
}

void TabContainer::ApplyStripRule() {
    TabHeader* header = GetHeader();
    if (!header) return;
    // With TABS_HIDE_SINGLE the strip needs at least two tabs; without it the strip shows even
    // when empty.
    const bool want = !(m_StyleFlags & TABS_HIDE_SINGLE) || header->GetTabCount() > 1;
    const bool shown = (header->GetFlags() & WIDGET_VISIBLE) != 0;
    if (want == shown) return;
    if (want)
        header->Show();
    else
        header->Hide();
    // Showing or hiding the strip changes the height left for the body, so the areas are worked
    // out again.
    SetRect(GetRect());
}

void TabContainer::Layout(const Rect& rect) {
    TabHeader* header = GetHeader();
    // A hidden strip takes no height. For a 400 by 300 rect at the origin, a strip of 24, a framed
    // style and a screen 800 wide, the body is 400 by 276 at (0, 24), and the inset of 7 gives a
    // client area of 386 by 262 at (7, 31).
    const int32_t strip = header && (header->GetFlags() & WIDGET_VISIBLE) ? header->GetHeaderHeight() : 0;
    m_BodyRect = Rect{rect.x, rect.y + strip, rect.w, rect.h - strip};
    int32_t inset = g_GuiCanvas.screenWidth < 1024 ? 6 : 10;
    if (m_StyleFlags & TABS_FRAMED) ++inset;
    m_ClientRect = Rect{m_BodyRect.x + inset, m_BodyRect.y + inset, m_BodyRect.w - 2 * inset, m_BodyRect.h - 2 * inset};
    if (header) header->SetRect(Rect{rect.x, rect.y, rect.w, strip});
}

void TabContainer::Draw(ScreenSurface, const Rect&) {
    const Rect& b = m_BodyRect;
    // A background of 0 means no fill.
    if (m_Background) DrawHelper::FillRectSolid(b.x, b.y, b.w, b.h, m_Background);
    if (!(m_StyleFlags & TABS_FRAMED)) return;
    const int32_t k = g_GuiCanvas.screenWidth < 1024 ? 3 : 5;
    const int32_t left = b.x, right = b.x + b.w - 1, bottom = b.y + b.h - 1;
    // The side lines begin k pixels above the body, and no line is drawn along the top edge.
    DrawHelper::MoveTo(left, b.y - k);
    DrawHelper::LineTo(left, bottom, kFrameLine);
    DrawHelper::LineTo(right, bottom, kFrameLine);
    DrawHelper::MoveTo(right, b.y - k);
    DrawHelper::LineTo(right, bottom, kFrameLine);
}

int32_t TabContainer::OnNotify(int32_t code, intptr_t argument) {
    if (code == 0) SelectPage(static_cast<int32_t>(argument));
    return 1;
}

bool TabContainer::AddTab(const char* label, int32_t page) {
    TabHeader* header = GetHeader();
    if (!header) return false;
    // Adding the first tab selects it, and that comes back through OnNotify before AddTab returns.
    WidgetWatch alive(this);
    const bool added = header->AddTab(label, page);
    if (alive.Get()) ApplyStripRule();
    return added;
}

void TabContainer::RemoveAllTabs() {
    if (TabHeader* header = GetHeader()) header->RemoveAllTabs();
    ApplyStripRule();
}

// ---------------------------------------------------------------------------
// TabFolder

TabFolder::TabFolder(Widget* parent, int32_t commandId, uint32_t flags, uint32_t styleFlags, int32_t headerParameter,
                     const Rect* rect)
    : TabContainer(parent, commandId, flags, styleFlags, headerParameter, rect) {}

Widget* TabFolder::GetPage(int32_t index) const {
    return index >= 0 && index < MAX_TABS ? m_Pages[index].Get() : nullptr;
}

void TabFolder::Layout(const Rect& rect) {
    TabContainer::Layout(rect);
    // Hidden pages are sized too, so they already fit when they are shown.
    for (WidgetWatch& page : m_Pages)
        if (Widget* widget = page.Get()) widget->SetRect(m_ClientRect);
}

// A tab without a page would shift the index shared by m_Pages and the header, so folders accept
// tabs through AddPage instead.
bool TabFolder::AddTab(const char*, int32_t) {
    g_pEngine->SetErrorLocation(kSource, __LINE__);
    g_pEngine->ReportError(kOwner, "TabFolder::AddTab: must not be invoked\n");
    return false;
}

// Takes over the page: when it cannot be added it is deleted here, so the caller must not use the
// pointer after false.
bool TabFolder::AddPage(Widget* page, const char* label, int32_t id) {
    TabHeader* header = GetHeader();
    const int32_t index = header ? header->GetTabCount() : MAX_TABS;
    if (index >= MAX_TABS) {
        ReportFull(__LINE__, "TabFolder::AddPage: TabHeader::MAX_TABS pages exceeded (%i)");
        delete page;
        return false;
    }
    // Stored before the tab is added, because the first tab is selected inside AddTab and
    // SelectPage must already find its page.
    m_Pages[index].Set(page);
    WidgetWatch alive(this);
    if (!header->AddTab(label, id)) {
        // If the folder died during the call, its members and the page pointer are left alone.
        if (!alive.Get()) return false;
        m_Pages[index].Set(nullptr);
        delete page;
        return false;
    }
    if (!alive.Get()) return true;
    ApplyStripRule();
    // Read back through the watch, since the page may have been deleted while its tab was being
    // selected.
    if (Widget* added = m_Pages[index].Get()) added->SetRect(m_ClientRect);
    return true;
}

void TabFolder::SelectPage(int32_t id) {
    TabHeader* header = GetHeader();
    WidgetManager* manager = WidgetManager::Get();
    WidgetWatch alive(this);
    // The old page is hidden and gives up the focus before the new one is shown and takes it. Any
    // of these calls may run code that deletes the folder, hence the test after each.
    if (header && m_SelectedPage != -1) {
        const int32_t index = header->FindTab(m_SelectedPage);
        if (Widget* old = GetPage(index)) {
            old->Hide();
            if (!alive.Get()) return;
            if (manager && manager->GetFocus() == old) manager->SetFocus(nullptr);
            if (!alive.Get()) return;
        }
    }
    // For an unknown id FindTab gives -1 and GetPage null, so nothing is shown, yet the id is
    // still stored below.
    if (Widget* page = header ? GetPage(header->FindTab(id)) : nullptr) {
        page->Show();
        if (!alive.Get()) return;
        if (manager) manager->SetFocus(page);
        if (!alive.Get()) return;
    }
    m_SelectedPage = id;
}

void TabFolder::RemoveAllPages() {
    if (TabHeader* header = GetHeader()) header->RemoveAllTabs();
    ApplyStripRule();
    for (WidgetWatch& page : m_Pages) {
        Widget* widget = page.Get();
        // The slot is emptied before its widget is deleted, so code run by the destructor finds no
        // page there.
        page.Set(nullptr);
        delete widget;
    }
    // Back to no selection, so the next SelectPage has no old page to hide.
    m_SelectedPage = -1;
}
