// Listing the files of a folder by a name pattern, and opening a file by a
// game-style name.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace os {

// Fills `names` with the names (not paths) of the regular files in the folder
// of `pattern` whose names match its last part: '*' matches any run of
// characters, '?' one character, letters match either case. '\' separates
// folders like '/'. The names come sorted. False when the folder cannot be read.
bool ListFiles(const char* pattern, std::vector<std::string>* names);

// fopen for a name relative to the working folder as the game writes it: '\'
// separates folders like '/', and each part of the name matches an existing
// folder or file without regard to case (an exact match first). A file that
// does not exist yet is made under the name as given, in an existing folder.
std::FILE* OpenFileNoCase(const char* name, const char* mode);

}  // namespace os
