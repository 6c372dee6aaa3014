// The title screen, the profile chooser and the new-profile dialog.
#include "clientshell/gui_title.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "clientshell/draw_helper.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/gui_buttons.h"
#include "clientshell/gui_edit.h"
#include "clientshell/gui_font.h"
#include "clientshell/gui_list.h"
#include "clientshell/gui_resources.h"
#include "clientshell/gui_mainmenu.h"
#include "clientshell/gui_static.h"
#include "clientshell/string_text.h"
#include "clientshell/vote_menu.h"
#include "common/engine_binding.h"
#include "common/text_clean.h"
#include "platform/os/os_windows.h"

namespace {

constexpr const char* kSource = "clientshell\\gui_title";
constexpr const char* kOwner = "client";
constexpr uint32_t kShown = WIDGET_VISIBLE | WIDGET_ENABLED;
constexpr int32_t kBackspace = 8, kEnter = 13;

constexpr int32_t kIdsChooseProfile = 2438, kIdsNewProfile = 2436, kIdsNewProfileMessage = 2437;
constexpr int32_t kIdsMainMenu = 2442, kIdsQuit = 2443;
constexpr int32_t kIdsOk = 1430, kIdsDelete = 1446, kIdsProfileColumn = 2439;
constexpr int32_t kIdsDeleteQuestion = 2440, kIdsDeleteCaption = 2441;

// The cast matters: std::tolower is undefined for negative values, which a plain char above 0x7f
// can have.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool EqualNoCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return Lower(x) == Lower(y);
           });
}

bool LessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Lower(x) < Lower(y); });
}

// "" when the variable has no value.
const char* CurrentProfile() {
    ConsoleVarHandle var = g_pEngine->GetConsoleVar("ProfileName");
    const char* value = var ? g_pEngine->GetVarString(var) : nullptr;
    return value ? value : "";
}

void SaveCurrentProfile() {
    if (g_pClientShell) g_pClientShell->GetGameSettings().SaveProfile();
}

}  // namespace

// Decides which names can become both a quoted console argument and a file name. Quotes,
// semicolons, control characters and path characters are refused, and so is a name of nothing but
// spaces. A single dot passes: "a.b" is valid, "a..b" is not.
bool IsValidProfileName(const char* name) {
    if (!name || !*name) return false;
    bool visible = false;
    for (const char* p = name; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7f || std::strchr("\"*/:<>?\\|;", c)) return false;
        // The profile's file would be named otherwise ("_" for ".."), and so
        // be another profile's.
        if (p[0] == '.' && p[1] == '.') return false;
        if (!std::isspace(c)) visible = true;
    }
    return visible;
}

// Tells whether a file belongs to a profile, ignoring case: its settings file, or a HUD file for
// some screen size. A null file name or an empty profile matches nothing; ConfirmDeleteProfile
// passes names on without checking them.
bool IsProfileFile(const char* fileName, const char* profile) {
    if (!fileName || !profile || !*profile) return false;
    const std::string file = fileName, name = profile;
    if (file.size() <= name.size() || !EqualNoCase(file.substr(0, name.size()), name)) return false;
    // What follows the name has to match completely, so the profile "Max" does not claim
    // "Maxine.cfg", whose rest is "ine.cfg".
    const std::string rest = file.substr(name.size());
    if (EqualNoCase(rest, ".cfg")) return true;
    // "_<width>x<height>.hud"
    if (rest.size() < 9 || rest[0] != '_' || !EqualNoCase(rest.substr(rest.size() - 4), ".hud")) return false;
    // Drops the underscore and the extension: "_1024x768.hud" has 13 characters, and the 8 from
    // position 1 are "1024x768".
    const std::string size = rest.substr(1, rest.size() - 5);
    const size_t x = size.find_first_of("xX");
    // Both sides of the x need at least one character. The digit test below would not notice an
    // empty side, because std::all_of is true for an empty range.
    if (x == 0 || x == std::string::npos || x + 1 >= size.size()) return false;
    auto digits = [](const std::string& s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // A second x fails here, since the part after the first one must be digits to its end.
    return digits(size.substr(0, x)) && digits(size.substr(x + 1));
}

void SwitchToProfile(const char* name) {
    // The current profile stays, even under a name a new one may not take
    // (one given on the command line).
    const char* current = CurrentProfile();
    if (name && *current && EqualNoCase(current, name)) return;
    if (!IsValidProfileName(name)) {
        g_pEngine->ConsolePrint("Profile name refused: \"%s\"\n", name ? name : "");
        return;
    }
    // The longest name the chooser lists, 127 characters, takes 142 bytes here with the command,
    // the quotes and the terminating zero.
    char line[160];
    std::snprintf(line, sizeof(line), "ProfileName \"%s\"", name);
    // The name stands between quotes in a console line, which is why IsValidProfileName has to
    // refuse a quote before this point.
    g_pEngine->RunConsoleString(line);
    if (g_pClientShell) g_pClientShell->ChangeProfile();
}

// ---------------------------------------------------------------------------
// ProfileDialog

ProfileDialog::ProfileDialog(Widget* parent, int32_t commandId) : Dialog(parent, commandId, nullptr, nullptr) {
    SetTitle(StringText(kIdsChooseProfile).Get());
    auto* ok = new PushButton(this, kOkId, kShown, nullptr, nullptr, nullptr);
    ok->SetCaptionId(kIdsOk);
    m_Ok.Set(ok);
    // Made without WIDGET_ENABLED, as no row is selected yet. OnOpen and SelectRow enable it once
    // there is a profile to delete.
    auto* remove = new PushButton(this, kDeleteId, WIDGET_VISIBLE, nullptr, nullptr, nullptr);
    remove->SetCaptionId(kIdsDelete);
    m_Delete.Set(remove);
    auto* list = new ListBox(this, kShown, nullptr, kListId);
    // A named object, because column.title points into its text until SetColumns has been called.
    const StringText heading(kIdsProfileColumn);
    ListColumn column;
    column.kind = LIST_COLUMN_TEXT;
    column.title = heading.Get();
    list->SetColumns(&column, 1);
    m_List.Set(list);
    auto* label = new Label(this, WIDGET_VISIBLE, nullptr, nullptr);
    label->SetFont(g_pTitleFont);
    label->SetAlignment(0);
    label->SetColour(0xffffffffu);
    m_NameLabel.Set(label);
}

// These getters go through watches on the child widgets, and their callers check for null before
// using a child.
Label* ProfileDialog::GetNameLabel() const { return static_cast<Label*>(m_NameLabel.Get()); }
ListBox* ProfileDialog::GetList() const { return static_cast<ListBox*>(m_List.Get()); }
PushButton* ProfileDialog::GetOkButton() const { return static_cast<PushButton*>(m_Ok.Get()); }
PushButton* ProfileDialog::GetDeleteButton() const { return static_cast<PushButton*>(m_Delete.Get()); }

void ProfileDialog::OnPrepare() { InGamePanel::PrepareCentred(this); }

// Reads the profile folder anew and starts from the current profile. ConfirmDeleteProfile calls it
// as well, to rebuild the list after files were removed.
void ProfileDialog::OnOpen() {
    ListBox* list = GetList();
    // The rows point into the names: emptied before the names go.
    if (list) list->SetRowCount(0);
    m_Names.clear();
    m_Names.reserve(128);
    FileEntry* files = g_pEngine->GetFileList("profile");
    for (const FileEntry* entry = files; entry; entry = entry->m_pNext) {
        if (entry->m_Kind != FILE_ENTRY_FILE || !entry->m_pName) continue;
        const std::string file = entry->m_pName;
        // The last dot counts, so "Max.v2.cfg" gives the profile "Max.v2".
        const size_t dot = file.rfind('.');
        if (dot == std::string::npos || !EqualNoCase(file.substr(dot), ".cfg")) continue;
        std::string name = file.substr(0, std::min(dot, kNameLimit));
        // A name the label cannot hold whole, or the console line could not
        // carry, could never be chosen as it stands.
        if (name.size() > 127 || !IsValidProfileName(name.c_str())) continue;
        m_Names.push_back(std::move(name));
    }
    if (files) g_pEngine->FreeFileList(files);
    // Has to come before the search below, because m_Selection is an index into the sorted names.
    std::stable_sort(m_Names.begin(), m_Names.end(), LessNoCase);
    m_Selection = -1;
    const char* current = CurrentProfile();
    // The current name is the choice even if no file of that name is listed. Accepting it without
    // picking a row then changes nothing, as SwitchToProfile returns early for the current
    // profile.
    m_Chosen = current;
    if (Label* label = GetNameLabel()) label->SetText(current);
    for (size_t i = 0; i < m_Names.size(); ++i)
        if (EqualNoCase(m_Names[i], current)) {
            m_Selection = static_cast<int32_t>(i);
            break;
        }
    // Setting the row count can call back into other code, so the watch is asked whether this
    // dialog still exists before its members are used again.
    WidgetWatch alive(this);
    if (list) list->SetRowCount(static_cast<int32_t>(m_Names.size()));
    if (!alive.Get()) return;
    FillRows();
    if (PushButton* remove = GetDeleteButton()) remove->SetFlags(m_Selection != -1 ? WIDGET_ENABLED : 0,
                                                                 m_Selection != -1 ? 0 : WIDGET_ENABLED);
}

// Fills just the rows in view; OnNotify calls it again when the list reports that they changed.
// The cells point into m_Names, so the names must stay unchanged while there are rows.
void ProfileDialog::FillRows() {
    ListBox* list = GetList();
    if (!list) return;
    const int32_t first = list->GetFirstVisibleRow();
    // Cut to the names there are: with row 10 first, 8 rows in view and 13 names, rows 10 to 12
    // are filled.
    const int32_t last = std::min(first + list->GetVisibleRowCount(), static_cast<int32_t>(m_Names.size()));
    for (int32_t row = std::max(first, 0); row < last; ++row) {
        ListCell cell;
        cell.flags = row == m_Selection ? LIST_ROW_SELECTED : 0;
        cell.colour = 0xffffffffu;
        cell.value = m_Names[static_cast<size_t>(row)].c_str();
        list->SetRow(row, &cell);
    }
}

void ProfileDialog::SelectRow(int32_t row) {
    if (row < 0 || row >= static_cast<int32_t>(m_Names.size())) return;
    m_Selection = row;
    m_Chosen = m_Names[static_cast<size_t>(row)];
    if (Label* label = GetNameLabel()) label->SetText(m_Chosen.c_str());
    // Writes the rows in view again, which marks the new row and also removes the mark from the
    // old one.
    FillRows();
    if (PushButton* remove = GetDeleteButton()) remove->SetFlags(WIDGET_ENABLED, 0);
}

int32_t ProfileDialog::OnNotify(int32_t code, intptr_t argument) {
    switch (code) {
        // Result 0 stands for acceptance: TitleScreen::OnNotify switches to the chosen name on 0
        // and on nothing else.
        case kOkId: Close(0); break;
        case kDeleteId: {
            // m_Chosen alone is not enough to go by, as it may hold a current profile that has no
            // row.
            if (m_Selection < 0 || m_Selection >= static_cast<int32_t>(m_Names.size())) break;
            StringHandle question = g_pEngine->LoadStringId(kIdsDeleteQuestion, m_Chosen.c_str());
            char text[256];
            // The text is copied out because the engine string is freed before the message box is
            // opened.
            UTIL_CopyText(text, sizeof(text), question ? g_pEngine->GetHStringText(question) : "");
            if (question) g_pEngine->FreeHString(question);
            const StringText caption(kIdsDeleteCaption);
            GUI_MessageBox(text, caption.Get(), kBoxYesNo, &ProfileDialog::ConfirmDeleteProfile, this);
            break;
        }
        case kListId: {
            const auto* notice = reinterpret_cast<const WidgetNotice*>(argument);
            if (!notice) break;
            if (notice->kind == LIST_ROWS_CHANGED) {
                FillRows();
            } else if (notice->kind == LIST_ROW_CLICKED || notice->kind == LIST_ROW_DOUBLE_CLICKED) {
                // The kind and the row are copied out of the notice before SelectRow, which calls
                // back into the list that sent it.
                const bool accept = notice->kind == LIST_ROW_DOUBLE_CLICKED;
                const int32_t row = notice->value;
                if (row < 0 || row >= static_cast<int32_t>(m_Names.size())) break;
                SelectRow(row);
                if (accept) Close(0);
            }
            break;
        }
        default: break;
    }
    return 1;
}

// Runs with the answer to the delete question, where 0 is yes. It removes the profile's settings
// file and its HUD files for the various screen sizes.
void ProfileDialog::ConfirmDeleteProfile(int32_t answer, void* userData) {
    auto* dialog = static_cast<ProfileDialog*>(userData);
    if (answer != 0 || !dialog) return;
    // A copy, since the OnOpen call at the end overwrites m_Chosen with the current profile.
    const std::string profile = dialog->m_Chosen;
    FileEntry* files = g_pEngine->GetFileList("profile");
    os::Windows& windows = os::CurrentWindows();
    for (const FileEntry* entry = files; entry; entry = entry->m_pNext) {
        if (entry->m_Kind != FILE_ENTRY_FILE || !IsProfileFile(entry->m_pName, profile.c_str())) continue;
        const std::string path = std::string("kestrane/") + entry->m_pFullPath;
        // A failure is reported and the loop goes on, so one locked file does not keep the others
        // from being deleted.
        if (!windows.DeleteFileA(path.c_str())) {
            g_pEngine->SetErrorLocation(kSource, __LINE__);
            g_pEngine->ReportError(kOwner, "ProfileDialog::ConfirmDeleteProfile: Couldn't delete file \"%s\"\n",
                                   path.c_str());
        }
    }
    // Freed after the loop, because the names and paths are read from the list's entries.
    if (files) g_pEngine->FreeFileList(files);
    dialog->m_Selection = -1;
    // A profile whose settings file could not be deleted appears again. The ProfileName variable
    // is not changed, so a deleted current profile still shows in the label, with no row selected.
    dialog->OnOpen();
}

void ProfileDialog::Layout(const Rect& rect) {
    Dialog::Layout(rect);
    Rect client;
    GetClientRect(&client);
    const int32_t m = g_GuiCanvas.width * 12 / 1024;
    PushButton* ok = GetOkButton();
    PushButton* remove = GetDeleteButton();
    // Both buttons share one width: 128 on a canvas 1024 wide, scaled with the canvas, or more if
    // a caption needs it.
    int32_t width = g_GuiCanvas.width * 128 / 1024;
    for (PushButton* button : {ok, remove})
        if (button) width = std::max(width, button->GetPreferredWidth());
    const int32_t height = ok ? ok->GetPreferredHeight() : 0;
    const int32_t buttonTop = client.y + client.h - m - height;
    if (remove) remove->SetRect(Rect{client.x + m, buttonTop, width, height});
    if (ok) ok->SetRect(Rect{client.x + client.w - m - width, buttonTop, width, height});
    const int32_t labelHeight = (g_pTitleFont ? g_pTitleFont->GetHeight() : 0) + 2;
    // The dialog is laid out from the bottom up. With a client area 400 high at y 0, a margin of
    // 12, buttons 24 high and a label 22 high, the buttons start at 364 and the label at 330, and
    // the list gets 306 from y 12.
    const int32_t labelTop = buttonTop - m - labelHeight;
    if (Label* label = GetNameLabel()) label->SetRect(Rect{client.x + m, labelTop, client.w - 2 * m, labelHeight});
    if (ListBox* list = GetList()) {
        const int32_t top = client.y + m;
        list->SetRect(Rect{client.x + m, top, client.w - 2 * m, std::max(0, labelTop - m - top)});
        // Follows SetRect because the header's width depends on the space the list was given.
        list->SetColumnWidth(0, list->GetHeaderWidth());
    }
}

// ---------------------------------------------------------------------------
// NewProfileDialog

NewProfileDialog::NewProfileDialog(Widget* parent, int32_t commandId) : TextInputDialog(parent, commandId) {
    SetTitle(StringText(kIdsNewProfile).Get());
    SetMessage(StringText(kIdsNewProfileMessage).Get());
    // The limit counts the terminating zero.
    if (TextField* field = GetField()) field->m_Limit = kMaxCharacters + 1;
}

// ---------------------------------------------------------------------------
// TitleScreen

TitleScreen::TitleScreen(Widget* parent, const Rect* rect) : Screen(parent, 0, rect) {
    auto* label = new Label(this, WIDGET_VISIBLE, nullptr, nullptr);
    label->SetFont(g_pTitleFont);
    label->SetAlignment(TEXT_CENTER | TEXT_VCENTER);
    label->SetColour(0xffffffffu);
    m_ProfileLabel.Set(label);
    // The index is also the button's id and the code OnNotify receives, so this order has to match
    // the command constants.
    const int32_t captions[4] = {kIdsChooseProfile, kIdsNewProfile, kIdsMainMenu, kIdsQuit};
    for (int32_t id = 0; id < 4; ++id) {
        auto* button = new PushButton(this, id, kShown, nullptr, nullptr, nullptr);
        button->SetCaptionId(captions[id]);
        m_Buttons[id].Set(button);
    }
    // This dialog is made once and opened again each time, while the new-profile dialog is made
    // afresh for each use.
    m_ProfileDialog.Set(new ProfileDialog(this, kProfileDialogId));
    // Loaded before the layout, which centres the picture by its own size.
    LoadBackground();
    if (rect) Layout(*rect);
}

Label* TitleScreen::GetProfileLabel() const { return static_cast<Label*>(m_ProfileLabel.Get()); }
PushButton* TitleScreen::GetButton(int32_t id) const {
    return id >= 0 && id < 4 ? static_cast<PushButton*>(m_Buttons[id].Get()) : nullptr;
}
ProfileDialog* TitleScreen::GetProfileDialog() const { return static_cast<ProfileDialog*>(m_ProfileDialog.Get()); }
NewProfileDialog* TitleScreen::GetNewProfileDialog() const {
    return static_cast<NewProfileDialog*>(m_NewProfileDialog.Get());
}

void TitleScreen::LoadBackground() {
    // Chosen by the width of the screen, not of the canvas: from 1024 the large picture is used,
    // below that the small one.
    if (g_GuiCanvas.screenWidth > 1023)
        m_Background.Load(1024, 768, "interface/titlescreen/");
    else
        m_Background.Load(640, 480, "interface/titlescreen/s_");
    m_Background.SetColour(0xffffffffu);
}

void TitleScreen::OnResourcesReloaded(int32_t) {
    LoadBackground();
    Layout(GetRect());
}

void TitleScreen::ShowProfileName() {
    if (Label* label = GetProfileLabel()) label->SetText(CurrentProfile());
}

void TitleScreen::OnShow() {
    SetFlags(WIDGET_ENABLED, 0);
    GUI_SyncCursor();
    // Read again on each show, since the profile may have changed while the screen was hidden.
    ShowProfileName();
}

// A dialog left open on the hidden screen (a world taking the client in game)
// would keep the focus and the default focus, so the game's screens took no
// keys or clicks: it closes as cancelled. The new-profile dialog goes with it.
void TitleScreen::OnHide() {
    // Disabling the screen or closing a dialog can run code that destroys the screen, so the watch
    // is asked again before each further step.
    WidgetWatch alive(this);
    SetFlags(0, WIDGET_ENABLED);
    if (!alive.Get()) return;
    // Closing with 1 takes the path of a cancel in OnNotify, which deletes this dialog without
    // switching profiles.
    if (NewProfileDialog* dialog = GetNewProfileDialog(); dialog && (dialog->GetFlags() & WIDGET_VISIBLE))
        dialog->Close(1);
    if (!alive.Get()) return;
    if (ProfileDialog* dialog = GetProfileDialog(); dialog && (dialog->GetFlags() & WIDGET_VISIBLE))
        dialog->Close(1);
}

// Choosing and making profiles wait until the client is not connected.
void TitleScreen::Update(const Rect&) {
    const bool free = !g_pEngine->IsConnected();
    for (int32_t id : {kChooseProfile, kNewProfile}) {
        PushButton* button = GetButton(id);
        // The present flag is compared with the wanted one, so SetFlags is called on a change and
        // not at every update.
        if (!button || ((button->GetFlags() & WIDGET_ENABLED) != 0) == free) continue;
        button->SetFlags(free ? WIDGET_ENABLED : 0, free ? 0 : WIDGET_ENABLED);
    }
}

// The repeats of a key held since the splash (or the main menu) are taken
// but do nothing: only a press leaves the screen.
int32_t TitleScreen::OnKeyDown(int32_t virtualKey) {
    if ((virtualKey == kBackspace || virtualKey == kEnter) && WidgetManager::IsKeyRepeat()) return 1;
    if (virtualKey == kBackspace) {
        // The keys go through OnNotify with the button's code, so a key and its button cannot come
        // to act differently.
        OnNotify(kQuit, 0);
        return 1;
    }
    if (virtualKey == kEnter) {
        OnNotify(kMainMenu, 0);
        return 1;
    }
    return 0;
}

int32_t TitleScreen::OnNotify(int32_t code, intptr_t argument) {
    // Takes both the codes of the four buttons and the ids of the two dialogs. For a dialog the
    // argument is the result it was closed with, 0 for accepted.
    switch (code) {
        case kChooseProfile:
            // The current profile is written before another may be chosen.
            SaveCurrentProfile();
            if (ProfileDialog* dialog = GetProfileDialog()) dialog->Open();
            break;
        case kNewProfile: {
            // Removes a dialog left from an earlier use, so the name field starts fresh. Deleting
            // null does nothing.
            delete m_NewProfileDialog.Get();
            auto* dialog = new NewProfileDialog(this, kNewProfileDialogId);
            m_NewProfileDialog.Set(dialog);
            dialog->Open();
            break;
        }
        case kMainMenu: GUI_SetScreen(kScreenMainMenu); break;
        case kQuit: GUI_YesNoBox(&MainMenuQuitAnswer, nullptr); break;
        case kProfileDialogId:
            if (argument == 0)
                if (ProfileDialog* dialog = GetProfileDialog())
                    SwitchToProfile(dialog->GetChosenName().c_str());
            // Done for a cancel too, so the label is right however the dialog ended.
            ShowProfileName();
            break;
        case kNewProfileDialogId: {
            NewProfileDialog* dialog = GetNewProfileDialog();
            if (!dialog) break;
            if (argument == 0) {
                // A copy of the text, because the dialog it comes from is deleted at the end of
                // this case.
                const std::string name = dialog->GetText();
                // A refused name leaves the current profile in place; the label then shows that
                // one and the save below writes it.
                SwitchToProfile(name.c_str());
                ShowProfileName();
                // Writes the new profile's file.
                SaveCurrentProfile();
            }
            // Cleared before the delete, so GetNewProfileDialog cannot hand out a dialog that is
            // being destroyed.
            m_NewProfileDialog.Set(nullptr);
            delete dialog;
            break;
        }
        default: break;
    }
    return 1;
}

void TitleScreen::Layout(const Rect& rect) {
    const int32_t bw0 = m_Background.GetWidth(), bh0 = m_Background.GetHeight();
    // The picture keeps its own size and is centred: 1024x768 in a rectangle of 1280x1024 at the
    // origin starts at 128, 128. In a smaller rectangle the offsets turn negative.
    m_Background.Place(Rect{rect.x + (rect.w - bw0) / 2, rect.y + (rect.h - bh0) / 2, bw0, bh0}, rect);
    // The spacing unit of the column, 16 on a canvas 768 high.
    const int32_t u = g_GuiCanvas.height / 48;
    const int32_t t = g_pTitleFont ? g_pTitleFont->GetHeight() : 0;
    PushButton* first = GetButton(0);
    const int32_t e = first ? first->GetPreferredHeight() : 0;
    int32_t bw = 0;
    for (int32_t id = 0; id < 4; ++id)
        if (PushButton* button = GetButton(id)) bw = std::max(bw, button->GetPreferredWidth());
    m_Column.w = bw + 4 * u;
    // The 7 units are 2 around the label, the 4 in the gaps table and 1 below the last button.
    // With u = 16, a title 20 high and buttons 24 high the column is 228 high, and the buttons
    // start at 52, 92, 148 and 188 in it.
    m_Column.h = t + 7 * u + 4 * e;
    m_Column.x = rect.x + rect.w - 2 * u - m_Column.w;
    m_Column.y = rect.y + rect.h - 2 * u - m_Column.h;
    if (Label* label = GetProfileLabel()) label->SetRect(Rect{m_Column.x + u, m_Column.y + u, bw + 2 * u, t});
    // The gap above each button, from the bottom of the one before.
    const int32_t gaps[4] = {0, u, 2 * u, u};
    int32_t y = m_Column.y + 2 * u + t;
    for (int32_t id = 0; id < 4; ++id) {
        y += gaps[id];
        if (PushButton* button = GetButton(id)) button->SetRect(Rect{m_Column.x + 2 * u, y, bw, e});
        y += e;
    }
}

void TitleScreen::Draw(ScreenSurface, const Rect& rect) {
    // Black comes first, because the picture keeps its size and may not cover the whole rectangle.
    DrawHelper::FillRect(rect.x, rect.y, rect.w, rect.h, 0, 0xff000000u);
    m_Background.Draw();
    const Rect& c = m_Column;
    const int32_t half = c.w / 2;
    // Two mirrored halves, so that the shades meet at the seam. The second takes c.w - half, which
    // keeps the last pixel of an odd width: 301 splits into 150 and 151.
    DrawHelper::FillRectGradient(c.x, c.y, half, c.h, 0xb4000000u, 0xb4000000u, 0xe0000000u, 0xe0000000u);
    DrawHelper::FillRectGradient(c.x + half, c.y, c.w - half, c.h, 0xe0000000u, 0xe0000000u, 0xb4000000u,
                                 0xb4000000u);
}
