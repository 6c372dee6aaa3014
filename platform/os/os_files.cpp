#include "os_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace os {
namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Wildcard match with backtracking to the last '*'.
bool Matches(const std::string& pattern, const std::string& name) {
    size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// The entry of `dir` named `part`: the exact name when it exists, else the
// first one that matches without regard to case; false when none does.
bool FindNoCase(const std::filesystem::path& dir, const std::string& part, std::filesystem::path* out) {
    std::error_code ec;
    if (std::filesystem::exists(dir / part, ec)) {
        *out = dir / part;
        return true;
    }
    std::filesystem::directory_iterator it(dir, ec), end;
    if (ec) return false;
    for (; it != end; it.increment(ec)) {
        if (ec) return false;
        const std::string name = it->path().filename().string();
        if (std::equal(name.begin(), name.end(), part.begin(), part.end(),
                       [](char a, char b) { return Lower(a) == Lower(b); })) {
            *out = it->path();
            return true;
        }
    }
    return false;
}

}  // namespace

std::FILE* OpenFileNoCase(const char* name, const char* mode) {
    if (!name || !*name || !mode) return nullptr;
    std::string text = name;
    std::replace(text.begin(), text.end(), '\\', '/');
    std::filesystem::path current = text[0] == '/' ? std::filesystem::path("/") : std::filesystem::path();
    size_t start = text[0] == '/' ? 1 : 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        const std::string part = text.substr(start, end - start);
        start = end + 1;
        if (part.empty()) {
            if (last) return nullptr;  // the name ends in a separator
            continue;
        }
        std::filesystem::path found;
        const std::filesystem::path dir = current.empty() ? std::filesystem::path(".") : current;
        if (FindNoCase(dir, part, &found)) {
            current = current.empty() ? found.filename() : found;
        } else if (last) {
            current /= part;  // a new file keeps the name as given
        } else {
            return nullptr;
        }
        if (last) break;
    }
    return std::fopen(current.string().c_str(), mode);
}

bool ListFiles(const char* pattern, std::vector<std::string>* names) {
    if (!names) return false;
    names->clear();
    if (!pattern || !*pattern) return false;
    std::string text = pattern;
    std::replace(text.begin(), text.end(), '\\', '/');
    const size_t slash = text.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : text.substr(0, slash));
    const std::string filePattern = slash == std::string::npos ? text : text.substr(slash + 1);

    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    if (ec) return false;
    for (; it != end; it.increment(ec)) {
        if (ec) return false;
        if (!it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        if (Matches(filePattern, name)) names->push_back(name);
    }
    std::sort(names->begin(), names->end());
    return true;
}

}  // namespace os
