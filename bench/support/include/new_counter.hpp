// Counts the program's calls of the global operator new, so a benchmark can report the allocations its
// warm loop makes. Linking dwg_bench_new_counter replaces operator new and delete for the whole program.
#pragma once

#include <cstdint>

namespace dwg_bench {

// Calls of operator new since the program started, from every thread.
uint64_t operatorNewCalls();

// The most bytes held through operator new at once since the last reset (blocks as the allocator
// sizes them). The reset starts the peak at what is held now, and returns that.
uint64_t resetHeapPeak();
uint64_t heapPeakBytes();

} // namespace dwg_bench
