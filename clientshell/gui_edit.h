// One-line text entry: the edit line (also the chat and console line), the
// text field of forms with its character limit, and the chat and console
// prompt. A line notifies its parent (commandId, code): 0 Enter, 1 Escape,
// 2 the text changed.
#pragma once

#include <cstdint>

#include "clientshell/widgets.h"

class LineEdit : public Widget {
public:
    static constexpr int32_t kMaxLength = 255;
    static constexpr int32_t kNotifyEnter = 0, kNotifyEscape = 1, kNotifyChanged = 2;

    LineEdit(Widget* parent, uint32_t flags, const Rect* rect, int32_t commandId);

    void OnResourcesReloaded(int32_t reason) override;
    int32_t OnCommandOn(int32_t command) override;
    int32_t OnCommandOff(int32_t command) override;
    int32_t OnKeyDown(int32_t virtualKey) override;
    int32_t OnKeyUp(int32_t virtualKey) override;
    int32_t OnChar(int32_t character, int32_t repeatCount) override;
    void OnFocus() override;
    void OnBlur() override;
    void Draw(ScreenSurface context, const Rect& rect) override;

    virtual void InsertChar(int32_t character);
    virtual void OnTextChanged() {}
    virtual void OnEnter() {}
    virtual void OnEscape() {}

    // No notification.
    void SetText(const char* text);
    // A masked line (a password) draws a '*' for each character.
    void SetMasked(bool masked);

    // Owners read the text directly.
    int32_t m_CommandId;
    int32_t m_Length = 0;
    int32_t m_TextWidth = 0;
    char m_Text[kMaxLength + 1] = {};
    bool m_Masked = false;

private:
    int32_t ShownWidth(int32_t character) const;
};

class TextField : public LineEdit {
public:
    TextField(Widget* parent, uint32_t flags, const Rect* rect, int32_t commandId, int32_t hoverId);

    void OnMouseEnter() override;
    void OnFocus() override;
    void OnBlur() override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    void InsertChar(int32_t character) override;
    void OnEnter() override;
    void OnEscape() override;

    // Body font height + 4.
    static int32_t GetPreferredHeight();

    bool m_Focused = false;
    int32_t m_HoverId;
    // Counts the terminating zero: N allows N - 1 characters (255 at most).
    int32_t m_Limit = 256;
};

// The chat and console input strip: a channel label and a line.
class ConsolePrompt : public Widget {
public:
    ConsolePrompt(Widget* parent, uint32_t flags, const Rect* rect);

    int32_t OnCommandOn(int32_t command) override;
    int32_t OnCommandOff(int32_t command) override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    void Layout(const Rect& rect) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;

    // Opens the prompt for channel 0 (all) or 1 (team).
    void Invoke(int32_t channel);
    int32_t GetChannel() const { return m_Channel; }
    // Null once deleted by someone else.
    LineEdit* GetLine() const { return static_cast<LineEdit*>(m_Line.Get()); }

    // Frees the two labels kept since the first Invoke (module unload).
    static void ResetModuleState();

protected:
    int32_t m_Channel = -1;
    char m_Label[32] = {};
    WidgetWatch m_Line;  // the tree owns it
};
