// Counts the program's calls of the global operator new, so a benchmark can report the allocations its
// warm loop makes. Linking dwg_bench_new_counter replaces operator new and delete for the whole program.
#pragma once

#include <cstdint>

namespace dwg_bench {

// Calls of operator new since the program started, from every thread.
uint64_t operatorNewCalls();

} // namespace dwg_bench
