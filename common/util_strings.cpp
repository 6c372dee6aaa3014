/*
 * Turns a text into an engine string by trying sources in a fixed order. A text starting with "@"
 * carries its resource id in decimal, and other texts are looked up in StringIdTable. Without an
 * id, a text starting with "#" names a data file whose content becomes the string. When a lookup
 * or load fails, UTIL_LoadString falls back to a string made from the text itself.
 */
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/engine_binding.h"
#include "common/string_id_table.h"
#include "common/util.h"

// The do/while makes the two calls one statement, so the macro can follow an unbraced if. The
// location macros expand where it is used, giving the reporting line.
#define KN_REPORT(...)                                   \
    do {                                                 \
        g_pEngine->SetErrorLocation(__FILE__, __LINE__); \
        g_pEngine->ReportError(kOwner, __VA_ARGS__);     \
    } while (0)

namespace {

constexpr const char* kOwner = "core";

// The number after "@": decimal, clamped to the 32-bit range.
int32_t ParseStringId(const char* digits) {
    const long value = std::strtol(digits, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The value of a text's leading decimal digits, 0 without any; saturates.
int LeadingNumber(const char* text) {
    // The limit is tested before multiplying, so the int can't overflow: at 214748364 a further 7
    // still fits, while an 8 returns INT_MAX.
    int value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        const int digit = *text - '0';
        if (value > (INT_MAX - digit) / 10) return INT_MAX;
        value = value * 10 + digit;
    }
    return value;
}

// The whole content of a data file as an engine string; null when it cannot be read.
StringHandle LoadFileContent(const char* path) {
    if (!IsDataRelativePath(path)) return nullptr;
    EngineStream* stream = nullptr;
    if (g_pEngine->OpenFile(path, &stream) != RESULT_OK || stream == nullptr) return nullptr;

    StringHandle result = nullptr;
    uint32_t length = 0;
    if (stream->GetLen(&length) == RESULT_OK) {
        char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
        if (buffer != nullptr) {
            // An empty file skips the read and gives an empty string, not null.
            if (length == 0 || stream->Read(buffer, length) == RESULT_OK) {
                buffer[length] = '\0';
                result = g_pEngine->CreateHString(buffer);
            }
            std::free(buffer);
        }
    }
    stream->Release();
    return result;
}

}  // namespace

// A file reference must stay inside the data folder: relative, no "..",
// no drive or stream colon.
bool IsDataRelativePath(const char* path) {
    if (path[0] == '\0' || path[0] == '/' || path[0] == '\\') return false;
    if (std::strchr(path, ':') != nullptr) return false;
    const char* part = path;
    // Checks whole path parts, split at either slash: "a/../b" is refused, "a..b" passes.
    while (true) {
        const size_t length = std::strcspn(part, "/\\");
        if (length == 2 && part[0] == '.' && part[1] == '.') return false;
        if (part[length] == '\0') return true;
        part += length + 1;
    }
}

StringHandle UTIL_LoadString(const char* text) {
    if (text == nullptr) text = "";

    // -1 means no id, so "@-1" also ends up as its own text, while "@" without digits gives id 0.
    int32_t id = -1;
    if (text[0] == '@') {
        id = ParseStringId(text + 1);
    } else {
        id = StringIdTable::FindId(text);
        if (id == -1 && text[0] != '\0') KN_REPORT("UTIL_GetStringResourceID: \"%s\" is not localised\n", text);
    }

    if (id != -1) {
        if (StringHandle loaded = g_pEngine->LoadStringId(id)) return loaded;
        KN_REPORT("UTIL_LoadString: bad resource ID: %i (\"%s\")\n", id, text);
        return g_pEngine->CreateHString(text);
    }

    if (text[0] == '#') {
        if (StringHandle content = LoadFileContent(text + 1)) return content;
        KN_REPORT("UTIL_LoadString: Couldn't load file %d\n", LeadingNumber(text + 1));
        return g_pEngine->CreateHString(text);
    }

    return g_pEngine->CreateHString(text);
}

#if defined(KN_CLIENT_BUILD)

// Passes on the engine's result as it is, with no fallback text.
StringHandle UTIL_LoadStringById(int32_t id) { return g_pEngine->LoadStringId(id); }

#else

int32_t UTIL_GetStringResourceID(const char* text) {
    if (text == nullptr || text[0] == '\0') return -1;
    if (text[0] == '@') return ParseStringId(text + 1);
    const int32_t id = StringIdTable::FindId(text);
    if (id == -1) KN_REPORT("UTIL_GetStringResourceID: \"%s\" is not localised\n", text);
    return id;
}

bool UTIL_IsResourceString(const char* text) {
    if (text == nullptr || text[0] == '\0') return false;
    // The "@" alone decides; the number after it is not checked.
    if (text[0] == '@') return true;
    if (StringIdTable::FindId(text) != -1) return true;
    KN_REPORT("UTIL_IsResourceString: \"%s\" is not localised\n", text);
    return false;
}

#endif
