// Reader of the attribute text files. One reader state per module: a loader
// opens one file, searches forward for its keys in file order and reads the
// value after each. There is no tokenizer and no backtracking.
//
// Paths are relative to the working directory; '\' separators become '/'.
// A line end ("\n" or "\r\n") reads as one '\n'. Text readers take the
// capacity of their buffer, cut a longer token there (the rest of the token
// is still consumed) and always end the text with NUL.
#pragma once

#include <cstddef>
#include <cstdint>

// Opens a file as text and reads its first character; false when it cannot
// be opened or is empty (the reader is then closed).
bool PARSE_OpenFile(const char* path);
// True when a file was open.
bool PARSE_CloseFile();

// Value readers: skip what cannot begin the value, then read it. At end of
// file they give 0 or an empty text. Comment text is ordinary text here.
int32_t PARSE_ReadInt();
float PARSE_ReadFloat();
void PARSE_ReadIdentifier(char* out, size_t capacity);
// The closing quote stays current: two strings in a row need a key search or
// PARSE_SkipTo between them.
void PARSE_ReadString(char* out, size_t capacity);
void PARSE_ReadPath(char* out, size_t capacity);

// Searching operations: they know "//" and "/* */" comments; false at end of file.
bool PARSE_SkipTo(char wanted);
bool PARSE_FindText(const char* text);  // comments not recognised
bool PARSE_FindKey(const char* key);
// After a key found: true when the character after it cannot continue a
// word, so the key found is a whole word and not the start of a longer one.
bool PARSE_AtWordEnd();
// The next identifier that begins outside a comment; false at end of file.
// For files without blocks: a '}' is passed like any other character.
bool PARSE_NextKey(char* out, size_t capacity);
// As PARSE_FindKey / an identifier read, but false at the block's closing
// '}' (also inside a comment), which stays current.
bool PARSE_FindKeyInBlock(const char* key);
// Where the reader stands, to come back to when a key looked for further on
// is not there (the failed search has passed everything up to the block's end).
struct ParseMark {
    long offset = -1;
    int current = 0;
};
ParseMark PARSE_Mark();
bool PARSE_ReturnTo(const ParseMark& mark);
bool PARSE_NextKeyInBlock(char* out, size_t capacity);
// The value of a key found inside a block: as the readers above, but when the
// block's closing '}' (also inside a comment) or the end of the file comes
// before the value begins they give false, leave the '}' current and `out`
// as it was. A value missing at a block's end is then not taken from the
// next block.
bool PARSE_ReadIntInBlock(int32_t* out);
bool PARSE_ReadFloatInBlock(float* out);
bool PARSE_ReadIdentifierInBlock(char* out, size_t capacity);
bool PARSE_ReadStringInBlock(char* out, size_t capacity);
bool PARSE_ReadPathInBlock(char* out, size_t capacity);
// As PARSE_SkipTo, but false at the block's closing '}', which stays current.
bool PARSE_SkipToInBlock(char wanted);
// The value of a key in a record whose keys come in any order: as the block
// readers, but comments before the value are passed, and a word met first is
// the record's next key: they give false, leave its first letter current and
// `out` as it was. A value missing before another key is then not read from
// that key's name or value.
bool PARSE_ReadIntInRecord(int32_t* out);
bool PARSE_ReadStringInRecord(char* out, size_t capacity);
bool PARSE_ReadPathInRecord(char* out, size_t capacity);

// The version rule of a versioned file: finds `key` as plain text and reads
// its number. A number other than `version` prints "ERROR: <fileName> is the
// wrong version for this code build! Please get the latest." on the console,
// closes the file and gives false.
bool PARSE_CheckVersion(const char* key, float version, const char* fileName);
