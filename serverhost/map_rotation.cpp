/*
 * Finds the maps a server can play and edits the order in which it plays them. MapRotationModel is
 * a working copy: Open fills it from the found worlds and the map slots of the options, the
 * editing methods change only the copy, and Apply writes it back, so a cancelled edit leaves the
 * options as they were. EditRotation drives the model from text commands and turns the 1-based
 * numbers shown to the user into 0-based indexes. RotationEntries and ChangeMapLine work on the
 * options' own slot numbers instead, for a map change on a running server.
 */
#include "serverhost/map_rotation.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "serverhost/host_view.h"

namespace {

std::string Lower(std::string text) {
    // The cast matters where char is signed: tolower is undefined for negative values other than
    // EOF.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool HasDatExtension(const char* name) {
    const size_t length = std::strlen(name);
    // The length test comes first, so the pointer cannot land before the start of a short name.
    return length >= 4 && Lower(name + length - 4) == ".dat";
}

}  // namespace

std::vector<std::string> FindWorlds(const FileEntry* list) {
    std::vector<std::string> worlds;
    for (const FileEntry* entry = list; entry; entry = entry->m_pNext) {
        if (entry->m_Kind != FILE_ENTRY_FILE || !entry->m_pName || !entry->m_pFullPath) continue;
        if (!HasDatExtension(entry->m_pName)) continue;
        std::string full = entry->m_pFullPath;
        // Cuts the four characters of the extension: "worlds/Arena.DAT" ends up as "worlds/arena".
        if (full.size() > 4) full.resize(full.size() - 4);
        worlds.push_back(Lower(full));
    }
    return worlds;
}

std::vector<std::string> RotationEntries(ServerOptions& options) {
    std::vector<std::string> entries;
    for (int i = 0; i < options.m_NumMaps; ++i) {
        const char* map = options.GetMap(i);
        // A missing name becomes an empty string and is not skipped, so the index stays the row
        // number that changemap takes. ServerWindow::ChangeMap refuses the empty rows.
        entries.push_back(Lower(map ? map : ""));
    }
    return entries;
}

// An entry the count takes in but no variable names (a settings file of
// another version), or whose variable holds no name, is left out, so the
// rotation written back has no gap: "map%d" with no name after it would keep
// the name the slot held before.
void MapRotationModel::Open(std::vector<std::string> worlds, ServerOptions& options) {
    m_worlds = std::move(worlds);
    m_rotation.clear();
    for (int i = 0; i < options.m_NumMaps; ++i) {
        const char* map = options.GetMap(i);
        if (map && ServerOptions::NamesAMap(map)) m_rotation.push_back(Lower(map));
    }
}

bool MapRotationModel::Add(size_t world) {
    // The world stays in the found list, so the same map can be added more than once.
    if (world >= m_worlds.size() || Full()) return false;
    m_rotation.push_back(m_worlds[world]);
    return true;
}

bool MapRotationModel::Remove(size_t row) {
    if (row >= m_rotation.size()) return false;
    m_rotation.erase(m_rotation.begin() + static_cast<std::ptrdiff_t>(row));
    return true;
}

bool MapRotationModel::Move(size_t from, size_t to) {
    if (from >= m_rotation.size() || to >= m_rotation.size()) return false;
    if (from == to) return true;
    // Copied first, because the erase destroys or overwrites the element. With a, b, c and a move
    // from 0 to 2, the erase leaves b, c and the insert at 2 gives b, c, a.
    const std::string text = m_rotation[from];
    m_rotation.erase(m_rotation.begin() + static_cast<std::ptrdiff_t>(from));
    m_rotation.insert(m_rotation.begin() + static_cast<std::ptrdiff_t>(to), text);
    return true;
}

void MapRotationModel::Apply(ServerOptions& options) const {
    // Going from five maps to three writes slots 0 to 2 and the count 3; the two later slots are
    // not written and fall outside the count.
    for (size_t i = 0; i < m_rotation.size(); ++i) options.SetMap(static_cast<int>(i), m_rotation[i].c_str());
    options.SetNumMaps(static_cast<int>(m_rotation.size()));
}

std::string ChangeMapLine(int row) {
    char line[32];
    std::snprintf(line, sizeof(line), "changemap %d", row);
    return line;
}

namespace {

void ShowLists(HostView& view, const MapRotationModel& model) {
    view.Note("Maps not in rotation:");
    for (size_t i = 0; i < model.Worlds().size(); ++i) view.Note("  " + std::to_string(i + 1) + ". " + model.Worlds()[i]);
    view.Note("Map rotation:");
    for (size_t i = 0; i < model.Rotation().size(); ++i)
        view.Note("  " + std::to_string(i + 1) + ". " + model.Rotation()[i]);
}

// A 1-based number of the line's next word; false when there is none.
bool ReadRow(std::istringstream& words, size_t* row) {
    long value = 0;
    // Zero and negatives are refused before the subtraction, since they would turn into huge
    // indexes. Numbers past the end of a list are left to the range checks of the model.
    if (!(words >> value) || value < 1) return false;
    *row = static_cast<size_t>(value - 1);
    return true;
}

}  // namespace

bool EditRotation(HostView& view, MapRotationModel& model, ServerOptions& options, const StoreStep& runStep) {
    ShowLists(view, model);
    std::string line;
    while (view.ReadLine("rotation (add <n>, del <n>, move <from> <to>, ok, cancel)> ", &line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        size_t a = 0, b = 0;
        bool done = true;
        if (command == "ok") {
            // Wrapped as a step so that ServerWindow can hold the engine while the slots and the
            // count are written, then save the file before another frame runs.
            const auto apply = [&] {
                model.Apply(options);
                return true;
            };
            if (runStep) runStep(apply);
            else apply();
            return true;
        } else if (command == "cancel") {
            return false;
        } else if (command == "add" && model.Full()) {
            // Tested apart from a plain add, so a full rotation gets its own message and not "Not
            // understood".
            view.Note("The rotation holds at most " + std::to_string(kMaxMaps) + " maps");
        } else if (command == "add") {
            done = ReadRow(words, &a) && model.Add(a);
        } else if (command == "del") {
            done = ReadRow(words, &a) && model.Remove(a);
        } else if (command == "move") {
            // Reads the two numbers in order and stops at the first bad one, leaving the model
            // unchanged; "move 3 1" calls Move(2, 0).
            done = ReadRow(words, &a) && ReadRow(words, &b) && model.Move(a, b);
        } else if (!command.empty()) {
            // An empty line skips this branch and merely shows the lists again.
            done = false;
        }
        if (!done) view.Note("Not understood: \"" + line + "\"");
        ShowLists(view, model);
    }
    return false;
}
