// The determinism check of the fuzz targets (scripts/fuzz_determinism.sh):
// with KN_FUZZ_DIGEST naming a file, every run appends one line, a hash of
// its input and a hash of what the run observed. A finding replays only when
// no run depends on the ones before it, so an input run alone and the same
// input run within a whole corpus must leave the same line. Without the
// variable nothing is hashed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

namespace knfuzz {

class Digest {
public:
    static bool Enabled() {
        static const bool enabled = std::getenv("KN_FUZZ_DIGEST") != nullptr;
        return enabled;
    }

    void Add(const void* data, size_t size) {
        if (!Enabled()) return;
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) m_Hash = (m_Hash ^ bytes[i]) * kPrime;
        m_Hash = (m_Hash ^ size) * kPrime;  // so that "ab","c" and "a","bc" differ
    }
    void Add(const std::string& text) { Add(text.data(), text.size()); }
    void Add(const char* text) { Add(text, text ? std::strlen(text) : 0); }
    template <class T>
        requires std::is_arithmetic_v<T>
    void Add(T value) {
        Add(&value, sizeof(value));
    }

    // Appends "<input hash> <digest>" to the file; nothing when the check is off.
    void Report(const uint8_t* input, size_t size) const {
        if (!Enabled()) return;
        Digest key;
        key.Add(input, size);
        std::FILE* file = std::fopen(std::getenv("KN_FUZZ_DIGEST"), "a");
        if (file == nullptr) std::abort();
        std::fprintf(file, "%016llx %016llx\n", static_cast<unsigned long long>(key.m_Hash),
                     static_cast<unsigned long long>(m_Hash));
        std::fclose(file);
    }

private:
    static constexpr uint64_t kPrime = 0x100000001b3ull;
    uint64_t m_Hash = 0xcbf29ce484222325ull;
};

}  // namespace knfuzz
