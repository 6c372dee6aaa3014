// The host-game page of the multiplayer folder: the dedicated server's
// settings as an option page, the map rotation dialog and the launch of the
// dedicated host, after which the client quits.
#pragma once

#include <cstdint>
#include <vector>

#include "clientshell/gui_buttons.h"
#include "clientshell/gui_dialog.h"
#include "clientshell/gui_list.h"
#include "clientshell/gui_options.h"
#include "platform/engine/engine_types.h"

class PushButton;
class ServerOptions;

// A world of a map list: its path as the rotation stores it ("worlds/usa")
// and the name shown ("usa"), both lower case.
class MapEntry {
public:
    MapEntry(const char* path, const char* shortName);
    MapEntry(const MapEntry& other);
    MapEntry& operator=(const MapEntry& other);
    ~MapEntry();

    const char* GetPath() const;
    const char* GetShortName() const;

private:
    StringHandle m_Path = nullptr;
    StringHandle m_ShortName = nullptr;
};

// One text column of map names with a selection of its own.
class MapListBox : public ListBox {
public:
    MapListBox(Widget* parent, int32_t commandId, const char* header);

    void FillRows() override;
    void OnRowClicked(int32_t row, int32_t keys, int32_t x, int32_t y) override;
    void OnRowDoubleClicked(int32_t row, int32_t keys, int32_t x, int32_t y) override;

    std::vector<MapEntry>& Entries() { return m_Entries; }
    int32_t GetCount() const { return static_cast<int32_t>(m_Entries.size()); }
    int32_t GetSelection() const { return m_Selection; }
    void SetSelection(int32_t row) { m_Selection = row; }
    // The row count from the entries, then the rows refilled.
    void Refresh();

private:
    std::vector<MapEntry> m_Entries;
    std::vector<ListCell> m_Cells;
    int32_t m_Selection = -1;
};

// Appends every ".dat" file of an engine folder (extension in any case).
void ScanWorlds(const char* folder, MapListBox* list);

class HostMapsDialog : public Dialog {
public:
    static constexpr int32_t kOk = 0, kCancel = 1, kAllMaps = 2, kRotation = 3, kMoveUp = 4, kMoveDown = 5,
                             kAddAll = 6, kClear = 7, kRemove = 8;

    HostMapsDialog(Widget* parent, int32_t commandId, ServerOptions& options);

    void OnPrepare() override;
    void OnOpen() override;
    void OnAccept() override;
    void Layout(const Rect& rect) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;

    MapListBox* GetWorlds() const { return static_cast<MapListBox*>(m_Worlds.Get()); }
    MapListBox* GetRotation() const { return static_cast<MapListBox*>(m_Rotation.Get()); }
    PushButton* GetButton(int32_t id) const;

private:
    ServerOptions& m_Options;
    WidgetWatch m_Worlds, m_Rotation;
    WidgetWatch m_Buttons[9];  // by id; 2 and 3 are the lists
};

// The 29 server settings.
class HostOptionsScreen : public BaseOptionsScreen {
public:
    static constexpr int32_t kItemCount = 29;
    static constexpr int32_t kMapsButton = 17;

    HostOptionsScreen(Widget* parent, ServerOptions& options);
    ~HostOptionsScreen() override;

    void LoadSettings() override;
    void SaveSettings() override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;

    HostMapsDialog* GetMapsDialog() const { return static_cast<HostMapsDialog*>(m_Dialog.Get()); }

private:
    ServerOptions& m_Options;
    OptionItem* m_Owned[kItemCount] = {};
    WidgetWatch m_Dialog;
};

class HostGamePage : public Widget {
public:
    static constexpr int32_t kLaunchId = 0;
    static constexpr const char* kHostProgram = "knserver";

    HostGamePage(Widget* parent, ServerOptions& options);

    void Layout(const Rect& rect) override;
    int32_t OnNotify(int32_t code, intptr_t argument) override;

    HostOptionsScreen* GetOptions() const { return static_cast<HostOptionsScreen*>(m_Options.Get()); }
    PushButton* GetLaunchButton() const { return static_cast<PushButton*>(m_Launch.Get()); }

private:
    void Launch();

    ServerOptions& m_ServerOptions;
    WidgetWatch m_Launch, m_Options;
};
