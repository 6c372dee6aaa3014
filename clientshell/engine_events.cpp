// The engine's events (slot 19) and the messages that tell the player why a
// connection ended (slot 29).
#include <cstdio>
#include <cstring>

#include "clientshell/console_programs.h"
#include "clientshell/draw_helper.h"
#include "clientshell/gui_font.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/gui_edit.h"
#include "clientshell/gui_menu_pages.h"
#include "clientshell/gui_playerhud.h"
#include "clientshell/hud.h"
#include "clientshell/hud_choice.h"
#include "clientshell/kn_sound.h"
#include "clientshell/player_client.h"
#include "clientshell/precache.h"
#include "clientshell/status_board.h"
#include "clientshell/vision_mode.h"
#include "clientshell/vote_menu.h"
#include "common/engine_binding.h"
#include "common/gun_table.h"
#include "common/log.h"
#include "common/text_clean.h"

namespace {

constexpr int32_t kIdsError = 1415;
constexpr int32_t kIdsDisconnected = 1813;
constexpr int32_t kIdsBanned = 2682;
constexpr int32_t kIdsBannedTime = 2683;
constexpr int32_t kIdsReinitRenderer = 2671;
constexpr uint32_t kBanTimeCode = 99;

// String numbers of the disconnect codes 1-101; 0 reads IDS_LT_DISCONNECTED.
constexpr int32_t kDisconnectStrings[102] = {
    0,    1814, 1821, 0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    1875, 1864, 1847, 1854, 1828, 1866, 1811, 1810, 1809, 1851, 1836, 1837, 1805,
    0,    0,    1877, 1849, 1829, 1876, 1808, 1881, 1853, 1840, 1815, 1835, 1852, 1838, 1848, 1878,
    1870, 1806, 1819, 1845, 1807, 1831, 1832, 1818, 1859, 1812, 1858, 1833, 1861, 1802, 1860, 1824,
    1868, 1825, 1867, 1850, 1839, 1857, 1823, 1841, 1863, 1803, 1862, 1816, 1827, 1830, 1874, 1804,
    1869, 1865, 1880, 1822, 1856, 1882, 1855, 1846, 1820, 1817, 1826, 0,    1842, 1834, 1871, 1844,
    1843, 2682, 2683, 2681, 2684};

// The boxes keep pointers to their texts: module buffers per call site.
char g_DisconnectText[512];
char g_DisconnectTitle[256];
char g_EventText[512];
char g_EventTitle[256];
char g_ReinitText[256];
bool g_ReinitLoaded = false;

// Copies a string id's text into a buffer and frees the handle.
void LoadInto(int32_t id, char* out, size_t capacity) {
    StringHandle handle = g_pEngine->LoadStringId(id);
    UTIL_CopyText(out, capacity, g_pEngine->GetHStringText(handle));
    if (handle) g_pEngine->FreeHString(handle);
}

// A string-table text is a format only when its one directive is a plain
// integer conversion; any other text is shown as it stands.
void FormatWithNumber(const char* format, int32_t number, char* out, size_t capacity) {
    int directives = 0;
    bool numeric = false;
    for (const char* c = format; *c; ++c) {
        if (*c != '%') continue;
        if (c[1] == '%') {
            ++c;
            continue;
        }
        ++directives;
        const char* spec = c + 1;
        while (*spec && std::strchr("-+ #0", *spec)) ++spec;
        while (*spec >= '0' && *spec <= '9') ++spec;
        numeric = *spec && std::strchr("diuxXo", *spec);
        if (*spec) c = spec;
    }
    if (directives == 1 && numeric) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(out, capacity, format, number);
#pragma GCC diagnostic pop
    } else {
        UTIL_CopyText(out, capacity, format);
    }
}

void ShowBox(int32_t textId, int32_t number, bool formatted) {
    char text[512];
    LoadInto(textId, text, sizeof(text));
    if (formatted) FormatWithNumber(text, number, g_EventText, sizeof(g_EventText));
    else UTIL_CopyText(g_EventText, sizeof(g_EventText), text);
    LoadInto(kIdsError, g_EventTitle, sizeof(g_EventTitle));
    GUI_MessageBox(g_EventText, g_EventTitle, 0, nullptr, nullptr);
}

}  // namespace

int32_t DisconnectStringId(uint32_t code) {
    const int32_t id = code < 102 ? kDisconnectStrings[code] : 0;
    return id ? id : kIdsDisconnected;
}

void GameClientShell::ShowDisconnectMessage(uint32_t code) {
    char text[512];
    LoadInto(DisconnectStringId(code), text, sizeof(text));
    if (code == kBanTimeCode) {
        FormatWithNumber(text, static_cast<int32_t>(g_pEngine->GetDisconnectCode()), g_DisconnectText,
                         sizeof(g_DisconnectText));
    } else {
        UTIL_CopyText(g_DisconnectText, sizeof(g_DisconnectText), text);
    }
    LoadInto(kIdsError, g_DisconnectTitle, sizeof(g_DisconnectTitle));
    GUI_MessageBox(g_DisconnectText, g_DisconnectTitle, 0, nullptr, nullptr);
}

namespace {

void Suspend(GameClientShell& shell) {
    KnSound_SetActive(false);
    shell.m_RenderingEnabled = 0;
    if (shell.m_pVisionMode) shell.m_pVisionMode->ReleaseRenderTexture();
    const int32_t state = shell.GetLoadingScreen().GetState();
    if (state == 2 || state == 3) shell.GetLoadingScreen().StopThread();
}

void Resume(GameClientShell& shell) {
    KnSound_SetActive(true);
    if (shell.m_pVisionMode) shell.m_pVisionMode->CreateRenderTexture();
    shell.m_RenderingEnabled = 1;
    LoadingScreen& screen = shell.GetLoadingScreen();
    if (screen.GetState() == 2 || screen.GetState() == 3) {
        screen.Stop();
        screen.Start(1);
    }
}

void Disconnected(GameClientShell& shell, uint32_t type, uint32_t value) {
    // The loading picture's worker draws no more while the world is taken down; the
    // picture itself goes with the stop below.
    shell.GetLoadingScreen().StopThread();
    if (VisionMode* vision = shell.m_pVisionMode) {
        vision->ReleaseRenderTexture();
        if (vision->IsActive()) {
            vision->SetActive(false);
            vision->Update(shell.GetFrameTime());
        }
    }
    // The remote characters are reset by leaving the world below, after the log
    // has named the player and his team from his own record.
    StatusBoard_SetTeamCount(0);
    const bool connected = g_pEngine->IsConnected();
    if (connected && (value == 93 || value == 96 || value == 97) && shell.m_pPlayerClient && shell.GetLog())
        shell.GetLog()->LogPlayerEvent(6, shell.m_pPlayerClient);
    shell.m_PendingTransition = 1;
    // The in-game panels do not stay open over the front end; closed as cancelled.
    for (InGamePanel* panel : {static_cast<InGamePanel*>(VoteMenu::GetMapPanel()),
                               static_cast<InGamePanel*>(VoteMenu::GetKickPanel()),
                               static_cast<InGamePanel*>(g_pPlayerInfoWindow)})
        if (panel && panel->IsVisible()) panel->Close(1);
    // A vote of this server is not offered in the next game, nor are its
    // tallies carried into the counts of a vote running there.
    VoteMenu::EndNotice();
    shell.m_VoteYes = shell.m_VoteNo = 0;
    // Nor its maps: a row of the next game's panel would vote by this server's numbering.
    VoteMapList::Clear();
    // Nor a numbered menu: left open, it would keep the digit keys masked.
    if (g_pChoicePopup && g_pChoicePopup->GetMenu()) g_pChoicePopup->Close(-1);
    // Nor the specialty or team choice.
    for (Widget* menu : {static_cast<Widget*>(g_pSpecialtyMenu), static_cast<Widget*>(g_pTeamMenu)})
        if (menu && menu->IsVisible()) menu->Hide();
    // Nor the HUD's layout editing: left as if its changes were not kept.
    if (g_pPlayerHud && g_pPlayerHud->IsEditing()) PlayerHud::OnLayoutEditConfirm(1, g_pPlayerHud);
    // Nor the chat prompt, which would keep the keyboard over the front end.
    if (ConsolePrompt* prompt = g_pDesktop ? g_pDesktop->GetConsolePrompt() : nullptr)
        if (prompt->IsVisible()) prompt->OnNotify(0, LineEdit::kNotifyEscape);
    shell.OnExitWorld();
    // Nor the server's chat and help lines, the HUD's button locks and its round time, timed on its clock.
    HUD_ClearServerLines();
    HUD_ClearServerTimes();
    // Nor its message of the day: a server that sends none shows none.
    MotdPage::SetText("");
    // Nor the gun flags it sent with its guns: the next server's guns start
    // from the table's own until it sends its flags.
    GunTable::ResetFlags();
    // Nor the administrator password given for it, which would go to the next
    // server with every remote command.
    shell.GetGameSettings().SetRAdminPassword("");
    GUI_ShowFrontEnd();
    g_bWorldLoading = 0;
    shell.GetLoadingScreen().SetText("");
    shell.GetLoadingScreen().Stop();
    if (!connected || value == 0xffffffffu) return;
    const bool banned = type == 9;
    if (value != 0) {
        if (banned) ShowBox(kIdsBannedTime, static_cast<int32_t>(g_pEngine->GetDisconnectCode()), true);
        else shell.ShowDisconnectMessage(value);
        return;
    }
    const int32_t mode = shell.GetGameMode();
    if (mode == kGameModeJoin || mode == kGameModeLocal) ShowBox(banned ? kIdsBanned : kIdsDisconnected, 0, false);
}

// Every buffer of the new renderer blank, then the notice in the middle.
void RendererNotice() {
    for (int i = 0; i < 4; ++i) {
        g_pEngine->ClearBuffers(nullptr, 1, nullptr);
        g_pEngine->PresentFrame(0);
    }
    TextureHandle texture = nullptr;
    g_pEngineTexture->CreateTextureFromFile(&texture, "interface/fonts/640title.dtx");
    Font font;
    if (texture) DecodeGlyphs(&font, texture);
    g_pEngine->BeginFrame3D();
    g_pEngine->BeginScene();
    uint32_t width = 0, height = 0;
    g_pEngine->GetScreenSurfaceDims(g_pEngine->GetScreenSurface(), &width, &height);
    if (!g_ReinitLoaded) {
        LoadInto(kIdsReinitRenderer, g_ReinitText, sizeof(g_ReinitText));
        g_ReinitLoaded = true;
    }
    DrawHelper::DrawText(&font, g_ReinitText, 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height), 0xffffffffu,
                         5);
    g_pEngine->EndScene();
    g_pEngine->EndFrame3D(1);
    g_pEngine->PresentFrame(0);
    if (texture) g_pEngineTexture->ReleaseTexture(texture);
}

}  // namespace

void GameClientShell::OnEvent(uint32_t type, uint32_t value) {
    switch (type) {
    case 1:
    case 9: Disconnected(*this, type, value); break;
    case 2: m_RenderingEnabled = 0; break;
    case 3:
    case 7: Resume(*this); break;
    case 4: Suspend(*this); break;
    case 5:
        if (m_RenderModeChanging) RendererNotice();
        break;
    case 6:
        if (g_pEngine->IsConnected()) {
            if (m_pPlayerClient) m_pPlayerClient->GetInventoryClient().HolsterAll();
            m_PendingTransition = 1;
        }
        Suspend(*this);
        break;
    case 8:
        if (!m_PendingTransition) PreCacheMgr::PreCacheWorld(&m_FXManager, m_pSurfaceTable);
        break;
    default: break;
    }
}
