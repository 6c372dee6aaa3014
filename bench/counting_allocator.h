// Counts every allocation of the benchmark program: counting_allocator.cpp
// replaces the global operator new and delete for the whole executable, so
// there is one definition here and the benchmarks only read the count.
#pragma once

#include <cstdint>

namespace kn_bench {

// Allocations made through any form of operator new since the program started.
uint64_t AllocationCount();

}  // namespace kn_bench
