// One-line text entry: the edit line, the text field and the chat and
// console prompt.
#include "clientshell/gui_edit.h"

#include <cmath>
#include <cstring>

#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_resources.h"
#include "clientshell/kn_sound.h"
#include "common/engine_binding.h"

namespace {

constexpr const char* kSource = "clientshell\\gui_edit";
constexpr const char* kOwner = "client";

constexpr int32_t kBackspace = 8, kEnter = 13, kEscape = 27;
constexpr uint32_t kShown = WIDGET_VISIBLE | WIDGET_ENABLED;

constexpr int32_t kIdsSayLabel = 1762;
constexpr int32_t kIdsTeamSayLabel = 1766;

// The prompt's two labels, loaded by the first Invoke and kept until the module unloads.
StringHandle g_PromptLabels[2] = {};
bool g_PromptLabelsLoaded = false;

// The cast keeps a character above 127 from reaching the font as a negative number. Without a body
// font the width is 0.
int32_t CharWidth(int32_t character) {
    return g_pBodyFont ? g_pBodyFont->GetCharWidth(static_cast<uint8_t>(character)) : 0;
}

// The text as the line draws it, backslashes as they stand: the sum the
// typing and Backspace keep up.
int32_t DrawnWidth(const char* text) {
    int32_t width = 0;
    for (const char* c = text; *c; ++c) width += CharWidth(static_cast<uint8_t>(*c));
    return width;
}

bool HasFocus(const Widget* widget) {
    const WidgetManager* manager = WidgetManager::Get();
    return manager && manager->GetFocus() == widget;
}

}  // namespace

// ---------------------------------------------------------------------------
// LineEdit

LineEdit::LineEdit(Widget* parent, uint32_t flags, const Rect* rect, int32_t commandId)
    : Widget(parent, flags, rect), m_CommandId(commandId) {}

// m_TextWidth is a sum of glyph widths, so a reloaded font makes it stale; setting the mask to its
// present value measures the text again.
void LineEdit::OnResourcesReloaded(int32_t) { SetMasked(m_Masked); }

// InsertChar adds and Backspace subtracts this same width, so the running sum stays equal to what
// Draw shows, masked or not.
int32_t LineEdit::ShownWidth(int32_t character) const { return CharWidth(m_Masked ? '*' : character); }

void LineEdit::SetMasked(bool masked) {
    m_Masked = masked;
    // Measured afresh because the shown glyphs change: five characters under a '*' 7 wide give 35,
    // whatever the letters.
    m_TextWidth = masked ? m_Length * CharWidth('*') : DrawnWidth(m_Text);
}

// Every command and key routed here is taken, focused or not.
int32_t LineEdit::OnCommandOn(int32_t) { return 1; }
int32_t LineEdit::OnCommandOff(int32_t) { return 1; }
int32_t LineEdit::OnKeyDown(int32_t) { return 1; }
int32_t LineEdit::OnKeyUp(int32_t) { return 1; }

// Returns 1 for a character it takes and 0 for one it leaves, as it does while it lacks the focus.
// OnTextChanged, OnEnter and OnEscape are virtual and may delete the line, so the watch is asked
// before the parent is notified.
int32_t LineEdit::OnChar(int32_t character, int32_t repeatCount) {
    if (!HasFocus(this)) return 0;
    WidgetWatch alive(this);
    if (character >= 32 && character <= 126) {
        for (int32_t i = 0; i < repeatCount; ++i) InsertChar(character);
        OnTextChanged();
        if (alive.Get()) NotifyParent(m_CommandId, kNotifyChanged);
        return 1;
    }
    switch (character) {
        case kBackspace:
            for (int32_t i = 0; i < repeatCount && m_Length > 0; ++i) {
                --m_Length;
                // m_Length is already lowered and so indexes the removed character; its width has
                // to be read before the terminator overwrites it.
                m_TextWidth -= ShownWidth(static_cast<uint8_t>(m_Text[m_Length]));
                m_Text[m_Length] = '\0';
            }
            OnTextChanged();
            if (alive.Get()) NotifyParent(m_CommandId, kNotifyChanged);
            return 1;
        case kEnter:
            OnEnter();
            if (alive.Get()) NotifyParent(m_CommandId, kNotifyEnter);
            return 1;
        case kEscape:
            OnEscape();
            if (alive.Get()) NotifyParent(m_CommandId, kNotifyEscape);
            return 1;
        default:
            return 0;
    }
}

// The console line: taking the focus opens its strip and stops the game's
// commands; losing it closes the strip and hands the input back.
void LineEdit::OnFocus() {
    if (Widget* parent = GetParent()) parent->SetFlags(WIDGET_ENABLED, 0);
    SetFlags(WIDGET_ENABLED, 0);
    if (g_pClientShell) g_pClientShell->SetCommandInputEnabled(0);
}

void LineEdit::OnBlur() {
    // Hiding the parent may delete this line, so its own flags are touched only if it survived.
    // GUI_SyncInputMode uses no member and runs either way.
    WidgetWatch alive(this);
    if (Widget* parent = GetParent()) parent->SetFlags(0, kShown);
    if (alive.Get()) SetFlags(0, kShown);
    GUI_SyncInputMode();
}

void LineEdit::Draw(ScreenSurface, const Rect& rect) {
    const uint32_t colour = (GetFlags() & WIDGET_ENABLED) ? 0xffffffffu : 0xff808080u;
    Rect box = rect;
    int32_t flags = TEXT_VCENTER | TEXT_RAW;
    if (HasFocus(this)) {
        const int32_t space = CharWidth(' ');
        // The caret is a block one space wide, and room is the width left for text beside it. In a
        // line at x 10, 200 wide, with a space of 5, room is 193: text 150 wide puts the caret at
        // 161, while text wider than room holds it at 204, so it ends at 209, inside the right
        // edge of 210.
        const int32_t room = rect.w - (space + 2);
        int32_t caretX = rect.x + m_TextWidth + 1;
        if (m_TextWidth > room) {
            // The end of the text stays in view.
            box.w = room;
            flags |= TEXT_RIGHT;
            caretX = rect.x + room + 1;
        }
        const float t = g_pEngine->GetTime();
        // The sine moves the alpha between 0 and 255, about once in 0.63 seconds; at sine 0 it is
        // 127. It replaces the top byte of the text colour.
        const uint32_t alpha = static_cast<uint32_t>(static_cast<int32_t>((std::sin(10.0f * t) + 1.0f) * 127.5f));
        DrawHelper::FillRect(caretX, rect.y + 1, space, rect.h - 2, 0, (colour & 0x00ffffffu) | ((alpha & 0xffu) << 24));
    }
    if (m_Masked) {
        char stars[kMaxLength + 1];
        std::memset(stars, '*', static_cast<size_t>(m_Length));
        stars[m_Length] = '\0';
        DrawHelper::DrawText(g_pBodyFont, stars, box.x, box.y, box.w, box.h, colour, flags);
        return;
    }
    DrawHelper::DrawText(g_pBodyFont, m_Text, box.x, box.y, box.w, box.h, colour, flags);
}

// With 255 characters stored the last index, 255, holds the terminator, so a further character is
// dropped without a word to the caller.
void LineEdit::InsertChar(int32_t character) {
    if (m_Length >= kMaxLength) return;
    m_TextWidth += ShownWidth(character);
    m_Text[m_Length++] = static_cast<char>(character);
    m_Text[m_Length] = '\0';
}

// Null counts as empty and text past kMaxLength is cut. A TextField's m_Limit is not applied here,
// as it works on inserted characters.
void LineEdit::SetText(const char* text) {
    if (!text) text = "";
    m_Length = static_cast<int32_t>(strnlen(text, kMaxLength));
    std::memcpy(m_Text, text, static_cast<size_t>(m_Length));
    m_Text[m_Length] = '\0';
    SetMasked(m_Masked);
}

// ---------------------------------------------------------------------------
// TextField

TextField::TextField(Widget* parent, uint32_t flags, const Rect* rect, int32_t commandId, int32_t hoverId)
    : LineEdit(parent, flags, rect, commandId), m_HoverId(hoverId) {}

void TextField::OnMouseEnter() {
    WidgetWatch alive(this);
    NotifyParent(m_HoverId, 0);
    if (alive.Get()) KnSound_PlayUISound(60);
}

// A field in a form replaces the base handlers, which would show or hide its parent and switch the
// game's commands.
void TextField::OnFocus() { m_Focused = true; }
void TextField::OnBlur() { m_Focused = false; }

void TextField::Draw(ScreenSurface context, const Rect& rect) {
    DrawHelper::FillRect(rect.x, rect.y, rect.w, rect.h, 0, m_Focused ? 0xc03ca9b0u : 0xc0808080u);
    LineEdit::Draw(context, rect);
}

// The limit counts the terminator; one lowered below the text refuses more.
void TextField::InsertChar(int32_t character) {
    // With m_Limit 4, lengths 0 to 2 pass and length 3 is refused, leaving three characters and
    // the terminator.
    if (m_Length + 1 >= m_Limit) return;
    LineEdit::InsertChar(character);
}

void TextField::OnEnter() {
    if (WidgetManager* manager = WidgetManager::Get()) manager->SetFocus(nullptr);
}

void TextField::OnEscape() {
    if (WidgetManager* manager = WidgetManager::Get()) manager->SetFocus(nullptr);
}

int32_t TextField::GetPreferredHeight() { return (g_pBodyFont ? g_pBodyFont->GetHeight() : 0) + 4; }

// ---------------------------------------------------------------------------
// ConsolePrompt

ConsolePrompt::ConsolePrompt(Widget* parent, uint32_t flags, const Rect* rect)
    : Widget(parent, flags, rect), m_Line(new LineEdit(this, kShown, rect, 0)) {}

int32_t ConsolePrompt::OnCommandOn(int32_t) { return 1; }
int32_t ConsolePrompt::OnCommandOff(int32_t) { return 1; }

void ConsolePrompt::Draw(ScreenSurface, const Rect& rect) {
    DrawHelper::FillRect(rect.x, rect.y, rect.w, rect.h, 0, 0xe000001cu);
    DrawHelper::DrawText(g_pBodyFont, m_Label, rect.x, rect.y, rect.w, rect.h, 0xffffffffu, TEXT_VCENTER);
}

// The line fills the strip after the label and a space.
void ConsolePrompt::Layout(const Rect& rect) {
    // With a label 40 wide, a space of 5 and a strip 300 wide at x 0, the line starts at 45 and is
    // 255 wide.
    const int32_t labelWidth = g_pBodyFont ? g_pBodyFont->GetTextWidth(m_Label) : 0;
    const int32_t space = CharWidth(' ');
    if (LineEdit* line = GetLine())
        line->SetRect(Rect{rect.x + labelWidth + space, rect.y, rect.w - labelWidth - space, rect.h});
}

void ConsolePrompt::Invoke(int32_t channel) {
    if (!g_PromptLabelsLoaded) {
        g_PromptLabels[0] = g_pEngine->LoadStringId(kIdsSayLabel);
        g_PromptLabels[1] = g_pEngine->LoadStringId(kIdsTeamSayLabel);
        g_PromptLabelsLoaded = true;
    }
    if (LineEdit* line = GetLine()) line->SetText("");
    if (channel < 0 || channel > 1) {
        g_pEngine->SetErrorLocation(kSource, __LINE__);
        g_pEngine->ReportError(kOwner, "ConsolePrompt::Invoke: Bad input channel (%i), defaulting to 0\n", channel);
        channel = 0;
    }
    m_Channel = channel;
    const char* label = g_pEngine->GetHStringText(g_PromptLabels[channel]);
    if (!label) label = "";
    const size_t length = strnlen(label, sizeof(m_Label) - 1);
    std::memcpy(m_Label, label, length);
    m_Label[length] = '\0';
    // The line's left edge depends on the label just copied, so it is placed again at each
    // opening.
    Layout(GetRect());

    // Changing flags may run code that deletes the prompt or its line, so both are checked after
    // each step. Focus comes last, since taking it runs LineEdit::OnFocus, which enables the strip
    // and stops the game's commands.
    WidgetWatch alive(this);
    SetFlags(WIDGET_VISIBLE, 0);
    if (!alive.Get()) return;
    LineEdit* line = GetLine();
    if (!line) return;
    line->SetFlags(WIDGET_VISIBLE, 0);
    if (!alive.Get() || !GetLine()) return;
    if (WidgetManager* manager = WidgetManager::Get()) manager->SetFocus(line);
}

// The change notification is taken and needs no action. Enter and Escape close the strip first and
// send afterwards, so that the input mode is restored before the console or chat code runs.
int32_t ConsolePrompt::OnNotify(int32_t, intptr_t argument) {
    if (argument != LineEdit::kNotifyEnter && argument != LineEdit::kNotifyEscape) return 1;
    WidgetWatch alive(this);
    if (WidgetManager* manager = WidgetManager::Get()) manager->SetFocus(nullptr);
    if (!alive.Get()) return 1;
    if (LineEdit* line = GetLine()) line->SetFlags(0, kShown);
    if (!alive.Get()) return 1;
    SetFlags(0, kShown);
    if (!alive.Get()) return 1;
    GUI_SyncInputMode();

    LineEdit* line = GetLine();
    if (!line) return 1;
    const char* text = line->m_Text;
    // Empty text is not sent, and channel -1 means the prompt was never invoked. Text starting
    // with a backslash goes to the console with the backslash still in it; other text is chat, for
    // the team on channel 1.
    if (argument == LineEdit::kNotifyEnter && text[0] && m_Channel != -1 && g_pClientShell) {
        if (text[0] == '\\')
            g_pClientShell->SendConsoleLine(text);
        else
            g_pClientShell->SendChat(text, m_Channel == 1);
    }
    if (!alive.Get()) return 1;
    // Cleared last because text points into the line's own buffer. Escape passes here too, so
    // abandoned text is not kept.
    if (LineEdit* kept = GetLine()) kept->SetText("");
    return 1;
}

// Clearing the flag with the handles makes the next Invoke load both labels again instead of using
// freed ones.
void ConsolePrompt::ResetModuleState() {
    for (StringHandle& label : g_PromptLabels) {
        if (label && g_pEngine) g_pEngine->FreeHString(label);
        label = nullptr;
    }
    g_PromptLabelsLoaded = false;
}
