// Listing the files of a folder by a name pattern.
#pragma once

#include <string>
#include <vector>

namespace os {

// Fills `names` with the names (not paths) of the regular files in the folder
// of `pattern` whose names match its last part: '*' matches any run of
// characters, '?' one character, letters match either case. '\' separates
// folders like '/'. The names come sorted. False when the folder cannot be read.
bool ListFiles(const char* pattern, std::vector<std::string>* names);

}  // namespace os
