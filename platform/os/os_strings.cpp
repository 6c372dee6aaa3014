/*
 * Reads a text file line by line into a map from id to text, reporting malformed lines and going
 * on past them.
 */
#include "platform/os/os_strings.h"

#include <climits>
#include <cstdlib>
#include <fstream>

namespace os {

bool LoadStringTable(const std::string& path, std::map<int32_t, std::string>* table,
                     std::vector<std::string>* problems) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        char* end = nullptr;
        const long long id = std::strtoll(line.c_str(), &end, 10);
        // The number must be there, fit 0 to INT32_MAX and be followed by a space: "12 Hello"
        // stores "Hello" under 12, while "12" and "-1 x" are reported. A repeated id replaces the
        // earlier text.
        if (end == line.c_str() || *end != ' ' || id < 0 || id > INT32_MAX) {
            if (problems) problems->push_back(path + ":" + std::to_string(number) + ": expected \"<id> <text>\"");
            continue;
        }
        (*table)[static_cast<int32_t>(id)] = end + 1;
    }
    return true;
}

}  // namespace os
