// A run's set-up and teardown reach the same code in every run and tell the
// fuzzer nothing, yet libFuzzer looks at every coverage counter they touched,
// every run. A target leaves them out: it drops what was counted before its
// records start, and puts back after its teardown what its records counted.
// Without coverage counters (a build without the fuzzer) both do nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// The executable's inline coverage counters, from the linker.
extern "C" __attribute__((weak, visibility("hidden"))) uint8_t __start___sancov_cntrs[];
extern "C" __attribute__((weak, visibility("hidden"))) uint8_t __stop___sancov_cntrs[];

namespace knfuzz {

inline size_t CoverageSize() {
    return __start___sancov_cntrs != nullptr ? static_cast<size_t>(__stop___sancov_cntrs - __start___sancov_cntrs) : 0;
}

// What ran so far in this run does not count.
inline void DropCoverage() {
    if (const size_t size = CoverageSize()) std::memset(__start___sancov_cntrs, 0, size);
}

// The counts as they were when it was made are the run's when it goes.
class CoverageKept {
public:
    CoverageKept() {
        static std::vector<uint8_t> buffer(CoverageSize());  // one for the process: runs do not nest
        m_Saved = &buffer;
        if (!buffer.empty()) std::memcpy(buffer.data(), __start___sancov_cntrs, buffer.size());
    }
    ~CoverageKept() {
        if (!m_Saved->empty()) std::memcpy(__start___sancov_cntrs, m_Saved->data(), m_Saved->size());
    }
    CoverageKept(const CoverageKept&) = delete;
    CoverageKept& operator=(const CoverageKept&) = delete;

private:
    std::vector<uint8_t>* m_Saved;
};

}  // namespace knfuzz
