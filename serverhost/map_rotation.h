// The map rotation editor's model and the change-map choice.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/server_options.h"
#include "platform/engine/engine_interfaces.h"

class HostView;

// The worlds of an engine file list: files named "*.dat" (any case), as their
// full names without the extension, lower-cased.
std::vector<std::string> FindWorlds(const FileEntry* list);

class MapRotationModel {
public:
    // Both lists as the dialog opens: every world found, and the rotation.
    void Open(std::vector<std::string> worlds, ServerOptions& options);
    const std::vector<std::string>& Worlds() const { return m_worlds; }
    const std::vector<std::string>& Rotation() const { return m_rotation; }

    bool Add(size_t world);     // appends a found world (false for a bad index or a full rotation)
    bool Full() const { return m_rotation.size() >= static_cast<size_t>(kMaxMaps); }
    bool Remove(size_t row);
    // As a drag of `from` dropped on `to`: the row leaves and is inserted at `to`.
    bool Move(size_t from, size_t to);
    // "map%d %s" per row in order, then "nummaps %d".
    void Apply(ServerOptions& options) const;

private:
    std::vector<std::string> m_worlds;
    std::vector<std::string> m_rotation;
};

// The rotation entries 0 to count - 1, lower-cased.
std::vector<std::string> RotationEntries(ServerOptions& options);
// "changemap %d" for a row (-1: none chosen).
std::string ChangeMapLine(int row);

// Runs one store-writing step; its result is the step's. The running host
// holds its lock over the step and saves the settings file after it.
using StoreStep = std::function<bool(const std::function<bool()>& step)>;

// The editor on the view: numbered lists, "add <n>", "del <n>", "move <from>
// <to>", "ok", "cancel"; the end of input cancels. True when applied.
bool EditRotation(HostView& view, MapRotationModel& model, ServerOptions& options,
                  const StoreStep& runStep = nullptr);
