#pragma once

#include <cstddef>

// Counts operator new calls made by the calling thread while a counter is alive (the test program
// replaces the global allocation functions).
class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;
    size_t count() const;
};
