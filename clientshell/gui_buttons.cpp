// Placeholder bodies: the buttons owner replaces them.
#include "clientshell/gui_buttons.h"

#include "clientshell/gui_resources.h"

namespace {
ButtonStyle g_Centred, g_Left;
}

const ButtonStyle& GetCentredButtonStyle() { return g_Centred; }
const ButtonStyle& GetLeftButtonStyle() { return g_Left; }

CaptionWidget::CaptionWidget(Widget* parent, int32_t commandId, uint32_t flags, const char*, const Rect* rect)
    : Widget(parent, flags, rect), m_CommandId(commandId) {}
CaptionWidget::~CaptionWidget() = default;
bool CaptionWidget::SetCaptionId(int32_t) { return false; }
bool CaptionWidget::SetCaptionText(const char*) { return true; }
void CaptionWidget::ClearCaption() {}
const char* CaptionWidget::GetCaption() const { return ""; }

PushButton::PushButton(Widget* parent, int32_t commandId, uint32_t flags, const char* caption,
                       const ButtonStyle* style, const Rect* rect)
    : CaptionWidget(parent, commandId, flags, caption, rect), m_Style(style) {}
void PushButton::OnLButtonDown(int32_t, int32_t, int32_t) {}
void PushButton::OnLButtonUp(int32_t, int32_t, int32_t) {}
void PushButton::OnMouseEnter() {}
void PushButton::OnMouseLeave() {}
void PushButton::Draw(ScreenSurface, const Rect&) {}
void PushButton::OnFlagsChanged(uint32_t, uint32_t) {}
int32_t PushButton::GetPreferredWidth() { return 32; }
int32_t PushButton::GetPreferredHeight() { return 32; }
const ButtonStyle* PushButton::GetDefaultStyle() { return &g_Centred; }
int32_t PushButton::ComputeSkinState(uint32_t) { return 0; }
void PushButton::SetIcon(const Subtexture* icon, uint32_t) { m_Icon = icon; }
void PushButton::SetChecked(bool) {}
void PushButton::SetState(uint32_t bits) { m_State = bits; }

CheckBox::CheckBox(Widget* parent, int32_t commandId, uint32_t flags, const ButtonStyle* style, const Rect* rect)
    : PushButton(parent, commandId, flags, nullptr, style, rect) {}
void CheckBox::Draw(ScreenSurface, const Rect&) {}
int32_t CheckBox::GetPreferredWidth() { return 32; }
const ButtonStyle* CheckBox::GetDefaultStyle() { return &g_Left; }
int32_t CheckBox::ComputeSkinState(uint32_t) { return 0; }
void CheckBox::OnClicked() {}

TextButton::TextButton(Widget* parent, uint32_t flags, const Rect* rect, int32_t clickId, const char*,
                       int32_t hoverId)
    : Widget(parent, flags, rect), m_Font(g_pTitleFont), m_ClickId(clickId), m_HoverId(hoverId), m_Fill(),
      m_Border(), m_TextColour() {}
void TextButton::OnLButtonDown(int32_t, int32_t, int32_t) {}
void TextButton::OnLButtonUp(int32_t, int32_t, int32_t) {}
void TextButton::OnMouseEnter() {}
void TextButton::OnMouseLeave() {}
void TextButton::Draw(ScreenSurface, const Rect&) {}
void TextButton::OnFlagsChanged(uint32_t, uint32_t) {}
void TextButton::SetText(const char*) {}
void TextButton::SetFillColours(uint32_t, uint32_t, uint32_t) {}
void TextButton::SetBorderColours(uint32_t, uint32_t, uint32_t) {}
void TextButton::SetTextColours(uint32_t, uint32_t, uint32_t) {}
void TextButton::SetLatched(bool) {}

MenuButton::MenuButton(Widget* parent, uint32_t flags, const Rect* rect, int32_t clickId, const char* text,
                       int32_t hoverId)
    : TextButton(parent, flags, rect, clickId, text, hoverId) {}
MenuButton::~MenuButton() = default;
void MenuButton::Draw(ScreenSurface, const Rect&) {}
void MenuButton::Layout(const Rect&) {}
void MenuButton::SetStyle(int32_t number) { m_StyleNumber = number; }

RadioButton::RadioButton(Widget* parent, uint32_t flags, const Rect* rect, int32_t value, int32_t groupId,
                         const char*)
    : Widget(parent, flags, rect), m_Font(g_pTitleFont), m_Value(value), m_GroupId(groupId), m_Fill(), m_Border(),
      m_TextColour() {}
void RadioButton::OnLButtonDown(int32_t, int32_t, int32_t) {}
void RadioButton::OnLButtonUp(int32_t, int32_t, int32_t) {}
void RadioButton::OnMouseEnter() {}
void RadioButton::OnMouseLeave() {}
void RadioButton::Draw(ScreenSurface, const Rect&) {}
int32_t RadioButton::OnNotify(int32_t, intptr_t) { return 0; }
void RadioButton::SetChecked(bool on) { m_Checked = on; }
void RadioButton::SetFillColours(uint32_t, uint32_t, uint32_t) {}
void RadioButton::SetBorderColours(uint32_t, uint32_t, uint32_t) {}
void RadioButton::SetTextColours(uint32_t, uint32_t, uint32_t) {}

ImageRadioButton::ImageRadioButton(Widget* parent, uint32_t flags, const Rect* rect, int32_t value, int32_t groupId,
                                   const char* text)
    : RadioButton(parent, flags, rect, value, groupId, text) {}
ImageRadioButton::~ImageRadioButton() = default;
void ImageRadioButton::Draw(ScreenSurface, const Rect&) {}
void ImageRadioButton::Layout(const Rect&) {}
void ImageRadioButton::SetImageSet(int32_t small) { m_ImageSet = small; }

ImageButton::ImageButton(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {}
int32_t ImageButton::OnChar(int32_t, int32_t) { return 0; }
void ImageButton::OnLButtonDown(int32_t, int32_t, int32_t) {}
void ImageButton::OnLButtonUp(int32_t, int32_t, int32_t) {}
void ImageButton::OnRButtonDown(int32_t, int32_t, int32_t) {}
void ImageButton::OnRButtonUp(int32_t, int32_t, int32_t) {}
void ImageButton::OnMouseEnter() {}
void ImageButton::OnMouseLeave() {}
void ImageButton::Draw(ScreenSurface, const Rect&) {}
void ImageButton::SetCallback(Callback callback, intptr_t userData) {
    m_Callback = callback;
    m_UserData = userData;
}
void ImageButton::Click() {}
