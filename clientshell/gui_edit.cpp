// Placeholder bodies: the edit-line owner replaces them.
#include "clientshell/gui_edit.h"

LineEdit::LineEdit(Widget* parent, uint32_t flags, const Rect* rect, int32_t commandId)
    : Widget(parent, flags, rect), m_CommandId(commandId) {}
void LineEdit::OnResourcesReloaded(int32_t) {}
int32_t LineEdit::OnCommandOn(int32_t) { return 1; }
int32_t LineEdit::OnCommandOff(int32_t) { return 1; }
int32_t LineEdit::OnKeyDown(int32_t) { return 1; }
int32_t LineEdit::OnKeyUp(int32_t) { return 1; }
int32_t LineEdit::OnChar(int32_t, int32_t) { return 0; }
void LineEdit::OnFocus() {}
void LineEdit::OnBlur() {}
void LineEdit::Draw(ScreenSurface, const Rect&) {}
void LineEdit::InsertChar(int32_t) {}
void LineEdit::SetText(const char*) {}

TextField::TextField(Widget* parent, uint32_t flags, const Rect* rect, int32_t commandId, int32_t hoverId)
    : LineEdit(parent, flags, rect, commandId), m_HoverId(hoverId) {}
void TextField::OnMouseEnter() {}
void TextField::OnFocus() {}
void TextField::OnBlur() {}
void TextField::Draw(ScreenSurface, const Rect&) {}
void TextField::InsertChar(int32_t) {}
void TextField::OnEnter() {}
void TextField::OnEscape() {}
int32_t TextField::GetPreferredHeight() { return 0; }

ConsolePrompt::ConsolePrompt(Widget* parent, uint32_t flags, const Rect* rect)
    : Widget(parent, flags, rect), m_Line(new LineEdit(this, WIDGET_VISIBLE | WIDGET_ENABLED, rect, 0)) {}
int32_t ConsolePrompt::OnCommandOn(int32_t) { return 1; }
int32_t ConsolePrompt::OnCommandOff(int32_t) { return 1; }
void ConsolePrompt::Draw(ScreenSurface, const Rect&) {}
void ConsolePrompt::Layout(const Rect&) {}
int32_t ConsolePrompt::OnNotify(int32_t, intptr_t) { return 1; }
void ConsolePrompt::Invoke(int32_t channel) { m_Channel = channel; }
void ConsolePrompt::ResetModuleState() {}
