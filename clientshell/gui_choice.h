// A choice selector: a left and a right arrow button with the current choice
// between them, a text or a picture out of a fixed table of 128.
#pragma once

#include <cstdint>

#include "clientshell/gui_buttons.h"
#include "clientshell/widgets.h"
#include "platform/engine/engine_types.h"

class PushButton;

// The part between the arrows: steps through the table and notifies its
// parent (its command id, the index) on every step.
class ChoiceList : public Widget {
public:
    static constexpr int32_t kCapacity = 128;

    ChoiceList(Widget* parent, int32_t commandId);

    void OnLButtonDown(int32_t keys, int32_t x, int32_t y) override;
    void OnRButtonDown(int32_t keys, int32_t x, int32_t y) override;
    void OnMouseWheel(int32_t keys, int32_t notches, int32_t x, int32_t y) override;
    void OnMouseEnter() override;

    // Forward or back one choice, wrapping when asked; notifies changed or not.
    void Next();
    void Previous();
    // An index below the count: made current and notified.
    void Select(int32_t index);

    int32_t GetCount() const { return m_Count; }
    int32_t GetIndex() const { return m_Index; }
    void SetWrap(bool wrap) { m_Wrap = wrap; }
    bool GetWrap() const { return m_Wrap; }

protected:
    // The count grows to cover the index; false for an index outside the table.
    bool Grow(int32_t index);
    void ResetCount();
    virtual bool SoundsOnWheel() const = 0;

    int32_t m_Count = 0;
    int32_t m_Index = 0;
    int32_t m_CommandId;
    bool m_Wrap = false;
};

class TextChoiceList : public ChoiceList {
public:
    static constexpr int32_t kTextLength = 64;  // with the terminator
    explicit TextChoiceList(Widget* parent);

    void Draw(ScreenSurface context, const Rect& rect) override;
    bool SetText(int32_t index, const char* text);
    const char* GetText(int32_t index) const;  // "" outside the table
    void Clear();

protected:
    bool SoundsOnWheel() const override { return false; }

private:
    char m_Texts[kCapacity][kTextLength] = {};
};

// The textures are the owner's.
class ImageChoiceList : public ChoiceList {
public:
    explicit ImageChoiceList(Widget* parent);

    void Draw(ScreenSurface context, const Rect& rect) override;
    bool SetImage(int32_t index, TextureHandle texture);
    TextureHandle GetImage(int32_t index) const;  // null outside the table
    void Clear();

protected:
    bool SoundsOnWheel() const override { return true; }

private:
    TextureHandle m_Images[kCapacity] = {};
};

class ChoiceSelector : public Widget {
public:
    // Text mode (non-zero) shows texts, otherwise pictures. No choices, no wrap.
    ChoiceSelector(Widget* parent, uint32_t flags, const Rect* rect, int32_t commandId, int32_t textMode);

    void OnResourcesReloaded(int32_t reason) override;
    void Layout(const Rect& rect) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;

    // Refused (false) in the other mode and for an index outside 0..127.
    bool SetChoiceText(int32_t index, const char* text);
    bool SetChoiceImage(int32_t index, TextureHandle texture);
    void ClearChoices();
    // An index below the count is made current and notified; others do nothing.
    void SetSelection(int32_t index);
    // Image mode: 0 when the current entry has no picture.
    int32_t GetSelection() const;
    void SetWrap(bool wrap);
    int32_t GetCount() const { return List() ? List()->GetCount() : 0; }

    // The arrow button's height, at least the body font's (text mode) or 36.
    static int32_t GetPreferredHeight(bool textMode);

    PushButton* GetLeftArrow() const { return static_cast<PushButton*>(m_Left.Get()); }
    PushButton* GetRightArrow() const { return static_cast<PushButton*>(m_Right.Get()); }
    ChoiceList* GetList() const { return List(); }

private:
    // Null once deleted from outside.
    ChoiceList* List() const;
    TextChoiceList* Texts() const { return m_TextMode ? static_cast<TextChoiceList*>(m_List.Get()) : nullptr; }
    ImageChoiceList* Images() const { return m_TextMode ? nullptr : static_cast<ImageChoiceList*>(m_List.Get()); }
    void ApplyArrowPictures();

    bool m_TextMode;
    int32_t m_CommandId;
    // The parts, watched: the tree may delete them.
    WidgetWatch m_Left, m_Right, m_List;
};
