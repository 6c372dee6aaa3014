// Framed panels and modal dialogs. An open dialog is the manager's default
// focus, so keys and the mouse reach only its subtree; it reports its result
// to its parent as (commandId, result): 0 accepted, non-zero cancelled.
#pragma once

#include <cstdint>

#include "clientshell/draw_helper.h"
#include "clientshell/widgets.h"

class PushButton;
class TextBlock;
class TextField;

// A plain widget drawn with a frame painter.
class FramePanel : public Widget {
public:
    FramePanel(Widget* parent, int32_t style, int32_t variant, uint32_t flags, const Rect* rect);
    void Draw(ScreenSurface context, const Rect& rect) override;

    FrameStyle m_FrameStyle;
};

class Dialog : public Widget {
public:
    // Made hidden and disabled; a rect places the frame at once.
    Dialog(Widget* parent, int32_t commandId, const char* title, const Rect* rect);

    int32_t OnChar(int32_t character, int32_t repeatCount) override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    void Layout(const Rect& rect) override;

    // Called first by Open.
    virtual void OnPrepare() {}
    // The result Enter (false) or Escape (true) closes with: 0 accepted.
    virtual int32_t GetResult(bool cancelled) { return cancelled ? 1 : 0; }
    // Called last by Open.
    virtual void OnOpen() {}
    // Called by Close with result 0, before the focus goes back.
    virtual void OnAccept() {}

    void SetTitle(const char* text);  // 127 characters at most; null empties it
    const char* GetTitle() const { return m_Title; }
    void Open();
    void Close(int32_t result);
    // The frame client, title bar and title text rects of a dialog rect.
    void ComputeFrame(const Rect& rect);
    // The area under the title bar.
    void GetClientRect(Rect* out) const;
    int32_t GetCommandId() const { return m_CommandId; }

protected:
    // Whether another modal widget is open over this one, which then keeps the
    // input; a dialog above that saved this one takes over what this one saved.
    bool ClosedUnderAnother(WidgetManager* manager);

    FrameStyle m_FrameStyle{2, 1};
    int32_t m_CommandId;
    char m_Title[128] = {};
    Rect m_FrameClient;
    Rect m_TitleBar;
    Rect m_TitleText;
    // The manager's focus and default focus when the dialog opened; a widget
    // deleted meanwhile reads as null.
    WidgetWatch m_SavedFocus;
    WidgetWatch m_SavedDefaultFocus;
};

// A dialog with a message, a text field and OK and Cancel. A derived class
// supplies the accept test; without one the dialog can only be cancelled.
class TextInputDialog : public Dialog {
public:
    static constexpr int32_t kOkId = 0, kCancelId = 1, kFieldId = 2;

    TextInputDialog(Widget* parent, int32_t commandId);

    void Layout(const Rect& rect) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;
    void OnPrepare() override;
    int32_t GetResult(bool cancelled) override;
    void OnOpen() override;
    void OnAccept() override;

    virtual bool ValidateText(const char* /*text*/) { return false; }

    void SetMessage(const char* text);
    // The accepted text; an owner may write an initial text before opening.
    char* GetText() { return m_Text; }

    // Null once deleted by someone else.
    TextBlock* GetMessage() const;
    TextField* GetField() const;
    PushButton* GetOkButton() const;
    PushButton* GetCancelButton() const;

protected:
    // OK enabled exactly while the field's text passes.
    void Revalidate();
    // The field's text; "" without a field.
    const char* FieldText() const;

    // The children, watched: the tree owns them.
    WidgetWatch m_Message;
    WidgetWatch m_Field;
    WidgetWatch m_Ok;
    WidgetWatch m_Cancel;
    char m_Text[256] = {};
};
