// The single-player folder: the mission and training lists read from their
// attribute files, mission progress in "sp_completed", and the starts that
// fill the game-start block and ask the engine for the world.
#include "clientshell/gui_singleplayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "clientshell/front_end_pages.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_choice.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_ingame_menu.h"
#include "clientshell/gui_resources.h"
#include "clientshell/gui_static.h"
#include "clientshell/seam_trace.h"
#include "clientshell/string_text.h"
#include "common/engine_binding.h"
#include "common/parse.h"
#include "common/text_clean.h"
#include "common/util.h"

// Loads the mission and lesson lists, shows each on a page of a tabbed folder, and starts the
// picked entry by filling the shell's game-start block and handing it to the engine. The lists and
// pages register in globals, through which the static starts and dialog callbacks find them.
// Progress lives in the console variable sp_completed: ReadProgress turns it into the last
// finished index, while a win or a reset writes the variable and reads it back. When the engine is
// connected, a start first asks for confirmation, then disconnects and leaves a request flag for
// the shell.
SinglePlayerMenu* g_pSinglePlayerMenu = nullptr;
Tutorials* g_pTutorials = nullptr;
SinglePlayerPage* g_pSinglePlayerPage = nullptr;
TrainingPage* g_pTrainingPage = nullptr;

namespace {

constexpr const char* kOwner = "gui_singleplayer";
constexpr uint32_t kShown = WIDGET_VISIBLE | WIDGET_ENABLED;
constexpr uint32_t kRowColour = 0xffffffffu;
constexpr size_t kTitleSize = 256;
constexpr int32_t kLastEquipmentRow = 63;  // bought as item id row + 64, at most 127

// A count from a file, kept within what is allocated for.
int32_t CheckedCount(int32_t count, int32_t limit, const char* reader, const char* file) {
    // A count within the limit passes untouched. With a limit of 50, a count of 70 is reported and
    // cut to 50, and -3 is reported and becomes 0, so the array allocation never sees a negative
    // size.
    if (count >= 0 && count <= limit) return count;
    const int32_t kept = std::clamp(count, 0, limit);
    g_pEngine->SetErrorLocation(__FILE__, __LINE__);
    g_pEngine->ReportError(kOwner, "%s: \"%s\" names %i entries; %i are read\n", reader, file, count, kept);
    return kept;
}

void FreeText(StringHandle* handle);

// The next value of a key, when the key still comes.
bool ReadIntKey(const char* key, int32_t* out) {
    // A missing key leaves the caller's value in place; both loaders rely on this to get a count
    // of 0.
    if (!PARSE_FindKey(key)) return false;
    *out = PARSE_ReadInt();
    return true;
}

// The next record, found by its section name as a whole word: a blank of
// any kind or its brace may follow it, as the server reads the same file.
bool FindSection(const char* section) {
    // A hit that is only the beginning of a longer word is passed over and the search goes on from
    // there.
    while (PARSE_FindKey(section))
        if (PARSE_AtWordEnd()) return true;
    return false;
}

// The keys of the record just found, in any order, each handed to `read`,
// which reads the value of a key it knows; up to the record's closing brace
// or the next record's section name (then `*atNext` is set). A key the
// record lacks keeps its default: searched for beyond the record, it took
// the next record's value and passed that record's own keys.
template <typename Read>
void ReadRecord(const char* section, bool* atNext, Read read) {
    char key[64];
    while (PARSE_NextKeyInBlock(key, sizeof(key))) {
        // The next section's name has now been consumed. The caller must be told, or its own
        // search would skip that record and land on the one after it.
        if (std::strcmp(key, section) == 0) {
            *atNext = true;
            return;
        }
        read(key);
    }
}

// A value missing at the record's end or before its next key keeps the
// default: read on, it was the next record's, or a digit of the next key's
// name, and that key was lost.
void ReadByteValue(uint8_t* out) {
    int32_t value = 0;
    if (PARSE_ReadIntInRecord(&value)) *out = static_cast<uint8_t>(value);
}
void ReadTextValue(StringHandle* out) {
    char text[kTitleSize] = {};
    // A missing text leaves the old handle alone. The old text is freed only once a new one has
    // been read, so a key that comes twice in a record does not leak the first string.
    if (!PARSE_ReadStringInRecord(text, sizeof(text))) return;
    FreeText(out);
    *out = UTIL_LoadString(text);
}
// A lesson's loadout value that its purchase byte cannot carry (a gun or
// attachment outside 0-255, an equipment row outside 0-63) is none: written
// as it was, it wrapped into another item. -1 is none as the file writes it.
void ReadLoadoutValue(const char* key, int32_t limit, int32_t* out) {
    // Nothing is written to the caller's field until a value has been read, so a missing one keeps
    // the default. The key is passed in only for the error message.
    int32_t value = -1;
    if (!PARSE_ReadIntInRecord(&value)) return;
    if (value < -1 || value > limit) {
        g_pEngine->SetErrorLocation(__FILE__, __LINE__);
        g_pEngine->ReportError(kOwner, "Tutorials::LoadTutorials: %s %i names no item; none is bought\n", key, value);
        value = -1;
    }
    *out = value;
}
void ReadGunValue(const char* key, uint8_t* out) {
    // Starts from the byte already held, so a missing value writes the same byte back. A -1
    // becomes 255 in the cast, the byte StartMission passes for both guns.
    int32_t value = *out;
    ReadLoadoutValue(key, 255, &value);
    *out = static_cast<uint8_t>(value);
}

void FreeText(StringHandle* handle) {
    // The handle is cleared after the release, so freeing the same field again does nothing.
    if (*handle) g_pEngine->FreeHString(*handle);
    *handle = nullptr;
}

const char* HandleText(StringHandle handle) {
    // Never returns null: a missing handle or text reads as an empty string, so callers can pass
    // the result straight to drawing and measuring. The text is not copied, so it must not be used
    // after its handle is freed.
    const char* text = handle ? g_pEngine->GetHStringText(handle) : nullptr;
    return text ? text : "";
}

int32_t AttachmentCount(const int32_t (&attachments)[3]) {
    // Counts the filled slots wherever they stand: 5, -1, 7 gives 2.
    return static_cast<int32_t>(std::count_if(std::begin(attachments), std::end(attachments),
                                              [](int32_t id) { return id != -1; }));
}

void RunLine(const char* format, int32_t value) {
    char line[64];
    // The format must take exactly one int. The line is cut at 63 characters and then ended.
    std::snprintf(line, sizeof(line), format, value);
    g_pEngine->RunConsoleString(line);
}

// The game-start block of a mission or lesson, then the world asked for.
EngineResult StartWorld(GameClientShell& shell, const char* mapName, int32_t mode, int32_t team, int32_t specialty,
                        uint8_t primary, uint8_t secondary) {
    // The block belongs to the shell and keeps whatever fields are not set here, so each start has
    // to write all the fields that differ between a mission and a lesson.
    GameStartInfo& info = shell.GetGameStartInfo();
    info.SetWorldName(mapName);
    info.SetWorldFileName(mapName);
    info.SetWord(GameStartInfo::kWord128Offset, 0);
    info.SetGameMode(mode);
    info.SetWord(GameStartInfo::kTeamOffset, static_cast<uint32_t>(team));
    // A specialty of -1, as missions pass it, is stored as 0xffffffff.
    info.SetWord(GameStartInfo::kValueOffset, static_cast<uint32_t>(specialty));
    info.SetByte(GameStartInfo::kItemOffset, primary);
    info.SetByte(GameStartInfo::kItemOffset + 1, secondary);
    StartGameRequest request;
    request.m_Type = START_GAME_WORLD;
    UTIL_CopyText(request.m_WorldName, sizeof(request.m_WorldName), mapName, 99);
    // The request points into the shell's block instead of holding a copy. The request itself
    // lives only for this call.
    request.m_pGameData = info.Bytes();
    request.m_GameDataSize = GameStartInfo::kSize;
    return g_pEngine->StartGame(&request);
}

// Back to the front end with the engine's reason.
void StartFailed(GameClientShell& shell, EngineResult result) {
    // The loading state is cleared before the front end comes back, so neither the flag nor the
    // loading screen outlasts a failed start.
    g_bWorldLoading = 0;
    shell.GetLoadingScreen().Stop();
    shell.ShowDisconnectMessage(result);
    GUI_ShowFrontEnd();
}

void SaveProfile() {
    if (g_pClientShell) g_pClientShell->GetGameSettings().SaveProfile();
}

// Sizes are written for a canvas 1024 wide: 8 stays 8 there and becomes 10 at 1280. Multiplying
// first keeps the fraction until the final division.
int32_t CanvasScaled(int32_t value) { return g_GuiCanvas.width * value / 1024; }

int32_t TextWidth(const char* text) { return g_pBodyFont ? g_pBodyFont->GetTextWidth(text) : 0; }

// The status column: a finished or next mission's word, centred.
void StatusPainter(const Rect& cell, const ListCell& value, void*) {
    // FillRows gives a null value to rows that are neither finished nor next, and those stay
    // blank.
    if (!value.value) return;
    DrawHelper::DrawText(g_pBodyFont, static_cast<const char*>(value.value), cell.x, cell.y, cell.w, cell.h,
                         value.colour, TEXT_CENTER | TEXT_VCENTER);
}

const WidgetNotice* NoticeOf(intptr_t argument) { return reinterpret_cast<const WidgetNotice*>(argument); }

PushButton* MakeButton(Widget* parent, int32_t id, uint32_t flags, int32_t captionId) {
    // Made without a rect; the page's Layout gives the button its place and size.
    auto* button = new PushButton(parent, id, flags, nullptr, nullptr, nullptr);
    button->SetCaptionId(captionId);
    return button;
}

void Enable(Widget* widget, bool on) {
    // SetFlags takes the bits to set and then the bits to clear, so exactly one of the two
    // arguments carries the flag.
    if (widget) widget->SetFlags(on ? WIDGET_ENABLED : 0, on ? 0 : WIDGET_ENABLED);
}
void ShowEnabled(Widget* widget, bool on) {
    // Visible and enabled change together, so a hidden button is never left enabled.
    if (widget) widget->SetFlags(on ? kShown : 0, on ? 0 : kShown);
}

}  // namespace

// ---------------------------------------------------------------------------
// SinglePlayerMenu

SinglePlayerMenu::SinglePlayerMenu() { g_pSinglePlayerMenu = this; }

SinglePlayerMenu::~SinglePlayerMenu() {
    Free();
    // Only the registered object clears the global; if a newer one has taken its place, that
    // registration stays.
    if (g_pSinglePlayerMenu == this) g_pSinglePlayerMenu = nullptr;
}

void SinglePlayerMenu::Free() {
    // The text handles have to be released one by one before the array goes, since this loop is
    // what returns them to the engine.
    for (int32_t i = 0; missions && i < count; ++i) {
        FreeText(&missions[i].title);
        FreeText(&missions[i].affiliation);
    }
    missions.reset();
    count = 0;
}

void SinglePlayerMenu::LoadSPMissions() {
    static constexpr int32_t kVersion = 2;
    // The old list goes first, so a failed open or a wrong version leaves an empty list and not a
    // stale one.
    Free();
    if (!PARSE_OpenFile(kFile)) {
        g_pEngine->SetErrorLocation(__FILE__, __LINE__);
        g_pEngine->ReportError(kOwner, "SinglePlayerMenu::LoadSPMissions: Couldn't open \"%s\" for reading\n", kFile);
        return;
    }
    PARSE_FindKey("VERSION");
    if (PARSE_ReadInt() != kVersion) {
        g_pEngine->SetErrorLocation(__FILE__, __LINE__);
        g_pEngine->ReportError(kOwner, "SinglePlayerMenu::LoadSPMissions: \"%s\" is the wrong version (expected %i)\n",
                               kFile, kVersion);
        // Every return after a successful open has to close the file.
        PARSE_CloseFile();
        return;
    }
    int32_t n = 0;
    ReadIntKey("NUM_SP_MISSIONS", &n);
    // The checked count sizes the array and bounds the loop, so a bad number in the file cannot
    // lead to writes past the end.
    n = CheckedCount(n, kMaxCount, "SinglePlayerMenu::LoadSPMissions", kFile);
    missions = std::make_unique<SPMission[]>(static_cast<size_t>(n));
    // Set before the records are read, so Free already covers each entry whose texts are loaded
    // below.
    count = n;
    bool atNext = false;
    for (int32_t i = 0; i < n; ++i) {
        SPMission& m = missions[i];
        // Searched for only when the previous record did not already run into this one's section
        // name.
        if (!atNext) FindSection("KN_SPMission");
        atNext = false;
        ReadRecord("KN_SPMission", &atNext, [&m](const char* key) {
            if (std::strcmp(key, "ID") == 0) ReadByteValue(&m.id);
            else if (std::strcmp(key, "title") == 0) ReadTextValue(&m.title);
            else if (std::strcmp(key, "affiliation") == 0) ReadTextValue(&m.affiliation);
            else if (std::strcmp(key, "teamID") == 0) ReadByteValue(&m.teamId);
            else if (std::strcmp(key, "mapname") == 0) PARSE_ReadPathInRecord(m.mapName, sizeof(m.mapName));
        });
    }
    PARSE_CloseFile();
}

void SinglePlayerMenu::ReadProgress() {
    // Without the variable, progress reads as -1: nothing finished.
    float value = -1.0f;
    if (ConsoleVarHandle var = g_pEngine->GetConsoleVar("sp_completed")) value = g_pEngine->GetVarFloat(var);
    // Truncated; kept in range before the conversion (a huge value or not a number).
    int32_t last = -1;
    // Compared as floats because converting an out-of-range float to int is undefined. For 10
    // missions, 3.7 gives 3 and 5000 gives 9. A value that is not a number fails both comparisons
    // and leaves -1.
    if (value >= static_cast<float>(count)) last = count - 1;
    else if (value > -1.0f) last = static_cast<int32_t>(value);
    completed = std::max(-1, std::min(last, count - 1));
    // The selection may go no further than the mission after the last finished one: with 3
    // finished as the last index, row 4 is the highest. The outer limit keeps it at 0 when the
    // list is empty.
    selected = std::max(0, std::min(selected, std::min(completed + 1, count - 1)));
}

const SPMission* SinglePlayerMenu::GetMission(int32_t index) const {
    // Null for an index outside the list or when no list is loaded, so callers test the result and
    // not the index.
    return missions && index >= 0 && index < count ? &missions[index] : nullptr;
}

void SinglePlayerMenu::StartMission() {
    ClientSeamTrace("SinglePlayerMenu::StartMission");
    SinglePlayerMenu* menu = g_pSinglePlayerMenu;
    GameClientShell* shell = g_pClientShell;
    // Being static, it works on the registered menu, and does nothing when there is no menu, no
    // mission at the selection or no shell.
    const SPMission* mission = menu ? menu->GetMission(menu->selected) : nullptr;
    if (!mission || !shell) return;
    // Missions carry no loadout of their own: -1 for the specialty and 255 for both guns.
    const EngineResult result = StartWorld(*shell, mission->mapName, kGameModeMission, mission->teamId, -1, 255, 255);
    // The started row is recorded only after the engine accepts the start, so a failed one leaves
    // the earlier record as it was.
    if (result != RESULT_OK) {
        StartFailed(*shell, result);
        return;
    }
    // The row may be changed from the menu while the mission runs.
    menu->started = menu->selected;
    if (g_pInGameMenu) g_pInGameMenu->GotoPage(1);
    GUI_SetScreen(kScreenInGameMenu);
    GUI_ShowInGame();
}

void SinglePlayerMenu::UpdateProgress() {
    ClientSeamTrace("SinglePlayerMenu::UpdateProgress");
    SinglePlayerMenu* menu = g_pSinglePlayerMenu;
    if (!menu) return;
    // Only the next mission moves the progress: a finished one changes
    // nothing, and one locked since (progress reset) skips nothing. A win
    // outside a mission (a lesson, another server) is not the mission's,
    // though one was started and left before.
    const bool inMission = g_pClientShell && g_pClientShell->GetGameMode() == kGameModeMission;
    if (inMission && menu->started > menu->completed && menu->IsUnlocked(menu->started)) {
        // Only the console variable is written here; the completed index follows when it is read
        // back below. With 2 as the last finished index and mission 3 won, the line is
        // "sp_completed 3".
        RunLine("sp_completed %i", menu->started);
        SaveProfile();
    }
    // The page's Refresh reads the progress itself and also redraws rows and buttons. A menu that
    // no page shows is read directly.
    if (g_pSinglePlayerPage && &g_pSinglePlayerPage->GetMenu() == menu)
        g_pSinglePlayerPage->Refresh();
    else
        menu->ReadProgress();
}

// ---------------------------------------------------------------------------
// Tutorials

Tutorials::Tutorials() { g_pTutorials = this; }

Tutorials::~Tutorials() {
    Free();
    if (g_pTutorials == this) g_pTutorials = nullptr;
}

void Tutorials::Free() {
    for (int32_t i = 0; tutorials && i < count; ++i) FreeText(&tutorials[i].title);
    tutorials.reset();
    count = 0;
}

int32_t Tutorials::LoadTutorials() {
    static constexpr int32_t kVersion = 1;
    // As with the missions, clearing first means that a failed load returns 0 with an empty list.
    Free();
    if (!PARSE_OpenFile(kFile)) {
        g_pEngine->SetErrorLocation(__FILE__, __LINE__);
        g_pEngine->ReportError(kOwner, "Tutorials::LoadTutorials: Couldn't open \"%s\" for reading\n", kFile);
        return 0;
    }
    PARSE_FindKey("VERSION");
    if (PARSE_ReadInt() != kVersion) {
        g_pEngine->SetErrorLocation(__FILE__, __LINE__);
        g_pEngine->ReportError(kOwner, "Tutorials::LoadTutorials: \"%s\" is the wrong version (expected %i)\n", kFile,
                               kVersion);
        PARSE_CloseFile();
        return 0;
    }
    int32_t n = 0;
    ReadIntKey("NUM_TRAINING", &n);
    n = CheckedCount(n, kMaxCount, "Tutorials::LoadTutorials", kFile);
    tutorials = std::make_unique<Tutorial[]>(static_cast<size_t>(n));
    count = n;
    bool atNext = false;
    for (int32_t i = 0; i < n; ++i) {
        Tutorial& t = tutorials[i];
        if (!atNext) FindSection("Tutorial");
        atNext = false;
        ReadRecord("Tutorial", &atNext, [&t](const char* key) {
            // The first index is the gun, primary then sidearm; the second is the slot. The keys
            // count from 1 and the slots from 0, so primary_weapon_attachment1 fills slot 0.
            static const char* const kAttachmentKeys[2][3] = {
                {"primary_weapon_attachment1", "primary_weapon_attachment2", "primary_weapon_attachment3"},
                {"sidearm_attachment1", "sidearm_attachment2", "sidearm_attachment3"}};
            static const char* const kEquipmentKeys[3] = {"equipment1", "equipment2", "equipment3"};
            if (std::strcmp(key, "title") == 0) return ReadTextValue(&t.title);
            if (std::strcmp(key, "teamID") == 0) return ReadByteValue(&t.teamId);
            if (std::strcmp(key, "specialty") == 0) return ReadByteValue(&t.specialty);
            if (std::strcmp(key, "primary_weapon") == 0) return ReadGunValue(key, &t.primaryWeapon);
            if (std::strcmp(key, "sidearm") == 0) return ReadGunValue(key, &t.sidearm);
            if (std::strcmp(key, "mapname") == 0) {
                PARSE_ReadPathInRecord(t.mapName, sizeof(t.mapName));
                return;
            }
            for (int32_t a = 0; a < 3; ++a) {
                if (std::strcmp(key, kAttachmentKeys[0][a]) == 0)
                    return ReadLoadoutValue(key, 255, &t.primaryAttachments[a]);
                if (std::strcmp(key, kAttachmentKeys[1][a]) == 0)
                    return ReadLoadoutValue(key, 255, &t.sidearmAttachments[a]);
                // Equipment has a lower limit than guns and attachments because its row is bought
                // as row + 64: row 63 gives 127.
                if (std::strcmp(key, kEquipmentKeys[a]) == 0)
                    return ReadLoadoutValue(key, kLastEquipmentRow, &t.equipment[a]);
            }
        });
        // Counted after the whole record, because its keys may come in any order and a value may
        // have been turned into -1.
        t.primaryAttachmentCount = static_cast<uint8_t>(AttachmentCount(t.primaryAttachments));
        t.sidearmAttachmentCount = static_cast<uint8_t>(AttachmentCount(t.sidearmAttachments));
    }
    PARSE_CloseFile();
    return count;
}

Tutorial* Tutorials::GetTutorial(int32_t index) {
    // Static, so it looks in the registered list and not in a particular object; null when there
    // is no list or the index is outside it.
    Tutorials* list = g_pTutorials;
    return list && list->tutorials && index >= 0 && index < list->count ? &list->tutorials[index] : nullptr;
}

void Tutorials::StartTutorial() {
    ClientSeamTrace("Tutorials::StartTutorial");
    Tutorials* list = g_pTutorials;
    GameClientShell* shell = g_pClientShell;
    // Stays valid through the start below, as it points into the list's own array.
    const Tutorial* t = list ? GetTutorial(list->selected) : nullptr;
    if (!t || !shell) return;
    // The loadout is bought for this lesson, whatever row is picked meanwhile.
    list->started = list->selected;
    // The loading screen is up before the engine is asked for the world; StartFailed takes it down
    // again if the request is refused.
    shell->GetLoadingScreen().Start(1);
    const EngineResult result =
        StartWorld(*shell, t->mapName, kGameModeTutorial, t->teamId, t->specialty, t->primaryWeapon, t->sidearm);
    if (result != RESULT_OK) StartFailed(*shell, result);
}

// ---------------------------------------------------------------------------
// SinglePlayerPage

SinglePlayerPage::SinglePlayerPage(Widget* parent, uint32_t flags, const Rect* rect)
    : Widget(parent, flags | WIDGET_ENABLED, rect) {
    g_pSinglePlayerPage = this;
    // The list is loaded before the widgets are built, as the Refresh at the end fills the rows
    // from it.
    m_Menu.LoadSPMissions();
    // This order is the index Text takes: 0 the mission word, 1 finished, 2 next.
    const int32_t strings[3] = {kIdsMissionWord, kIdsMissionFinished, kIdsMissionNext};
    for (int32_t i = 0; i < 3; ++i) m_Strings[i] = g_pEngine->LoadStringId(strings[i]);

    auto* list = new ListBox(this, kShown, nullptr, kList);
    m_List.Set(list);
    const ListColumn columns[kColumns] = {{LIST_COLUMN_TEXT, 0, nullptr, nullptr},
                                          {LIST_COLUMN_TEXT, 0, nullptr, nullptr},
                                          {LIST_COLUMN_TEXT, 0, nullptr, nullptr},
                                          {LIST_COLUMN_PAINTED, 0, nullptr, &StatusPainter}};
    list->SetColumns(columns, kColumns);
    list->SetAutoHideScrollBar(true);
    // The list has a fixed number of rows, one page's worth; turning the page refills the same
    // rows with other missions.
    list->SetRowCount(kRowsPerPage);
    m_Buttons[0].Set(MakeButton(this, kStart, kShown, kIdsStart));
    m_Buttons[1].Set(MakeButton(this, kReset, kShown, kIdsResetProgress));
    // Both page buttons start hidden and disabled; UpdateButtons shows them when there is a page
    // to turn to.
    m_Buttons[2].Set(MakeButton(this, kPrevious, 0, kIdsPreviousPage));
    m_Buttons[3].Set(MakeButton(this, kNext, 0, kIdsNextPage));
    auto* label = new Label(this, kShown, nullptr, "");
    label->SetFont(g_pTitleFont);
    label->SetAlignment(0);
    m_PageLabel.Set(label);
    auto* difficulty = new ChoiceSelector(this, kShown, nullptr, kDifficulty, 1);
    m_Difficulty.Set(difficulty);
    for (int32_t i = 0; i < 3; ++i) difficulty->SetChoiceText(i, StringText(kIdsDifficulty[i]).Get());
    // Shown as the profile has it; the choice is not sent back while building.
    difficulty->SetSelection(g_pClientShell ? std::clamp(g_pClientShell->GetGameSettings().m_Difficulty, 0, 2) : 1);
    // From here OnNotify acts on messages. Before this it returns at once, so nothing sent while
    // the children were being built reaches the settings.
    m_Built = true;
    Refresh();
}

SinglePlayerPage::~SinglePlayerPage() {
    for (StringHandle& handle : m_Strings) FreeText(&handle);
    if (g_pSinglePlayerPage == this) g_pSinglePlayerPage = nullptr;
}

PushButton* SinglePlayerPage::GetButton(int32_t id) const {
    // The four ids must stay consecutive and in the order the constructor fills the array: start,
    // reset, previous, next.
    return id >= kStart && id <= kNext ? static_cast<PushButton*>(m_Buttons[id - kStart].Get()) : nullptr;
}
Label* SinglePlayerPage::GetPageLabel() const { return static_cast<Label*>(m_PageLabel.Get()); }
ChoiceSelector* SinglePlayerPage::GetDifficulty() const { return static_cast<ChoiceSelector*>(m_Difficulty.Get()); }

const char* SinglePlayerPage::Text(int32_t index) const { return HandleText(m_Strings[index]); }

void SinglePlayerPage::Refresh() {
    // Progress comes first, because the page count, the row states and the buttons all follow from
    // it.
    m_Menu.ReadProgress();
    ApplyPage();
}

void SinglePlayerPage::ApplyPage() {
    // Rounds up: 25 missions shown at 10 to a page give 24 / 10 + 1 = 3 pages. An empty list still
    // counts as one page.
    m_PageCount = std::max(1, (m_Menu.Shown() - 1) / kRowsPerPage + 1);
    // The page is clamped here, so callers may step it past either end, and a reset that leaves
    // fewer pages falls back to the last one.
    m_Page = std::clamp(m_Page, 0, m_PageCount - 1);
    m_FirstRow = m_Page * kRowsPerPage;
    if (Label* label = GetPageLabel()) {
        char text[128];
        std::snprintf(text, sizeof(text), "%s %i", StringText(kIdsPage).Get(), m_Page + 1);
        label->SetText(text);
    }
    FillRows();
    UpdateButtons();
}

void SinglePlayerPage::FillRows() {
    ListBox* list = GetList();
    if (!list) return;
    for (int32_t r = 0; r < kRowsPerPage; ++r) {
        const int32_t i = m_FirstRow + r;
        const SPMission* mission = m_Menu.GetMission(i);
        // The cells hold pointers, so the numbers are kept in the page's own buffers and not in
        // locals. They count within the page, starting at 1 on each.
        std::snprintf(m_Numbers[r], sizeof(m_Numbers[r]), "%d", r + 1);
        ListCell cells[kColumns];
        cells[0] = {i == m_Menu.selected ? LIST_ROW_SELECTED : 0, kRowColour, Text(0), 0};
        cells[1] = {0, kRowColour, m_Numbers[r], 0};
        // Locked missions and rows past the end of the list look the same, and neither gives away
        // a title.
        cells[2] = {0, kRowColour, mission && m_Menu.IsUnlocked(i) ? HandleText(mission->title) : "???", 0};
        // The completed index and all before it are finished, the one after it is next, and later
        // rows get no status. With -1 the first mission is next.
        if (mission && i <= m_Menu.completed)
            cells[3] = {0, kFinishedColour, Text(1), 0};
        else if (mission && i == m_Menu.completed + 1)
            cells[3] = {0, kNextColour, Text(2), 0};
        else
            cells[3] = {0, 0, nullptr, 0};
        list->SetRow(r, cells);
    }
}

void SinglePlayerPage::UpdateButtons() {
    // Changing a widget's flags may end in this page being destroyed, so the watch is asked before
    // members are touched again.
    WidgetWatch alive(this);
    // False for an empty list, where the selection is 0 and nothing is shown.
    Enable(GetButton(kStart), m_Menu.selected < m_Menu.Shown());
    if (!alive.Get()) return;
    Enable(GetButton(kReset), m_Menu.completed >= 0);
    if (!alive.Get()) return;
    ShowEnabled(GetButton(kPrevious), m_Page > 0);
    if (!alive.Get()) return;
    ShowEnabled(GetButton(kNext), m_Page < m_PageCount - 1);
}

void SinglePlayerPage::SizeColumns() {
    ListBox* list = GetList();
    if (!list) return;
    // Three columns are measured from their text, and the title column takes what remains: a
    // header of 600 with widths of 100, 60 and 140 leaves 300. It is floored at 0 for a narrow
    // list.
    const int32_t widths[3] = {TextWidth(Text(0)) + TextWidth(" ") + CanvasScaled(8),
                               TextWidth(" 88  ") + CanvasScaled(32),
                               TextWidth(Text(2)) + CanvasScaled(64) + CanvasScaled(8)};
    list->SetColumnWidth(0, widths[0]);
    list->SetColumnWidth(1, widths[1]);
    list->SetColumnWidth(3, widths[2]);
    list->SetColumnWidth(2, std::max(0, list->GetHeaderWidth() - widths[0] - widths[1] - widths[2]));
}

void SinglePlayerPage::Layout(const Rect& rect) {
    const int32_t f = CanvasScaled(8);
    PushButton* start = GetButton(kStart);
    PushButton* reset = GetButton(kReset);
    PushButton* previous = GetButton(kPrevious);
    PushButton* next = GetButton(kNext);
    // Start and reset share the wider of their two widths, so they line up when centred.
    const int32_t bw = std::max(start ? start->GetPreferredWidth() : 0, reset ? reset->GetPreferredWidth() : 0);
    const int32_t resetH = reset ? reset->GetPreferredHeight() : 0;
    const int32_t startH = start ? start->GetPreferredHeight() : 0;
    const int32_t resetY = rect.y + rect.h - resetH;
    // Placed from the bottom up: reset on the lower edge, start one gap above it. The page buttons
    // share the start button's row, and the list ends a gap above that.
    const int32_t startY = resetY - f - startH;
    const int32_t centreX = rect.x + (rect.w - bw) / 2;
    if (reset) reset->SetRect(Rect{centreX, resetY, bw, resetH});
    if (start) start->SetRect(Rect{centreX, startY, bw, startH});
    const int32_t pw = std::max(previous ? previous->GetPreferredWidth() : 0, next ? next->GetPreferredWidth() : 0);
    if (previous) previous->SetRect(Rect{rect.x, startY, pw, previous->GetPreferredHeight()});
    if (next) next->SetRect(Rect{rect.x + rect.w - pw, startY, pw, next->GetPreferredHeight()});

    Label* label = GetPageLabel();
    const int32_t sw = CanvasScaled(134);
    // One height for the top row, enough for both the selector and the label, whichever is taller.
    const int32_t strip = std::max(ChoiceSelector::GetPreferredHeight(true), label ? label->GetFontHeight() : 0);
    if (ChoiceSelector* difficulty = GetDifficulty()) difficulty->SetRect(Rect{rect.x + rect.w - sw, rect.y, sw, strip});
    if (label) label->SetRect(Rect{rect.x, rect.y, std::max(0, rect.w - sw - 3 * f), strip});

    ListBox* list = GetList();
    if (!list) return;
    const int32_t top = rect.y + strip + f;
    list->SetRect(Rect{rect.x, top, rect.w, std::max(0, startY - f - top)});
    Rect body;
    // Asked only after the list has its new rect, since the row height is worked out from the
    // body's size.
    list->GetBodyRect(&body);
    const int32_t fontHeight = g_pBodyFont ? g_pBodyFont->GetHeight() : 12;
    // The rows fill the body evenly: a height of 300 over 10 rows gives 30. In a short body they
    // stop at the font height plus 2, so text is not squeezed.
    m_RowHeight = std::max(fontHeight + 2, body.h / kRowsPerPage);
    list->SetRowHeight(m_RowHeight);
    SizeColumns();
    FillRows();
}

int32_t SinglePlayerPage::OnNotify(int32_t code, intptr_t argument) {
    if (!m_Built) return 0;
    switch (code) {
    case kList: {
        const WidgetNotice* notice = NoticeOf(argument);
        if (!notice) return 0;
        if (notice->kind == LIST_ROWS_CHANGED) {
            FillRows();
        } else if (notice->kind == LIST_ROW_CLICKED || notice->kind == LIST_ROW_DOUBLE_CLICKED) {
            const int32_t i = m_FirstRow + notice->value;
            // The row on the page becomes an index into the whole list. A click on a locked row
            // changes nothing, and the refill puts the highlight back on the real selection.
            if (notice->value >= 0 && notice->value < kRowsPerPage && m_Menu.IsUnlocked(i)) m_Menu.selected = i;
            FillRows();
            UpdateButtons();
        }
        return 1;
    }
    case kStart:
        // Checked again here, so a start notice with no mission to select asks no question and
        // leaves no server.
        if (m_Menu.selected >= m_Menu.Shown()) return 1;
        if (g_pEngine->IsConnected())
            GUI_ConfirmDisconnectBox(&SinglePlayerPage::OnDisconnectAnswer, this);
        else
            SinglePlayerMenu::StartMission();
        return 1;
    case kReset: {
        const StringText text(kIdsResetQuestion), caption(kIdsResetProgress);
        GUI_MessageBox(text.Get(), caption.Get(), kBoxYesNo, &SinglePlayerPage::OnResetAnswer, this);
        return 1;
    }
    case kPrevious:
    case kNext:
        // Stepping too far is harmless, as ApplyPage clamps the page.
        m_Page += code == kNext ? 1 : -1;
        ApplyPage();
        return 1;
    case kDifficulty:
        // Here the argument is the chosen level itself, not a pointer to a notice as it is for the
        // list.
        if (g_pClientShell) g_pClientShell->GetGameSettings().SetSPDifficulty(static_cast<int32_t>(argument));
        return 1;
    default:
        return 0;
    }
}

// Progress and difficulty as the profile has them now: another profile may
// have been chosen since. Showing the difficulty sets nothing.
void SinglePlayerPage::OnShow() {
    Refresh();
    ChoiceSelector* difficulty = GetDifficulty();
    if (!difficulty || !g_pClientShell) return;
    const int32_t level = std::clamp(g_pClientShell->GetGameSettings().m_Difficulty, 0, 2);
    if (difficulty->GetSelection() == level) return;
    // Setting the selection could end in this page being destroyed. Writing the flag back without
    // asking the watch would then touch freed memory.
    WidgetWatch alive(this);
    // With the flag down OnNotify ignores the selector, so the level just read from the profile is
    // not written back as a new choice.
    m_Built = false;
    difficulty->SetSelection(level);
    if (alive.Get()) m_Built = true;
}

void SinglePlayerPage::OnResetAnswer(int32_t answer, void* userData) {
    // The page may have gone while the box was up. The pointer is only compared, and the work goes
    // through the registered page.
    if (answer != 0 || !userData || userData != g_pSinglePlayerPage) return;
    // The variable is reset before the profile is saved and the page is read again, so both see
    // -1.
    g_pEngine->RunConsoleString("sp_completed -1");
    SaveProfile();
    g_pSinglePlayerPage->Refresh();
}

// Yes: leave the server now; the shell's next frame starts the mission, also
// when the connection went while the box was up.
void SinglePlayerPage::OnDisconnectAnswer(int32_t answer, void* userData) {
    if (answer != 0 || !userData || userData != g_pSinglePlayerPage) return;
    g_pEngine->Disconnect(0);
    if (!g_pClientShell) return;
    // The start is not made inside the box's callback; the flags leave it to the shell's frame.
    g_pClientShell->m_MissionRequested = 1;
    g_pClientShell->m_PendingTransition = 1;
}

// ---------------------------------------------------------------------------
// TrainingPage

TrainingPage::TrainingPage(Widget* parent, uint32_t flags, const Rect* rect) : Widget(parent, flags, rect) {
    g_pTrainingPage = this;
    // Loaded before the list is built, because the row count is taken from it. Unlike the mission
    // page, every lesson has its own row and there are no pages.
    m_Tutorials.LoadTutorials();
    auto* list = new ListBox(this, kShown, nullptr, kList);
    m_List.Set(list);
    const ListColumn column{LIST_COLUMN_TEXT, 0, nullptr, nullptr};
    list->SetColumns(&column, 1);
    list->SetAutoHideScrollBar(true);
    list->SetRowCount(m_Tutorials.count);
    m_Start.Set(MakeButton(this, kStart, kShown, kIdsStart));
    FillRows();
}

TrainingPage::~TrainingPage() {
    if (g_pTrainingPage == this) g_pTrainingPage = nullptr;
}

PushButton* TrainingPage::GetStartButton() const { return static_cast<PushButton*>(m_Start.Get()); }

void TrainingPage::Layout(const Rect& rect) {
    const int32_t f = CanvasScaled(8);
    PushButton* start = GetStartButton();
    const int32_t w = start ? start->GetPreferredWidth() : 0;
    const int32_t h = start ? start->GetPreferredHeight() : 0;
    const int32_t startY = rect.y + rect.h - h;
    // The button keeps its preferred size, centred on the lower edge; the list gets the height
    // left above it, less a gap at top and bottom.
    if (start) start->SetRect(Rect{rect.x + (rect.w - w) / 2, startY, w, h});
    ListBox* list = GetList();
    if (!list) return;
    list->SetRect(Rect{rect.x, rect.y + f, rect.w, std::max(0, startY - f - (rect.y + f))});
    // The single column takes the whole header width, so it has to be set after the list's rect.
    list->SetColumnWidth(0, list->GetHeaderWidth());
    FillRows();
}

void TrainingPage::FillRows() {
    ListBox* list = GetList();
    if (!list) return;
    for (int32_t r = 0; r < m_Tutorials.count; ++r) {
        // The highlight is drawn from the selected index on each fill, so a change of selection
        // shows only after the rows are filled again.
        const ListCell cell{r == m_Tutorials.selected ? LIST_ROW_SELECTED : 0, kRowColour,
                            HandleText(m_Tutorials.tutorials[r].title), 0};
        list->SetRow(r, &cell);
    }
}

int32_t TrainingPage::OnNotify(int32_t code, intptr_t argument) {
    if (code == kList) {
        const WidgetNotice* notice = NoticeOf(argument);
        if (!notice) return 0;
        // A row outside the list leaves the selection alone. There is no lock test here: any
        // lesson may be picked.
        if ((notice->kind == LIST_ROW_CLICKED || notice->kind == LIST_ROW_DOUBLE_CLICKED) && notice->value >= 0 &&
            notice->value < m_Tutorials.count)
            m_Tutorials.selected = notice->value;
        // Clicks refill the rows to move the highlight, and a change of rows refills them to give
        // the new ones their text.
        if (notice->kind == LIST_ROWS_CHANGED || notice->kind == LIST_ROW_CLICKED ||
            notice->kind == LIST_ROW_DOUBLE_CLICKED)
            FillRows();
        return 1;
    }
    if (code != kStart) return 0;
    // No lesson to start (none read): the server is not left for nothing.
    if (m_Tutorials.selected < 0 || m_Tutorials.selected >= m_Tutorials.count) return 1;
    if (g_pEngine->IsConnected())
        GUI_ConfirmDisconnectBox(&TrainingPage::OnDisconnectAnswer, this);
    else
        Tutorials::StartTutorial();
    return 1;
}

// Yes: leave the server now; the shell's next frame starts the lesson, also
// when the connection went while the box was up.
void TrainingPage::OnDisconnectAnswer(int32_t answer, void* userData) {
    // As on the mission page, the answer counts only if the page that asked is still the
    // registered one.
    if (answer != 0 || !userData || userData != g_pTrainingPage) return;
    g_pEngine->Disconnect(0);
    if (!g_pClientShell) return;
    // A flag of its own tells the shell to start a lesson and not a mission; the transition flag
    // is the same for both.
    g_pClientShell->m_TutorialRequested = 1;
    g_pClientShell->m_PendingTransition = 1;
}

// ---------------------------------------------------------------------------
// SinglePlayerFolder

SinglePlayerFolder::SinglePlayerFolder(Widget* parent, uint32_t flags, const Rect* rect)
    : TabFolder(parent, 0, flags, TABS_PUSH_BUTTONS | TABS_HIDE_SINGLE, 16, rect) {
    SetBackgroundColour(0);
    // The caption's temporary lives until the end of the statement, so its text is valid
    // throughout the AddPage call.
    AddPage(new SinglePlayerPage(this, 0, nullptr), StringText(kIdsMissionsTab).Get(), kMissionsPage);
    AddPage(new TrainingPage(this, 0, nullptr), StringText(kIdsTrainingTab).Get(), kTrainingPage);
}

Widget* CreateSinglePlayerFolder(Widget* parent) { return new SinglePlayerFolder(parent, 0, nullptr); }
