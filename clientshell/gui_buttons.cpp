// The button family: skinned push buttons and check boxes, flat text and
// radio buttons, picture menu buttons and callback picture buttons.
#include "clientshell/gui_buttons.h"

#include <cstring>

#include "clientshell/draw_helper.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_resources.h"
#include "clientshell/kn_sound.h"
#include "common/engine_binding.h"

namespace {

// A flat button's colours for its normal, pressed (or checked) and hover looks.
void SetColours(uint32_t (&out)[3], uint32_t normal, uint32_t pressed, uint32_t hover) {
    out[0] = normal;
    out[1] = pressed;
    out[2] = hover;
}

constexpr int32_t kSoundAccept = 28;  // a click
constexpr int32_t kSoundEnter = 60;   // the pointer entering an active control

constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kDisabledText = 0xffa6c7dbu;

// The GUI colour scheme's rows for normal, pressed and hover.
constexpr uint32_t kSchemeBorder = 0xff2e2e2eu;
constexpr uint32_t kSchemeFill[3] = {0xff3a7ba8u, 0xff458fb4u, 0xff53a2d9u};
constexpr uint32_t kSchemeText = 0xffffffffu;

constexpr float kRadioFade = 0.5f;

// Adding the skin number to the neutral id works only while the cap and bar ids are consecutive
// and in the order in which ComputeSkinState numbers the skins: 0 normal, 1 pressed, 2 disabled, 3
// checked, 4 hovered.
constexpr ButtonStyle MakeStyle(int32_t alignment) {
    ButtonStyle style;
    style.font = nullptr;
    style.alignment = alignment;
    for (int32_t skin = 0; skin < ButtonStyle::kSkins; ++skin) {
        style.textColour[skin] = skin == 2 ? kDisabledText : kWhite;
        style.capId[skin] = SUB_BN_CAP_NEUTRAL + skin;
        style.barId[skin] = SUB_BN_BAR_NEUTRAL + skin;
    }
    return style;
}

// Fixed data: the subtexture ids and the title font are looked up when drawn,
// so the styles need no filling or clearing with the module.
constexpr ButtonStyle g_Centred = MakeStyle(TEXT_CENTER | TEXT_VCENTER);
constexpr ButtonStyle g_Left = MakeStyle(TEXT_VCENTER);

const Font* StyleFont(const ButtonStyle* style) { return style->font ? style->font : g_pTitleFont; }

void CopyText(char* out, size_t capacity, const char* text) {
    if (!text) text = "";
    // strncpy writes no terminator when the text fills the room, so the last byte is set by hand.
    // Longer text is cut to capacity - 1 bytes, and capacity must be at least 1.
    std::strncpy(out, text, capacity - 1);
    out[capacity - 1] = '\0';
}

float Now() { return g_pEngine->GetTime(); }

// Index of the colour triples (normal, pressed/checked, hover) for a state
// 0, 1 or 3; -1 for the disabled state 2.
int32_t ColourSlot(int32_t state) { return state == 0 ? 0 : state == 1 ? 1 : state == 3 ? 2 : -1; }

// The flat look shared by text and radio buttons. `fadeAlways`: the hover
// fade runs even with a hover fill of 0.
struct FlatLook {
    const uint32_t* fill;
    const uint32_t* border;
    const uint32_t* text;
    TextureHandle icon;
    TextureHandle background;
    float fadeSince;  // seconds since the pointer left; infinite: no fade
    float fadeDuration;
    bool fadeAlways;
    bool colourOpBeforeBackground;
};

// Paints from back to front: the background picture or the state's fill, the fading hover fill,
// the icon, the text. The background replaces the fill in the normal state only; pressed and hover
// use the flat colours. State 2 has no colour slot, so it gets neither background nor fill, and
// its text colour is 0.
void DrawFlat(const FlatLook& look, const Font* font, const char* text, int32_t state, const Rect& r) {
    const int32_t slot = ColourSlot(state);
    if (look.background && state == 0) {
        if (look.colourOpBeforeBackground) g_pEngineDraw->SetColourOp(3);
        DrawHelper::DrawTexture(look.background, r.x, r.y, r.w, r.h, 0, kWhite);
        DrawHelper::FillRect(r.x, r.y, r.w, r.h, look.border[0], 0);
    } else if (slot >= 0) {
        DrawHelper::FillRect(r.x, r.y, r.w, r.h, look.border[slot], look.fill[slot]);
    }
    if (state != 3) {
        const uint32_t hover = look.fill[2];
        // An infinite fadeSince fails this test. With a fadeSince of 0 or more, so does a duration
        // of 0, which keeps the division below from dividing by zero.
        if (look.fadeSince < look.fadeDuration && (hover != 0 || look.fadeAlways)) {
            // 0.25 s into a fade of 0.5 s gives 255 - 127 = 128. This value replaces the hover
            // colour's own alpha.
            int32_t alpha = 255 - static_cast<int32_t>(look.fadeSince / look.fadeDuration * 255.0f);
            alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
            const uint32_t colour = (hover & 0x00ffffffu) | (static_cast<uint32_t>(alpha) << 24);
            // One pixel in on each side, so the border drawn before stays visible.
            DrawHelper::FillRect(r.x + 1, r.y + 1, r.w - 2, r.h - 2, 0, colour);
        }
    }
    if (look.icon) {
        g_pEngineDraw->SetColourOp(3);
        DrawHelper::DrawTexture(look.icon, r.x, r.y, r.w - 1, r.h - 1, 0, kWhite);
    }
    DrawHelper::DrawText(font, text, r.x, r.y, r.w, r.h, slot >= 0 ? look.text[slot] : 0,
                         TEXT_CENTER | TEXT_VCENTER);
}

// Sizes a widget to a picture, keeping its position; only a changed size
// lays it out again (whose Layout comes back here and stops).
void SizeToPicture(Widget* widget, int32_t subtextureId) {
    const Subtexture& picture = GetSubtexture(subtextureId);
    const Rect& rect = widget->GetRect();
    if (rect.w != picture.w || rect.h != picture.h) widget->SetRect(Rect{rect.x, rect.y, picture.w, picture.h});
}

void DrawPicture(int32_t subtextureId, int32_t flip, int32_t x, int32_t y) {
    // A negative id means no picture, as for the normal look of menu styles 4 and 5 and for a
    // disabled image radio button.
    if (subtextureId < 0) return;
    const Subtexture& picture = GetSubtexture(subtextureId);
    if (!picture.texture) return;
    DrawHelper::DrawSubtexture(picture, flip, kWhite, x, y);
}

StringHandle NewCaption(const char* text) { return text ? g_pEngine->CreateHString(text) : nullptr; }

// Clears the caller's handle too, so a second call does nothing instead of freeing the same string
// twice.
void FreeCaption(StringHandle* caption) {
    if (*caption) g_pEngine->FreeHString(*caption);
    *caption = nullptr;
}

}  // namespace

const ButtonStyle& GetCentredButtonStyle() { return g_Centred; }
const ButtonStyle& GetLeftButtonStyle() { return g_Left; }

// ---------------------------------------------------------------------------
// CaptionWidget

CaptionWidget::CaptionWidget(Widget* parent, int32_t commandId, uint32_t flags, const char* caption,
                             const Rect* rect)
    : Widget(parent, flags, rect), m_CommandId(commandId) {
    if (caption) SetCaptionText(caption);
}

CaptionWidget::~CaptionWidget() { ClearCaption(); }

// The old caption goes first: if the id can't be loaded, the widget is left without a caption and
// the result is false.
bool CaptionWidget::SetCaptionId(int32_t id) {
    ClearCaption();
    m_Caption = g_pEngine->LoadStringId(id);
    return m_Caption != nullptr;
}

// Null only clears, and counts as success. The old string is freed before the new one is made, so
// text must not be a pointer obtained from this widget's GetCaption().
bool CaptionWidget::SetCaptionText(const char* text) {
    ClearCaption();
    if (!text) return true;
    m_Caption = g_pEngine->CreateHString(text);
    return m_Caption != nullptr;
}

void CaptionWidget::ClearCaption() { FreeCaption(&m_Caption); }

const char* CaptionWidget::GetCaption() const { return g_pEngine->GetHStringText(m_Caption); }

// ---------------------------------------------------------------------------
// PushButton

PushButton::PushButton(Widget* parent, int32_t commandId, uint32_t flags, const char* caption,
                       const ButtonStyle* style, const Rect* rect)
    : CaptionWidget(parent, commandId, flags, caption, rect), m_Style(style ? style : &g_Centred) {
    SetState((flags & WIDGET_ENABLED) ? 0 : PB_DISABLED);
}

// Changes to the bits have to go through here, so that m_Skin, which drawing, sizing and the click
// test read, never lags behind them.
void PushButton::SetState(uint32_t bits) {
    m_State = bits;
    m_Skin = ComputeSkinState(bits);
}

// Disabled beats everything. A held press shows only under the pointer: dragging away turns skin 1
// into 0 (3 if checked), and coming back while PB_PRESSED is still set gives 1 again. A checked
// button stays at 3 under the pointer until it is pressed, so it has no hover look.
int32_t PushButton::ComputeSkinState(uint32_t bits) {
    if (bits & PB_DISABLED) return 2;
    if (!(bits & PB_HOVERED)) return (bits & PB_CHECKED) ? 3 : 0;
    if (bits & PB_PRESSED) return 1;
    return (bits & PB_CHECKED) ? 3 : 4;
}

const ButtonStyle* PushButton::GetDefaultStyle() { return &g_Centred; }

void PushButton::OnLButtonDown(int32_t, int32_t, int32_t) { SetState(m_State | PB_PRESSED); }

void PushButton::OnLButtonUp(int32_t, int32_t, int32_t) {
    // Read before PB_PRESSED is cleared, since SetState recomputes the skin. Skin 1 needs pressed,
    // hovered and enabled together, so a release outside the button or on a disabled one is no
    // click.
    const bool depressed = m_Skin == 1;
    SetState(m_State & ~PB_PRESSED);
    if (!depressed) return;
    KnSound_PlayUISound(kSoundAccept);
    // Runs before the parent is told, so a check box already has its new value when the parent
    // asks for it. The notification stays last because the parent may delete the button.
    OnClicked();
    NotifyParent(m_CommandId, 0);
}

// The bit is kept for a disabled button too, so that one enabled under the pointer shows its hover
// look at once; only the sound is held back.
void PushButton::OnMouseEnter() {
    SetState(m_State | PB_HOVERED);
    if (!(m_State & PB_DISABLED)) KnSound_PlayUISound(kSoundEnter);
}

void PushButton::OnMouseLeave() { SetState(m_State & ~PB_HOVERED); }

void PushButton::OnFlagsChanged(uint32_t setBits, uint32_t clearedBits) {
    if (clearedBits & WIDGET_ENABLED)
        SetState(m_State | PB_DISABLED);
    else if (setBits & WIDGET_ENABLED)
        SetState(m_State & ~PB_DISABLED);
}

// Keeps the pointer, not a copy, so the picture must outlive its use here. Only the three icon
// bits are taken from the argument, and they are only added: passing 0 leaves PB_ICON as it was.
void PushButton::SetIcon(const Subtexture* icon, uint32_t bits) {
    m_Icon = icon;
    SetState(m_State | (bits & (PB_ICON | PB_ICON_MIRROR | PB_ICON_FLIP)));
}

void PushButton::SetChecked(bool checked) { SetState(checked ? m_State | PB_CHECKED : m_State & ~PB_CHECKED); }

// Two caps, the content and a margin on both sides that scales with the canvas: at width 1024 it
// is 12 pixels for text and 2 for an icon. At width 1600 the text margin is 19200 >> 10 = 18, so
// caps of 16 and a text of 50 give 32 + 50 + 36 = 118.
int32_t PushButton::GetPreferredWidth() {
    const int32_t cap = GetSubtexture(m_Style->capId[m_Skin]).w;
    const int32_t canvas = g_GuiCanvas.width;
    int32_t width;
    if ((m_State & PB_ICON) && m_Icon) {
        width = 2 * cap + m_Icon->w + 2 * ((2 * canvas) >> 10);
    } else {
        const Font* font = StyleFont(m_Style);
        const int32_t text = font ? font->GetTextWidth(GetCaption()) : 0;
        width = 2 * cap + text + 2 * ((12 * canvas) >> 10);
    }
    return width < 2 * cap + 1 ? 2 * cap + 1 : width;
}

int32_t PushButton::GetPreferredHeight() { return GetSubtexture(m_Style->capId[m_Skin]).h; }

namespace {

// Both caps (the right one mirrored) and the bar stretched between them.
void DrawCapsAndBar(const ButtonStyle& style, int32_t skin, const Rect& r) {
    // The text colour tints the pieces as well. With a width of 118 and caps of 16, the bar starts
    // at 16 and is 86 wide, and the right cap starts at 102. A rectangle narrower than two caps
    // would give the bar a negative width.
    const uint32_t colour = style.textColour[skin];
    const Subtexture& cap = GetSubtexture(style.capId[skin]);
    const Subtexture& bar = GetSubtexture(style.barId[skin]);
    DrawHelper::DrawSubtexture(cap, 0, colour, r.x, r.y);
    DrawHelper::DrawSubtextureScaled(bar, 0, colour, r.x + cap.w, r.y, r.w - 2 * cap.w, bar.h);
    DrawHelper::DrawSubtexture(cap, FLIP_HORIZONTAL, colour, r.x + r.w - cap.w, r.y);
}

}  // namespace

void PushButton::Draw(ScreenSurface, const Rect& r) {
    DrawCapsAndBar(*m_Style, m_Skin, r);
    const uint32_t colour = m_Style->textColour[m_Skin];
    if (m_State & PB_ICON) {
        // An icon button draws no caption, even when its picture is missing.
        if (!m_Icon || !m_Icon->texture) return;
        int32_t flip = 0;
        if (m_State & PB_ICON_FLIP) flip |= FLIP_VERTICAL;
        if (m_State & PB_ICON_MIRROR) flip |= FLIP_HORIZONTAL;
        DrawHelper::DrawSubtexture(*m_Icon, flip, colour, r.x + (r.w - m_Icon->w) / 2, r.y + (r.h - m_Icon->h) / 2);
        return;
    }
    // The caption's box has the height of the bar, not of the rectangle, so the text stays on the
    // bar when the rectangle is taller.
    const int32_t barHeight = GetSubtexture(m_Style->barId[m_Skin]).h;
    DrawHelper::DrawText(StyleFont(m_Style), GetCaption(), r.x, r.y, r.w, barHeight, colour, m_Style->alignment);
}

// ---------------------------------------------------------------------------
// CheckBox

CheckBox::CheckBox(Widget* parent, int32_t commandId, uint32_t flags, const ButtonStyle* style, const Rect* rect)
    : PushButton(parent, commandId, flags, nullptr, style ? style : &g_Left, rect) {
    SetState(m_State);  // this class's skin rule
}

const ButtonStyle* CheckBox::GetDefaultStyle() { return &g_Left; }

// Skin 3 is not used: the check shows as the mark that Draw adds, which leaves a checked box free
// to show its hover look, 4.
int32_t CheckBox::ComputeSkinState(uint32_t bits) {
    if (bits & PB_DISABLED) return 2;
    if (!(bits & PB_HOVERED)) return 0;
    return (bits & PB_PRESSED) ? 1 : 4;
}

void CheckBox::OnClicked() { SetChecked(!IsChecked()); }

// At least as wide as the cap is high, so a box without a caption does not become a narrow strip.
int32_t CheckBox::GetPreferredWidth() {
    const int32_t width = PushButton::GetPreferredWidth();
    const int32_t height = GetSubtexture(m_Style->capId[m_Skin]).h;
    return width < height ? height : width;
}

void CheckBox::Draw(ScreenSurface, const Rect& r) {
    DrawCapsAndBar(*m_Style, m_Skin, r);
    if (!IsChecked()) return;
    const Subtexture& mark = GetSubtexture(SUB_BN_CHECKMARK);
    if (!mark.texture) return;
    DrawHelper::DrawSubtexture(mark, 0, m_Style->textColour[m_Skin], r.x + (r.w - mark.w) / 2,
                               r.y + (r.h - mark.h) / 2);
}

// ---------------------------------------------------------------------------
// TextButton

TextButton::TextButton(Widget* parent, uint32_t flags, const Rect* rect, int32_t clickId, const char* text,
                       int32_t hoverId)
    : Widget(parent, flags, rect), m_Font(g_pTitleFont), m_ClickId(clickId), m_HoverId(hoverId),
      m_Fill{kSchemeFill[0], kSchemeFill[1], kSchemeFill[2]}, m_Border{kSchemeBorder, kSchemeBorder, kSchemeBorder},
      m_TextColour{kSchemeText, kSchemeText, kSchemeText} {
    SetText(text);
    // The states are 0 normal, 1 pressed or latched, 2 disabled and 3 hover, a different numbering
    // from PushButton's skins.
    if (!(flags & WIDGET_ENABLED)) m_State = 2;
}

// The held bit records that the press began on this button. It survives the pointer's leaving,
// which changes m_State, so that OnMouseEnter can restore the pressed look.
void TextButton::OnLButtonDown(int32_t, int32_t, int32_t) {
    if (m_State == 2) return;
    m_State = 1;
    m_Held |= 1;
}

// The held bit is cleared before the parent hears of the click: the parent
// may delete the button.
void TextButton::OnLButtonUp(int32_t, int32_t, int32_t) {
    if (!(m_Held & 1)) return;
    m_Held &= ~1u;
    // On an unlatched button, pressing and then leaving sets the state to 0, so a release there is
    // no click; coming back first restores 1, and the release counts.
    if (m_State != 1) return;
    m_State = 3;
    KnSound_PlayUISound(kSoundAccept);
    NotifyParent(m_ClickId, 0);
}

void TextButton::OnMouseEnter() {
    if (m_State == 2) return;
    // A held press gets its pressed look back without a sound, and a latched button keeps the look
    // it has. The parent hears m_HoverId in these cases too, with 1 here and 0 on leaving.
    if (m_Held & 1) {
        m_State = 1;
    } else if (!m_Latched) {
        m_State = 3;
        KnSound_PlayUISound(kSoundEnter);
    }
    NotifyParent(m_HoverId, 1);
}

void TextButton::OnMouseLeave() {
    if (m_State == 2) return;
    if (m_Latched) {
        m_State = 1;
    } else {
        m_State = 0;
        // Starts the hover fade whose age Draw takes from Since. A latched button returns to the
        // pressed look instead and starts none.
        m_Left.Set(Now());
    }
    NotifyParent(m_HoverId, 0);
}

void TextButton::OnFlagsChanged(uint32_t setBits, uint32_t clearedBits) {
    if (clearedBits & WIDGET_ENABLED) {
        // Forgets a press in progress, so that its release is not taken for a click if the button
        // is enabled again meanwhile.
        m_Held = 0;
        m_State = 2;
    } else if (setBits & WIDGET_ENABLED) {
        m_State = 0;
    }
}

void TextButton::Draw(ScreenSurface, const Rect& r) {
    if (!m_DrawEnabled) return;
    const FlatLook look{m_Fill, m_Border, m_TextColour, m_IconTexture, m_BackgroundTexture,
                        m_Left.Since(Now()), m_FadeDuration, false, false};
    DrawFlat(look, m_Font, m_Text, m_State, r);
}

void TextButton::SetText(const char* text) { CopyText(m_Text, sizeof(m_Text), text); }

void TextButton::SetFillColours(uint32_t normal, uint32_t pressed, uint32_t hover) { SetColours(m_Fill, normal, pressed, hover); }

void TextButton::SetBorderColours(uint32_t normal, uint32_t pressed, uint32_t hover) { SetColours(m_Border, normal, pressed, hover); }

void TextButton::SetTextColours(uint32_t normal, uint32_t pressed, uint32_t hover) { SetColours(m_TextColour, normal, pressed, hover); }

// A latched button returns to the pressed look whenever the pointer leaves. It shows the hover
// look only after a click on it, until the pointer goes.
void TextButton::SetLatched(bool latched) {
    m_Latched = latched;
    m_State = latched ? 1 : 0;
}

// ---------------------------------------------------------------------------
// MenuButton

MenuButton::MenuButton(Widget* parent, uint32_t flags, const Rect* rect, int32_t clickId, const char* text,
                       int32_t hoverId)
    : TextButton(parent, flags, rect, clickId, text, hoverId), m_Caption(NewCaption(text)) {
    // Draw shows m_Caption, made from the constructor's text. SetText changes m_Text, which this
    // class's Draw does not use.
    SetStyle(0);
}

MenuButton::~MenuButton() { FreeCaption(&m_Caption); }

void MenuButton::SetStyle(int32_t number) {
    struct Pictures {
        int32_t normal, hover, pressed;
        bool mirror;
    };
    static constexpr Pictures kStyles[6] = {
        {SUB_SMBN_NORMAL, SUB_SMBN_MSOVER, SUB_SMBN_ACTIVE, false},
        {SUB_LGBN_NORMAL, SUB_LGBN_MSOVER, SUB_LGBN_ACTIVE, false},
        {SUB_ARROWBN_NORMAL, SUB_ARROWBN_MSOVER, SUB_ARROWBN_ACTIVE, true},
        {SUB_ARROWBN_NORMAL, SUB_ARROWBN_MSOVER, SUB_ARROWBN_ACTIVE, false},
        {-1, SUB_QUITBN_MSOVER, SUB_QUITBN_ACTIVE, false},
        {-1, SUB_GOBN_MSOVER, SUB_GOBN_ACTIVE, false},
    };
    const Pictures& pictures = kStyles[number >= 0 && number < 6 ? number : 0];
    // Kept as given, even when out of range: 9 takes the pictures of style 0, and does so again at
    // each Layout.
    m_StyleNumber = number;
    m_NormalId = pictures.normal;
    m_HoverId2 = pictures.hover;
    m_PressedId = pictures.pressed;
    m_Mirror = pictures.mirror;
    m_DisabledId = SUB_RASTER;
    // The pressed picture sets the size because each row of the table has one, while the normal
    // picture is -1 in the last two.
    SizeToPicture(this, m_PressedId);
}

// Only the position of a new rectangle lasts: applying the style again puts the width and height
// back to the picture's.
void MenuButton::Layout(const Rect&) { SetStyle(m_StyleNumber); }

void MenuButton::Draw(ScreenSurface, const Rect& r) {
    const int32_t picture = m_State == 0   ? m_NormalId
                            : m_State == 1 ? m_PressedId
                            : m_State == 3 ? m_HoverId2
                                           : m_DisabledId;
    DrawPicture(picture, m_Mirror ? FLIP_HORIZONTAL : 0, r.x, r.y);
    DrawHelper::DrawText(m_Font, g_pEngine->GetHStringText(m_Caption), r.x, r.y, r.w, r.h, kWhite,
                         TEXT_CENTER | TEXT_VCENTER);
}

// ---------------------------------------------------------------------------
// RadioButton

RadioButton::RadioButton(Widget* parent, uint32_t flags, const Rect* rect, int32_t value, int32_t groupId,
                         const char* text)
    : Widget(parent, flags, rect), m_Font(g_pTitleFont), m_Value(value), m_GroupId(groupId),
      m_Fill{kSchemeFill[0], kSchemeFill[1], kSchemeFill[2]}, m_Border{kSchemeBorder, kSchemeBorder, kSchemeBorder},
      m_TextColour{kSchemeText, kSchemeText, kSchemeText} {
    CopyText(m_Text, sizeof(m_Text), text);
}

void RadioButton::OnLButtonDown(int32_t, int32_t, int32_t) {
    if (m_State == 2) return;
    m_State = 1;
    m_Held |= 1;
}

// The siblings, then the parent; a handler that deletes this button stops the rest.
void RadioButton::OnLButtonUp(int32_t, int32_t, int32_t) {
    if (!(m_Held & 1)) return;
    m_Held &= ~1u;
    if (m_State != 1) return;
    // The pointer is still over the button, so it shows the hover look for now; OnMouseLeave turns
    // that into state 1 because m_Checked is set.
    m_Checked = true;
    m_State = 3;
    KnSound_PlayUISound(kSoundAccept);
    WidgetWatch alive(this);
    NotifySiblings(m_GroupId, m_Value);
    if (alive.Get()) NotifyParent(m_Value, 0);
}

// Buttons of one group need different values. With 1, 2 and 3 in a group, a click on 2 sends the
// group id with 2, which clears 1 and 3 and leaves 2 alone; buttons with another group id ignore
// it.
int32_t RadioButton::OnNotify(int32_t code, intptr_t argument) {
    if (code == m_GroupId && argument != m_Value) {
        m_State = 0;
        m_Checked = false;
    }
    return 0;
}

void RadioButton::OnMouseEnter() {
    if (m_State == 2) return;
    if (m_Held & 1) {
        m_State = 1;
    } else {
        KnSound_PlayUISound(kSoundEnter);
        m_State = 3;
    }
}

void RadioButton::OnMouseLeave() {
    if (m_State == 2) return;
    if (m_Checked) {
        m_State = 1;
    } else {
        m_State = 0;
        m_Left.Set(Now());
    }
}

// Sends the parent the pair that a click sends to the siblings. The siblings are not told from
// here, and the parent's message for a click is a different one: m_Value with 0.
void RadioButton::SetChecked(bool on) {
    m_Checked = on;
    if (on) {
        m_State = 1;
        NotifyParent(m_GroupId, m_Value);
    } else {
        m_State = 0;
    }
}

void RadioButton::Draw(ScreenSurface, const Rect& r) {
    const FlatLook look{m_Fill, m_Border, m_TextColour, m_IconTexture, m_BackgroundTexture,
                        m_Left.Since(Now()), kRadioFade, true, true};
    DrawFlat(look, m_Font, m_Text, m_State, r);
}

void RadioButton::SetFillColours(uint32_t normal, uint32_t checked, uint32_t hover) { SetColours(m_Fill, normal, checked, hover); }

void RadioButton::SetBorderColours(uint32_t normal, uint32_t checked, uint32_t hover) { SetColours(m_Border, normal, checked, hover); }

void RadioButton::SetTextColours(uint32_t normal, uint32_t checked, uint32_t hover) { SetColours(m_TextColour, normal, checked, hover); }

// ---------------------------------------------------------------------------
// ImageRadioButton

ImageRadioButton::ImageRadioButton(Widget* parent, uint32_t flags, const Rect* rect, int32_t value, int32_t groupId,
                                   const char* text)
    : RadioButton(parent, flags, rect, value, groupId, text), m_Caption(NewCaption(text)) {
    SetImageSet(1);
}

ImageRadioButton::~ImageRadioButton() { FreeCaption(&m_Caption); }

// Nonzero picks the small pictures, 0 the large ones. The choice is stored so that Layout can
// apply it again and restore the picture's size.
void ImageRadioButton::SetImageSet(int32_t small) {
    m_ImageSet = small;
    m_NormalId = small ? SUB_SMBN_NORMAL : SUB_LGBN_NORMAL;
    m_HoverId = small ? SUB_SMBN_MSOVER : SUB_LGBN_MSOVER;
    m_CheckedId = small ? SUB_SMBN_ACTIVE : SUB_LGBN_ACTIVE;
    SizeToPicture(this, m_NormalId);
}

void ImageRadioButton::Layout(const Rect&) { SetImageSet(m_ImageSet); }

void ImageRadioButton::Draw(ScreenSurface, const Rect& r) {
    // The disabled picture is an empty record: nothing is drawn for it.
    const int32_t picture = m_State == 0 ? m_NormalId : m_State == 3 ? m_HoverId : m_State == 1 ? m_CheckedId : -1;
    DrawPicture(picture, 0, r.x, r.y);
    DrawHelper::DrawText(m_Font, g_pEngine->GetHStringText(m_Caption), r.x, r.y, r.w, r.h, kWhite,
                         TEXT_CENTER | TEXT_VCENTER);
}

// ---------------------------------------------------------------------------
// ImageButton

ImageButton::ImageButton(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {}

int32_t ImageButton::OnChar(int32_t character, int32_t) {
    // The states here are 0 normal, 1 hover, 2 pressed and 3 disabled, unlike those of the text
    // and radio buttons. Draw uses them as indices into m_Textures.
    if (character != ' ' || m_State == 3) return 0;
    m_State = 2;
    return 1;
}

void ImageButton::OnLButtonDown(int32_t, int32_t, int32_t) {
    m_Held |= 1;
    if (m_State != 3) m_State = 2;
}

void ImageButton::OnRButtonDown(int32_t keys, int32_t x, int32_t y) { OnLButtonDown(keys, x, y); }
void ImageButton::OnRButtonUp(int32_t keys, int32_t x, int32_t y) { OnLButtonDown(keys, x, y); }

// The state is settled before the callback runs: it may delete the button.
void ImageButton::OnLButtonUp(int32_t, int32_t, int32_t) {
    // Cleared before the disabled test, so a button disabled during a press does not keep the bit
    // and look pressed when the pointer next enters it.
    m_Held &= ~1u;
    if (m_State == 3) return;
    m_State = 1;
    Click();
}

void ImageButton::OnMouseEnter() {
    if (m_State == 3) return;
    m_State = (m_Held & 1) ? 2 : 1;
    KnSound_PlayUISound(kSoundEnter);
}

void ImageButton::OnMouseLeave() {
    if (m_State != 3) m_State = 0;
}

void ImageButton::Draw(ScreenSurface, const Rect& r) {
    EngineDraw* draw = g_pEngineDraw;
    // The drawing modes are set here on each call, so the picture does not depend on what was
    // drawn before it.
    draw->SetBlendMode(2);
    draw->EndPrimitives(1);
    draw->SetTestMode(0);
    draw->SetFillMode(1);
    draw->SetCullMode(0);
    draw->SetTransformMode(3);
    draw->SetColourOp(0);
    draw->SetZBufferMode(3);
    EngineDraw::SetQuadColour(&m_Quad, 0xff000000u);
    EngineDraw::SetQuadColourDefault(&m_Quad);
    if (m_State >= 0 && m_State <= 3) draw->BeginPrimitives(m_Textures[m_State]);
    EngineDraw::SetQuadRect(&m_Quad, static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w),
                            static_cast<float>(r.h));
    EngineDraw::SetQuadUV(&m_Quad, 0.0f, 0.0f, 1.0f, 1.0f);
    draw->DrawPrimQuad(&m_Quad, 1);
}

// The user data is handed back unchanged at each click. A null callback turns clicks off, their
// sound included.
void ImageButton::SetCallback(Callback callback, intptr_t userData) {
    m_Callback = callback;
    m_UserData = userData;
}

void ImageButton::Click() {
    if (!m_Callback) return;
    // Played before the callback, after which no member may be touched.
    KnSound_PlayUISound(kSoundAccept);
    m_Callback(m_UserData);
}
