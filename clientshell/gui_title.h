// The title screen (screen 1): the title picture, the current player
// profile's name and four buttons: choose a profile, create one, go to the
// main menu, quit. A profile is "profile/<name>.cfg" in the game folder with
// its HUD layouts "profile/<name>_<width>x<height>.hud"; the current one is
// the console variable "ProfileName".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clientshell/gui_dialog.h"
#include "clientshell/gui_screen.h"
#include "clientshell/tiled_bitmap.h"

class Label;
class ListBox;
class PushButton;

// Not empty, not white space only, and none of the characters a file name or
// the console line "ProfileName \"...\"" cannot hold: "*/:<>?\| and ';' or a
// control character; nor "..", which the file name could not keep.
bool IsValidProfileName(const char* name);

// Whether a file of the profile folder belongs to the profile: "<name>.cfg" or
// "<name>_<width>x<height>.hud", without regard to case.
bool IsProfileFile(const char* fileName, const char* profile);

// Makes the name the current profile and reloads every setting, unless it
// already is (without regard to case). A name IsValidProfileName refuses is
// reported and not taken.
void SwitchToProfile(const char* name);

// Chooses a profile from those in the folder, or deletes one.
class ProfileDialog : public Dialog {
public:
    static constexpr int32_t kOkId = 0, kDeleteId = 1, kListId = 2;
    static constexpr size_t kNameLimit = 519;

    ProfileDialog(Widget* parent, int32_t commandId);

    void Layout(const Rect& rect) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;
    void OnPrepare() override;
    // Lists the folder again.
    void OnOpen() override;

    // The delete question's answer: 0 deletes the profile's files.
    static void ConfirmDeleteProfile(int32_t answer, void* dialog);

    int32_t GetSelection() const { return m_Selection; }
    // The name OK chooses: the current profile's at opening, else the row
    // last selected. The label shows it, cut to what it holds.
    const std::string& GetChosenName() const { return m_Chosen; }
    const std::vector<std::string>& GetNames() const { return m_Names; }
    Label* GetNameLabel() const;
    ListBox* GetList() const;
    PushButton* GetOkButton() const;
    PushButton* GetDeleteButton() const;

private:
    void FillRows();
    void SelectRow(int32_t row);

    std::vector<std::string> m_Names;
    std::string m_Chosen;
    int32_t m_Selection = -1;
    WidgetWatch m_Ok, m_Delete, m_List, m_NameLabel;
};

// The new profile's name: 14 characters at most.
class NewProfileDialog : public TextInputDialog {
public:
    static constexpr int32_t kMaxCharacters = 14;
    NewProfileDialog(Widget* parent, int32_t commandId);
    bool ValidateText(const char* text) override { return IsValidProfileName(text); }
};

class TitleScreen : public Screen {
public:
    // Button ids, then the two dialogs' command ids.
    static constexpr int32_t kChooseProfile = 0, kNewProfile = 1, kMainMenu = 2, kQuit = 3;
    static constexpr int32_t kProfileDialogId = 4, kNewProfileDialogId = 5;

    TitleScreen(Widget* parent, const Rect* rect);

    void OnResourcesReloaded(int32_t reason) override;
    int32_t OnKeyDown(int32_t virtualKey) override;
    void Update(const Rect& rect) override;
    void Draw(ScreenSurface context, const Rect& rect) override;
    void Layout(const Rect& rect) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;
    void OnShow() override;
    void OnHide() override;

    Label* GetProfileLabel() const;
    PushButton* GetButton(int32_t id) const;
    ProfileDialog* GetProfileDialog() const;
    NewProfileDialog* GetNewProfileDialog() const;
    const Rect& GetColumn() const { return m_Column; }

private:
    void LoadBackground();
    void ShowProfileName();

    WidgetWatch m_ProfileLabel;
    WidgetWatch m_Buttons[4];
    WidgetWatch m_ProfileDialog;
    WidgetWatch m_NewProfileDialog;
    TiledBitmap m_Background;
    Rect m_Column;
};
