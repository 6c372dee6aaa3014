/*
 * Builds the player, HUD and game pages of one tab folder, and a sound page inside a panel of its
 * own, from tables of rows. A table row gives an item's look and, for a plain whole-number
 * setting, the functions that read and write it; the page handles the other rows itself. Items are
 * made in table order, so one row number indexes the table, the owned items and the page's
 * controls. Loading fills the items before the base fills the controls, and saving writes the
 * settings before the base saves the profile. Saves do nothing until a load has set m_Loaded.
 */
#include "clientshell/gui_options_game.h"

#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/game_settings.h"
#include "clientshell/gui.h"
#include "clientshell/gui_choice.h"
#include "clientshell/gui_edit.h"
#include "clientshell/gui_resources.h"
#include "clientshell/gui_scrollbar.h"
#include "clientshell/kn_sound.h"
#include "clientshell/options_pages.h"
#include "clientshell/string_text.h"
#include "common/text_clean.h"

namespace {

// A row of a settings page: its look and, for plain whole-number settings,
// how it is read and written. Rows without `load` are the page's own.
struct SettingRow {
    int32_t label;    // -1: no label
    int32_t toolTip;  // -1: no tool-tip
    int32_t kind;
    int32_t (*load)(GameSettings&) = nullptr;
    void (*save)(GameSettings&, int32_t) = nullptr;
};

// Null while there is no client shell: loads then skip the settings, and saves return early.
GameSettings* Settings() { return g_pClientShell ? &g_pClientShell->GetGameSettings() : nullptr; }

// A negative id selects the constructor that takes text in that place, so -1 is never looked up as
// a string id. The four combinations need four calls because the argument types differ.
OptionItem* MakeItem(const SettingRow& row, int32_t param, int32_t value = 0) {
    if (row.label < 0)
        return row.toolTip < 0 ? new OptionItem("", "", row.kind, param, value)
                               : new OptionItem("", row.toolTip, row.kind, param, value);
    return row.toolTip < 0 ? new OptionItem(row.label, "", row.kind, param, value)
                           : new OptionItem(row.label, row.toolTip, row.kind, param, value);
}

// Makes and adds the page's items; sliders get the range 0..max.
template <int32_t N>
void AddRows(BaseOptionsScreen* page, OptionItem* (&owned)[N], const SettingRow (&rows)[N], int32_t sliderMax,
             int32_t sliderPage) {
    // N is deduced from both arrays, so a table and an item array of different lengths do not
    // compile. The page must still be empty here, or the row numbers would not match its item
    // indices.
    for (int32_t i = 0; i < N; ++i) {
        owned[i] = MakeItem(rows[i], rows[i].kind == OPTION_HEADING ? 1 : 0);
        page->AddOption(owned[i]);
    }
    for (int32_t i = 0; i < N; ++i)
        if (rows[i].kind == OPTION_SLIDER) page->SetSliderRange(i, 0, sliderMax, sliderPage);
}

template <int32_t N>
void LoadRows(OptionItem* (&owned)[N], const SettingRow (&rows)[N], GameSettings& settings) {
    // Rows without a load function keep the value they have, which leaves the page free to fill
    // them before or after this call.
    for (int32_t i = 0; i < N; ++i)
        if (rows[i].load) owned[i]->value = rows[i].load(settings);
}

template <int32_t N>
void SaveRow(OptionItem* (&owned)[N], const SettingRow (&rows)[N], GameSettings& settings, int32_t i) {
    // Works on one row at a time so that a page can do its own work between rows, and so that the
    // sound page can store a single slider as it changes.
    if (rows[i].save) rows[i].save(settings, owned[i]->value);
}

template <int32_t N>
void FreeItems(OptionItem* (&owned)[N]) {
    // The loop variable is a reference, so the array's own pointer is cleared and not a copy of
    // it.
    for (OptionItem*& item : owned) {
        delete item;
        item = nullptr;
    }
}

// Keeps a value inside its eight bits before it is shifted into a colour, so it cannot spill into
// the neighbouring channel: 255 stays 255, while 256 becomes 0.
uint32_t Byte(int32_t value) { return static_cast<uint32_t>(value) & 0xffu; }

using GS = GameSettings;

// ---------------------------------------------------------------------------
// Rows

const SettingRow kPlayerRows[PlayerOptionsScreen::kItemCount] = {
    {1664, 1663, OPTION_TEXT},
    {1650, 1657, OPTION_CHECKBOX, [](GS& s) { return s.GetAlwaysRun(); }, [](GS& s, int32_t v) { s.SetAlwaysRun(v); }},
    {1591, 1592, OPTION_CHECKBOX, [](GS& s) { return s.m_Badge; }, [](GS& s, int32_t v) { s.SetBadge(v); }},
    {-1, -1, OPTION_HEADING},
    {1568, 1434, OPTION_IMAGE_CHOICE, [](GS& s) { return s.m_PlayerBadge; },
     [](GS& s, int32_t v) { s.SetPlayerBadge(v); }},
};

// The order must match the page's row constants, as kBlood, kConnection and kWorldDecals are used
// as indices here. The text choice has no functions because its item holds a preset's index while
// the setting holds a rate.
const SettingRow kGameRows[GameOptionsScreen::kItemCount] = {
    {1464, 1465, OPTION_CHECKBOX, [](GS& s) { return s.GetHelpText(); }, [](GS& s, int32_t v) { s.SetHelpText(v); }},
    {1427, 1426, OPTION_CHECKBOX, [](GS& s) { return s.m_AllowDownloads; },
     [](GS& s, int32_t v) { s.SetAllowDownloads(v); }},
    {2578, 2579, OPTION_CHECKBOX, [](GS& s) { return s.GetClientVoip(); },
     [](GS& s, int32_t v) { s.SetClientVoip(v); }},
    {1546, 1547, OPTION_TEXT_CHOICE},
    {1437, 1438, OPTION_CHECKBOX, [](GS& s) { return s.m_BloodSpray; }, [](GS& s, int32_t v) { s.SetBloodSpray(v); }},
    {1423, 1588, OPTION_CHECKBOX, [](GS& s) { return s.GetPlayerShadows(); },
     [](GS& s, int32_t v) { s.SetPlayerShadows(v); }},
    {1422, 1424, OPTION_CHECKBOX, [](GS& s) { return s.GetUseModelDecals(); },
     [](GS& s, int32_t v) { s.SetUseModelDecals(v); }},
    {1644, 1645, OPTION_SLIDER, [](GS& s) { return s.GetMaxNumWorldDecals(); },
     [](GS& s, int32_t v) { s.SetMaxNumWorldDecals(v); }},
    {1590, 1589, OPTION_CHECKBOX, [](GS& s) { return s.m_EjectShells; }, [](GS& s, int32_t v) { s.SetEjectShells(v); }},
    // The switch the "WeaponKick" console program sets, taken as it is.
    {1628, 1630, OPTION_CHECKBOX, [](GS& s) { return s.m_WeaponKick; }, [](GS& s, int32_t v) { s.SetWeaponKick(v); }},
    {1629, 1632, OPTION_CHECKBOX, [](GS& s) { return s.GetViewModel(); }, [](GS& s, int32_t v) { s.SetViewModel(v); }},
    {1468, 1469, OPTION_CHECKBOX, [](GS& s) { return s.GetHud(); }, [](GS& s, int32_t v) { s.SetHud(v); }},
    {1428, 1429, OPTION_CHECKBOX, [](GS& s) { return s.GetClientLog(); }, [](GS& s, int32_t v) { s.SetClientLog(v); }},
    {2450, 2451, OPTION_CHECKBOX, [](GS& s) { return s.GetSPLog(); }, [](GS& s, int32_t v) { s.SetSPLog(v); }},
};
// The label of the heading that takes the blood check box's place when IsBloodRezPresent() is
// true.
constexpr int32_t kNoBloodLabel = 1047;
constexpr int32_t kWorldDecalsMax = 1024, kWorldDecalsPage = 128;

// The crosshair rows are the colour's bytes, loaded and saved together.
const SettingRow kHudRows[HudOptionsScreen::kItemCount] = {
    {1461, -1, OPTION_HEADING},
    {1619, 1470, OPTION_SLIDER, [](GS& s) { return static_cast<int32_t>(s.GetHudAlpha() >> 24); },
     [](GS& s, int32_t v) { s.SetHudAlpha(Byte(v) << 24); }},
    {1444, 1451, OPTION_CHECKBOX, [](GS& s) { return s.m_HitPlayerIndicator; },
     [](GS& s, int32_t v) { s.SetHitPlayerIndicator(v); }},
    {1443, -1, OPTION_HEADING},
    {1677, 1676, OPTION_SLIDER, [](GS& s) { return static_cast<int32_t>((s.GetXHairColour() >> 16) & 0xff); }},
    {1669, 1675, OPTION_SLIDER, [](GS& s) { return static_cast<int32_t>((s.GetXHairColour() >> 8) & 0xff); }},
    {1667, 1673, OPTION_SLIDER, [](GS& s) { return static_cast<int32_t>(s.GetXHairColour() & 0xff); }},
    {1665, 1671, OPTION_SLIDER, [](GS& s) { return static_cast<int32_t>(s.GetXHairColour() >> 24); }},
    {1668, 1674, OPTION_CHECKBOX, [](GS& s) { return s.GetXHairDistScale(); },
     [](GS& s, int32_t v) { s.SetXHairDistScale(v); }},
    {1666, 1672, OPTION_CHECKBOX, [](GS& s) { return s.GetXHairAccuScale(); },
     [](GS& s, int32_t v) { s.SetXHairAccuScale(v); }},
};
// The full range of one byte, as each slider on this page carries one byte of a 32-bit colour. A
// crosshair colour of 0x80ff0000 loads as alpha 128, red 255, green 0 and blue 0.
constexpr int32_t kHudSliderMax = 255, kHudSliderPage = 32;

// The button rows have no functions, since they hold no setting; a press is handled in OnNotify.
const SettingRow kSoundRows[SoundOptionsScreen::kItemCount] = {
    {2297, 2295, OPTION_SLIDER, [](GS& s) { return s.GetMusicVolume(); }, [](GS& s, int32_t v) { s.SetMusicVolume(v); }},
    {2290, 2293, OPTION_SLIDER, [](GS& s) { return s.GetSoundVolume(); }, [](GS& s, int32_t v) { s.SetSoundVolume(v); }},
    {1417, 1418, OPTION_SLIDER, [](GS& s) { return s.Get2DVolume(); }, [](GS& s, int32_t v) { s.Set2DVolume(v); }},
    {-1, 1611, OPTION_BUTTON},
    {1420, 1421, OPTION_SLIDER, [](GS& s) { return s.Get3DVolume(); }, [](GS& s, int32_t v) { s.Set3DVolume(v); }},
    {-1, 1612, OPTION_BUTTON},
    {1635, 1636, OPTION_SLIDER, [](GS& s) { return s.GetVoiceVolume(); }, [](GS& s, int32_t v) { s.SetVoiceVolume(v); }},
    {-1, 1613, OPTION_BUTTON},
    {1453, 1454, OPTION_CHECKBOX, [](GS& s) { return s.m_UseEAX; }, [](GS& s, int32_t v) { s.SetUseEAX(v); }},
};
constexpr int32_t kTestCaption = 1610;
constexpr int32_t kVolumeMax = 100, kVolumePage = 10;
// The test buttons' rows and the sound channels they sample: 2-D, 3-D, voice.
constexpr struct {
    // Compared in OnNotify with the index of the row that sent the notice.
    int32_t row;
    int32_t channel;
} kTestButtons[] = {{SoundOptionsScreen::kTest2D, 2}, {SoundOptionsScreen::kTest3D, 3}, {SoundOptionsScreen::kTestVoice, 4}};

}  // namespace

// ---------------------------------------------------------------------------
// The player page

PlayerOptionsScreen::PlayerOptionsScreen(Widget* parent) : ProfilePage(parent, WIDGET_ENABLED, nullptr) {
    // This table has no slider rows, so the two range arguments are never used.
    AddRows(this, m_Owned, kPlayerRows, 0, 0);
}

PlayerOptionsScreen::~PlayerOptionsScreen() { FreeItems(m_Owned); }

void PlayerOptionsScreen::FillBadges() {
    // Clearing first matters when the new list is shorter: otherwise the old pictures past its end
    // would stay selectable.
    ClearChoices(kPlayerBadge);
    for (int32_t i = 0; i < BadgeList::Count(); ++i) SetChoiceImage(kPlayerBadge, i, BadgeList::GetTexture(i));
}

void PlayerOptionsScreen::LoadSettings() {
    // The badge pictures may have changed since the last time; refilled
    // first, as the selector reports its changes into the row.
    FillBadges();
    if (GameSettings* settings = Settings()) {
        // The name is text, which the whole-number row functions cannot carry, so it is copied
        // here and written separately in SaveSettings.
        UTIL_CopyText(m_Owned[kName]->text, sizeof(m_Owned[kName]->text), settings->GetPlayerName());
        LoadRows(m_Owned, kPlayerRows, *settings);
    }
    BaseOptionsScreen::LoadSettings();
    m_Loaded = true;
}

// The row held the released pictures: it takes the new ones and keeps its
// choice, or, when the list no longer holds it, the picture it shows.
void PlayerOptionsScreen::OnResourcesReloaded(int32_t reason) {
    ProfilePage::OnResourcesReloaded(reason);
    // Before the first load there is no choice to keep, and LoadSettings fills the pictures
    // anyway.
    if (!m_Loaded) return;
    // Read before FillBadges, because refilling the selector can change this same value.
    const int32_t kept = m_Owned[kPlayerBadge]->value;
    FillBadges();
    SelectChoice(kPlayerBadge, kept);
    const auto* choice = static_cast<const ChoiceSelector*>(GetControl(kPlayerBadge));
    // Brings the item back in line with the selector, so that a later save stores the picture on
    // display. An empty list has no picture to take an index from, and the item is left alone.
    if (const ChoiceList* list = choice->GetList(); list && list->GetCount() > 0)
        m_Owned[kPlayerBadge]->value = list->GetIndex();
}

void PlayerOptionsScreen::SaveSettings() {
    if (!m_Loaded) return;
    GameSettings* settings = Settings();
    if (!settings) return;
    const OptionItem& name = *m_Owned[kName];
    // Once the page has made the edit field, the field holds the current text; until then the
    // item's own copy, filled by LoadSettings, is used.
    settings->SetPlayerName(name.field ? name.field->m_Text : name.text);
    for (int32_t i = 0; i < kItemCount; ++i) SaveRow(m_Owned, kPlayerRows, *settings, i);
    BaseOptionsScreen::SaveSettings();
}

// ---------------------------------------------------------------------------
// The game page

const UpdateRatePreset GameOptionsScreen::kPresets[kPresetCount] = {
    {4, "56k"}, {8, "ISDN"}, {15, "DSL"}, {20, "T1+"}};

// A rate past the fastest preset is a line at least that fast: "T1+".
int32_t GameOptionsScreen::PresetFor(int32_t rate) {
    // Takes the first preset at least as fast as the rate, which relies on kPresets rising. A rate
    // of 4 or less gives index 0, 10 gives 2 (15 is the first that reaches it), and 30 passes all
    // four and gives 3.
    for (int32_t i = 0; i < kPresetCount; ++i)
        if (static_cast<int64_t>(kPresets[i].rate) >= rate) return i;
    return kPresetCount - 1;
}

GameOptionsScreen::GameOptionsScreen(Widget* parent) : ProfilePage(parent, WIDGET_ENABLED, nullptr) {
    const GameSettings* settings = Settings();
    // Decided once, here, as it fixes which kind of item the blood row gets; LoadSettings later
    // tests the same flag. Without settings the row is an ordinary check box.
    m_BloodHeading = settings && settings->IsBloodRezPresent();
    for (int32_t i = 0; i < kItemCount; ++i) {
        // The heading takes the same slot as the check box, so the rows after it keep their
        // indices.
        if (i == kBlood && m_BloodHeading)
            m_Owned[i] = new OptionItem(kNoBloodLabel, "", OPTION_HEADING, 1, 0);
        else
            m_Owned[i] = MakeItem(kGameRows[i], 0);
        AddOption(m_Owned[i]);
    }
    SetSliderRange(kWorldDecals, 0, kWorldDecalsMax, kWorldDecalsPage);
    for (int32_t i = 0; i < kPresetCount; ++i) SetChoiceText(kConnection, i, kPresets[i].text);
}

GameOptionsScreen::~GameOptionsScreen() { FreeItems(m_Owned); }

void GameOptionsScreen::LoadSettings() {
    if (GameSettings* settings = Settings()) {
        for (int32_t i = 0; i < kItemCount; ++i) {
            // Without blood the heading's value stays 0.
            if (i == kBlood && m_BloodHeading) continue;
            if (kGameRows[i].load) m_Owned[i]->value = kGameRows[i].load(*settings);
        }
        // The item holds the preset's index, not the rate. A stored rate between presets is
        // therefore rounded up by the next save: 10 shows as DSL and is written back as 15.
        m_Owned[kConnection]->value = PresetFor(settings->GetUpdateRate());
    }
    BaseOptionsScreen::LoadSettings();
    m_Loaded = true;
}

void GameOptionsScreen::SaveSettings() {
    if (!m_Loaded) return;
    GameSettings* settings = Settings();
    if (!settings) return;
    for (int32_t i = 0; i < kItemCount; ++i) {
        if (i == kConnection) {
            const int32_t choice = m_Owned[i]->value;
            // An index outside the presets, such as a negative one for no choice, falls back to
            // the slowest preset and never reads past the table.
            settings->SetUpdateRate(kPresets[choice >= 0 && choice < kPresetCount ? choice : 0].rate);
            continue;
        }
        // When the blood row is a heading its save function still runs, with the value 0, so blood
        // spray is stored as off.
        SaveRow(m_Owned, kGameRows, *settings, i);
    }
    // A changed HUD switch shows at once.
    GUI_RefreshPlayerHud();
    BaseOptionsScreen::SaveSettings();
}

// ---------------------------------------------------------------------------
// The HUD page

HudOptionsScreen::HudOptionsScreen(Widget* parent) : ProfilePage(parent, WIDGET_ENABLED, nullptr) {
    AddRows(this, m_Owned, kHudRows, kHudSliderMax, kHudSliderPage);
}

HudOptionsScreen::~HudOptionsScreen() { FreeItems(m_Owned); }

uint32_t HudOptionsScreen::CrosshairColour() const {
    // Joins the four slider values as alpha, red, green and blue from the top byte down, the
    // reverse of the shifts in kHudRows. With alpha 255, red 0, green 255 and blue 0 the result is
    // 0xff00ff00.
    return Byte(m_Owned[kAlpha]->value) << 24 | Byte(m_Owned[kRed]->value) << 16 | Byte(m_Owned[kGreen]->value) << 8 |
           Byte(m_Owned[kBlue]->value);
}

void HudOptionsScreen::LoadSettings() {
    if (GameSettings* settings = Settings()) LoadRows(m_Owned, kHudRows, *settings);
    BaseOptionsScreen::LoadSettings();
    m_Loaded = true;
}

void HudOptionsScreen::SaveSettings() {
    if (!m_Loaded) return;
    GameSettings* settings = Settings();
    if (!settings) return;
    for (int32_t i = 0; i < kItemCount; ++i) {
        SaveRow(m_Owned, kHudRows, *settings, i);
        // The four colour rows have no save function of their own. The whole colour is written
        // once, at the alpha row's turn; the other three items are already final, so their place
        // in the loop does not matter.
        if (i == kAlpha) settings->SetXHairColour(CrosshairColour());
    }
    BaseOptionsScreen::SaveSettings();
}

Rect HudOptionsScreen::PreviewBox() const {
    const Rect& r = GetRect();
    const int32_t canvasWidth = g_GuiCanvas.width;
    // The box is a tenth of the canvas width on each side, set in from the page's right edge and
    // centred on its height. At a width of 1024 it is 102 wide, its right edge is 38 from the
    // page's, and its top is 51 above the middle.
    const int32_t d = canvasWidth / 10;
    return Rect{r.x + r.w - canvasWidth * 38 / 1024 - d, r.y + r.h / 2 - canvasWidth / 20, d, d};
}

// A sample of the HUD's colour and the crosshair beside the rows.
void HudOptionsScreen::Draw(ScreenSurface context, const Rect& rect) {
    // The base draws first so that the sample lies on top of the page.
    BaseOptionsScreen::Draw(context, rect);
    const Rect box = PreviewBox();
    const int32_t x = box.x, y = box.y, d = box.w;
    DrawHelper::FillRect(x, y, d, d, 0xff2e2e2eu, 0xff000000u);
    // The bar is 10 high and stops one pixel short of the box's left, right and bottom edges. The
    // slider's value goes into the top byte of its colour.
    DrawHelper::FillRectSolid(x + 1, y + d - 11, d - 2, 10, Byte(m_Owned[kHudAlpha]->value) << 24 | kPreviewBar);

    // Taken from the items and not from the settings, so the sample shows values that have not
    // been saved yet.
    const uint32_t colour = CrosshairColour();
    // The gap from the centre to each arm, with the arm's length below it. Both follow the screen
    // width, while the box follows the canvas width. At a screen width of 1280 they are 10 and 32,
    // so the upper arm runs from 10 to 42 above the centre.
    const int32_t o = g_GuiCanvas.screenWidth / 128;
    const int32_t m = g_GuiCanvas.screenWidth / 40;
    const int32_t cx = x + d / 2, cy = y + d / 2;
    DrawHelper::MoveTo(cx, cy - o);
    DrawHelper::LineTo(cx, cy - o - m, colour);
    // The right and lower arms start and end one pixel nearer the centre than the left and upper
    // ones: with a gap of 10 and a length of 32, this one runs from 9 to 41.
    DrawHelper::MoveTo(cx + o - 1, cy);
    DrawHelper::LineTo(cx + o + m - 1, cy, colour);
    DrawHelper::MoveTo(cx, cy + o - 1);
    DrawHelper::LineTo(cx, cy + o + m - 1, colour);
    DrawHelper::MoveTo(cx - o, cy);
    DrawHelper::LineTo(cx - o - m, cy, colour);
}

// ---------------------------------------------------------------------------
// The sound page

SoundOptionsScreen::SoundOptionsScreen(Widget* parent) : ProfilePage(parent, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr) {
    // One caption serves all the test buttons; its text is copied into each button's item below.
    const StringText caption(kTestCaption);
    for (int32_t i = 0; i < kItemCount; ++i) {
        // A button's value is its own row number, the same number OnNotify gets by taking
        // kFirstControlId from the code.
        const int32_t value = kSoundRows[i].kind == OPTION_BUTTON ? i : 0;
        m_Owned[i] = MakeItem(kSoundRows[i], 0, value);
        if (kSoundRows[i].kind == OPTION_BUTTON) UTIL_CopyText(m_Owned[i]->text, sizeof(m_Owned[i]->text), caption.Get());
        AddOption(m_Owned[i]);
    }
    for (int32_t i = 0; i < kItemCount; ++i)
        if (kSoundRows[i].kind == OPTION_SLIDER) SetSliderRange(i, 0, kVolumeMax, kVolumePage);
}

SoundOptionsScreen::~SoundOptionsScreen() { FreeItems(m_Owned); }

void SoundOptionsScreen::LoadSettings() {
    if (GameSettings* settings = Settings()) LoadRows(m_Owned, kSoundRows, *settings);
    BaseOptionsScreen::LoadSettings();
    m_Loaded = true;
}

void SoundOptionsScreen::SaveSettings() {
    if (!m_Loaded) return;
    GameSettings* settings = Settings();
    if (!settings) return;
    for (int32_t i = 0; i < kItemCount; ++i) SaveRow(m_Owned, kSoundRows, *settings, i);
    BaseOptionsScreen::SaveSettings();
}

int32_t SoundOptionsScreen::OnNotify(int32_t code, intptr_t argument) {
    // The base sees the notice first, because SaveRow below stores what the item holds and takes
    // nothing from the notice itself.
    BaseOptionsScreen::OnNotify(code, argument);
    // Until the settings have been loaded the items hold only their starting values, so a notice
    // that arrives earlier must not be stored.
    if (!m_Loaded) return 1;
    // Control codes count up from kFirstControlId, 1024, so code 1026 is row 2. The scroll
    // buttons' codes, 8192 and 8193, land far past the last row and are dropped by the range test.
    const int32_t index = code - kFirstControlId;
    if (index < 0 || index >= kItemCount) return 1;
    if (kSoundRows[index].kind == OPTION_SLIDER) {
        const auto* notice = reinterpret_cast<const WidgetNotice*>(argument);
        GameSettings* settings = Settings();
        // Stores the one slider at once, without waiting for the page to be hidden, so a volume
        // can be judged while it is being set. The profile is not saved here; that is left to
        // SaveSettings.
        if (notice && notice->kind == 1 && settings) SaveRow(m_Owned, kSoundRows, *settings, index);
        return 1;
    }
    // Check box rows match no entry and fall through without a sound.
    for (const auto& test : kTestButtons)
        if (test.row == index) KnSound_PlayVolumeTestSound(test.channel);
    return 1;
}

SoundOptionsPanel::SoundOptionsPanel(Widget* parent) : Widget(parent, WIDGET_ENABLED, nullptr) {
    m_Screen.Set(new SoundOptionsScreen(this));
}

void SoundOptionsPanel::Layout(const Rect& rect) {
    // The screen fills the whole panel. The pointer is fetched anew for each layout and tested, as
    // it may be null.
    if (Widget* screen = m_Screen.Get()) screen->SetRect(rect);
}

// ---------------------------------------------------------------------------
// The folder

GameOptionsFolder::GameOptionsFolder(Widget* parent) : TabFolder(parent, -1, WIDGET_ENABLED, TABS_PUSH_BUTTONS, 16, nullptr) {
    // The pages must stand in the order of kTabCaptions, since one index picks both. Raising
    // kTabCount without adding a page here would leave a null pointer at the end of the array.
    Widget* pages[kTabCount] = {new PlayerOptionsScreen(this), new HudOptionsScreen(this), new GameOptionsScreen(this)};
    for (int32_t tab = 0; tab < kTabCount; ++tab) {
        const StringText caption(kTabCaptions[tab]);
        AddPage(pages[tab], caption.Get(), tab);
    }
}

Widget* CreateGameOptionsFolder(Widget* parent) { return new GameOptionsFolder(parent); }
Widget* CreateSoundOptionsPanel(Widget* parent) { return new SoundOptionsPanel(parent); }
