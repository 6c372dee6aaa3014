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

// A file written whole or not at all. The text goes to a temporary file beside
// the one named (found as OpenFileNoCase finds it), which takes its place only
// when every write and the close succeeded; a write that fails part way (a
// full disk) leaves the old file as it was. A name that stands for something
// other than a plain file (a device), or one beside which no file can be
// made, is written in place. The temporary file is made new under a name of
// its own (nothing already there is written through) with the old file's
// permissions; a file its owner may not write is not replaced.
class WholeFileWrite {
public:
    WholeFileWrite(const char* name, const char* mode);
    ~WholeFileWrite();  // unfinished: the temporary file goes
    WholeFileWrite(const WholeFileWrite&) = delete;
    WholeFileWrite& operator=(const WholeFileWrite&) = delete;

    // Null when the file cannot be made.
    std::FILE* File() const { return m_File; }
    // Closes and puts the file in place; false (nothing replaced) when a
    // write, the close or the replacement failed.
    bool Finish();

private:
    std::FILE* m_File = nullptr;
    std::string m_Path;       // the file written
    std::string m_Temporary;  // empty when written in place
};

}  // namespace os
