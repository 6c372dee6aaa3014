/*
 * Lets the player edit a server's settings and map rotation, then starts the server as a process
 * of its own and shuts the client down. The page, the settings screen and the maps dialog share
 * one ServerOptions by reference. A table of rows ties controls to options: LoadSettings copies
 * the options into the items and SaveSettings writes them back. The maps dialog edits its own map
 * entries and changes the options when it is accepted. Launching hides the page first, which saves
 * the rows, then writes the settings file, and starts the host if that succeeded.
 */
#include "clientshell/gui_hostgame.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "clientshell/draw_helper.h"
#include "clientshell/front_end_pages.h"
#include "clientshell/gui.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_edit.h"
#include "clientshell/gui_resources.h"
#include "common/engine_binding.h"
#include "common/server_options.h"
#include "common/text_clean.h"
#include "platform/os/os_process.h"

ServerOptions& ClientServerOptions();

namespace {

constexpr int32_t kLaunchCaption = 1748;
constexpr int32_t kDialogTitle = 2444;
constexpr int32_t kAllMapsHeader = 2448;
constexpr int32_t kRotationHeader = 2449;
constexpr int32_t kLaunchFailedText = 2749;  // "... could not be started: %s"
constexpr int32_t kLaunchFailedCaption = 1748;
constexpr size_t kPathLimit = 519;
constexpr size_t kStoredNameLimit = 255;

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The text of a string id, "" when it has none.
std::string StringText(int32_t id) {
    StringHandle handle = g_pEngine->LoadStringId(id);
    if (!handle) return "";
    // The text is copied out before the handle it came from is freed.
    std::string text = g_pEngine->GetHStringText(handle);
    g_pEngine->FreeHString(handle);
    return text;
}

std::string CutAtLastDot(std::string text) {
    const size_t dot = text.rfind('.');
    if (dot != std::string::npos) text.erase(dot);
    return text;
}

// A typed number as atoi reads it, kept within 32 bits: a longer one stops at
// the range's end instead of wrapping round.
int32_t TypedNumber(const char* text) {
    // Text without a leading number gives 0, "12abc" gives 12 and "3000000000" gives 2147483647.
    const long long value = std::strtoll(text, nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// The settings file keeps no more maps: the host would drop the rest.
void NoteRotationFull() { g_pEngine->ConsolePrint("The map rotation holds at most %d maps", kMaxMaps); }

bool LessNoCase(const MapEntry& a, const MapEntry& b) {
    return Lower(a.GetShortName()) < Lower(b.GetShortName());
}

// ---------------------------------------------------------------------------
// The settings rows

enum class Conversion { kNone, kText, kFlag, kSlider, kPercent, kNumber };

// One control and the setting behind it. The conversion decides which pointers are followed,
// without a null test: kText uses getText and setText; kFlag, kSlider and kNumber use intField and
// setInt; kPercent uses floatField and setFloat. A row has to fill in the pair its conversion
// needs.
struct HostRow {
    int32_t label;    // -1: an empty text
    int32_t toolTip;  // -1: none
    int32_t kind;
    Conversion conversion;
    int32_t sliderMax = 0, sliderPage = 0;
    const char* (ServerOptions::*getText)() = nullptr;
    void (ServerOptions::*setText)(const char*) = nullptr;
    int32_t ServerOptions::*intField = nullptr;
    void (ServerOptions::*setInt)(int32_t) = nullptr;
    float ServerOptions::*floatField = nullptr;
    void (ServerOptions::*setFloat)(float) = nullptr;
    bool masked = false;  // a password: drawn as stars
};

HostRow Heading(int32_t label) { return {label, -1, OPTION_HEADING, Conversion::kNone}; }
HostRow Text(int32_t label, int32_t tip, const char* (ServerOptions::*get)(), void (ServerOptions::*set)(const char*),
             bool masked = false) {
    HostRow r{label, tip, OPTION_TEXT, Conversion::kText};
    r.getText = get;
    r.setText = set;
    r.masked = masked;
    return r;
}
HostRow Int(int32_t label, int32_t tip, int32_t kind, Conversion conversion, int32_t ServerOptions::*field,
            void (ServerOptions::*set)(int32_t), int32_t max = 0, int32_t page = 0) {
    HostRow r{label, tip, kind, conversion, max, page};
    r.intField = field;
    r.setInt = set;
    return r;
}
// The option holds a fraction and the slider a whole percentage: a max of 200 allows a share of
// 2.0.
HostRow Percent(int32_t label, int32_t tip, float ServerOptions::*field, void (ServerOptions::*set)(float),
                int32_t max) {
    HostRow r{label, tip, OPTION_SLIDER, Conversion::kPercent, max, 10};
    r.floatField = field;
    r.setFloat = set;
    return r;
}

using SO = ServerOptions;
// A row's place is its identity: the same index serves m_Owned and the control's id after
// kFirstControlId, and kMapsButton has to be the index of the button row. Inserting or moving a
// row means checking kMapsButton and kItemCount too.
const HostRow kRows[HostOptionsScreen::kItemCount] = {
    Heading(2453),
    Text(1742, 2454, &SO::GetWholeServerName, &SO::SetServerName),
    Text(2455, 2456, &SO::GetWholeAdminName, &SO::SetAdminName),
    Text(2457, 2458, &SO::GetWholeAdminEmail, &SO::SetAdminEmail),
    Text(2459, 2460, &SO::GetWholeServerWebsite, &SO::SetServerWebsite),
    Text(2461, 2462, &SO::GetWholeServerPassword, &SO::SetServerPassword, true),
    Text(2463, 2464, &SO::GetWholeRemoteAdminPassword, &SO::SetRemoteAdminPassword, true),
    Int(2465, 2466, OPTION_CHECKBOX, Conversion::kFlag, &SO::m_AllowUploads, &SO::SetAllowUploads),
    Int(2467, 2468, OPTION_CHECKBOX, Conversion::kFlag, &SO::m_LogEvents, &SO::SetLogEvents),
    Heading(2469),
    Int(2470, 2471, OPTION_SLIDER, Conversion::kSlider, &SO::m_MaxPlayers, &SO::SetMaxPlayers, 24, 4),
    Int(2472, 2473, OPTION_TEXT, Conversion::kNumber, &SO::m_NumRounds, &SO::SetNumRounds),
    Int(2474, 2475, OPTION_TEXT, Conversion::kNumber, &SO::m_IncapacitatedTime, &SO::SetIncapacitatedTime),
    Percent(2476, 2477, &SO::m_FFTeam, &SO::SetFFTeam, 100),
    Percent(2478, 2479, &SO::m_FFAllies, &SO::SetFFAllies, 100),
    Int(2480, 2481, OPTION_CHECKBOX, Conversion::kFlag, &SO::m_TeamFlip, &SO::SetTeamFlip),
    Int(2482, 2483, OPTION_TEXT, Conversion::kNumber, &SO::m_FlipRound, &SO::SetFlipRound),
    HostRow{-1, 2485, OPTION_BUTTON, Conversion::kNone},
    Heading(2486),
    Int(2487, 2488, OPTION_CHECKBOX, Conversion::kFlag, &SO::m_AutoTeamBalance, &SO::SetAutoTeamBalance),
    Int(2491, 2492, OPTION_CHECKBOX, Conversion::kFlag, &SO::m_MirrorDamage, &SO::SetMirrorDamage),
    Percent(2493, 2494, &SO::m_MirrorDamagePercent, &SO::SetMirrorDamagePercent, 200),
    Int(2495, 2496, OPTION_CHECKBOX, Conversion::kFlag, &SO::m_TKPunish, &SO::SetTKPunish),
    Int(2497, 2498, OPTION_TEXT, Conversion::kNumber, &SO::m_NumTKsToKick, &SO::SetNumTKsToKick),
    Int(2499, 2500, OPTION_TEXT, Conversion::kNumber, &SO::m_NumCivsToKick, &SO::SetNumCivsToKick),
    HostRow{-1, -1, OPTION_HEADING, Conversion::kNone},  // an empty spacer row
    Int(2501, 2502, OPTION_CHECKBOX, Conversion::kFlag, &SO::m_Voting, &SO::SetVoting),
    Percent(2503, 2504, &SO::m_PlayerKickVote, &SO::SetPlayerKickVote, 100),
    Percent(2505, 2506, &SO::m_MapVote, &SO::SetMapVote, 100),
};
constexpr int32_t kMapsButtonCaption = 2484;

// Picks the constructor by whether the label and the tool tip are ids or -1, so that -1 is not
// passed on as a string id. The caller owns the result.
OptionItem* MakeItem(const HostRow& row) {
    const int32_t param = row.kind == OPTION_HEADING ? 1 : 0;
    const int32_t value = row.kind == OPTION_BUTTON ? -1 : 0;
    if (row.label < 0)
        return row.toolTip < 0 ? new OptionItem("", "", row.kind, param, value)
                               : new OptionItem("", row.toolTip, row.kind, param, value);
    return row.toolTip < 0 ? new OptionItem(row.label, "", row.kind, param, value)
                           : new OptionItem(row.label, row.toolTip, row.kind, param, value);
}

}  // namespace

// ---------------------------------------------------------------------------
// Map entries and lists

MapEntry::MapEntry(const char* path, const char* shortName)
    : m_Path(g_pEngine->CreateHString(path ? path : "")),
      m_ShortName(g_pEngine->CreateHString(shortName ? shortName : "")) {}

// Each copy gets handles of its own, because the destructor frees them. Entries are copied from
// the world list into the rotation, and sharing handles would free them twice.
MapEntry::MapEntry(const MapEntry& other)
    : m_Path(g_pEngine->CopyHString(other.m_Path)), m_ShortName(g_pEngine->CopyHString(other.m_ShortName)) {}

MapEntry& MapEntry::operator=(const MapEntry& other) {
    if (this == &other) return *this;
    StringHandle path = g_pEngine->CopyHString(other.m_Path);
    StringHandle shortName = g_pEngine->CopyHString(other.m_ShortName);
    if (m_Path) g_pEngine->FreeHString(m_Path);
    if (m_ShortName) g_pEngine->FreeHString(m_ShortName);
    m_Path = path;
    m_ShortName = shortName;
    return *this;
}

MapEntry::~MapEntry() {
    // An entry destroyed after the engine pointer is cleared has nothing to free its handles with.
    if (!g_pEngine) return;
    if (m_Path) g_pEngine->FreeHString(m_Path);
    if (m_ShortName) g_pEngine->FreeHString(m_ShortName);
}

const char* MapEntry::GetPath() const { return g_pEngine->GetHStringText(m_Path); }
const char* MapEntry::GetShortName() const { return g_pEngine->GetHStringText(m_ShortName); }

MapListBox::MapListBox(Widget* parent, int32_t commandId, const char* header)
    : ListBox(parent, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, commandId) {
    ListColumn column;
    column.kind = LIST_COLUMN_TEXT;
    column.width = 256;
    column.title = header;
    SetColumns(&column, 1);
    ShowHeader();
    m_Entries.reserve(128);
}

// Writes the rows in view, not the whole list. With 40 entries, first row 30 and 16 visible rows,
// min(16, 10) fills rows 30 to 39; a first row past the end gives a negative count and no pass. It
// has to run after a change of selection as well, since the highlight is part of the row.
void MapListBox::FillRows() {
    const int32_t first = GetFirstVisibleRow();
    const int32_t count = std::min(GetVisibleRowCount(), GetCount() - first);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t row = first + i;
        ListCell cell;
        cell.flags = row == m_Selection ? LIST_ROW_SELECTED : 0;
        cell.colour = 0xffffffffu;
        cell.value = m_Entries[static_cast<size_t>(row)].GetShortName();
        SetRow(row, &cell);
    }
}

void MapListBox::OnRowClicked(int32_t row, int32_t keys, int32_t x, int32_t y) {
    if (row >= 0 && row < GetCount()) {
        m_Selection = row;
        FillRows();
    }
    ListBox::OnRowClicked(row, keys, x, y);
}

// The selection is dropped before the base class hears of the click; the row still reaches it as
// an argument.
void MapListBox::OnRowDoubleClicked(int32_t row, int32_t keys, int32_t x, int32_t y) {
    m_Selection = -1;
    FillRows();
    ListBox::OnRowDoubleClicked(row, keys, x, y);
}

// To be called after the entries change. A selection past the end is dropped here, but one that
// now names a different map is the caller's to correct. The row count goes first, as FillRows asks
// for the visible rows.
void MapListBox::Refresh() {
    if (m_Selection >= GetCount()) m_Selection = -1;
    SetRowCount(GetCount());
    FillRows();
}

// Appends to the list without clearing or sorting it; HostMapsDialog::OnOpen does both. A full
// path of "worlds\Town.dat" gives the path "worlds/town" and the short name "town".
void ScanWorlds(const char* folder, MapListBox* list) {
    FileEntry* head = g_pEngine->GetFileList(folder);
    for (FileEntry* e = head; e; e = e->m_pNext) {
        if (e->m_Kind != FILE_ENTRY_FILE || !e->m_pName || !e->m_pFullPath) continue;
        const std::string name = e->m_pName;
        const size_t dot = name.rfind('.');
        // The last dot decides and case does not matter: "Town.DAT" is taken, "town.dat.bak" is
        // not.
        if (dot == std::string::npos || Lower(name.substr(dot)) != ".dat") continue;
        // The rotation keeps '/' between folder and name, whichever the engine uses.
        std::string path = CutAtLastDot(e->m_pFullPath).substr(0, kPathLimit);
        std::replace(path.begin(), path.end(), '\\', '/');
        const std::string shortName = CutAtLastDot(name).substr(0, kPathLimit);
        list->Entries().emplace_back(Lower(path).c_str(), Lower(shortName).c_str());
    }
    if (head) g_pEngine->FreeFileList(head);
}

// ---------------------------------------------------------------------------
// The map rotation dialog

HostMapsDialog::HostMapsDialog(Widget* parent, int32_t commandId, ServerOptions& options)
    : Dialog(parent, commandId, nullptr, nullptr), m_Options(options) {
    SetTitle(StringText(kDialogTitle).c_str());
    m_Worlds.Set(new MapListBox(this, kAllMaps, StringText(kAllMapsHeader).c_str()));
    m_Rotation.Set(new MapListBox(this, kRotation, StringText(kRotationHeader).c_str()));
    constexpr uint32_t kShown = WIDGET_VISIBLE | WIDGET_ENABLED;
    struct ButtonRow {
        int32_t id, caption;
    };
    // A caption of -1 leaves the button without a caption id; the two arrow buttons get an icon
    // below instead, one picture flipped for the second.
    for (const ButtonRow& b : {ButtonRow{kOk, 1430}, ButtonRow{kCancel, 1440}, ButtonRow{kMoveUp, -1},
                               ButtonRow{kMoveDown, -1}, ButtonRow{kAddAll, 2445}, ButtonRow{kClear, 2446},
                               ButtonRow{kRemove, 2447}}) {
        auto* button = new PushButton(this, b.id, kShown, nullptr, nullptr, nullptr);
        if (b.caption >= 0) button->SetCaptionId(b.caption);
        m_Buttons[b.id].Set(button);
    }
    const Subtexture* arrow = &GetSubtexture(SUB_ARROW_UP);
    GetButton(kMoveUp)->SetIcon(arrow, PB_ICON);
    GetButton(kMoveDown)->SetIcon(arrow, PB_ICON | PB_ICON_FLIP);
}

PushButton* HostMapsDialog::GetButton(int32_t id) const {
    // The lists share the numbering with the buttons but are not PushButtons, so their ids are
    // refused before the cast. The 9 bounds the index into m_Buttons.
    if (id < 0 || id >= 9 || id == kAllMaps || id == kRotation) return nullptr;
    return static_cast<PushButton*>(m_Buttons[id].Get());
}

void HostMapsDialog::OnPrepare() {
    // Two thirds of the canvas, centred: 1024 by 768 gives a dialog of 682 by 512 at an offset of
    // 171 and 128.
    const int32_t w = g_GuiCanvas.width * 2 / 3, h = g_GuiCanvas.height * 2 / 3;
    SetRect(Rect{g_GuiCanvas.left + (g_GuiCanvas.width - w) / 2, g_GuiCanvas.top + (g_GuiCanvas.height - h) / 2, w, h});
}

// Both lists are built afresh at every opening, from the folder and from the options, so rows left
// over from an earlier opening do not come back.
void HostMapsDialog::OnOpen() {
    if (MapListBox* worlds = GetWorlds()) {
        worlds->Entries().clear();
        worlds->SetSelection(-1);
        ScanWorlds("worlds", worlds);
        // The order ignores case, and maps with equal short names stay in the order of the scan.
        std::stable_sort(worlds->Entries().begin(), worlds->Entries().end(), LessNoCase);
        worlds->Refresh();
    }
    if (MapListBox* rotation = GetRotation()) {
        rotation->Entries().clear();
        rotation->SetSelection(-1);
        // The stored count is clamped, so a negative one gives an empty list and an oversized one
        // stops at kMaxMaps.
        const int32_t count = std::clamp(m_Options.m_NumMaps, 0, kMaxMaps);
        for (int32_t i = 0; i < count; ++i) {
            const char* stored = m_Options.GetMap(i);
            const std::string name = std::string(stored ? stored : "").substr(0, kStoredNameLimit);
            std::string shortName = CutAtLastDot(name);
            // A backslash is looked for when there is no '/'. "worlds/Town.dat" is kept whole as
            // the lower-case path and shown as "town".
            size_t slash = shortName.rfind('/');
            if (slash == std::string::npos) slash = shortName.rfind('\\');
            if (slash != std::string::npos) shortName.erase(0, slash + 1);
            rotation->Entries().emplace_back(Lower(name).c_str(), Lower(shortName).c_str());
        }
        rotation->Refresh();
    }
}

// A row that names no map (an empty slot of the settings file) is left out:
// its "map%d" line would keep whatever name the slot held before.
void HostMapsDialog::OnAccept() {
    MapListBox* rotation = GetRotation();
    if (!rotation) return;
    // Collected first so that the count and the slots match without gaps: five rows of which one
    // names no map give a count of 4 and slots 0 to 3.
    std::vector<std::string> named;
    for (const MapEntry& entry : rotation->Entries())
        if (ServerOptions::NamesAMap(entry.GetPath())) named.emplace_back(entry.GetPath());
    m_Options.SetNumMaps(static_cast<int>(named.size()));
    for (size_t i = 0; i < named.size(); ++i) m_Options.SetMap(static_cast<int>(i), named[i].c_str());
}

int32_t HostMapsDialog::OnNotify(int32_t code, intptr_t argument) {
    MapListBox* worlds = GetWorlds();
    MapListBox* rotation = GetRotation();
    // Handled before the lists are tested, so the dialog can be closed without them. Closing may
    // lead the parent to delete the dialog, so nothing of it is touched afterwards.
    if (code == kOk || code == kCancel) {
        Close(code == kOk ? 0 : GetResult(true));
        return 1;
    }
    if (!worlds || !rotation) return 1;
    std::vector<MapEntry>& list = rotation->Entries();
    const int32_t count = rotation->GetCount();
    const int32_t selection = rotation->GetSelection();
    // The two list cases read the argument as a notice, after a null test. The button cases do not
    // look at it.
    const auto* notice = reinterpret_cast<const WidgetNotice*>(argument);
    // A case that changes the rotation breaks to the Refresh at the end; one with nothing to do
    // returns 1 at once.
    switch (code) {
        case kAllMaps:
            if (!notice || notice->kind != LIST_ROW_DOUBLE_CLICKED) return 1;
            if (notice->value < 0 || notice->value >= worlds->GetCount()) return 1;
            if (list.size() >= static_cast<size_t>(kMaxMaps)) {
                NoteRotationFull();
                return 1;
            }
            list.push_back(worlds->Entries()[static_cast<size_t>(notice->value)]);
            break;
        case kRotation:
            if (!notice || notice->kind != LIST_ROW_DOUBLE_CLICKED) return 1;
            if (notice->value < 0 || notice->value >= count) return 1;
            list.erase(list.begin() + notice->value);
            // The selection stays with its map. With row 5 selected, removing row 2 moves it to 4,
            // removing row 5 clears it, and removing row 7 leaves it.
            if (selection == notice->value) rotation->SetSelection(-1);
            else if (selection > notice->value) rotation->SetSelection(selection - 1);
            break;
        case kMoveUp:
            // Row 0 has nothing above it, and -1, no selection, ends here too. After the swap the
            // selection follows the map, so repeated presses carry the same one upwards.
            if (selection <= 0 || selection >= count) return 1;
            std::swap(list[static_cast<size_t>(selection)], list[static_cast<size_t>(selection - 1)]);
            rotation->SetSelection(selection - 1);
            break;
        case kMoveDown:
            if (selection < 0 || selection >= count - 1) return 1;
            std::swap(list[static_cast<size_t>(selection)], list[static_cast<size_t>(selection + 1)]);
            rotation->SetSelection(selection + 1);
            break;
        case kAddAll:
            // Replaces the rotation rather than adding to it, then cuts it back to the first
            // kMaxMaps entries of the sorted world list.
            list = worlds->Entries();
            if (list.size() > static_cast<size_t>(kMaxMaps)) {
                list.erase(list.begin() + kMaxMaps, list.end());
                NoteRotationFull();
            }
            rotation->SetSelection(-1);
            break;
        case kClear:
            list.clear();
            rotation->SetSelection(-1);
            break;
        case kRemove:
            if (selection < 0 || selection >= count) return 1;
            list.erase(list.begin() + selection);
            // Cleared so that a second press does not remove the map that moved up into this row.
            rotation->SetSelection(-1);
            break;
        default:
            return 1;
    }
    rotation->Refresh();
    return 1;
}

// Works up from the bottom right: Cancel and OK, then the row of arrow and list buttons above
// them, and the lists in what remains. The margin is 12 pixels on a canvas 1024 wide and scales
// with it.
void HostMapsDialog::Layout(const Rect& rect) {
    Dialog::Layout(rect);
    Rect c;
    GetClientRect(&c);
    const int32_t m = g_GuiCanvas.width * 12 / 1024;
    PushButton* ok = GetButton(kOk);
    PushButton* cancel = GetButton(kCancel);
    PushButton* up = GetButton(kMoveUp);
    PushButton* down = GetButton(kMoveDown);
    PushButton* remove = GetButton(kRemove);
    PushButton* addAll = GetButton(kAddAll);
    PushButton* clear = GetButton(kClear);
    if (!ok || !cancel || !up || !down || !remove || !addAll || !clear) return;
    const int32_t bw = std::max(ok->GetPreferredWidth(), cancel->GetPreferredWidth());
    const int32_t bh = cancel->GetPreferredHeight();
    const int32_t right = c.x + c.w, bottom = c.y + c.h;
    cancel->SetRect(Rect{right - m - bw, bottom - m - bh, bw, bh});
    ok->SetRect(Rect{right - 2 * m - 2 * bw, bottom - m - bh, bw, bh});
    const int32_t ah = down->GetPreferredHeight();
    const int32_t aw = std::max(up->GetPreferredWidth(), down->GetPreferredWidth());
    const int32_t arrowY = bottom - m - bh - 2 * m - ah;
    down->SetRect(Rect{right - m - aw, arrowY, aw, ah});
    up->SetRect(Rect{right - 2 * m - 2 * aw, arrowY, aw, ah});
    const int32_t rw = remove->GetPreferredWidth();
    remove->SetRect(Rect{right - 3 * m - 2 * aw - rw, arrowY, rw, ah});
    const int32_t addW = addAll->GetPreferredWidth();
    addAll->SetRect(Rect{c.x + m, arrowY, addW, ah});
    clear->SetRect(Rect{c.x + 2 * m + addW, arrowY, clear->GetPreferredWidth(), ah});
    const int32_t listTop = c.y + m;
    const int32_t listH = std::max(0, arrowY - m - listTop);
    // The right list takes what the rounding leaves: a client width of 683 with a margin of 12
    // gives widths of 323 and 324.
    const int32_t leftW = std::max(0, (c.w - 3 * m) / 2);
    if (MapListBox* worlds = GetWorlds()) worlds->SetRect(Rect{c.x + m, listTop, leftW, listH});
    if (MapListBox* rotation = GetRotation())
        rotation->SetRect(Rect{c.x + 2 * m + leftW, listTop, std::max(0, c.w - 3 * m - leftW), listH});
}

// ---------------------------------------------------------------------------
// The settings page

HostOptionsScreen::HostOptionsScreen(Widget* parent, ServerOptions& options)
    : BaseOptionsScreen(parent, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr), m_Options(options) {
    for (int32_t i = 0; i < kItemCount; ++i) {
        m_Owned[i] = MakeItem(kRows[i]);
        // The button row has no label id, so its caption is written into the item, before
        // AddOption hands the item to the base class.
        if (i == kMapsButton) UTIL_CopyText(m_Owned[i]->text, sizeof(m_Owned[i]->text), StringText(kMapsButtonCaption).c_str());
        AddOption(m_Owned[i]);
        if (kRows[i].masked && m_Owned[i]->field) m_Owned[i]->field->SetMasked(true);
    }
    for (int32_t i = 0; i < kItemCount; ++i)
        if (kRows[i].kind == OPTION_SLIDER) SetSliderRange(i, 0, kRows[i].sliderMax, kRows[i].sliderPage);
}

HostOptionsScreen::~HostOptionsScreen() {
    // The controls go with the widget tree; the items are this page's.
    for (OptionItem*& item : m_Owned) {
        delete item;
        item = nullptr;
    }
}

// The items are filled first, so that the base class works on the new values. Integers and shares
// are read straight from the option fields, while SaveSettings goes through the setters.
void HostOptionsScreen::LoadSettings() {
    for (int32_t i = 0; i < kItemCount; ++i) {
        const HostRow& row = kRows[i];
        OptionItem& item = *m_Owned[i];
        switch (row.conversion) {
            case Conversion::kText:
                UTIL_CopyText(item.text, sizeof(item.text), (m_Options.*row.getText)());
                break;
            case Conversion::kFlag:
            case Conversion::kSlider:
                item.value = m_Options.*row.intField;
                break;
            // A product of 56.9999 becomes 57.0009 and is cut to 57; without the addition it would
            // show as 56.
            case Conversion::kPercent:
                // Truncated after a thousandth: a saved value x 0.01 lands just
                // under many whole numbers, and would lose a step at every hide.
                // A share past the int range (a hand-edited file) stops at its end.
                item.value = UTIL_ClampToInt(m_Options.*row.floatField * 100.0f + 0.001f);
                break;
            case Conversion::kNumber:
                std::snprintf(item.text, sizeof(item.text), "%d", m_Options.*row.intField);
                break;
            case Conversion::kNone:
                break;
        }
    }
    BaseOptionsScreen::LoadSettings();
}

// The reverse of LoadSettings; Launch relies on it running when the page is hidden. A share goes
// back as a fraction, 150 as 1.5, and a number row left empty or without digits is passed on as 0.
void HostOptionsScreen::SaveSettings() {
    for (int32_t i = 0; i < kItemCount; ++i) {
        const HostRow& row = kRows[i];
        const OptionItem& item = *m_Owned[i];
        switch (row.conversion) {
            case Conversion::kText:
                (m_Options.*row.setText)(item.text);
                break;
            case Conversion::kFlag:
            case Conversion::kSlider:
                (m_Options.*row.setInt)(item.value);
                break;
            case Conversion::kPercent:
                (m_Options.*row.setFloat)(static_cast<float>(item.value) * 0.01f);
                break;
            case Conversion::kNumber:
                (m_Options.*row.setInt)(TypedNumber(item.text));
                break;
            case Conversion::kNone:
                break;
        }
    }
    BaseOptionsScreen::SaveSettings();
}

int32_t HostOptionsScreen::OnNotify(int32_t code, intptr_t argument) {
    // The base class's handling may destroy this page, so the watch is asked before any member is
    // used.
    WidgetWatch alive(this);
    BaseOptionsScreen::OnNotify(code, argument);
    if (!alive.Get()) return 1;
    if (code == kFirstControlId + kMapsButton) {
        // Built on the first press, with the command id 0 that the branch below waits for.
        if (!m_Dialog.Get()) m_Dialog.Set(new HostMapsDialog(this, 0, m_Options));
        GetMapsDialog()->Open();
    } else if (code == 0) {
        // The dialog reports that it closed.
        delete m_Dialog.Get();
        m_Dialog.Set(nullptr);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The page and the launch

HostGamePage::HostGamePage(Widget* parent, ServerOptions& options)
    : Widget(parent, WIDGET_ENABLED, nullptr), m_ServerOptions(options) {
    // The page itself is made without WIDGET_VISIBLE, while the button and the settings screen are
    // visible within it.
    auto* launch = new PushButton(this, kLaunchId, WIDGET_VISIBLE | WIDGET_ENABLED, nullptr, nullptr, nullptr);
    launch->SetCaptionId(kLaunchCaption);
    m_Launch.Set(launch);
    m_Options.Set(new HostOptionsScreen(this, options));
}

void HostGamePage::Layout(const Rect& rect) {
    PushButton* launch = GetLaunchButton();
    HostOptionsScreen* options = GetOptions();
    if (!launch || !options) return;
    const int32_t bh = launch->GetPreferredHeight();
    // The strip is the button plus a margin above and below, 8 pixels each on a canvas 1024 wide:
    // a button 30 high gives 46, so a page 600 high leaves 554 for the settings.
    const int32_t strip = bh + 2 * (g_GuiCanvas.width * 8 / 1024);
    options->SetRect(Rect{rect.x, rect.y, rect.w, std::max(0, rect.h - strip)});
    launch->SetRect(Rect{rect.x, rect.y + rect.h - strip + (strip - bh) / 2, launch->GetPreferredWidth(), bh});
}

int32_t HostGamePage::OnNotify(int32_t code, intptr_t) {
    if (code == kLaunchId) Launch();
    return 1;
}

void HostGamePage::Launch() {
    // Hiding saves the settings page; the file is written before the host reads it.
    WidgetWatch alive(this);
    Hide();
    // Hiding runs other code that may destroy the page; m_ServerOptions is a member, so it must
    // not be used then.
    if (!alive.Get()) return;
    // The host reads its settings from the file alone: one it could not take
    // (an old password, or none) must not start it.
    os::ProcessStartResult started;
    // If writing fails, `started` keeps its initial state and gets a reason of its own, so both
    // kinds of failure take the same path below.
    if (m_ServerOptions.Save()) {
        started = os::Processes().Start(kHostProgram, {kHostProgram, "-s"});
    } else {
        started.reason = std::string("the settings file \"") + kServerConfigFile + "\" could not be written";
    }
    if (started.started) {
        g_pEngine->Shutdown();
        return;
    }
    // The client stays: the page comes back with the reason in a box.
    Show();
    // Without a loaded text the box shows the bare reason. The handle is freed after the box call,
    // which is given its text.
    StringHandle text = g_pEngine->LoadStringId(kLaunchFailedText, started.reason.c_str());
    const std::string caption = StringText(kLaunchFailedCaption);
    GUI_MessageBox(text ? g_pEngine->GetHStringText(text) : started.reason.c_str(), caption.c_str(), kBoxOk, nullptr,
                   nullptr);
    if (text) g_pEngine->FreeHString(text);
}

Widget* CreateHostGamePage(Widget* parent) { return new HostGamePage(parent, ClientServerOptions()); }
