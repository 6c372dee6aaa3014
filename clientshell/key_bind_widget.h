// Key-binding cells (built later): the registry the options pages fill.
#pragma once

#include <cstdint>

class KeyBindWidget {
public:
    void ClearBinding() {}
};

class KeyBindRegistry {
public:
    static constexpr int32_t kCapacity = 100;
    static int32_t Count() { return 0; }
    static KeyBindWidget* Get(int32_t) { return nullptr; }
};
