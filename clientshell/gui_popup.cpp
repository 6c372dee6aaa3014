// The pop-up menu.
#include "clientshell/gui_popup.h"

#include <cstring>

#include "clientshell/draw_helper.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_resources.h"
#include "clientshell/kn_sound.h"
#include "common/engine_binding.h"

namespace {

// Runs a modal text menu that stays hidden between uses. Open sizes the widget to its items and
// takes the default focus, the focus and the capture from WidgetManager; a press starts tracking,
// moves shift the highlight, and the release closes the menu before the chosen value goes to the
// parent. m_State carries the gesture between the mouse handlers: kHeld records the press,
// kTracking says that moves and the release count. Items belong in place before Open, which is
// where they are measured.
constexpr const char* kSource = "clientshell\\gui_widgetlib";
constexpr const char* kOwner = "client";

constexpr int32_t kKeyEscape = 27;
constexpr int32_t kSoundAccept = 28;
constexpr int32_t kSoundEnter = 60;
constexpr int32_t kStartWidth = 280;
constexpr int32_t kMinTextWidth = 32;

constexpr uint32_t kBorder = 0xff2e2e2eu;
constexpr uint32_t kFill = 0xff3a7ba8u;
constexpr uint32_t kHighlight = 0xff458fb4u;
constexpr uint32_t kWhite = 0xffffffffu;
// One set for both directions: Open sets exactly these flags and Close clears them.
constexpr uint32_t kOpenFlags = WIDGET_VISIBLE | WIDGET_ENABLED | WIDGET_MOUSEMOVE_AFTER;

void CopyText(char* out, const char* text) {
    std::strncpy(out, text ? text : "", PopupMenu::kTextLength - 1);
    out[PopupMenu::kTextLength - 1] = '\0';
}

int32_t FontHeight() { return g_pBodyFont ? g_pBodyFont->GetHeight() : 0; }

// Keeps [start, start + size) on [0, limit) where it can.
int32_t Clamp(int32_t start, int32_t size, int32_t limit) {
    // The far edge is tested first: a menu 108 wide opened at 600 on a screen 640 wide moves to
    // 532.
    if (start + size >= limit) return limit - size;
    return start < 0 ? 0 : start;
}

}  // namespace

PopupMenu::PopupMenu(Widget* parent, int32_t commandId, const char* title)
    : Widget(parent, 0, nullptr), m_CommandId(commandId) {
    SetRect(Rect{0, 0, kStartWidth, 0});
    SetTitle(title);
}

void PopupMenu::SetTitle(const char* text) { CopyText(m_Title, text); }

bool PopupMenu::AddItem(const char* text, uint32_t value) {
    if (m_Count >= kMaxItems) {
        g_pEngine->SetErrorLocation(kSource, __LINE__);
        g_pEngine->ReportError(kOwner, "PopupMenu::AddItem: MAX_ITEMS exceeded (%i): Tried to add { \"%s\", %u }\n",
                               kMaxItems, text ? text : "", value);
        return false;
    }
    CopyText(m_Items[m_Count], text);
    m_Values[m_Count] = value;
    ++m_Count;
    return true;
}

int32_t PopupMenu::TitleHeight() const { return m_Title[0] ? FontHeight() + 4 : 0; }
// The added 2 keeps the height above zero even without a font, and ItemAt divides by it.
int32_t PopupMenu::RowHeight() const { return FontHeight() + 2; }

void PopupMenu::Open(int32_t x, int32_t y) {
    WidgetManager* manager = WidgetManager::Get();
    SetFlags(kOpenFlags, 0);
    if (manager) {
        // Opened again while open: the saved default stays the one from before.
        if (manager->GetDefaultFocus() != this) m_SavedDefault.Set(manager->GetDefaultFocus());
        manager->SetDefaultFocus(this);
        manager->SetFocus(this);
        manager->SetCapture(this);
    }
    BringToFront();

    int32_t textWidth = kMinTextWidth;
    for (int32_t i = 0; i < m_Count; ++i) {
        const int32_t width = g_pBodyFont ? g_pBodyFont->GetTextWidth(m_Items[i]) : 0;
        if (width > textWidth) textWidth = width;
    }
    const int32_t width = textWidth + 8;
    // With a font height of 12, a title and three items this is 16 + 14 * 3 + 2 = 60; the last 2
    // leave a pixel above and below the rows.
    const int32_t height = TitleHeight() + RowHeight() * m_Count + 2;
    SetRect(Rect{Clamp(x, width, g_GuiCanvas.screenWidth), Clamp(y, height, g_GuiCanvas.screenHeight), width, height});
}

// Tracking ends with the menu, so a release after Escape chooses nothing.
void PopupMenu::Close() {
    m_State &= ~(kTracking | kHeld);
    SetFlags(0, kOpenFlags);
    WidgetManager* manager = WidgetManager::Get();
    if (!manager) return;
    Widget* saved = m_SavedDefault.Get();
    m_SavedDefault.Set(nullptr);
    // One hidden meanwhile (a dialog closed under the menu) would take every
    // click and key unseen.
    manager->SetDefaultFocus(saved && saved != this && saved->IsVisible() ? saved : manager);
    // Has to follow SetDefaultFocus, because it reads the restored default back.
    manager->SetFocus(manager->GetDefaultFocus());
    manager->SetCapture(nullptr);
}

int32_t PopupMenu::ItemAt(int32_t x, int32_t y) const {
    const Rect& r = GetRect();
    const int32_t top = r.y + TitleHeight();
    if (x < r.x || x >= r.x + r.w || y < top) return -1;
    // With rows 14 high, a point 30 below the top is in item 2; a point past the last row gives
    // -1.
    const int32_t item = (y - top) / RowHeight();
    return item < m_Count ? item : -1;
}

void PopupMenu::OnLButtonDown(int32_t, int32_t x, int32_t y) {
    m_State |= kTracking | kHeld;
    // A press off the rows stores -1, and the menu stays open until the release.
    m_Highlighted = ItemAt(x, y);
}

void PopupMenu::OnMouseMove(int32_t, int32_t x, int32_t y) {
    if (m_State & kTracking) m_Highlighted = ItemAt(x, y);
}

void PopupMenu::OnLButtonUp(int32_t, int32_t x, int32_t y) {
    // The pointer left during the drag, so this release only ends the gesture and the menu stays
    // open for another press.
    if (!(m_State & kTracking)) {
        m_State &= ~(kTracking | kHeld);
        return;
    }
    m_Highlighted = ItemAt(x, y);
    const int32_t chosen = m_Highlighted;
    WidgetWatch alive(this);
    // Closing comes before the notification, so a parent that opens the menu again from its
    // handler does not have that undone here. The watch covers a menu deleted during Close, after
    // which no member may be read.
    Close();
    if (!alive.Get() || chosen < 0) return;
    KnSound_PlayUISound(kSoundAccept);
    NotifyParent(m_CommandId, static_cast<intptr_t>(m_Values[chosen]));
}

int32_t PopupMenu::OnKeyDown(int32_t virtualKey) {
    if (virtualKey == kKeyEscape) Close();
    return 1;
}

void PopupMenu::OnMouseEnter() {
    // Coming back with the button still held resumes the drag that OnMouseLeave suspended.
    if (m_State & kHeld)
        m_State |= kTracking;
    else
        KnSound_PlayUISound(kSoundEnter);
}

void PopupMenu::OnMouseLeave() {
    // kHeld stays set, since OnMouseEnter needs it to tell a suspended drag from a plain entry.
    if (m_State & kHeld) m_State &= ~kTracking;
}

void PopupMenu::Draw(ScreenSurface, const Rect& r) {
    const int32_t fontHeight = FontHeight();
    const int32_t title = TitleHeight();
    const int32_t row = RowHeight();
    DrawHelper::FillRect(r.x, r.y, r.w, r.h, kBorder, kFill);
    if (m_Title[0]) {
        DrawHelper::FillRect(r.x, r.y + 1, r.w, title, 0, kBorder);
        DrawHelper::DrawText(g_pBodyFont, m_Title, r.x + 2, r.y + 2, r.w - 4, title - 2, kWhite, 0);
    }
    int32_t y = r.y + title + 1;
    for (int32_t i = 0; i < m_Count; ++i, y += row) {
        // m_Highlighted keeps its last value after Close, so the tracking bit decides whether it
        // is shown.
        if ((m_State & kTracking) && i == m_Highlighted) DrawHelper::FillRect(r.x + 1, y, r.w - 2, row, 0, kHighlight);
        DrawHelper::DrawText(g_pBodyFont, m_Items[i], r.x + 2, y + 1, r.w - 4, fontHeight, kWhite, 0);
    }
}
