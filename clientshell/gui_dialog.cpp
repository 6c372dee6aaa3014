// Framed panels, modal dialogs and the text-input dialog.
#include "clientshell/gui_dialog.h"

#include <cstring>

#include "clientshell/gui.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_edit.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_resources.h"
#include "clientshell/gui_static.h"
#include "clientshell/kn_sound.h"

namespace {

constexpr int32_t kEnter = 13, kEscape = 27;
constexpr uint32_t kOpenFlags = WIDGET_VISIBLE | WIDGET_ENABLED | WIDGET_MOUSEMOVE_AFTER;
constexpr int32_t kSoundAccept = 24, kSoundCancel = 25;
constexpr int32_t kIdsOk = 1430, kIdsCancel = 1440;

void CopyText(char* out, size_t size, const char* text) {
    if (!text) text = "";
    const size_t length = strnlen(text, size - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

bool Contains(const Widget* root, const Widget* widget) {
    for (; widget; widget = widget->GetParent())
        if (widget == root) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// FramePanel

FramePanel::FramePanel(Widget* parent, int32_t style, int32_t variant, uint32_t flags, const Rect* rect)
    : Widget(parent, flags, rect), m_FrameStyle(style, variant) {}

void FramePanel::Draw(ScreenSurface, const Rect& rect) { m_FrameStyle.Draw(rect); }

// ---------------------------------------------------------------------------
// Dialog

Dialog::Dialog(Widget* parent, int32_t commandId, const char* title, const Rect* rect)
    : Widget(parent, 0, rect), m_CommandId(commandId) {
    SetTitle(title);
    if (rect) ComputeFrame(*rect);
}

void Dialog::SetTitle(const char* text) { CopyText(m_Title, sizeof(m_Title), text); }

void Dialog::Open() {
    WidgetWatch alive(this);
    OnPrepare();
    if (!alive.Get()) return;
    SetFlags(kOpenFlags, 0);
    if (!alive.Get()) return;
    BringToFront();
    if (WidgetManager* manager = WidgetManager::Get()) {
        m_SavedFocus.Set(manager->GetFocus());
        m_SavedDefaultFocus.Set(manager->GetDefaultFocus());
        manager->SetDefaultFocus(this);
        manager->SetFocus(this);
        if (!alive.Get()) return;
        // The widget that lost the focus (the chat line) handed the input to
        // the screen: the dialog holds it.
        GUI_KeepDialogInput();
        if (!alive.Get()) return;
        // A widget left holding the mouse (a pop-up menu still open under the
        // dialog) would take every move, so no button of the dialog could be
        // hovered and clicked.
        if (manager->GetCapture()) manager->SetCapture(nullptr);
        // The widget under the pointer is left as if the pointer had moved
        // onto the dialog: a button held down there would otherwise still
        // click on the release.
        if (Contains(this, manager->GetHovered()))
            manager->ResetHover();
        else
            manager->ClearHover();
        if (!alive.Get()) return;
    }
    OnOpen();
}

// The saved widgets are watched: one deleted while the dialog was open reads
// as null, which gives the manager as default focus and the default focus as
// focus, as the manager itself does when a focused widget goes.
void Dialog::Close(int32_t result) {
    WidgetWatch alive(this);
    if (result) {
        KnSound_PlayUISound(kSoundCancel);
    } else {
        KnSound_PlayUISound(kSoundAccept);
        OnAccept();
        if (!alive.Get()) return;
    }
    SetFlags(0, kOpenFlags);
    if (!alive.Get()) return;
    WidgetManager* manager = WidgetManager::Get();
    // Closed under another (its screen hidden under a message box): the one on
    // top keeps the keys and the clicks.
    if (manager && ClosedUnderAnother(manager)) {
        m_SavedFocus.Set(nullptr);
        m_SavedDefaultFocus.Set(nullptr);
        NotifyParent(m_CommandId, result);
        return;
    }
    if (manager) {
        // One hidden meanwhile is not given them back either: a dialog closed
        // under this one, or the chat line, which hid its strip on losing the
        // focus to this dialog, would take the keys and clicks unseen.
        Widget* defaultFocus = m_SavedDefaultFocus.Get();
        Widget* focus = m_SavedFocus.Get();
        if (defaultFocus && !defaultFocus->IsVisible()) defaultFocus = nullptr;
        if (focus && !focus->IsVisible()) focus = nullptr;
        manager->SetDefaultFocus(defaultFocus);
        manager->SetFocus(focus);
        if (!alive.Get()) return;
        // A dialog given the focus back (the vote panel under the escape menu)
        // holds the input again: closing this one handed it to the screen.
        GUI_KeepDialogInput();
        if (!alive.Get()) return;
    }
    m_SavedFocus.Set(nullptr);
    m_SavedDefaultFocus.Set(nullptr);
    NotifyParent(m_CommandId, result);
}

// The dialog that saved this one as its default focus takes over what this
// one saved, so the chain of dialogs stays whole.
bool Dialog::ClosedUnderAnother(WidgetManager* manager) {
    Widget* top = manager->GetDefaultFocus();
    if (!top || top == manager || Contains(this, top) || !top->IsVisible()) return false;
    int32_t depth = 0;
    for (auto* above = dynamic_cast<Dialog*>(top); above && depth < 64;
         above = dynamic_cast<Dialog*>(above->m_SavedDefaultFocus.Get()), ++depth) {
        if (!Contains(this, above->m_SavedDefaultFocus.Get())) continue;
        above->m_SavedDefaultFocus.Set(m_SavedDefaultFocus.Get());
        if (Contains(this, above->m_SavedFocus.Get())) above->m_SavedFocus.Set(m_SavedFocus.Get());
        break;
    }
    return true;
}

int32_t Dialog::OnChar(int32_t character, int32_t) {
    if (character == kEnter) {
        Close(GetResult(false));
        return 1;
    }
    if (character == kEscape) {
        Close(GetResult(true));
        return 1;
    }
    return 0;
}

void Dialog::Layout(const Rect& rect) { ComputeFrame(rect); }

void Dialog::ComputeFrame(const Rect& rect) {
    m_FrameClient = m_FrameStyle.GetClientRect(rect);
    const int32_t titleHeight = g_pTitleFont ? g_pTitleFont->GetHeight() : 0;
    m_TitleBar = Rect{m_FrameClient.x, m_FrameClient.y, m_FrameClient.w, titleHeight + 3};
    m_TitleText = Rect{m_FrameClient.x, m_FrameClient.y, m_FrameClient.w, titleHeight + 2};
}

void Dialog::GetClientRect(Rect* out) const {
    *out = Rect{m_FrameClient.x, m_FrameClient.y + m_TitleBar.h, m_FrameClient.w, m_FrameClient.h - m_TitleBar.h};
}

void Dialog::Draw(ScreenSurface, const Rect& rect) {
    // The dim covers the whole screen, not only the menu area.
    DrawHelper::FillRect(0, 0, g_GuiCanvas.screenWidth, g_GuiCanvas.screenHeight, 0, 0x70000000u);
    Rect client;
    GetClientRect(&client);
    DrawHelper::FillRect(client.x, client.y, client.w, client.h, 0, 0xff184b73u);
    const Rect& title = m_TitleText;
    DrawHelper::FillRect(title.x, title.y, title.w, title.h, 0, 0xff3a7ba8u);
    DrawHelper::DrawText(g_pTitleFont, m_Title, title.x, title.y, title.w, title.h, 0xffffffffu,
                         TEXT_CENTER | TEXT_VCENTER);
    const int32_t lineY = m_TitleBar.y + m_TitleBar.h - 1;
    DrawHelper::MoveTo(m_TitleBar.x, lineY);
    DrawHelper::LineTo(m_TitleBar.x + m_TitleBar.w - 1, lineY, 0xff2e2e2eu);
    m_FrameStyle.Draw(rect);
}

// ---------------------------------------------------------------------------
// TextInputDialog

TextInputDialog::TextInputDialog(Widget* parent, int32_t commandId) : Dialog(parent, commandId, nullptr, nullptr) {
    m_Message.Set(new TextBlock(this, WIDGET_VISIBLE, nullptr));
    m_Field.Set(new TextField(this, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, kFieldId, -1));
    auto* ok = new PushButton(this, kOkId, WIDGET_VISIBLE, nullptr, nullptr, nullptr);
    m_Ok.Set(ok);
    ok->SetCaptionId(kIdsOk);
    auto* cancel = new PushButton(this, kCancelId, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, nullptr, nullptr);
    m_Cancel.Set(cancel);
    cancel->SetCaptionId(kIdsCancel);
}

TextBlock* TextInputDialog::GetMessage() const { return static_cast<TextBlock*>(m_Message.Get()); }
TextField* TextInputDialog::GetField() const { return static_cast<TextField*>(m_Field.Get()); }
PushButton* TextInputDialog::GetOkButton() const { return static_cast<PushButton*>(m_Ok.Get()); }
PushButton* TextInputDialog::GetCancelButton() const { return static_cast<PushButton*>(m_Cancel.Get()); }

const char* TextInputDialog::FieldText() const {
    const TextField* field = GetField();
    return field ? field->m_Text : "";
}

// Half the menu area's width and a quarter of its height, centred on it.
void TextInputDialog::OnPrepare() {
    const Rect canvas = DrawHelper::GetCanvasRect();
    const int32_t w = canvas.w / 2, h = canvas.h / 4;
    SetRect(Rect{canvas.x + (canvas.w - w) / 2, canvas.y + (canvas.h - h) / 2, w, h});
}

// Buttons at the bottom right, the message under the title and the field under it.
void TextInputDialog::Layout(const Rect& rect) {
    ComputeFrame(rect);
    const Rect& client = m_FrameClient;
    const int32_t titleBar = m_TitleBar.h;
    const int32_t buttonWidth = DrawHelper::IsHighRes() ? 128 : 80;
    PushButton* cancel = GetCancelButton();
    const int32_t buttonHeight = cancel ? cancel->GetPreferredHeight() : 0;
    const int32_t buttonTop = client.y + client.h - buttonHeight - 4;
    const int32_t cancelLeft = client.x + client.w - buttonWidth - 4;
    if (cancel) cancel->SetRect(Rect{cancelLeft, buttonTop, buttonWidth, buttonHeight});
    if (PushButton* ok = GetOkButton())
        ok->SetRect(Rect{cancelLeft - (buttonWidth + 4), buttonTop, buttonWidth, buttonHeight});

    Rect message{client.x + 8, client.y + titleBar + 4, client.w - 16, 1};
    if (TextBlock* block = GetMessage()) {
        block->SetRect(message);
        message.h = block->GetTextHeight();
        block->SetRect(message);
    }
    const int32_t bodyHeight = g_pBodyFont ? g_pBodyFont->GetHeight() : 0;
    if (TextField* field = GetField())
        field->SetRect(Rect{client.x + 8, message.y + message.h + 10, client.w - 16, bodyHeight + 2});
}

void TextInputDialog::Revalidate() {
    PushButton* ok = GetOkButton();
    if (!ok) return;
    if (ValidateText(FieldText()))
        ok->SetFlags(WIDGET_ENABLED, 0);
    else
        ok->SetFlags(0, WIDGET_ENABLED);
}

void TextInputDialog::OnOpen() {
    if (TextField* field = GetField()) field->SetText(m_Text);
    Revalidate();
}

int32_t TextInputDialog::OnNotify(int32_t code, intptr_t argument) {
    switch (code) {
        case kOkId:
            KnSound_PlayUISound(kSoundAccept);
            Dialog::OnAccept();
            Close(0);
            break;
        case kCancelId:
            KnSound_PlayUISound(kSoundCancel);
            Close(1);
            break;
        case kFieldId:
            if (argument == LineEdit::kNotifyChanged) Revalidate();
            break;
        default:
            break;
    }
    return 1;
}

int32_t TextInputDialog::GetResult(bool cancelled) { return cancelled || !ValidateText(FieldText()) ? 1 : 0; }

void TextInputDialog::OnAccept() { CopyText(m_Text, sizeof(m_Text), FieldText()); }

void TextInputDialog::SetMessage(const char* text) {
    if (TextBlock* block = GetMessage()) block->SetText(text, 0xffffffffu);
}
