// Wall-clock nanoseconds per call of a step repeated `count` times: the
// benchmarks that set two workloads against each other time both with it.
#pragma once

#include <chrono>

namespace kn_bench {

template <class Step>
double NanosPerCall(int count, Step&& step) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) step();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(end - start).count() / count;
}

}  // namespace kn_bench
