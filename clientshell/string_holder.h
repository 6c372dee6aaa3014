// Owner of one engine string handle: freed on release and destruction,
// copied through the engine when the holder is copied.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "common/engine_binding.h"

class StringHolder {
public:
    explicit StringHolder(StringHandle handle = nullptr) : m_handle(handle) {}
    ~StringHolder() { Release(); }
    StringHolder(const StringHolder& other) : m_handle(Copy(other.m_handle)) {}
    StringHolder(StringHolder&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    StringHolder& operator=(const StringHolder& other) {
        Assign(other);
        return *this;
    }
    StringHolder& operator=(StringHolder&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.m_handle, nullptr));
        return *this;
    }

    // Frees the held handle; the holder then holds none.
    void Release() { Reset(nullptr); }
    // Frees the held handle and takes `handle`.
    void Reset(StringHandle handle = nullptr) {
        // Without an engine (the module's state reset after it) there is nothing to free into.
        if (m_handle && m_handle != handle && g_pEngine) g_pEngine->FreeHString(m_handle);
        m_handle = handle;
    }
    // Holds the engine's copy of the other's handle.
    void Assign(const StringHolder& other) {
        if (this != &other) Reset(Copy(other.m_handle));
    }
    StringHandle Get() const { return m_handle; }
    // "" for none.
    const char* Text() const { return m_handle && g_pEngine ? g_pEngine->GetHStringText(m_handle) : ""; }

private:
    static StringHandle Copy(StringHandle handle) { return g_pEngine ? g_pEngine->CopyHString(handle) : nullptr; }

    StringHandle m_handle;
};

// Holders that own their handles; storage grows by 16 entries when full.
class StringHolderVector {
public:
    static constexpr size_t kGrowth = 16;

    void Append(StringHolder&& holder) {
        if (m_items.size() == m_items.capacity()) m_items.reserve(m_items.capacity() + kGrowth);
        m_items.push_back(std::move(holder));
    }
    // Releases every handle and frees the storage.
    void Clear() {
        m_items.clear();
        m_items.shrink_to_fit();
    }
    size_t Size() const { return m_items.size(); }
    size_t Capacity() const { return m_items.capacity(); }
    const StringHolder& operator[](size_t i) const { return m_items[i]; }

private:
    std::vector<StringHolder> m_items;
};
