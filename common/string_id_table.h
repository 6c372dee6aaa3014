// The compiled-in names of the engine's string resources with their ids.
#pragma once

#include <cstdint>

class StringIdTable {
public:
    struct Row {
        const char* name;
        int32_t id;
    };

    static const Row* Rows();
    static int Count();

    // Exact, case-sensitive match of the whole name; -1 when absent.
    static int32_t FindId(const char* name);
    // The name of an id; null when the id is unused.
    static const char* FindName(int32_t id);
};
