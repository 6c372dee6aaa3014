/*
 * Carries out console programs of the client: remote admin login and commands, two game settings,
 * and a window that lists the other players. A prompt line enters through SendConsoleLine, which
 * runs it locally or rewrites it into "rcommand" calls; Console_RCommand rebuilds such a call and
 * sends it with the password from the game settings. Console_RPassword stores that password, so it
 * has to come before remote commands. The window refills its visible rows on a timer and when its
 * list reports a change.
 */
#include "clientshell/console_programs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_list.h"
#include "clientshell/gui_scrollbar.h"
#include "clientshell/hud.h"
#include "clientshell/other_player_client.h"
#include "clientshell/seam_trace.h"
#include "clientshell/string_text.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"

namespace {

constexpr int32_t kIdsCancel = 1440;
constexpr int32_t kIdsIncorrectPassword = 1472;
constexpr int32_t kIdsMpPlayers = 1532;
constexpr int32_t kIdsPlayers = 1569;
constexpr uint32_t kLoginFlags = 0x80;
constexpr uint32_t kCommandFlags = 2;
constexpr uint32_t kWhite = 0xffffffff;

bool Connected() { return g_pClientEngine && g_pClientEngine->IsConnected(); }

// Each text as an engine string in order; a message object that cannot be
// made sends nothing.
void SendStrings(uint8_t id, uint32_t flags, std::initializer_list<const char*> texts) {
    EngineMessage* m = nullptr;
    if (!g_pEngineCommon || g_pEngineCommon->CreateMessage(&m) != RESULT_OK || !m) return;
    for (const char* text : texts) {
        StringHolder handle(g_pEngine->CreateHString(text));
        m->WriteHString(handle.Get());
    }
    g_pClientEngine->SendMessageObject(m, id, flags);
    m->Release();
}

// A decimal integer kept within 32 bits; 0 for no number.
int32_t ReadInteger(const char* text) {
    // Digits beyond 64 bits stop at the long long limits, and the clamp then brings them into
    // range: "5000000000" gives 2147483647. A null text reads as empty, which gives 0.
    const long long value = std::strtoll(text ? text : "", nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, std::numeric_limits<int32_t>::min(),
                                                      std::numeric_limits<int32_t>::max()));
}

// A decimal number truncated to an integer kept within 32 bits; 0 for no number.
int32_t ReadTruncated(const char* text) {
    const double value = std::strtod(text ? text : "", nullptr);
    // strtod accepts "nan", which clamp would let through, and converting it to an integer is
    // undefined. An infinity is handled by the clamp, and "1.9" gives 1.
    if (std::isnan(value)) return 0;
    const double limited = std::clamp<double>(value, std::numeric_limits<int32_t>::min(),
                                              std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(limited);
}

}  // namespace

// Quotes each argument after the first so that its blanks survive being parsed again: the words
// map and a b become map "a b". It reads argv[0] without looking at argc, so the caller must have
// checked for at least one word.
std::string BuildRemoteCommand(int argc, char** argv) {
    std::string line = argv[0] ? argv[0] : "";
    for (int i = 1; i < argc; ++i) {
        line += " \"";
        line += argv[i] ? argv[i] : "";
        line += '"';
    }
    return line;
}

void Console_RCommand(int argc, char** argv) {
    if (!g_pClientShell || argc < 1 || !argv || !Connected()) return;
    const char* password = g_pClientShell->GetGameSettings().GetRAdminPassword();
    if (!password) {
        StringHolder text(g_pEngine->LoadStringId(kIdsIncorrectPassword));
        HUD_PrintMessage(text.Text());
        return;
    }
    const std::string line = BuildRemoteCommand(argc, argv);
    // A line that is too long is refused whole, because a shortened one could be a different
    // command.
    if (line.size() > EngineBase::kMaxMessageString) {
        g_pEngine->ConsolePrint("rcommand: a command of %zu bytes is longer than a message carries (%zu)\n",
                                line.size(), EngineBase::kMaxMessageString);
        return;
    }
    SendStrings(MID_ADMIN_COMMAND, kCommandFlags, {password, line.c_str()});
}

// Logged in with a password the console variable cannot hold as given, the
// player's remote commands would carry another text, each one refused.
void Console_RPassword(int argc, char** argv) {
    if (!g_pClientShell || argc < 1 || !argv || !Connected()) return;
    const char* password = argv[0] ? argv[0] : "";
    if (std::strlen(password) > static_cast<size_t>(GameSettings::kMaxRAdminPasswordLength) ||
        std::strpbrk(password, "\";\r\n")) {
        g_pEngine->ConsolePrint(
            "r_password: a password with ';', '\"' or a line break, or of more than %d characters, cannot be kept; "
            "not sent\n",
            GameSettings::kMaxRAdminPasswordLength);
        return;
    }
    SendStrings(MID_ADMIN_LOGIN, kLoginFlags, {password});
    // Stored without waiting for the server's answer, so a refused password is kept as well, until
    // it is replaced.
    g_pClientShell->GetGameSettings().SetRAdminPassword(password);
}

// Opened again, the window would save itself as the focus to go back to.
void Console_PlayerInfo(int, char**) {
    if (g_pClientShell && g_pPlayerInfoWindow && !g_pPlayerInfoWindow->IsVisible()) g_pPlayerInfoWindow->Open();
}

void Console_WeaponKick(int argc, char** argv) {
    if (!g_pClientShell || argc < 1 || !argv) return;
    // The mask keeps the low byte: 256 becomes 0 and -1 becomes 255.
    g_pClientShell->GetGameSettings().SetWeaponKick(ReadInteger(argv[0]) & 0xff);
}

void Console_AlwaysRun(int argc, char** argv) {
    if (!g_pClientShell || argc < 1 || !argv) return;
    g_pClientShell->GetGameSettings().SetAlwaysRun(ReadTruncated(argv[0]));
}

// The prompt's line after its backslash: the local programs run here, the
// rest goes to the server through "rcommand". Every command of the line goes
// there: a ';' outside quotes starts another "rcommand", not a line run here.
void GameClientShell::SendConsoleLine(const char* line) {
    ClientSeamTracef("GameClientShell::SendConsoleLine %s", line ? line : "");
    if (!line || !*line) return;
    // Skips the first character whatever it is; the test above makes sure there is one.
    const std::string local(line + 1);
    // The names are looked for anywhere in the line, and a match runs the whole line locally,
    // including other commands in it.
    if (local.find("r_password") != std::string::npos || local.find("playerinfo") != std::string::npos) {
        g_pEngine->RunConsoleString(local.c_str());
        return;
    }
    std::string remote = "rcommand ";
    bool quoted = false;
    // The line map "a;b";restart becomes rcommand map "a;b"; rcommand restart, as the first
    // semicolon lies inside quotes and the second does not.
    for (const char c : local) {
        if (c == '"') quoted = !quoted;
        remote += c;
        if (c == ';' && !quoted) remote += " rcommand ";
    }
    // A quote left open would take the line end into the last word.
    if (quoted) remote += '"';
    remote += '\n';
    g_pEngine->RunConsoleString(remote.c_str());
}

// ---------------------------------------------------------------------------
// The player-info window

PlayerInfoWindow::PlayerInfoWindow(Widget* parent, int32_t id)
    : InGamePanel(parent, id, StringText(kIdsMpPlayers).Get()) {
    ClientSeamTrace("PlayerInfoWindow::PlayerInfoWindow");
    auto* button = new PushButton(this, kButtonId, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, nullptr, nullptr);
    m_Button.Set(button);
    button->SetCaptionId(kIdsCancel);
    m_List.Set(AddOneColumnList(kListId, kIdsPlayers));
}

PlayerInfoWindow::~PlayerInfoWindow() {
    // Clears the global only if it still names this window, so that destroying an old one does not
    // unhook its successor.
    if (g_pPlayerInfoWindow == this) g_pPlayerInfoWindow = nullptr;
}

// Either getter can give null, and the methods below test for it before use.
PushButton* PlayerInfoWindow::GetButton() const { return static_cast<PushButton*>(m_Button.Get()); }
ListBox* PlayerInfoWindow::GetList() const { return static_cast<ListBox*>(m_List.Get()); }

// The refresh time of an earlier opening may lie far ahead: the clock of a
// game on another server starts again from 0.
void PlayerInfoWindow::OnOpen() {
    if (ListBox* list = GetList()) list->SetRowCount(kRows);
    // With 0 here the next Update fills the list at once.
    m_NextRefresh = 0.0f;
}

void PlayerInfoWindow::Layout(const Rect& rect) {
    ComputeFrame(rect);
    Rect client;
    GetClientRect(&client);
    const int32_t canvas = g_GuiCanvas.width;
    // Sizes scale with the canvas width: 1024 gives a margin of 12 and a least button width of
    // 128, 2048 gives 24 and 256.
    const int32_t m = canvas * 12 / 1024;
    const int32_t minWidth = canvas * 128 / 1024;
    int32_t b = 0;
    if (PushButton* button = GetButton()) {
        const int32_t width = std::max(minWidth, button->GetPreferredWidth());
        b = button->GetPreferredHeight();
        button->SetRect(Rect{client.x + m, client.y + client.h - b - m, width, b});
    }
    if (ListBox* list = GetList()) {
        // Three margins are taken off: above the list, between list and button, and below the
        // button. With a client height of 400, a button of 30 and a margin of 12, the list runs
        // from 12 to 346 and the button from 358 to 388.
        list->SetRect(Rect{client.x + m, client.y + m, client.w - 2 * m, client.h - b - 3 * m});
        list->SetColumnWidth(0, list->GetHeaderWidth());
    }
}

int32_t PlayerInfoWindow::OnNotify(int32_t code, intptr_t argument) {
    if (code == kButtonId) {
        Close(1);
    } else if (code == kListId && argument) {
        // FillList writes just the visible rows, so it runs on this notice instead of leaving
        // other rows stale until the next refresh.
        if (reinterpret_cast<const WidgetNotice*>(argument)->kind == LIST_ROWS_CHANGED) FillList();
    }
    return 1;
}

void PlayerInfoWindow::Update(const Rect&) {
    const float now = g_pEngine->GetTime();
    if (now < m_NextRefresh) return;
    FillList();
    m_NextRefresh = now + kRefreshSeconds;
}

void PlayerInfoWindow::FillList() {
    ListBox* list = GetList();
    if (!list) return;
    // The range is held to the rows that exist: with first row 5 and 10 visible it covers rows 5
    // to 14, or fewer when kRows comes sooner.
    const int32_t first = std::max(0, list->GetFirstVisibleRow());
    const int32_t last = std::min(kRows, first + list->GetVisibleRowCount());
    for (int32_t row = first; row < last; ++row) {
        // Each row has its own buffer in the window, so the pointer put in the cell stays valid
        // after this turn of the loop.
        char* text = m_RowText[row];
        // The row number is the index of the player asked for. A missing player, or one without an
        // engine object, gets an empty text, which wipes the name of somebody who left.
        const OtherPlayerClient* other = g_pClientShell ? g_pClientShell->GetOtherPlayer(row) : nullptr;
        if (other && other->GetEngineObject())
            std::snprintf(text, sizeof(m_RowText[0]), "%2d %32s", static_cast<int>(other->GetClientId()), other->GetName());
        else
            text[0] = '\0';
        ListCell cell;
        cell.colour = kWhite;
        cell.value = text;
        list->SetRow(row, &cell);
    }
}
