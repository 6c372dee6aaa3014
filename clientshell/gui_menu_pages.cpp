/*
 * Lays out and draws the menu's read-only pages and runs the blinking countdown. Texts go from
 * string handles into text widgets, and Layout then splits the page's rect between those widgets
 * and the pictures. The two briefing pages share LayoutBriefing, which measures the captions, so a
 * caption's text has to be set before the rect is applied; setting a page's own rect again repeats
 * that step. Pictures are not widgets: Draw paints them into the rects that Layout stored. A
 * static pointer leads the message of the day to the page that registered itself in its
 * constructor.
 */
#include "clientshell/gui_menu_pages.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "clientshell/gui_font.h"
#include "clientshell/gui_list.h"
#include "clientshell/gui_resources.h"
#include "clientshell/gui_static.h"
#include "clientshell/seam_trace.h"
#include "common/client_scenario.h"
#include "common/engine_binding.h"

namespace {

constexpr const char* kOwner = "menu";
constexpr int32_t kIdsMotdTitle = 1773;
constexpr uint32_t kWhite = 0xffffffffu;
// Where a picture is missing: a faint box.
constexpr uint32_t kMissingPicture = 0x10000000u;

// The page that takes the server's message of the day.
MotdPage* s_pMotdPage = nullptr;

bool SmallScreen() { return g_GuiCanvas.screenWidth < 1024; }

// A null handle, a missing engine and a null text all come back as an empty string, so callers may
// read the first character without a test, as Refresh does.
const char* HandleText(StringHandle handle) {
    const char* text = handle && g_pEngine ? g_pEngine->GetHStringText(handle) : nullptr;
    return text ? text : "";
}

void DrawPicture(TextureHandle picture, const Rect& at) {
    if (picture)
        DrawHelper::DrawTexture(picture, at.x, at.y, at.w, at.h, 0, kWhite);
    else
        DrawHelper::FillRect(at.x, at.y, at.w, at.h, kMissingPicture, kMissingPicture);
}

// Whole seconds of a remaining time; a time past any clock (or not a number) holds.
int32_t WholeSeconds(float remaining) {
    // The test is negated because a NaN fails every ordered comparison and so lands on 0 with the
    // negatives. Fractions are cut: 0.9 seconds left already counts as 0. The cap below keeps the
    // cast within int32_t's range.
    if (!(remaining > 0.0f)) return 0;
    return remaining >= 2.0e9f ? 2000000000 : static_cast<int32_t>(remaining);
}

}  // namespace

// ---------------------------------------------------------------------------
// CountdownTimer

void CountdownTimer::Start(float seconds) { m_EndTime = g_pEngine->GetTime() + seconds; }

// Blinking works on whole seconds: above 30 the colour is steady white, and in the last fraction
// of a second it is already steady red, though m_Remaining is not yet 0.
void CountdownTimer::Update() {
    const float now = g_pEngine->GetTime();
    m_Remaining = now >= m_EndTime ? 0.0f : m_EndTime - now;
    const int32_t s = WholeSeconds(m_Remaining);
    if (s == 0) {
        m_BlinkOn = 0;
        return;
    }
    if (s > 30) {
        m_BlinkOn = 1;
        return;
    }
    // The pace steps up at 20, 10, 5 and 2 whole seconds: with 12 left the colour flips after 0.4
    // s, with 4 left after 0.1 s. One Update flips it at most once, so frames longer than the
    // interval slow the blink.
    const float interval = s <= 2 ? 0.05f : s <= 5 ? 0.1f : s <= 10 ? 0.2f : s <= 20 ? 0.4f : 0.8f;
    if (m_LastBlink.Since(now) > interval) {
        m_BlinkOn = !m_BlinkOn;
        m_LastBlink.Set(now);
    }
}

// Shows what the last Update stored and reads no clock, so Update has to run first for a current
// time and colour.
void CountdownTimer::Draw(const Rect& rect, uint8_t alpha) {
    const int32_t s = WholeSeconds(m_Remaining);
    char text[16];
    // "%2i:%02i" of the minutes (at most 99) and seconds, written by hand each frame.
    const int32_t minutes = std::min(s / 60, 99), seconds = s % 60;
    // 125 seconds give 2 and 5, written as " 2:05" with a blank for the missing tens digit. Only
    // the minutes are capped: 6001 seconds show as 99:01.
    const char digits[] = {minutes >= 10 ? static_cast<char>('0' + minutes / 10) : ' ',
                           static_cast<char>('0' + minutes % 10), ':', static_cast<char>('0' + seconds / 10),
                           static_cast<char>('0' + seconds % 10), '\0'};
    std::memcpy(text, digits, sizeof(digits));
    const uint32_t colour = (static_cast<uint32_t>(alpha) << 24) | (m_BlinkOn ? 0xffffffu : 0xff0000u);
    DrawHelper::DrawText(g_pBodyFont, text, rect.x, rect.y, rect.w, rect.h, colour, TEXT_CENTER | TEXT_VCENTER);
}

// ---------------------------------------------------------------------------
// MotdPage

MotdPage::MotdPage(Widget* parent, uint32_t flags, const Rect* rect)
    : Widget(parent, flags, nullptr), m_Title(g_pEngine ? g_pEngine->LoadStringId(kIdsMotdTitle) : nullptr) {
    m_Text = new TextView(this, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr);
    // The first page built takes the messages; a later one does not replace it while it lives.
    if (!s_pMotdPage) s_pMotdPage = this;
    // The base is given a null rect and the real one is set here, last: Layout places the
    // children, and a virtual call from the base constructor would not reach this class.
    if (rect) SetRect(*rect);
}

MotdPage::~MotdPage() {
    // Destroying a page that is not the registered one must leave the pointer alone, or messages
    // would stop reaching the page still in use.
    if (s_pMotdPage == this) s_pMotdPage = nullptr;
}

void MotdPage::SetText(const char* text) {
    ClientSeamTracef("MotdPage::SetText %s", text ? text : "");
    // With no page registered the text is dropped, not kept for a page built later.
    if (s_pMotdPage) s_pMotdPage->ShowText(text);
}

void MotdPage::ShowText(const char* text) {
    if (m_Text) m_Text->SetText(text ? text : "");
}

void MotdPage::Layout(const Rect& rect) {
    // On a 1024 by 768 canvas both inset and gap are 16. The text runs from one gap under the
    // title to one gap above the frame's inner edge; a page too low for that gives it height 0,
    // not a negative one.
    const int32_t inset = g_GuiCanvas.width * 16 / 1024, gap = g_GuiCanvas.height / 48;
    const int32_t titleHeight = g_pTitleFont ? g_pTitleFont->GetHeight() : 0;
    m_TitleRect = Rect{rect.x + inset, rect.y + gap, std::max(0, rect.w - 2 * inset), titleHeight};
    const Rect inner = m_Frame.GetInnerRect(rect);
    const int32_t top = m_TitleRect.y + m_TitleRect.h + gap;
    const int32_t bottom = inner.y + inner.h - gap;
    if (m_Text) m_Text->SetRect(Rect{m_TitleRect.x, top, m_TitleRect.w, std::max(0, bottom - top)});
}

// The scan lines go over the whole rect; the frame is drawn last, over their edges.
void MotdPage::Draw(ScreenSurface, const Rect& rect) {
    if (TextureHandle scanline = GetGuiTexture(GUITEX_SCANLINE))
        DrawHelper::DrawTextureAt(scanline, rect.x, rect.y, rect.w, rect.h, 0);
    DrawHelper::DrawText(g_pTitleFont, m_Title.Text(), m_TitleRect.x, m_TitleRect.y, m_TitleRect.w, m_TitleRect.h,
                         kWhite, TEXT_CENTER | TEXT_VCENTER);
    m_Frame.Draw(rect);
}

// ---------------------------------------------------------------------------
// Briefings

BriefingLayout LayoutBriefing(const Rect& page, const TextBlock* caption1, const TextBlock* caption2) {
    // On a small screen a page 640 wide leaves 640 - 48 - 128 = 464 for the text; the pictures
    // start at 496 and end at 624, one margin short of the edge. On a page too narrow the text
    // shrinks to 0 and the pictures keep their size.
    const bool small = SmallScreen();
    const int32_t p = small ? 128 : 256, m = small ? 16 : 26;
    BriefingLayout out;
    const int32_t textWidth = std::max(0, page.w - 3 * m - p);
    out.text = Rect{page.x + m, page.y + m, textWidth, std::max(0, page.h - m)};
    const int32_t x = page.x + 2 * m + textWidth;
    out.picture1 = Rect{x, page.y + m, p, p};
    out.caption1 = Rect{x, out.picture1.y + p + m / 4, p, caption1 ? caption1->GetHeightAtWidth(p) : 0};
    // The second picture hangs below the first caption's measured height, so a longer caption
    // pushes it and its own caption down.
    out.picture2 = Rect{x, out.caption1.y + out.caption1.h + m, p, p};
    out.caption2 = Rect{x, out.picture2.y + p + m / 4, p, caption2 ? caption2->GetHeightAtWidth(p) : 0};
    return out;
}

namespace {
void ApplyBriefing(const BriefingLayout& layout, TextBlock* text, TextBlock* caption1, TextBlock* caption2) {
    text->SetRect(layout.text);
    caption1->SetRect(layout.caption1);
    caption2->SetRect(layout.caption2);
}
}  // namespace

ScenarioBriefPage::ScenarioBriefPage(Widget* parent, uint32_t flags, const Rect* rect)
    : Widget(parent, flags, nullptr),
      m_Text(new TextBlock(this, WIDGET_VISIBLE, nullptr)),
      m_Caption1(new TextBlock(this, WIDGET_VISIBLE, nullptr)),
      m_Caption2(new TextBlock(this, WIDGET_VISIBLE, nullptr)) {
    if (rect) SetRect(*rect);
}

void ScenarioBriefPage::Refresh() {
    const char* paragraphs[3] = {HandleText(g_ClientScenario.m_hDescriptionPara1),
                                 HandleText(g_ClientScenario.m_hDescriptionPara2),
                                 HandleText(g_ClientScenario.m_hDescriptionPara3)};
    // A blank line follows each of the first two paragraphs only if it has text: with the second
    // one empty, the first and third stand one blank line apart, not two.
    std::string joined = paragraphs[0];
    if (*paragraphs[0]) joined += "\n\n";
    joined += paragraphs[1];
    if (*paragraphs[1]) joined += "\n\n";
    joined += paragraphs[2];
    m_Text->SetText(joined.c_str(), kWhite);
    m_Caption1->SetText("", kWhite);
    m_Caption2->SetText("", kWhite);
}

void ScenarioBriefPage::Layout(const Rect& rect) {
    m_Layout = LayoutBriefing(rect, m_Caption1, m_Caption2);
    ApplyBriefing(m_Layout, m_Text, m_Caption1, m_Caption2);
}

// The second picture area stays empty here.
void ScenarioBriefPage::Draw(ScreenSurface, const Rect&) { DrawPicture(g_ClientScenario.m_hSatImage, m_Layout.picture1); }

void ScenarioBriefPage::OnFlagsChanged(uint32_t setBits, uint32_t) {
    // Becoming visible lays the page out again, so the captions are measured with the texts they
    // have by then.
    if (setBits & WIDGET_VISIBLE) SetRect(GetRect());
}

TeamBriefWidget::TeamBriefWidget(Widget* parent, uint32_t flags, const Rect* rect)
    : Widget(parent, flags, nullptr),
      m_Text(new TextBlock(this, WIDGET_VISIBLE, nullptr)),
      m_Caption1(new TextBlock(this, WIDGET_VISIBLE, nullptr)),
      m_Caption2(new TextBlock(this, WIDGET_VISIBLE, nullptr)) {
    if (rect) SetRect(*rect);
}

// m_Team is what GetPicture looks up, so it changes together with the texts; an unknown team
// resets it to -1 and the diagrams vanish as well.
void TeamBriefWidget::UpdateBriefing(int32_t team) {
    m_Text->SetText("", kWhite);
    const ClientTeam* record = g_ClientTeamManager.FindTeam(team);
    if (!record) {
        g_pEngine->SetErrorLocation("InGameMenu", __LINE__);
        g_pEngine->ReportError(kOwner, "TeamBriefWidget::UpdateBriefing: null team\n");
        // Nothing of the team before stays under the emptied text.
        m_Team = -1;
        m_Caption1->SetText("", kWhite);
        m_Caption2->SetText("", kWhite);
        SetRect(GetRect());
        return;
    }
    m_Team = team;
    m_Text->SetText(HandleText(record->m_hBriefing), kWhite);
    m_Caption1->SetText(HandleText(record->m_hCaption1), kWhite);
    m_Caption2->SetText(HandleText(record->m_hCaption2), kWhite);
    // The captions' heights follow their texts, also while the page is on screen.
    SetRect(GetRect());
}

// The team is kept by number and looked up on each call, so a record that has gone yields null and
// DrawPicture paints its faint box. An index other than 0 means the second diagram.
TextureHandle TeamBriefWidget::GetPicture(int32_t index) const {
    if (m_Team < 0) return nullptr;
    const ClientTeam* record = g_ClientTeamManager.FindTeam(m_Team);
    if (!record) return nullptr;
    return index == 0 ? record->m_hDiagram1 : record->m_hDiagram2;
}

void TeamBriefWidget::Layout(const Rect& rect) {
    m_Layout = LayoutBriefing(rect, m_Caption1, m_Caption2);
    ApplyBriefing(m_Layout, m_Text, m_Caption1, m_Caption2);
}

void TeamBriefWidget::Draw(ScreenSurface, const Rect&) {
    DrawPicture(GetPicture(0), m_Layout.picture1);
    DrawPicture(GetPicture(1), m_Layout.picture2);
}

void TeamBriefWidget::OnFlagsChanged(uint32_t setBits, uint32_t) {
    if (setBits & WIDGET_VISIBLE) SetRect(GetRect());
}

// ---------------------------------------------------------------------------
// TitlePage

void TitlePage::Draw(ScreenSurface, const Rect& rect) {
    // The second half starts exactly one width of the first to the right. Only the rect's corner
    // counts; its size does not scale the logo.
    const Subtexture& a = GetSubtexture(SUB_KNTITLE_A);
    DrawHelper::DrawSubtexture(a, 0, kWhite, rect.x, rect.y);
    DrawHelper::DrawSubtexture(GetSubtexture(SUB_KNTITLE_B), 0, kWhite, rect.x + a.w, rect.y);
}
