// A string-table text held for the length of one call.
#pragma once

#include <cstdint>

#include "common/engine_binding.h"

class StringText {
public:
    // Id 0 holds no text.
    explicit StringText(int32_t id) : m_Handle(id ? g_pEngine->LoadStringId(id) : nullptr) {}
    ~StringText() {
        if (m_Handle) g_pEngine->FreeHString(m_Handle);
    }
    StringText(const StringText&) = delete;
    StringText& operator=(const StringText&) = delete;
    // "" when the id has no text.
    const char* Get() const {
        const char* text = m_Handle ? g_pEngine->GetHStringText(m_Handle) : nullptr;
        return text ? text : "";
    }

private:
    StringHandle m_Handle;
};
