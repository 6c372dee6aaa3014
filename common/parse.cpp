#include "common/parse.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "common/engine_binding.h"
#include "platform/os/os_files.h"

namespace {

constexpr int kEnd = EOF;
constexpr size_t kFloatChars = 39;

// The module's one reader state.
struct ParseFile {
    std::FILE* file = nullptr;
    int current = 0;  // one byte of look-ahead as 0-255, kEnd at end of file
};

ParseFile g_parse;

void NextChar() {
    if (!g_parse.file) {
        g_parse.current = kEnd;
        return;
    }
    int c = std::fgetc(g_parse.file);
    // Text mode on Windows folds "\r\n"; do the same here.
    if (c == '\r') {
        const int after = std::fgetc(g_parse.file);
        if (after == '\n') {
            c = '\n';
        } else if (after != EOF) {
            std::ungetc(after, g_parse.file);
        }
    }
    g_parse.current = c;
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsIdentStart(int c) { return IsLetter(c) || c == '_' || (c >= '1' && c <= '8'); }
bool IsIdentChar(int c) { return IsLetter(c) || c == '_' || IsDigit(c); }

// Appends to a NUL-terminated buffer, dropping what does not fit.
struct TextOut {
    char* out;
    size_t capacity;
    size_t length = 0;

    TextOut(char* o, size_t cap) : out(o), capacity(o ? cap : 0) {
        if (capacity > 0) out[0] = '\0';
    }
    void Put(int c) {
        if (length + 1 >= capacity) return;
        out[length++] = static_cast<char>(c);
        out[length] = '\0';
    }
};

void CopyIdentifier(TextOut& text) {
    while (IsIdentChar(g_parse.current)) {
        text.Put(g_parse.current);
        NextChar();
    }
}

// Reads a quoted text; the closing quote stays current. A path drops one
// leading separator, takes capitals and uses '\' as separator.
void ReadQuoted(char* out, size_t capacity, bool asPath) {
    TextOut text(out, capacity);
    while (g_parse.current != '"') {
        if (g_parse.current == kEnd) return;
        NextChar();
    }
    NextChar();
    bool first = true;
    while (g_parse.current != '"' && g_parse.current != kEnd) {
        int c = g_parse.current;
        if (asPath) {
            if (first && (c == '\\' || c == '/')) {
                first = false;
                NextChar();
                continue;
            }
            if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';
            if (c == '/') c = '\\';
        }
        first = false;
        text.Put(c);
        NextChar();
    }
}

// Comment state of one searching call; it never carries to the next call.
struct Search {
    bool bounded;  // the block-bounded operations stop at '}'
    bool inBlockComment = false;
    bool inLineComment = false;

    explicit Search(bool inBlock) : bounded(inBlock) {}

    bool InComment() const { return inBlockComment || inLineComment; }

    // Reads one character; false at end of file or, when bounded, at '}'.
    bool ReadTested() const {
        NextChar();
        if (g_parse.current == kEnd) return false;
        return !(bounded && g_parse.current == '}');
    }

    // Reads the next character and updates the comment flags.
    bool Advance() {
        if (!ReadTested()) return false;
        if (inBlockComment) {
            if (g_parse.current == '*') {
                do {
                    if (!ReadTested()) return false;
                } while (g_parse.current == '*');
                if (g_parse.current == '/') inBlockComment = false;
            }
        } else if (inLineComment) {
            if (g_parse.current == '\n') inLineComment = false;
        } else if (g_parse.current == '/') {
            return OpenComment();
        }
        return true;
    }
    // On a '/' outside comments: the next character may open a comment; any
    // other one becomes current and is tested as usual.
    bool OpenComment() {
        if (!ReadTested()) return false;
        if (g_parse.current == '*') {
            inBlockComment = true;
        } else if (g_parse.current == '/') {
            inLineComment = true;
        }
        return true;
    }
    // A comment can begin on the character current when a search starts (the
    // first of a file, or one a value read stopped on), not only on one the
    // search reads.
    bool Begin() { return g_parse.current != '/' || OpenComment(); }

    // Forward search for `key` with no backtracking: after a mismatch the
    // mismatching character is where the next match attempt starts.
    bool Find(const char* key, bool knowComments) {
        if (!key || !key[0]) return false;
        if (knowComments && !Begin()) return false;
        for (;;) {
            const bool canStart = !knowComments || !InComment();
            if (g_parse.current == static_cast<unsigned char>(key[0]) && canStart) {
                size_t i = 1;
                for (; key[i]; ++i) {
                    NextChar();
                    if (g_parse.current != static_cast<unsigned char>(key[i])) break;
                }
                if (!key[i]) {
                    NextChar();
                    return true;
                }
                continue;
            }
            if (knowComments) {
                if (!Advance()) return false;
            } else if (!ReadTested()) {
                return false;
            }
        }
    }
};

}  // namespace

bool PARSE_OpenFile(const char* path) {
    PARSE_CloseFile();
    if (!path) return false;
    // Found as the game's files are written: either separator, any case.
    g_parse.file = os::OpenFileNoCase(path, "r");
    if (!g_parse.file) return false;
    NextChar();
    if (g_parse.current == kEnd) {
        PARSE_CloseFile();
        return false;
    }
    return true;
}

bool PARSE_CloseFile() {
    if (!g_parse.file) return false;
    std::fclose(g_parse.file);
    g_parse.file = nullptr;
    g_parse.current = 0;
    return true;
}

// Takes the whole digit run; a value beyond 32 bits saturates.
int32_t PARSE_ReadInt() {
    while (!IsDigit(g_parse.current) && g_parse.current != '-') {
        if (g_parse.current == kEnd) return 0;
        NextChar();
    }
    const bool negative = g_parse.current == '-';
    int64_t magnitude = negative ? 0 : g_parse.current - '0';
    const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                   : std::numeric_limits<int32_t>::max();
    NextChar();
    while (IsDigit(g_parse.current)) {
        magnitude = magnitude * 10 + (g_parse.current - '0');
        if (magnitude > limit) magnitude = limit;
        NextChar();
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

// Collects at most 39 characters; the rest of the number is passed over.
float PARSE_ReadFloat() {
    while (!IsDigit(g_parse.current) && g_parse.current != '-' && g_parse.current != '.') {
        if (g_parse.current == kEnd) return 0.0f;
        NextChar();
    }
    char text[kFloatChars + 1];
    size_t length = 0;
    text[length++] = static_cast<char>(g_parse.current);
    NextChar();
    while (IsDigit(g_parse.current) || g_parse.current == '.') {
        if (length < kFloatChars) text[length++] = static_cast<char>(g_parse.current);
        NextChar();
    }
    text[length] = '\0';
    return std::strtof(text, nullptr);
}

void PARSE_ReadIdentifier(char* out, size_t capacity) {
    TextOut text(out, capacity);
    while (!IsIdentStart(g_parse.current)) {
        if (g_parse.current == kEnd) return;
        NextChar();
    }
    CopyIdentifier(text);
}

void PARSE_ReadString(char* out, size_t capacity) { ReadQuoted(out, capacity, false); }

void PARSE_ReadPath(char* out, size_t capacity) { ReadQuoted(out, capacity, true); }

namespace {

// Passes the next `wanted` outside a comment; inside a block, false at its
// closing '}', which stays current.
bool SkipTo(bool inBlock, char wanted) {
    if (inBlock && g_parse.current == '}') return false;
    Search search(inBlock);
    if (wanted != '/' && !search.Begin()) return false;
    for (;;) {
        if (g_parse.current == static_cast<unsigned char>(wanted) && !search.InComment()) {
            NextChar();
            return true;
        }
        if (!search.Advance()) return false;
    }
}

}  // namespace

bool PARSE_SkipTo(char wanted) { return SkipTo(false, wanted); }

bool PARSE_FindText(const char* text) { return Search(false).Find(text, false); }

bool PARSE_FindKey(const char* key) { return Search(false).Find(key, true); }

bool PARSE_AtWordEnd() { return !IsIdentChar(g_parse.current); }

ParseMark PARSE_Mark() {
    ParseMark mark;
    if (g_parse.file) {
        mark.offset = std::ftell(g_parse.file);
        mark.current = g_parse.current;
    }
    return mark;
}

bool PARSE_ReturnTo(const ParseMark& mark) {
    if (!g_parse.file || mark.offset < 0 || std::fseek(g_parse.file, mark.offset, SEEK_SET) != 0) return false;
    g_parse.current = mark.current;
    return true;
}

bool PARSE_FindKeyInBlock(const char* key) {
    if (g_parse.current == '}') return false;
    return Search(true).Find(key, true);
}

namespace {

bool NextKey(bool inBlock, char* out, size_t capacity) {
    TextOut text(out, capacity);
    if (inBlock && g_parse.current == '}') return false;
    Search search(inBlock);
    if (!search.Begin()) return false;
    for (;;) {
        if (IsIdentStart(g_parse.current) && !search.InComment()) {
            CopyIdentifier(text);
            return true;
        }
        if (!search.Advance()) return false;
    }
}

}  // namespace

bool PARSE_NextKey(char* out, size_t capacity) { return NextKey(false, out, capacity); }

bool PARSE_NextKeyInBlock(char* out, size_t capacity) { return NextKey(true, out, capacity); }

namespace {

// Passes what cannot begin a value, as the value readers do, but stops on the
// block's closing '}' (comment text is ordinary text here too).
template <typename Starts>
bool ReachValueInBlock(Starts starts) {
    while (!starts(g_parse.current)) {
        if (g_parse.current == kEnd || g_parse.current == '}') return false;
        NextChar();
    }
    return true;
}

bool StartsNumber(int c) { return IsDigit(c) || c == '-'; }
bool StartsDecimal(int c) { return IsDigit(c) || c == '-' || c == '.'; }
bool StartsQuoted(int c) { return c == '"'; }

}  // namespace

bool PARSE_ReadIntInBlock(int32_t* out) {
    if (!ReachValueInBlock(StartsNumber)) return false;
    *out = PARSE_ReadInt();
    return true;
}

bool PARSE_ReadFloatInBlock(float* out) {
    if (!ReachValueInBlock(StartsDecimal)) return false;
    *out = PARSE_ReadFloat();
    return true;
}

bool PARSE_ReadIdentifierInBlock(char* out, size_t capacity) {
    if (!ReachValueInBlock(IsIdentStart)) return false;
    PARSE_ReadIdentifier(out, capacity);
    return true;
}

bool PARSE_ReadStringInBlock(char* out, size_t capacity) {
    if (!ReachValueInBlock(StartsQuoted)) return false;
    PARSE_ReadString(out, capacity);
    return true;
}

bool PARSE_ReadPathInBlock(char* out, size_t capacity) {
    if (!ReachValueInBlock(StartsQuoted)) return false;
    PARSE_ReadPath(out, capacity);
    return true;
}

bool PARSE_SkipToInBlock(char wanted) { return SkipTo(true, wanted); }

namespace {

// As ReachValueInBlock, passing comments; false on a word outside a comment,
// which stays current for the next key read.
template <typename Starts>
bool ReachValueInRecord(Starts starts) {
    if (g_parse.current == kEnd || g_parse.current == '}') return false;
    Search search(true);
    if (!search.Begin()) return false;
    for (;;) {
        if (!search.InComment()) {
            if (starts(g_parse.current)) return true;
            if (IsLetter(g_parse.current) || g_parse.current == '_') return false;
        }
        if (!search.Advance()) return false;
    }
}

}  // namespace

bool PARSE_ReadIntInRecord(int32_t* out) {
    if (!ReachValueInRecord(StartsNumber)) return false;
    *out = PARSE_ReadInt();
    return true;
}

bool PARSE_ReadStringInRecord(char* out, size_t capacity) {
    if (!ReachValueInRecord(StartsQuoted)) return false;
    PARSE_ReadString(out, capacity);
    return true;
}

bool PARSE_ReadPathInRecord(char* out, size_t capacity) {
    if (!ReachValueInRecord(StartsQuoted)) return false;
    PARSE_ReadPath(out, capacity);
    return true;
}

bool PARSE_CheckVersion(const char* key, float version, const char* fileName) {
    PARSE_FindText(key);
    if (PARSE_ReadFloat() == version) return true;
    g_pEngine->ConsolePrint("ERROR: %s is the wrong version for this code build! Please get the latest.",
                            fileName);
    PARSE_CloseFile();
    return false;
}
