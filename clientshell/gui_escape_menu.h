// The escape menu: a small modal dialog with up to four numbered options
// (resume, main menu, disconnect, quit) that depend on whether the client is
// connected and whether the front end or the in-game screens are live.
#pragma once

#include <cstdint>

#include "clientshell/gui_dialog.h"
#include "clientshell/string_holder.h"

class EscapeMenu : public Dialog {
public:
    static constexpr int32_t kCommandId = 0x454d;
    static constexpr int32_t kMaxOptions = 4;
    // Bits of the state the list was built for.
    static constexpr int32_t kInGame = 0x1, kConnected = 0x2;
    using Action = void (*)();

    explicit EscapeMenu(Widget* parent);

    bool IsOpen() const { return (GetFlags() & WIDGET_VISIBLE) != 0; }
    // Rebuilds the option list when open.
    void Refresh();
    // Builds the option list for the current state and lays it out again.
    void OnLoadData();
    // A fifth option is reported and ignored; a null text and action make a blank row.
    void AddOption(const char* text, Action action);
    // The current state: connected and in game.
    static int32_t CurrentState();

    // Game commands stop and the cursor shows while it is open; losing the
    // focus gives both back to the screen.
    void OnPrepare() override;
    void OnOpen() override;
    void Update(const Rect& rect) override;
    int32_t OnChar(int32_t character, int32_t repeatCount) override;
    void OnMouseMove(int32_t keys, int32_t x, int32_t y) override;
    void OnLButtonDown(int32_t keys, int32_t x, int32_t y) override;
    void OnLButtonUp(int32_t keys, int32_t x, int32_t y) override;
    void OnBlur() override;
    void Layout(const Rect& rect) override;
    void Draw(ScreenSurface context, const Rect& rect) override;

    static void OnResume();
    static void OnMainMenu();
    static void OnDisconnect();
    // The quit option: the exit confirmation opens two frames later.
    static void OnQuit();

    int32_t GetOptionCount() const { return m_OptionCount; }
    // Null for a blank row or a row outside the list.
    const char* GetOptionText(int32_t row) const;
    Action GetOptionAction(int32_t row) const;
    int32_t GetHoverRow() const { return m_HoverRow; }
    int32_t GetState() const { return m_State; }
    // The top of a row, for pointing at it.
    int32_t GetRowTop(int32_t row) const { return m_RowTop + row * (m_RowHeight + m_RowGap); }
    int32_t GetRowHeight() const { return m_RowHeight; }
    int32_t GetTextX() const { return m_TextX; }

private:
    // The row at y, or -1 for none, a gap or a blank row.
    int32_t RowAt(int32_t y) const;
    // Closes as accepted and runs the row's action.
    void Choose(int32_t row);

    int32_t m_OptionCount = 0;
    const char* m_OptionText[kMaxOptions] = {};
    Action m_OptionAction[kMaxOptions] = {};
    int32_t m_HoverRow = -1;
    int32_t m_RowTop = 0, m_RowHeight = 0, m_RowGap = 0;
    int32_t m_NumberX = 0, m_NumberWidth = 0, m_NumberGap = 0;
    int32_t m_TextX = 0, m_TextWidth = 0;
    int32_t m_State = 0;
    StringHolder m_Resume, m_MainMenu, m_Disconnect, m_Quit;
};
