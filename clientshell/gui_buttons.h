// The button family: skinned push buttons and check boxes, flat text and
// menu buttons, radio buttons and picture buttons. Each reports a click to
// its parent with OnNotify and plays the interface sounds (60 on entering an
// active button, 28 on a click).
#pragma once

#include <cstdint>

#include "clientshell/clock_mark.h"
#include "clientshell/widgets.h"
#include "platform/engine/engine_interfaces.h"

class Font;
struct Subtexture;

// The skin of push buttons: a font, text alignment and, for each skin index
// (0 neutral, 1 depressed, 2 disabled, 3 checked, 4 rollover), a text
// colour and the cap and bar pictures. Buttons point at a style; they do
// not own it.
struct ButtonStyle {
    static constexpr int32_t kSkins = 5;
    const Font* font = nullptr;  // null: the title font
    int32_t alignment = 0;
    uint32_t textColour[kSkins] = {};
    int32_t capId[kSkins] = {};  // subtexture ids
    int32_t barId[kSkins] = {};
};

// The two module-wide styles: centred (alignment 5) and left (alignment 4).
const ButtonStyle& GetCentredButtonStyle();
const ButtonStyle& GetLeftButtonStyle();

// A widget with a command id and an owned caption string.
class CaptionWidget : public Widget {
public:
    CaptionWidget(Widget* parent, int32_t commandId, uint32_t flags, const char* caption, const Rect* rect);
    ~CaptionWidget() override;

    virtual int32_t GetPreferredWidth() { return 32; }
    virtual int32_t GetPreferredHeight() { return 32; }

    // From the string table; false when the id has no text.
    bool SetCaptionId(int32_t id);
    // From a literal; null clears the caption and returns true.
    bool SetCaptionText(const char* text);
    void ClearCaption();
    const char* GetCaption() const;  // "" when none
    int32_t GetCommandId() const { return m_CommandId; }

protected:
    int32_t m_CommandId;
    StringHandle m_Caption = nullptr;
};

// Push-button state bits.
constexpr uint32_t PB_PRESSED = 0x1;
constexpr uint32_t PB_HOVERED = 0x2;
constexpr uint32_t PB_DISABLED = 0x4;
constexpr uint32_t PB_CHECKED = 0x8;
constexpr uint32_t PB_ICON = 0x10;
constexpr uint32_t PB_ICON_MIRROR = 0x20;
constexpr uint32_t PB_ICON_FLIP = 0x40;

class PushButton : public CaptionWidget {
public:
    // Null style: GetDefaultStyle. Made without WIDGET_ENABLED it starts disabled.
    PushButton(Widget* parent, int32_t commandId, uint32_t flags, const char* caption, const ButtonStyle* style,
               const Rect* rect);

    void OnLButtonDown(int32_t keys, int32_t x, int32_t y) override;
    void OnLButtonUp(int32_t keys, int32_t x, int32_t y) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    void OnFlagsChanged(uint32_t setBits, uint32_t clearedBits) override;
    int32_t GetPreferredWidth() override;
    int32_t GetPreferredHeight() override;
    virtual const ButtonStyle* GetDefaultStyle();
    // State bits to skin index.
    virtual int32_t ComputeSkinState(uint32_t bits);
    virtual void OnClicked() {}

    // Null: no icon. The bits 0x10, 0x20 and 0x40 of `bits` are ORed into
    // the state and never cleared.
    void SetIcon(const Subtexture* icon, uint32_t bits);
    void SetChecked(bool checked);
    bool IsChecked() const { return (m_State & PB_CHECKED) != 0; }
    uint32_t GetState() const { return m_State; }
    int32_t GetSkin() const { return m_Skin; }

protected:
    void SetState(uint32_t bits);  // stores the bits and recomputes the skin

    const ButtonStyle* m_Style;
    const Subtexture* m_Icon = nullptr;
    uint32_t m_State = 0;
    int32_t m_Skin = 0;
};

// A push button without caption whose click toggles the checked bit.
class CheckBox : public PushButton {
public:
    // Null style: the left style.
    CheckBox(Widget* parent, int32_t commandId, uint32_t flags, const ButtonStyle* style, const Rect* rect);

    void Draw(ScreenSurface context, const Rect& rect) override;
    int32_t GetPreferredWidth() override;
    const ButtonStyle* GetDefaultStyle() override;
    int32_t ComputeSkinState(uint32_t bits) override;
    void OnClicked() override;
};

// A flat button drawn as coloured rectangles. State: 0 normal, 1 pressed or
// latched, 2 disabled, 3 hover.
class TextButton : public Widget {
public:
    // Made without WIDGET_ENABLED it starts in state 2. hoverId -1 sends no hover notices.
    TextButton(Widget* parent, uint32_t flags, const Rect* rect, int32_t clickId, const char* text, int32_t hoverId);

    void OnLButtonDown(int32_t keys, int32_t x, int32_t y) override;
    void OnLButtonUp(int32_t keys, int32_t x, int32_t y) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    void OnFlagsChanged(uint32_t setBits, uint32_t clearedBits) override;

    void SetText(const char* text);  // 255 characters at most; null empties it
    const char* GetText() const { return m_Text; }
    void SetDrawEnabled(bool on) { m_DrawEnabled = on; }
    void SetFillColours(uint32_t normal, uint32_t pressed, uint32_t hover);
    void SetBorderColours(uint32_t normal, uint32_t pressed, uint32_t hover);
    void SetTextColours(uint32_t normal, uint32_t pressed, uint32_t hover);
    void SetLatched(bool latched);
    // The owner's textures: set and freed by it.
    void SetIconTexture(TextureHandle texture) { m_IconTexture = texture; }
    void SetBackgroundTexture(TextureHandle texture) { m_BackgroundTexture = texture; }
    int32_t GetState() const { return m_State; }

protected:
    const Font* m_Font;
    int32_t m_ClickId;
    int32_t m_HoverId;
    int32_t m_State = 0;
    uint32_t m_Held = 0;
    bool m_Latched = false;
    char m_Text[256] = {};
    TextureHandle m_IconTexture = nullptr;
    TextureHandle m_BackgroundTexture = nullptr;
    ClockMark m_Left;  // the hover colour fades from when the pointer left
    float m_FadeDuration = 0.5f;
    bool m_DrawEnabled = true;
    // normal, pressed, hover
    uint32_t m_Fill[3];
    uint32_t m_Border[3];
    uint32_t m_TextColour[3];
};

// A text button drawn from fixed button pictures; style 0-5 (4 quit, 5 go).
class MenuButton : public TextButton {
public:
    MenuButton(Widget* parent, uint32_t flags, const Rect* rect, int32_t clickId, const char* text, int32_t hoverId);
    ~MenuButton() override;

    void Draw(ScreenSurface context, const Rect& rect) override;
    void Layout(const Rect& rect) override;
    void SetStyle(int32_t number);
    int32_t GetStyle() const { return m_StyleNumber; }

protected:
    StringHandle m_Caption = nullptr;
    int32_t m_StyleNumber = 0;
    bool m_Mirror = false;
    int32_t m_NormalId = -1, m_HoverId2 = -1, m_PressedId = -1;  // subtexture ids; normal -1: none
    int32_t m_DisabledId = 0;
};

// State: 0 normal, 1 checked or pressed, 2 disabled, 3 hover.
class RadioButton : public Widget {
public:
    RadioButton(Widget* parent, uint32_t flags, const Rect* rect, int32_t value, int32_t groupId, const char* text);

    void OnLButtonDown(int32_t keys, int32_t x, int32_t y) override;
    void OnLButtonUp(int32_t keys, int32_t x, int32_t y) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;

    void SetChecked(bool on);
    bool IsChecked() const { return m_Checked; }
    int32_t GetValue() const { return m_Value; }
    int32_t GetState() const { return m_State; }
    void SetFillColours(uint32_t normal, uint32_t checked, uint32_t hover);
    void SetBorderColours(uint32_t normal, uint32_t checked, uint32_t hover);
    void SetTextColours(uint32_t normal, uint32_t checked, uint32_t hover);
    void SetIconTexture(TextureHandle texture) { m_IconTexture = texture; }
    void SetBackgroundTexture(TextureHandle texture) { m_BackgroundTexture = texture; }

protected:
    const Font* m_Font;
    int32_t m_Value;
    int32_t m_GroupId;
    int32_t m_State = 0;
    uint32_t m_Held = 0;
    bool m_Checked = false;
    char m_Text[256] = {};
    TextureHandle m_IconTexture = nullptr;
    TextureHandle m_BackgroundTexture = nullptr;
    ClockMark m_Left;  // the hover colour fades from when the pointer left
    uint32_t m_Fill[3];
    uint32_t m_Border[3];
    uint32_t m_TextColour[3];
};

// A radio button drawn from the large or small button pictures.
class ImageRadioButton : public RadioButton {
public:
    ImageRadioButton(Widget* parent, uint32_t flags, const Rect* rect, int32_t value, int32_t groupId,
                     const char* text);
    ~ImageRadioButton() override;

    void Draw(ScreenSurface context, const Rect& rect) override;
    void Layout(const Rect& rect) override;
    void SetImageSet(int32_t small);

protected:
    int32_t m_ImageSet = 0;
    int32_t m_NormalId = -1, m_HoverId = -1, m_CheckedId = -1;  // subtexture ids
    StringHandle m_Caption = nullptr;
};

// A picture button with a callback. State: 0 normal, 1 hover, 2 pressed,
// 3 disabled. A derived class fills (and frees) the four state textures.
class ImageButton : public Widget {
public:
    using Callback = void (*)(intptr_t userData);
    ImageButton(Widget* parent, uint32_t flags, const Rect* rect);

    int32_t OnChar(int32_t character, int32_t repeatCount) override;
    void OnLButtonDown(int32_t keys, int32_t x, int32_t y) override;
    void OnLButtonUp(int32_t keys, int32_t x, int32_t y) override;
    void OnRButtonDown(int32_t keys, int32_t x, int32_t y) override;
    void OnRButtonUp(int32_t keys, int32_t x, int32_t y) override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void Draw(ScreenSurface context, const Rect& rect) override;

    void SetCallback(Callback callback, intptr_t userData);
    // With a callback: interface sound 28 and the callback.
    void Click();
    int32_t GetState() const { return m_State; }

protected:
    Callback m_Callback = nullptr;
    intptr_t m_UserData = 0;
    int32_t m_State = 0;
    uint32_t m_Held = 0;
    DrawQuad m_Quad{};
    TextureHandle m_Textures[4] = {};
};
