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

}  // namespace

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
