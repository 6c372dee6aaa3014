// The defined dynamic symbols of a shared library, as the dynamic linker sees
// them (nm -D), without the linker's own markers.
#pragma once

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace kntest {

inline std::set<std::string> DefinedDynamicSymbols(const std::string& path) {
    static const std::set<std::string> kLinkerSymbols = {"_init", "_fini", "_edata", "_end", "__bss_start",
                                                         "_etext", "__end__"};
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only '" + path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return names;
    char line[512];
    while (std::fgets(line, sizeof(line), pipe)) {
        char address[64], type[8], name[400];
        if (std::sscanf(line, "%63s %7s %399s", address, type, name) != 3) continue;
        if (!std::strchr("TtDdBbRrWwVviu", type[0])) continue;
        if (kLinkerSymbols.count(name)) continue;
        names.insert(name);
    }
    pclose(pipe);
    return names;
}

}  // namespace kntest
