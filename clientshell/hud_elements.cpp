/*
 * Gives HUD elements their dragging and draws health, money, ammunition, fire mode, countdowns,
 * icons and votes. Setters store state, Layout turns the element's rect into boxes and bar widths,
 * and Draw paints from those cached values, so a setter that changes a cached size must lay out
 * again. Money rolling, the draining heartbeat bar and the end of a vote are worked out in Draw
 * and need no separate tick. HudColour supplies the shared translucency, and the fire selector
 * asks the bullet column whether a weapon with bullets is up.
 */
#include "clientshell/hud_elements.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "clientshell/game_client_shell.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_playerhud.h"
#include "clientshell/hud_element_draw.h"
#include "clientshell/player_client.h"

// The low 24 bits must stay zero: Colour ORs an RGB into them, and a stray bit would tint the
// result.
uint32_t HudColour = 0xff000000u;
int32_t CrosshairVisible = 1;

using hud::Colour;
using hud::Now;
using hud::Res;

namespace {

constexpr const char* kOwner = "client";
constexpr uint32_t kPanel = 0xa0000000u;

}  // namespace

// ---------------------------------------------------------------------------
// The base: dragging while the layout is edited

HudElement::HudElement(Widget* parent) : Widget(parent, WIDGET_MOUSE_TRANSPARENT | WIDGET_NO_CLICK_FOCUS, nullptr) {}

// SetFlags takes the bits to set, then the bits to clear. An element has to stop being
// mouse-transparent before it can be grabbed.
void HudElement::SetEditable(bool on) {
    if (on) {
        SetFlags(0, WIDGET_MOUSE_TRANSPARENT);
        m_Editable |= 1;
    } else {
        SetFlags(WIDGET_MOUSE_TRANSPARENT, 0);
        m_Editable &= ~1u;
    }
}

// Fallback for elements without a size of their own.
void HudElement::GetSize(int32_t out[2]) { out[0] = out[1] = Res(65, 104); }

// Remembers where inside the element it was grabbed: pressing at 110 on an element at 100 stores
// 10, so moving the pointer to 150 puts the element at 140. WIDGET_MOUSEMOVE_AFTER doubles as the
// sign of a drag in progress, which the move and release handlers test. Capture keeps the mouse
// with this element during the drag.
void HudElement::OnLButtonDown(int32_t, int32_t x, int32_t y) {
    if (!IsEditable()) return;
    m_DragX = x - GetRect().x;
    m_DragY = y - GetRect().y;
    SetFlags(WIDGET_MOUSEMOVE_AFTER, 0);
    if (WidgetManager* manager = WidgetManager::Get()) manager->SetCapture(this);
}

void HudElement::MoveClamped(int32_t x, int32_t y) {
    Rect bounds{0, 0, g_GuiCanvas.screenWidth, g_GuiCanvas.screenHeight};
    if (GetParent()) bounds = GetParent()->GetRect();
    int32_t size[2];
    GetSize(size);
    // The lower bound wins when the element is larger than the bounds.
    x = std::max(bounds.x, std::min(x - m_DragX, bounds.x + bounds.w - size[0]));
    // An element 100 high within 600 can go down to 500. One 700 high would get -100 from the
    // inner limit, and the outer one lifts it back to 0.
    y = std::max(bounds.y, std::min(y - m_DragY, bounds.y + bounds.h - size[1]));
    SetPosition(x, y);
}

void HudElement::OnMouseMove(int32_t, int32_t x, int32_t y) {
    if (GetFlags() & WIDGET_MOUSEMOVE_AFTER) MoveClamped(x, y);
}

// The final position is applied before the drag flag goes. Capture is given up only while this
// element still holds it, so another widget's capture is not dropped.
void HudElement::OnLButtonUp(int32_t, int32_t x, int32_t y) {
    if (!(GetFlags() & WIDGET_MOUSEMOVE_AFTER)) return;
    MoveClamped(x, y);
    SetFlags(0, WIDGET_MOUSEMOVE_AFTER);
    WidgetManager* manager = WidgetManager::Get();
    if (manager && manager->GetCapture() == this) manager->SetCapture(nullptr);
}

void HudElement::DrawPanelBackground(const Rect& rect) {
    if (IsEditable()) DrawHelper::FillRect(rect.x, rect.y, rect.w, rect.h, kPanel, kPanel);
}

// ---------------------------------------------------------------------------
// Health

void HudHealth::Reset() {
    m_Health = 100.0f;
    // With health at 100 the heal-limit stretch comes out as zero whatever limit is still stored,
    // so laying out before the limit is reset does no harm.
    Layout(GetRect());
    m_Period = 0.0001f;
    m_HealLimit = 100.0f;
    m_BeatSeconds = 0.0f;
    m_BeatStart.Clear();
}

// Bar widths are cached, so a new value shows only after the layout has run again.
void HudHealth::SetHealth(float health) {
    m_Health = health;
    Layout(GetRect());
}

// Draw prints 0 and the heartbeat bar while this is on, whatever the health. The value is set to
// 100 underneath and stays there after switching off until SetHealth is called.
void HudHealth::SetFlatline(int32_t on) {
    m_Flatline = on;
    if (on) SetHealth(100.0f);
}

void HudHealth::SetHeartRate(float period) {
    // Draw divides by m_Period, so it is kept above zero. m_BeatSeconds keeps the period as given,
    // and a zero or negative one leaves the heartbeat bar empty.
    m_Period = std::max(period, 0.0001f);
    m_BeatSeconds = period;
    m_BeatStart.Set(Now());
}

void HudHealth::GetSize(int32_t out[2]) {
    out[0] = hud::Sub(SUB_HEALTH).w;
    out[1] = hud::Sub(SUB_HEALTH).h;
}

void HudHealth::Layout(const Rect& r) {
    m_NumberBox = hud::High() ? Rect{r.x + 3, r.y + 4, 31, 22} : Rect{r.x + 2, r.y + 2, 19, 14};
    m_BarX = m_NumberBox.x + m_NumberBox.w;
    m_BarY = m_NumberBox.y;
    m_BarHeight = m_NumberBox.h;
    m_BarFull = Res(106, 168);
    const float full = static_cast<float>(m_BarFull);
    m_HealthWidth = hud::TruncClamped(std::clamp(m_Health, 0.0f, 100.0f) * full * 0.01f, 0, m_BarFull);
    // Holds just the part between health and the heal limit, drawn to the right of the health bar.
    // In high resolution, health 50 and limit 75 give 84 and 126 - 84 = 42. A limit below the
    // health gives 0.
    m_LimitWidth = std::max(
        0, hud::TruncClamped(std::clamp(m_HealLimit, 0.0f, 100.0f) * full * 0.01f, 0, m_BarFull) - m_HealthWidth);
}

void HudHealth::Draw(ScreenSurface, const Rect& r) {
    const PlayerClient* player = g_pClientShell ? g_pClientShell->GetPlayerClient() : nullptr;
    const float limit = player ? player->GetHealLimit() : 100.0f;
    // The limit is polled each frame, but the layout is redone only when it changes.
    if (limit != m_HealLimit) {
        m_HealLimit = limit;
        Layout(r);
    }
    hud::DrawSub(SUB_HEALTH, r.x, r.y);
    DrawHelper::FillRect(m_BarX, m_BarY, m_BarFull, m_BarHeight, 0, Colour(0x285070));
    char text[16];
    if (m_Flatline) {
        hud::IntText(text, 0);
        // Each SetHeartRate starts the bar full and it drains over one period: 0.25 s into a 1 s
        // period, 0.75 of 168 leaves 126 pixels. It then stays empty until the next call.
        const float left = (m_BeatSeconds - m_BeatStart.Since(Now())) * static_cast<float>(m_BarFull) / m_Period;
        const int32_t w = hud::TruncClamped(left, 0, m_BarFull);
        if (w > 0)
            DrawHelper::FillRectGradient(m_BarX, m_BarY, w, m_BarHeight, Colour(0x800000), Colour(0x800000),
                                         Colour(0xff0000), Colour(0xff0000));
    } else {
        // The figure may go above 100 although the bar stops there. It is truncated, so 0.9 reads
        // as 0.
        hud::IntText(text, hud::TruncClamped(m_Health, 0, 999));
        if (m_HealthWidth > 0)
            DrawHelper::FillRectGradient(m_BarX, m_BarY, m_HealthWidth, m_BarHeight, Colour(0x002000),
                                         Colour(0x002000), Colour(0x00ff00), Colour(0x00ff00));
        if (m_LimitWidth > 0)
            DrawHelper::FillRectGradient(m_BarX + m_HealthWidth, m_BarY, m_LimitWidth, m_BarHeight, Colour(0x200000),
                                         Colour(0x200000), Colour(0x300000), Colour(0x300000));
    }
    DrawHelper::DrawText(g_pBodyFont, text, m_NumberBox.x, m_NumberBox.y, m_NumberBox.w, m_NumberBox.h,
                         Colour(0xffffff), hud::kTextCentred);
}

// ---------------------------------------------------------------------------
// Money

namespace {
int32_t Saturated(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}
// The cast keeps a character above 127 from becoming a negative index where char is signed.
int32_t CharWidth(const Font* font, char c) { return font ? font->GetCharWidth(static_cast<uint8_t>(c)) : 0; }
}  // namespace

void HudWallet::Reset() {
    m_Amount = 0;
    m_Pending = 0;
    m_LastChange.Clear();
}

// A pending change is dropped, not added on top, since the new amount replaces the whole sum.
void HudWallet::SetMoney(int32_t amount) {
    m_Amount = amount;
    m_Pending = 0;
}

// Changes gather in m_Pending and reach the amount later, in Draw. The lower limit stops them from
// taking more than is there: with 300 in hand, adding -500 leaves -300 pending. Each call restarts
// the one-second wait.
void HudWallet::AddMoney(int64_t delta) {
    m_Pending = Saturated(std::max<int64_t>(int64_t{m_Pending} + delta, -int64_t{m_Amount}));
    m_LastChange.Set(Now());
}

void HudWallet::GetSize(int32_t out[2]) {
    out[0] = hud::Sub(SUB_WALLET).w;
    out[1] = hud::Sub(SUB_WALLET).h;
}

void HudWallet::Layout(const Rect& r) {
    const bool high = hud::High();
    const int32_t m = high ? 5 : 3;
    const int32_t lineX = r.x + m + (high ? 3 : 2);
    const int32_t lineW = high ? 86 : 54;
    const int32_t dollarW = CharWidth(g_pBodyFont, '$') + 2;
    const int32_t signW = CharWidth(g_pBodyFont, '+') + 2;
    const int32_t y1 = r.y + (high ? 3 : 2), h1 = high ? 20 : 13;
    const int32_t y2 = r.y + (high ? 23 : 15), h2 = high ? 17 : 13;
    m_DollarBox = {lineX, y1, dollarW, h1};
    // The symbols take the width the font needs plus 2, and the figures get the rest of the line.
    m_AmountBox = {lineX + dollarW, y1, lineW - dollarW, h1};
    m_SignBox = {lineX, y2, signW, h2};
    m_ChangeBox = {lineX + signW, y2, lineW - signW, h2};
}

void HudWallet::Draw(ScreenSurface, const Rect& r) {
    if (m_Pending != 0 && m_LastChange.Since(Now()) >= 1.0f) {
        // Half of a change rolls in each frame; the last unit goes whole.
        const int32_t step = (m_Pending >= 2 || m_Pending < 0) ? (m_Pending >> 1) : m_Pending;
        // A pending 100 moves 50, 25, 12, 6, 3, 2, 1 and 1. Shifting 1 right gives 0 and would
        // never finish, hence the whole last unit. Negative values round down, so -5 moves -3, -1
        // and -1 and needs no special case.
        m_Amount = Saturated(std::max<int64_t>(0, int64_t{m_Amount} + step));
        m_Pending -= step;
    }
    TexturedRun run;
    hud::DrawSub(&run, SUB_WALLET, r.x, r.y);
    const uint32_t white = Colour(0xffffff);
    run.DrawText(g_pBodyFont, "$", m_DollarBox.x, m_DollarBox.y, m_DollarBox.w, m_DollarBox.h, white,
                 hud::kTextCentred);
    char text[16];
    hud::IntText(text, std::clamp(m_Amount, 0, 9999999));
    run.DrawText(g_pBodyFont, text, m_AmountBox.x, m_AmountBox.y, m_AmountBox.w, m_AmountBox.h, white,
                 hud::kTextRight);
    if (m_Pending == 0) return;
    // These colours carry full alpha, so a change stands out whatever the HUD's translucency.
    const uint32_t colour = m_Pending > 0 ? 0xff00ff00u : 0xffff0000u;
    run.DrawText(g_pBodyFont, m_Pending > 0 ? "+" : "-", m_SignBox.x, m_SignBox.y, m_SignBox.w, m_SignBox.h, colour,
                 hud::kTextCentred);
    // Widened before abs because the lowest 32-bit value has no positive counterpart. The cap
    // keeps the figure to seven digits.
    hud::IntText(text, static_cast<int32_t>(std::min<int64_t>(std::abs(int64_t{m_Pending}), 9999999)));
    run.DrawText(g_pBodyFont, text, m_ChangeBox.x, m_ChangeBox.y, m_ChangeBox.w, m_ChangeBox.h, colour,
                 hud::kTextRight);
}

// ---------------------------------------------------------------------------
// Ammunition count

void HudAmmoCount::Reset() {
    m_Type = kNoAmmo;
    // A negative count means not known yet, and Draw then leaves that figure out.
    m_Loaded = -1;
    m_Spare = -1;
    m_Name[0] = '\0';
}

// An unknown type becomes kNoAmmo, which hides the element, and a long name is cut to the buffer.
// The layout is redone because the icon's size and the presence of a name move things. Loaded and
// spare counts are kept.
void HudAmmoCount::SetAmmo(int32_t type, const char* name) {
    m_Type = type >= 0 && type < kNoAmmo ? type : kNoAmmo;
    std::snprintf(m_Name, sizeof(m_Name), "%s", name ? name : "");
    Layout(GetRect());
}

void HudAmmoCount::GetSize(int32_t out[2]) {
    out[0] = hud::Sub(SUB_AMMO_BG).w;
    out[1] = hud::Sub(SUB_AMMO_BG).h;
}

void HudAmmoCount::Layout(const Rect& r) {
    const int32_t t = g_pTitleFont ? g_pTitleFont->GetHeight() : 0;
    m_CountsBox = {r.x + 3, r.y + r.h - t - 5, r.w - 6, t + 2};
    // Without ammunition the first icon stands in, so the lookup stays within the run of icons.
    const Subtexture& icon = hud::Sub(SUB_AMMO_SMALL + (m_Type < kNoAmmo ? m_Type : 0));
    m_IconW = icon.w;
    m_IconH = icon.h;
    const int32_t nameH = m_Name[0] ? t + 2 : 0;
    m_IconX = r.x + 3 + (r.w - 6 - m_IconW) / 2;
    // Icon and name are centred as one block above the counts. With a height of 100 and a font
    // height of 16 the counts start at 79; a 30-pixel icon and an 18-pixel name then start at (79
    // - 48) / 2 = 15.
    m_IconY = r.y + (m_CountsBox.y - r.y - m_IconH - nameH) / 2;
    m_NameBox = {r.x + 3, m_IconY + m_IconH, r.w - 6, t + 2};
}

void HudAmmoCount::Draw(ScreenSurface, const Rect& r) {
    if (m_Type >= kNoAmmo) {
        DrawPanelBackground(r);
        // The background without contents appears only during layout editing, so the element can
        // be placed while no weapon is up.
        if (IsEditable()) hud::DrawSub(SUB_AMMO_BG, r.x, r.y);
        return;
    }
    const uint32_t white = Colour(0xffffff);
    TexturedRun run;
    hud::DrawSub(&run, SUB_AMMO_BG, r.x, r.y);
    hud::DrawSub(&run, SUB_AMMO_SMALL + m_Type, m_IconX, m_IconY);
    run.DrawText(g_pBodyFont, m_Name, m_NameBox.x, m_NameBox.y, m_NameBox.w, m_NameBox.h, white, hud::kTextCentred);
    if (m_Loaded < 0) return;
    // The loaded count, in the larger title font's box, gets the wider share: in high resolution a
    // box 100 wide splits into 62 and 38.
    const int32_t split = Res(8, 12) + m_CountsBox.w / 2;
    char text[16];
    hud::IntText(text, std::min(m_Loaded, 999));
    run.DrawText(g_pTitleFont, text, m_CountsBox.x, m_CountsBox.y, split, m_CountsBox.h, white, hud::kTextCentred);
    if (m_Spare < 0) return;
    hud::IntText(text, std::min(m_Spare, 999));
    run.DrawText(g_pBodyFont, text, m_CountsBox.x + split, m_CountsBox.y, m_CountsBox.w - split, m_CountsBox.h,
                 white, hud::kTextCentred);
}

// ---------------------------------------------------------------------------
// The bullet column

namespace {

// Picture files for each resolution and how many rounds one picture stands for. At 2, ten rounds
// take the height of five pictures.
struct BulletRow {
    const char* low;
    const char* high;
    int32_t perPictureLow, perPictureHigh;
};
// Indexed by bullet type. The last row has no files, so it is skipped when loading and its texture
// stays null.
constexpr BulletRow kBulletRows[HudAmmo::kBulletTypes] = {
    {"interface/hud/640bullet_handgun.dtx", "interface/hud/1024bullet_handgun.dtx", 2, 1},
    {"interface/hud/640bullet_handgun.dtx", "interface/hud/1024bullet_handgun.dtx", 2, 1},
    {"interface/hud/640bullet_machine.dtx", "interface/hud/1024bullet_machine.dtx", 2, 1},
    {"interface/hud/640bullet_machine.dtx", "interface/hud/1024bullet_machine.dtx", 2, 1},
    {"interface/hud/640bullet_sniper.dtx", "interface/hud/1024bullet_sniper.dtx", 2, 1},
    {"interface/hud/640bullet_shotgun.dtx", "interface/hud/1024bullet_shotgun.dtx", 1, 1},
    {"interface/hud/640bullet_g11.dtx", "interface/hud/1024bullet_g11.dtx", 1, 1},
    {nullptr, nullptr, 1, 1},
};

}  // namespace

HudAmmo::HudAmmo(Widget* parent) : HudElement(parent) { SyncBulletTextures(); }

HudAmmo::~HudAmmo() { ReleaseBulletTextures(); }

// Clearing each handle lets the destructor and the next load call this again without releasing a
// texture twice.
void HudAmmo::ReleaseBulletTextures() {
    for (TextureHandle& texture : m_Textures) {
        if (texture && g_pEngineTexture) g_pEngineTexture->ReleaseTexture(texture);
        texture = nullptr;
    }
}

// Old textures go first, because the new files depend on the resolution in force now. A file that
// fails is reported and its handle stays null; Draw then shows nothing for that type.
void HudAmmo::SyncBulletTextures() {
    ReleaseBulletTextures();
    if (!g_pEngineTexture) return;
    for (int32_t type = 0; type < kBulletTypes; ++type) {
        const char* file = hud::High() ? kBulletRows[type].high : kBulletRows[type].low;
        if (!file) continue;
        g_pEngineTexture->CreateTextureFromFile(&m_Textures[type], file);
        if (!m_Textures[type]) {
            g_pEngine->SetErrorLocation(__FILE__, __LINE__);
            g_pEngine->ReportError(kOwner, "HudAmmo::SyncBulletTextures: Couldn't load \"%s\"\n", file);
        }
    }
}

void HudAmmo::OnResourcesReloaded(int32_t) { SyncBulletTextures(); }

void HudAmmo::Reset() {
    m_BulletType = kNoBullets;
    m_Magazine = 0;
    m_Shown = 0;
    Rebuild();
}

void HudAmmo::SetAmmo(int32_t ammoType, int32_t magazine) {
    m_Magazine = std::max(magazine, 0);
    m_Shown = 0;
    if (ammoType >= 0 && ammoType <= 6) {
        m_BulletType = ammoType;
        uint32_t w = 64, h = 4;
        // Without a texture or its dimensions, a bullet counts as 64 by 4 so that Rebuild still
        // has a size to work with.
        if (!m_Textures[ammoType] || !g_pEngineTexture ||
            g_pEngineTexture->GetTextureDims(m_Textures[ammoType], &w, &h) != RESULT_OK) {
            w = 64;
            h = 4;
        }
        m_BulletWidth = static_cast<int32_t>(std::min<uint32_t>(w, 65536));
        m_BulletHeight = static_cast<int32_t>(std::min<uint32_t>(h, 65536));
    } else {
        m_BulletType = kNoBullets;
    }
    Rebuild();
}

void HudAmmo::SetRounds(int32_t rounds) {
    // One round more than the magazine is allowed. The sum is made in 64 bits, so the largest
    // magazine size does not overflow.
    const auto shown = static_cast<int32_t>(std::clamp<int64_t>(rounds, 0, int64_t{m_Magazine} + 1));
    if (shown == m_Shown) return;
    m_Shown = shown;
    Rebuild();
}

void HudAmmo::GetSize(int32_t out[2]) {
    out[0] = Res(32, 64);
    out[1] = Res(240, 480);
}

void HudAmmo::Layout(const Rect&) { Rebuild(); }

void HudAmmo::Rebuild() {
    const Rect& r = GetRect();
    const bool high = hud::High();
    const int32_t type = m_BulletType;
    int64_t p = type >= 0 && type < kBulletTypes ? (high ? kBulletRows[type].perPictureHigh
                                                         : kBulletRows[type].perPictureLow)
                                                  : 1;
    const int64_t bullet = m_BulletHeight;
    // Room is reckoned for one round beyond the magazine. With 100 rounds of 16 pixels in a
    // 480-pixel element, 1616 is needed: one per picture is too tall, two gives 808, and four
    // gives 404, which fits.
    const int64_t needed = (int64_t{m_Magazine} + 1) * bullet;
    // A short element takes more rounds per picture; once one picture holds
    // the whole magazine there is nothing more to gain.
    while (r.h < needed / p && p < int64_t{m_Magazine} + 1) p *= 2;
    m_PerPicture = static_cast<int32_t>(std::min<int64_t>(p, INT32_MAX));

    const float bh = static_cast<float>(m_BulletHeight);
    // d is the height of the loaded rounds and e that of the spent ones above them. With 8-pixel
    // bullets, two per picture, 10 of 30 rounds shown: d = 40 and e = 80.
    const float d = static_cast<float>(bullet * m_Shown / p);
    const float e = static_cast<float>(bullet * std::max(0, m_Magazine - m_Shown) / p);
    const float x = static_cast<float>(r.x) - 0.5f;
    const float bottom = static_cast<float>(r.y + r.h) - 0.5f;
    const float w = static_cast<float>(m_BulletWidth);
    // The texture repeats once per picture, counted upwards from the bottom. In the same example
    // the loaded part runs from 0 to -5 and the spent part from -5 to -15, so the pattern
    // continues across the join.
    const float vLoaded = bh > 0.0f ? -d / bh : 0.0f;
    const float vEmpty = bh > 0.0f ? -(d + e) / bh : 0.0f;
    EngineDraw::SetQuadRect(&m_LoadedQuad, x, bottom - d, w, d);
    EngineDraw::SetQuadUV(&m_LoadedQuad, 0.0f, vLoaded, 1.0f, 0.0f);
    EngineDraw::SetQuadColour(&m_LoadedQuad, Colour(0xffffff));
    EngineDraw::SetQuadRect(&m_EmptyQuad, x, bottom - d - e, w, e);
    EngineDraw::SetQuadUV(&m_EmptyQuad, 0.0f, vEmpty, 1.0f, vLoaded);
    // Spent rounds get a quarter of the HUD's alpha, 63 out of 255. Both quads store their colour
    // here, so a new HudColour reaches them with the next Rebuild.
    EngineDraw::SetQuadColour(&m_EmptyQuad, (static_cast<uint32_t>(hud::Alpha() / 4) << 24) | 0xffffffu);
}

void HudAmmo::Draw(ScreenSurface, const Rect& r) {
    DrawPanelBackground(r);
    // The type indexes the textures just below, so the "no bullets" value has to leave first.
    if (m_BulletType > 7 || m_BulletHeight <= 0) return;
    const TextureHandle texture = m_Textures[m_BulletType];
    if (!texture) return;
    const bool loaded = m_Shown > 0, empty = m_Shown < m_Magazine;
    if (!loaded && !empty) return;
    DrawHelper::BeginTexturedQuads(texture);
    if (loaded) g_pEngineDraw->DrawPrimQuad(&m_LoadedQuad, 1);
    if (empty) g_pEngineDraw->DrawPrimQuad(&m_EmptyQuad, 1);
    g_pEngineDraw->BeginPrimitives(nullptr);
}

// ---------------------------------------------------------------------------
// Fire selector

void HudFireSelect::FetchSubs() {
    // The order matches the mode numbers, as Draw indexes this array with m_Mode. The pointers are
    // fetched again whenever resources reload.
    m_Subs[0] = &hud::Sub(SUB_FIRE_SINGLE);
    m_Subs[1] = &hud::Sub(SUB_FIRE_BURST);
    m_Subs[2] = &hud::Sub(SUB_FIRE_AUTO);
}

void HudFireSelect::Reset() {
    m_Mode = 0;
    FetchSubs();
}

void HudFireSelect::OnResourcesReloaded(int32_t) { FetchSubs(); }

// The widest of the three pictures sets the width, so switching mode never resizes the element;
// Draw lines the narrower ones up on the right.
void HudFireSelect::GetSize(int32_t out[2]) {
    int32_t widest = -9999;
    for (int32_t id : {SUB_FIRE_SINGLE, SUB_FIRE_BURST, SUB_FIRE_AUTO}) widest = std::max(widest, hud::Sub(id).w);
    out[0] = widest;
    out[1] = hud::Sub(SUB_FIRE_SINGLE).h;
}

void HudFireSelect::Draw(ScreenSurface, const Rect& r) {
    DrawPanelBackground(r);
    const auto* ammo = g_pPlayerHud ? static_cast<HudAmmo*>(g_pPlayerHud->GetElement(HUD_AMMOBAR)) : nullptr;
    // Nothing is shown while the bullet column has no bullet type, even though a mode is still
    // stored.
    if (!ammo || ammo->GetBulletType() > 7 || m_Mode < 0 || m_Mode > 2 || !m_Subs[m_Mode]) return;
    const Subtexture& sub = *m_Subs[m_Mode];
    DrawHelper::DrawSubtexture(sub, 0, Colour(0xffffff), r.x + r.w - sub.w, r.y);
}

// ---------------------------------------------------------------------------
// Countdowns

void HudTimerElement::GetSize(int32_t out[2]) {
    out[0] = hud::Sub(m_Sub).w;
    out[1] = hud::Sub(m_Sub).h;
}

void HudTimerElement::Draw(ScreenSurface, const Rect& r) {
    // Updated before drawing so that the text belongs to this frame.
    m_Timer.Update();
    hud::DrawSub(m_Sub, r.x, r.y);
    m_Timer.Draw(m_TextBox, hud::Alpha());
}

HudTtdTimer::HudTtdTimer(Widget* parent) : HudTimerElement(parent, SUB_TTDTIMER) {}

void HudTtdTimer::Layout(const Rect& r) {
    // The countdowns differ in their picture and in this box, which places the digits inside it;
    // the base does the rest.
    m_TextBox = hud::High() ? Rect{r.x + 3, r.y + 4, 63, 44} : Rect{r.x + 3, r.y + 3, 47, 27};
}

HudRoundTimer::HudRoundTimer(Widget* parent) : HudTimerElement(parent, SUB_ROUNDTIMER) {}

void HudRoundTimer::Layout(const Rect& r) {
    m_TextBox = hud::High() ? Rect{r.x + 36, r.y + 3, 63, 22} : Rect{r.x + 22, r.y + 2, 40, 14};
}

// ---------------------------------------------------------------------------
// Sector and objective icons

void HudIcon::SetIcon(int32_t index) {
    // The eight icons have consecutive ids, so the index is simply added. Anything outside 0 to 7
    // removes the icon.
    m_pSub = index >= 0 && index <= 7 ? &hud::Sub(SUB_SECTOR_EXTRACT + index) : nullptr;
}

// A fixed size, independent of the icon, so an empty element can still be seen and dragged during
// editing.
void HudIcon::GetSize(int32_t out[2]) { out[0] = out[1] = Res(50, 84); }

void HudIcon::Draw(ScreenSurface, const Rect& r) {
    DrawPanelBackground(r);
    if (m_pSub) DrawHelper::DrawSubtexture(*m_pSub, 0, Colour(0xffffff), r.x, r.y);
}

// ---------------------------------------------------------------------------
// Vote icon

void HudVote::Reset() {
    m_pSub = nullptr;
    m_Duration = 0.0f;
    m_End = 0.0f;
}

void HudVote::Show(int32_t kind, float seconds) {
    // Kind 0 is the map change and 1 the kick; any other ends the current display.
    if (kind != 0 && kind != 1) {
        Reset();
        return;
    }
    m_pSub = &hud::Sub(kind == 0 ? SUB_MAPCHANGE : SUB_KICKPLAYER);
    m_Duration = seconds;
    // The end is an absolute time, so Draw can find what is left without counting frames.
    m_End = Now() + seconds;
}

void HudVote::GetSize(int32_t out[2]) {
    out[0] = hud::Sub(SUB_MAPCHANGE).w;
    out[1] = hud::Sub(SUB_MAPCHANGE).h;
}

void HudVote::Draw(ScreenSurface, const Rect& r) {
    DrawPanelBackground(r);
    const float left = m_End - Now();
    // A vote ends here, not by a call. After Reset the end time is 0, so later frames leave by
    // this same path until Show runs again. The panel is drawn before it, so editing still works.
    if (!(left > 0.0f)) {
        Reset();
        return;
    }
    if (m_pSub) DrawHelper::DrawSubtexture(*m_pSub, 0, Colour(0xffffff), r.x, r.y);
    const bool high = hud::High();
    const int32_t full = high ? 80 : 48;
    // The bar shrinks with the time left: in high resolution, 2.5 of 10 seconds gives 80 * 0.25 =
    // 20 pixels. The test on the duration avoids dividing by zero.
    const int32_t w = m_Duration > 0.0f ? hud::TruncClamped(static_cast<float>(full) * left / m_Duration, 0, full) : 0;
    if (w > 0)
        DrawHelper::FillRectSolid(r.x + (high ? 2 : 1), r.y + (high ? 77 : 45), w, high ? 5 : 3, Colour(0x00ff00));
}
