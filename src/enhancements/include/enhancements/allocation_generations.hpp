#pragma once

// The lifetimes of guest memory intervals. The game hands out pool slots and reuses effect slots all
// the time, so a matrix or vertex array at one RDRAM address belongs to a different object from one
// moment to the next. Every known lifetime of an interval gets a number that is never given again;
// the render metadata looks numbers up so the renderer never blends two lifetimes of the same
// memory. Offsets are RDRAM offsets (guest address AND 0x1FFFFFFF) below 8 MiB.

#include <cstdint>
#include <vector>

namespace dwg {

class AllocationGenerations {
public:
    // One known lifetime: [begin, end), end at most 8 MiB, generation 1..last_generation.
    struct Interval {
        uint32_t begin = 0;
        uint32_t end = 0;
        uint64_t generation = 0;
        bool operator==(const Interval&) const = default;
    };

    static constexpr uint32_t rdram_size = 0x800000u;
    // No number can follow this one.
    static constexpr uint64_t exhausted = UINT64_MAX;
    // The most intervals a saved table may hold: one per byte of RDRAM.
    static constexpr uint64_t max_intervals = rdram_size;

    AllocationGenerations() = default;
    // A table as a save state carries it, taken as it is: check it with validate() before use.
    AllocationGenerations(uint64_t last_generation, std::vector<Interval> intervals);

    // Makes [begin, begin + length) a new lifetime (assign) or a stretch with no known lifetime.
    // Throws std::runtime_error "Allocation generation range is outside RDRAM" for a range that is
    // empty or leaves the 8 MiB, and std::overflow_error "Allocation generation exhausted" when a
    // number is needed and none is left; a throw leaves the table as it was.
    void replace(uint32_t begin, uint32_t length, bool assign);

    // The generation of the interval holding `offset`, 0 where no lifetime is known.
    uint64_t generation_at(uint32_t offset) const;

    // Checks a table read from a save state; throws std::runtime_error "Invalid saved allocation
    // generation count" or "Invalid saved allocation generation interval" on the first defect.
    void validate() const;

    uint64_t last_generation() const { return last_generation_; }
    // Sorted by begin, non-empty, not overlapping.
    const std::vector<Interval>& intervals() const { return intervals_; }

private:
    uint64_t last_generation_ = 0;
    std::vector<Interval> intervals_;
};

} // namespace dwg
