// The client stand-in's line systems, point light and poly grids, and the
// record of the console lines the game runs.
#include <cstring>

#include "platform/standin/standin_internal.h"

namespace standin {

namespace {

// Line entries are allocated this many at a time and recycled through a free list, so most added
// lines need no allocation.
constexpr size_t kLineBlock = 64;
constexpr size_t kKeptConsoleRuns = 4096;
// The limit is per side, so a grid can have up to 1024 by 1024 cells.
constexpr uint32_t kMaxGridCells = 1024;

// Makes the store on first use, even for a call that merely reads. Null means that the handle has
// no effect state, not that the system has no lines.
LineStore* LinesOf(Core::Impl& core, ObjectHandle system) {
    ClientEffectState* state = core.EffectOf(system);
    if (!state) return nullptr;
    if (!state->lines) state->lines = std::make_unique<LineStore>();
    return state->lines.get();
}

// A live line of this store: handles of removed lines or of another system are refused.
bool Owns(const LineStore& store, const EngineLineEntry* entry) { return entry && entry->owner == &store; }

// Unlike LinesOf this makes nothing: until SetPolyGridSize has run, the result is null and the
// other grid calls fail.
PolyGridStore* GridOf(Core::Impl& core, ObjectHandle grid) {
    ClientEffectState* state = core.EffectOf(grid);
    return state ? state->polyGrid.get() : nullptr;
}

}  // namespace

// Takes an entry from the free list and links it at the end, so GetNextLine walks lines in the
// order they were added. Entries stay at their address inside their block, which lets the entry
// pointer serve as the handle.
LineHandle ClientEngine::AddLine(ObjectHandle system, const EngineLine& line) {
    LineStore* store = LinesOf(m_core.impl(), system);
    if (!store) return nullptr;
    if (!store->free) {
        store->blocks.push_back(std::make_unique<EngineLineEntry[]>(kLineBlock));
        EngineLineEntry* block = store->blocks.back().get();
        for (size_t i = 0; i < kLineBlock; ++i) {
            // Pushing onto the front reverses the block: its last entry is the first one handed
            // out.
            block[i].next = store->free;
            store->free = &block[i];
        }
    }
    EngineLineEntry* entry = store->free;
    store->free = entry->next;
    entry->line = line;
    // The owner is what Owns checks; it is set here and cleared by RemoveLine.
    entry->owner = store;
    entry->prev = store->last;
    entry->next = nullptr;
    if (store->last) store->last->next = entry;
    else store->first = entry;
    store->last = entry;
    ++store->count;
    return entry;
}

LineHandle ClientEngine::GetNextLine(ObjectHandle system, LineHandle line) {
    LineStore* store = LinesOf(m_core.impl(), system);
    if (!store) return nullptr;
    // A null line starts the walk. To remove lines while walking, fetch the next handle first,
    // since a removed one is refused.
    if (!line) return store->first;
    return Owns(*store, line) ? line->next : nullptr;
}

EngineResult ClientEngine::GetLine(ObjectHandle system, LineHandle line, EngineLine* out) {
    LineStore* store = LinesOf(m_core.impl(), system);
    if (!store || !out) return RESULT_BAD_PARAMS;
    if (!Owns(*store, line)) return RESULT_NOT_FOUND;
    *out = line->line;
    return RESULT_OK;
}

EngineResult ClientEngine::SetLine(ObjectHandle system, LineHandle line, const EngineLine& value) {
    LineStore* store = LinesOf(m_core.impl(), system);
    if (!store) return RESULT_BAD_PARAMS;
    if (!Owns(*store, line)) return RESULT_NOT_FOUND;
    line->line = value;
    return RESULT_OK;
}

EngineResult ClientEngine::RemoveLine(ObjectHandle system, LineHandle line) {
    LineStore* store = LinesOf(m_core.impl(), system);
    if (!store) return RESULT_BAD_PARAMS;
    if (!Owns(*store, line)) return RESULT_NOT_FOUND;
    if (line->prev) line->prev->next = line->next;
    else store->first = line->next;
    if (line->next) line->next->prev = line->prev;
    else store->last = line->prev;
    // Clearing the owner makes the old handle fail Owns, although the entry's memory remains and
    // will be reused by a later AddLine.
    line->owner = nullptr;
    line->prev = nullptr;
    // From here on next links the free list, no longer the system's lines.
    line->next = store->free;
    store->free = line;
    --store->count;
    return RESULT_OK;
}

EngineResult ClientEngine::GetPointLight(const Vector3&, Vector3* colour) {
    if (!colour) return RESULT_BAD_PARAMS;
    *colour = m_core.impl().lightLevel;
    return RESULT_OK;
}

EngineResult ClientEngine::SetPolyGridSize(ObjectHandle grid, uint32_t columns, uint32_t rows, uint32_t flags) {
    ClientEffectState* state = m_core.impl().EffectOf(grid);
    if (!state) return RESULT_ERROR;
    if (columns < 1 || rows < 1 || columns > kMaxGridCells || rows > kMaxGridCells) return RESULT_BAD_PARAMS;
    if (!state->polyGrid) state->polyGrid = std::make_unique<PolyGridStore>();
    PolyGridStore& store = *state->polyGrid;
    store.columns = columns;
    store.rows = rows;
    store.flags = flags;
    // Sizing again wipes heights, shades and colours even when the size is unchanged, while the
    // texture name stays. Three columns and two rows give six cells. The cast widens before
    // multiplying.
    store.heights.assign(static_cast<size_t>(columns) * rows, 0);
    store.shades.assign(static_cast<size_t>(columns) * rows, 0);
    // Four floats for a colour.
    store.colourTable.assign(kPolyGridColours * 4, 0.0f);
    return RESULT_OK;
}

EngineResult ClientEngine::SetPolyGridTexture(ObjectHandle grid, const char* texture) {
    PolyGridStore* store = GridOf(m_core.impl(), grid);
    if (!store) return RESULT_ERROR;
    if (!texture) return RESULT_BAD_PARAMS;
    store->texture.assign(texture);
    return RESULT_OK;
}

EngineResult ClientEngine::GetPolyGridData(ObjectHandle grid, PolyGridData* data) {
    PolyGridStore* store = GridOf(m_core.impl(), grid);
    if (!data) return RESULT_BAD_PARAMS;
    if (!store) return RESULT_ERROR;
    // These point into the store's own vectors, so the caller writes the grid directly. A later
    // SetPolyGridSize may move them, and the data has to be fetched again.
    data->m_pHeights = store->heights.data();
    data->m_pShades = store->shades.data();
    data->m_pColourTable = store->colourTable.data();
    data->m_Columns = store->columns;
    data->m_Rows = store->rows;
    return RESULT_OK;
}

void ClientEngine::RunConsoleString(const char* line) {
    std::deque<std::string>& runs = m_core.impl().consoleRuns;
    // Drops the oldest line at the limit, so the newest 4096 are kept.
    if (runs.size() >= kKeptConsoleRuns) runs.pop_front();
    // A null line is recorded as an empty string but passed on to the base engine unchanged.
    runs.emplace_back(line ? line : "");
    BaseEngine<EngineClient>::RunConsoleString(line);
}

std::vector<std::string> ClientEngine::ConsoleRuns() {
    const std::deque<std::string>& runs = m_core.impl().consoleRuns;
    return std::vector<std::string>(runs.begin(), runs.end());
}

void ClientEngine::ClearConsoleRuns() { m_core.impl().consoleRuns.clear(); }

bool ClientEngine::InspectLines(ObjectHandle system, std::vector<EngineLine>* lines) {
    LineStore* store = LinesOf(m_core.impl(), system);
    if (!store || !lines) return false;
    // Cleared after the checks, so a failed call leaves the caller's list as it was.
    lines->clear();
    for (const EngineLineEntry* entry = store->first; entry; entry = entry->next) lines->push_back(entry->line);
    return true;
}

bool ClientEngine::InspectPolyGrid(ObjectHandle grid, PolyGridInfo* info) {
    PolyGridStore* store = GridOf(m_core.impl(), grid);
    if (!store || !info) return false;
    // The grid's contents are copied, so the result does not change with later writes through
    // GetPolyGridData.
    info->columns = store->columns;
    info->rows = store->rows;
    info->flags = store->flags;
    info->texture = store->texture;
    info->heights = store->heights;
    info->shades = store->shades;
    info->colourTable = store->colourTable;
    return true;
}

}  // namespace standin
