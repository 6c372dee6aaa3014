/*
 * Runs the page on which a player picks a specialty from six tall cards and one smaller button.
 * Clicks, arrow keys and digits are checked with CanSelectSpecialty and end in StoreSelection,
 * which hands the result to the in-game menu. m_SelectedButton holds the pick as a button number,
 * and two tables translate between buttons and specialties. ShowSpecialty loads the name,
 * description and picture that Draw later paints, so the two must be kept in step with the
 * selected button. Button rectangles are stored relative to the page, and hit testing and drawing
 * both allow for its origin.
 */
#include "clientshell/gui_class_select.h"

#include <cstdio>
#include <string>

#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_ingame_menu.h"
#include "clientshell/gui_resources.h"
#include "clientshell/gui_static.h"
#include "clientshell/other_player_client.h"
#include "clientshell/player_client.h"
#include "common/client_scenario.h"
#include "common/engine_binding.h"

namespace {

constexpr const char* kOwner = "menu";
// These are the Windows virtual key codes of the left and right arrow keys.
constexpr int32_t kKeyLeft = 37;
constexpr int32_t kKeyRight = 39;
constexpr int32_t kSpecialtyVip = 6;
constexpr int32_t kSpecialtyOfficer = 7;
constexpr int32_t kIdsSpecialtyName = 2359;   // + specialty 0-7
constexpr int32_t kIdsNoSpecialtyName = 2367;
constexpr int32_t kIdsSpecialtyText = 2351;   // + specialty
constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kGreen = 0xff00ff00u;
constexpr uint32_t kGreyed = 0xc4646464u;

// Cards left to right, then the officer's button.
constexpr int32_t kButtonSpecialty[ClassSelectScreen::kButtons] = {5, 2, 0, 1, 4, 3, 7};
// Specialty 0-8 to button; -1 the VIP, 7 none.
constexpr int32_t kSpecialtyButton[9] = {2, 3, 1, 5, 4, 0, -1, 6, 7};

// This one test picks the card layout, the background size and the file prefix, so they always
// change together. Below 1024 the 640 by 480 set is used.
bool HighRes() { return g_GuiCanvas.screenWidth >= 1024; }

PlayerClient* LocalPlayer() { return g_pClientShell ? g_pClientShell->GetPlayerClient() : nullptr; }

// The local player's client slot, which the counts skip; -1 when there is none.
int32_t LocalSlot() {
    const PlayerClient* player = LocalPlayer();
    return player ? player->GetPlayerIndex() : -1;
}

}  // namespace

ClassSelectScreen::ClassSelectScreen(Widget* parent, uint32_t flags, const Rect* rect)
    : Widget(parent, flags, nullptr) {
    // The text block has to exist before ShowSpecialty, which writes to it, and before SetRect,
    // since Layout places it.
    m_Description = new TextBlock(this, WIDGET_MOUSE_TRANSPARENT, nullptr);
    ShowSpecialty(kNoSpecialty);
    m_SelectedButton = kNoButton;
    if (rect) SetRect(*rect);
}

ClassSelectScreen::~ClassSelectScreen() {
    if (m_SpecialtyName) g_pEngine->FreeHString(m_SpecialtyName);
}

// The two tables are inverses for the seven buttons: button 0 gives specialty 5, and specialty 5
// gives button 0. A change to one needs the matching change in the other. An out-of-range button
// reads as no specialty.
int32_t ClassSelectScreen::ButtonToSpecialty(int32_t button) {
    return button >= 0 && button < kButtons ? kButtonSpecialty[button] : kNoSpecialty;
}

// Both the VIP and a number outside the table give -1, which callers must not use as a button.
int32_t ClassSelectScreen::SpecialtyToButton(int32_t specialty) {
    return specialty >= 0 && specialty <= kNoSpecialty ? kSpecialtyButton[specialty] : -1;
}

int32_t ClassSelectScreen::CountTeamMates(int32_t specialty) const {
    if (!g_pClientShell) return 0;
    const int32_t local = LocalSlot();
    int32_t count = 0;
    // Stopping at 99 keeps the number on a card to two digits. A local slot of -1 matches no slot,
    // so nobody is skipped then.
    for (int32_t slot = 0; slot < kOtherPlayerCount && count < 99; ++slot) {
        if (slot == local) continue;
        const OtherPlayerClient* other = g_pClientShell->GetOtherPlayer(slot);
        // A player index of -1 marks a slot that is not counted.
        if (other && other->GetPlayerIndex() != -1 && other->GetTeam() == m_Team &&
            other->GetSpecialty() == specialty)
            ++count;
    }
    return count;
}

// One officer per team, and none in a mission or in training.
bool ClassSelectScreen::CanSelectSpecialty(int32_t specialty) const {
    if (specialty == kSpecialtyVip) return false;
    // Every other value passes, including kNoSpecialty, so clearing the choice is allowed.
    if (specialty != kSpecialtyOfficer) return true;
    const int32_t mode = g_pClientShell ? g_pClientShell->GetGameMode() : kGameModeJoin;
    if (mode == kGameModeMission || mode == kGameModeTutorial) return false;
    // The local player is left out of the count, so an officer reopening the page is not blocked
    // by their own role.
    return CountTeamMates(kSpecialtyOfficer) == 0;
}

void ClassSelectScreen::ShowSpecialty(int32_t specialty) {
    if (specialty == kNoSpecialty) {
        // Only the text and picture are cleared. The name string stays loaded until the next
        // specialty replaces it or the destructor frees it.
        m_Description->SetText("", kWhite);
        m_Description->SetFlags(0, WIDGET_VISIBLE);
        m_Picture = nullptr;
        return;
    }
    // The page owns one name string at a time, so the old one is released before its handle is
    // overwritten.
    if (m_SpecialtyName) g_pEngine->FreeHString(m_SpecialtyName);
    const bool named = specialty >= 0 && specialty <= kSpecialtyOfficer;
    // Specialty 2 takes its name from string 2361 and its description from 2353. A number outside
    // 0 to 7 gets the name for no specialty.
    m_SpecialtyName = g_pEngine->LoadStringId(named ? kIdsSpecialtyName + specialty : kIdsNoSpecialtyName);
    StringHandle text = g_pEngine->LoadStringId(kIdsSpecialtyText + specialty);
    m_Description->SetText(text ? g_pEngine->GetHStringText(text) : "", kWhite);
    if (text) g_pEngine->FreeHString(text);
    m_Description->SetFlags(WIDGET_VISIBLE, 0);
    // The VIP has a name and a text but no picture, so its texture is not requested.
    const bool pictured = named && specialty != kSpecialtyVip;
    m_Picture = pictured ? GetGuiTexture(GUITEX_CLASS_FIRST + specialty) : nullptr;
    // The size of 16 by 16 stands when the texture interface is missing or the size query fails.
    m_PictureW = m_PictureH = 16;
    uint32_t w = 0, h = 0;
    if (m_Picture && g_pEngine->Texture() && g_pEngine->Texture()->GetTextureDims(m_Picture, &w, &h) == RESULT_OK) {
        m_PictureW = static_cast<int32_t>(w);
        m_PictureH = static_cast<int32_t>(h);
    }
}

void ClassSelectScreen::Select(int32_t specialty) {
    const int32_t button = SpecialtyToButton(specialty);
    ShowSpecialty(specialty);
    // A specialty without a button changes the description but leaves the selected button as it
    // was.
    if (button != -1) m_SelectedButton = button;
}

void ClassSelectScreen::ShowNone() {
    ShowSpecialty(kNoSpecialty);
    m_SelectedButton = kNoButton;
}

int32_t ClassSelectScreen::GetNextAvailableSpecialty(int32_t button, int32_t direction) const {
    // Direction 0 goes right and 1 goes left; anything else is reported to the engine and yields
    // no button.
    if (direction != 0 && direction != 1) {
        char text[96];
        std::snprintf(text, sizeof(text), "ClassSelectScreen::GetNextAvailableSpecialty: unknown direction %i\n",
                      direction);
        g_pEngine->SetErrorLocation("InGameMenu", __LINE__);
        g_pEngine->ReportErrorText(kOwner, text);
        return kNoButton;
    }
    // Adding kButtons - 1 steps back without a negative remainder: from button 0, (0 + 6) % 7
    // gives 6. With nothing selected the search starts at button 0 in both directions.
    int32_t next = button < 0 || button >= kButtons ? 0 : (button + (direction == 0 ? 1 : kButtons - 1)) % kButtons;
    for (int32_t tries = 0; tries < kButtons; ++tries) {
        // The six cards are never refused, so only the officer's button can be skipped: going
        // right from 5 with the officer taken tries 6, then lands on 0.
        if (CanSelectSpecialty(kButtonSpecialty[next])) return next;
        next = (next + (direction == 0 ? 1 : kButtons - 1)) % kButtons;
    }
    return kNoButton;
}

void ClassSelectScreen::SetTeamPicture() {
    if (m_SelectedButton == kNoButton && CanSelectSpecialty(kNoSpecialty)) ShowSpecialty(kNoSpecialty);
    // Unloading comes before the lookup, so a team without an affiliation or group photo does not
    // keep the previous team's background.
    m_Background.Unload();
    const ClientTeam* team = g_ClientTeamManager.FindTeam(m_Team);
    const Affiliation* affiliation = team ? team->m_pAffiliation : nullptr;
    if (affiliation && affiliation->groupPhoto[0]) {
        // The prefix is kept within 255 characters.
        const bool large = HighRes();
        // The large pictures are named directly under the photo's path, the small ones with an
        // extra "s_" in front.
        std::string prefix = std::string(affiliation->groupPhoto) + (large ? "/" : "/s_");
        if (prefix.size() > 255) prefix.resize(255);
        m_Background.Load(large ? 1024 : 640, large ? 768 : 480, prefix.c_str());
        m_Background.SetColour(kWhite);
    }
    // Layout is what places the background, so the unchanged rectangle is set again after the
    // load.
    SetRect(GetRect());
}

// Shown again while up (the escape menu's resume): the pick on show stays,
// since it is what leaving the page asks for.
void ClassSelectScreen::OnShow() {
    if (m_OnScreen) return;
    m_OnScreen = true;
    const PlayerClient* player = LocalPlayer();
    if (!player) {
        ShowNone();
        return;
    }
    const int32_t specialty = player->GetSpecialty();
    // If the player's present specialty is refused, for example the VIP, the earlier selection
    // stays.
    if (CanSelectSpecialty(specialty)) Select(specialty);
}

void ClassSelectScreen::StoreSelection() {
    // The specialty is derived again from m_SelectedButton, not from what was just tried, so after
    // a refused pick the old choice is shown and sent once more. With no button selected the menu
    // receives kNoSpecialty.
    const int32_t specialty = ButtonToSpecialty(m_SelectedButton);
    ShowSpecialty(specialty);
    if (g_pInGameMenu) g_pInGameMenu->SetChosenSpecialty(specialty);
}

void ClassSelectScreen::Pick(int32_t button) {
    const int32_t specialty = ButtonToSpecialty(button);
    if (CanSelectSpecialty(specialty)) {
        ShowSpecialty(specialty);
        // A button outside 0 to 6 is stored as kNoButton, matching the empty description shown for
        // it.
        m_SelectedButton = button >= 0 && button < kButtons ? button : kNoButton;
    }
    StoreSelection();
}

void ClassSelectScreen::OnLButtonDown(int32_t, int32_t x, int32_t y) {
    const Rect& r = GetRect();
    for (int32_t button = 0; button < kButtons; ++button) {
        const Rect& b = m_ButtonRects[button];
        // The pointer is made relative to the page because the button rectangles are.
        const int32_t px = x - r.x, py = y - r.y;
        if (px < b.x || py < b.y || px >= b.x + b.w || py >= b.y + b.h) continue;
        // A refused button is passed over like a miss. StoreSelection still runs after the loop,
        // so such a click sends the existing choice again.
        if (!CanSelectSpecialty(kButtonSpecialty[button])) continue;
        ShowSpecialty(kButtonSpecialty[button]);
        m_SelectedButton = button;
    }
    StoreSelection();
}

int32_t ClassSelectScreen::OnKeyDown(int32_t key) {
    if (key == kKeyLeft || key == kKeyRight) {
        // The search result is already selectable, so Pick's own check matters mainly for the
        // digit keys below.
        Pick(GetNextAvailableSpecialty(m_SelectedButton, key == kKeyLeft ? 1 : 0));
        return 1;
    }
    if (key >= '1' && key <= '7') {
        // Digits count buttons, not specialties: key 3 is button 2, which stands for specialty 0.
        // The key is reported as used even when the pick is refused.
        Pick(key - '1');
        return 1;
    }
    return 0;
}

void ClassSelectScreen::OnResourcesReloaded(int32_t) {
    // The picture handle and strings are fetched anew for the current selection; SetTeamPicture
    // then does the same for the background.
    ShowSpecialty(ButtonToSpecialty(m_SelectedButton));
    SetTeamPicture();
}

Rect ClassSelectScreen::GetButtonRect(int32_t button) const {
    return button >= 0 && button < kButtons ? m_ButtonRects[button] : Rect{};
}

void ClassSelectScreen::Layout(const Rect& r) {
    // Cards are spaced by a fixed step: card 2 starts at 92 + 280 = 372 in the large layout and at
    // 56 + 176 = 232 in the small one. The gaps between cards are 3 and 1.
    const bool large = HighRes();
    for (int32_t i = 0; i < 6; ++i)
        m_ButtonRects[i] = large ? Rect{92 + 140 * i, 107, 137, 482} : Rect{56 + 88 * i, 74, 87, 288};
    m_ButtonRects[6] = large ? Rect{681, 15, 256, 67} : Rect{429, 9, 160, 43};
    // The margins scale with the canvas: 1024 by 768 gives 4 and 4, and 640 by 480 gives 2 and 2
    // after truncation. They are taken off both sides, hence the doubled subtraction below.
    const int32_t dx = g_GuiCanvas.width * 4 / 1024, dy = g_GuiCanvas.height / 192;
    m_Description->SetRect(Rect{r.x + (large ? 170 : 96) + dx, r.y + (large ? 18 : 7) + dy,
                                (large ? 495 : 329) - 2 * dx, (large ? 61 : 47) - 2 * dy});
    m_PictureRect = Rect{r.x + (large ? 101 : 55) + dx, r.y + (large ? 18 : 7) + dy, (large ? 64 : 38) - 2 * dx,
                         (large ? 61 : 47) - 2 * dy};
    // The background covers the whole canvas and starts above the page by this band, which is 77
    // at a height of 768 and 48 at 480.
    const int32_t band = g_GuiCanvas.height * 77 / 768;
    m_Background.Place(Rect{g_GuiCanvas.left, r.y - band, g_GuiCanvas.width, g_GuiCanvas.height}, r);
}

void ClassSelectScreen::Draw(ScreenSurface, const Rect& r) {
    // The background goes first, since everything after it is painted on top.
    m_Background.Draw();
    if (m_Picture)
        DrawHelper::DrawTexture(m_Picture, m_PictureRect.x + (m_PictureRect.w - m_PictureW) / 2,
                                m_PictureRect.y + (m_PictureRect.h - m_PictureH) / 2, m_PictureW, m_PictureH, 0,
                                kWhite);
    const Subtexture& top = GetSubtexture(SUB_SPECSEL_TOP);
    const Subtexture& bottom = GetSubtexture(SUB_SPECSEL_BOTTOM);
    const Subtexture& dogear = GetSubtexture(SUB_SPECSEL_DOGEAR);
    const Subtexture& mancount = GetSubtexture(SUB_SPECSEL_MANCOUNT);
    const int32_t indent = g_GuiCanvas.width * 10 / 1024;
    const int32_t bodyH = g_pBodyFont ? g_pBodyFont->GetHeight() : 0;
    const int32_t titleH = g_pTitleFont ? g_pTitleFont->GetHeight() : 0;
    // The key digit sits at the top-left of the dog-ear's lower-right quarter.
    auto drawKey = [&](const Rect& b, int32_t button, bool selected) {
        const char digit[2] = {static_cast<char>('1' + button), 0};
        const int32_t x = b.x + b.w - dogear.w + dogear.w / 2, y = b.y + b.h - dogear.h + dogear.h / 2;
        DrawHelper::DrawText(g_pTitleFont, digit, x, y, dogear.w - dogear.w / 2, titleH, selected ? kGreen : kWhite,
                             0);
    };
    for (int32_t button = 0; button < 6; ++button) {
        const Rect b{r.x + m_ButtonRects[button].x, r.y + m_ButtonRects[button].y, m_ButtonRects[button].w,
                     m_ButtonRects[button].h};
        const bool selected = button == m_SelectedButton;
        if (selected) {
            // Both frame pieces are aligned to the card's right edge, and the name above it is
            // centred over the same width.
            const int32_t x = b.x + b.w - top.w;
            DrawHelper::DrawSubtexture(top, 0, kWhite, x, b.y);
            DrawHelper::DrawSubtexture(bottom, 0, kWhite, x, b.y + b.h - bottom.h);
            if (m_SpecialtyName)
                DrawHelper::DrawText(g_pBodyFont, g_pEngine->GetHStringText(m_SpecialtyName), x, b.y - 2 - bodyH,
                                     top.w, bodyH, kWhite, TEXT_CENTER);
        }
        char count[16];
        // The cap in CountTeamMates bounds the text at "x 99", well within the buffer.
        std::snprintf(count, sizeof(count), "x %d", CountTeamMates(kButtonSpecialty[button]));
        const int32_t mx = b.x + indent, my = b.y + b.h - mancount.h;
        DrawHelper::DrawSubtexture(mancount, 0, kWhite, mx, my);
        DrawHelper::DrawText(g_pTitleFont, count, mx + mancount.w, my, b.w, mancount.h, kWhite, TEXT_VCENTER);
        // The selected card shows its frame in place of the dog-ear, but its key digit is still
        // drawn at the same spot, in green.
        if (!selected) DrawHelper::DrawSubtexture(dogear, 0, kWhite, b.x + b.w - dogear.w, b.y + b.h - dogear.h);
        drawKey(b, button, selected);
    }
    const Rect officer{r.x + m_ButtonRects[6].x, r.y + m_ButtonRects[6].y, m_ButtonRects[6].w, m_ButtonRects[6].h};
    const bool selected = m_SelectedButton == 6;
    if (selected) DrawHelper::DrawSubtexture(GetSubtexture(SUB_SPECSEL_INTEL), 0, kWhite, officer.x, officer.y);
    // When the officer cannot be chosen, a partly transparent grey covers the button and its key
    // digit is left out. The test runs on each draw, so the button opens or closes as team mates
    // change.
    if (CanSelectSpecialty(kSpecialtyOfficer))
        drawKey(officer, 6, selected);
    else
        DrawHelper::FillRectSolid(officer.x, officer.y, officer.w, officer.h, kGreyed);
}
