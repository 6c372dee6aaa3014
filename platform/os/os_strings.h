// The game's string table as a file of "<id> <text>" lines (the string
// library of the game's install folder): one reader for the engine stand-in
// and the dedicated host.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace os {

// Reads the table; a '\r' before a line feed is dropped, blank and '#' lines
// skipped, a bad line named in `problems`. False when the file cannot be read.
bool LoadStringTable(const std::string& path, std::map<int32_t, std::string>* table,
                     std::vector<std::string>* problems);

}  // namespace os
