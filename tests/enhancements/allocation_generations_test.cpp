// The allocation generation table: replace against a byte-by-byte reference model, the edge cases of
// stamping, looking up and validating, and the exhausted counter.

#include <gtest/gtest.h>

#include "enhancements/allocation_generations.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace allocation_generations_test {

using dwg::AllocationGenerations;
using Interval = AllocationGenerations::Interval;

constexpr uint32_t rdram_size = 0x800000u;

// The table's whole content: every interval and the counter.
struct Snapshot {
    uint64_t last_generation;
    std::vector<Interval> intervals;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const AllocationGenerations& table) { return {table.last_generation(), table.intervals()}; }

std::string message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no exception";
}

// The reference: one generation per byte of a window at the start of RDRAM; a replace writes the
// new number (or 0) into every byte of its range.
class ByteModel {
public:
    explicit ByteModel(uint32_t size) : bytes_(size, 0) {}
    void replace(uint32_t begin, uint32_t length, bool assign) {
        const uint64_t generation = assign ? ++last_ : 0;
        for (uint32_t i = begin; i < begin + length; ++i) bytes_[i] = generation;
    }
    uint64_t at(uint32_t offset) const { return offset < bytes_.size() ? bytes_[offset] : 0; }
    uint64_t last() const { return last_; }

private:
    std::vector<uint64_t> bytes_;
    uint64_t last_ = 0;
};

// The table's intervals are sorted, non-empty, disjoint, and no two touching intervals share a
// generation (each interval is exactly one lifetime).
void expect_well_formed(const AllocationGenerations& table) {
    uint32_t bound = 0;
    for (size_t i = 0; i < table.intervals().size(); ++i) {
        const Interval& interval = table.intervals()[i];
        ASSERT_GE(interval.begin, bound) << "interval " << i;
        ASSERT_LT(interval.begin, interval.end) << "interval " << i;
        ASSERT_GE(interval.generation, 1u) << "interval " << i;
        ASSERT_LE(interval.generation, table.last_generation()) << "interval " << i;
        bound = interval.end;
    }
    EXPECT_NO_THROW(table.validate());
}

TEST(AllocationGenerations, ReplaceAgreesWithAByteModelOverRandomOperations) {
    // A small window keeps the model cheap and the intervals crowded; lengths reach past it to the
    // window's end so runs of several intervals are covered and split.
    constexpr uint32_t window = 0x1000;
    std::mt19937 random(20261214);
    std::uniform_int_distribution<uint32_t> begin_of(0, window - 1);
    std::uniform_int_distribution<uint32_t> short_length(1, 48);
    std::uniform_int_distribution<uint32_t> long_length(1, 1024);
    std::uniform_int_distribution<uint32_t> percent(0, 99);
    AllocationGenerations table;
    ByteModel model(window);
    for (int operation = 0; operation < 100000; ++operation) {
        const uint32_t begin = begin_of(random);
        uint32_t length = percent(random) < 80 ? short_length(random) : long_length(random);
        length = std::min(length, window - begin);
        const bool assign = percent(random) < 70;
        table.replace(begin, length, assign);
        model.replace(begin, length, assign);
        ASSERT_EQ(table.last_generation(), model.last()) << "operation " << operation;
        // Lookups at the edges of the range just changed and at random places.
        const uint32_t probes[] = {begin == 0 ? 0 : begin - 1, begin, begin + length - 1, begin + length,
                                   begin_of(random), begin_of(random), begin_of(random)};
        for (uint32_t offset : probes) {
            ASSERT_EQ(table.generation_at(offset), model.at(offset))
                << "operation " << operation << " offset 0x" << std::hex << offset;
        }
        if (operation % 5000 == 0) {
            for (uint32_t offset = 0; offset <= window; ++offset) {
                ASSERT_EQ(table.generation_at(offset), model.at(offset)) << "operation " << operation;
            }
            ASSERT_NO_FATAL_FAILURE(expect_well_formed(table)) << "operation " << operation;
        }
    }
    EXPECT_GT(table.intervals().size(), 20u) << "the workload keeps a crowded table";
    ASSERT_NO_FATAL_FAILURE(expect_well_formed(table));
}

// An edge case: the operations from an empty table, then the table and some lookups.
struct ReplaceCase {
    const char* name;
    std::vector<std::tuple<uint32_t, uint32_t, bool>> operations;
    std::vector<Interval> intervals;
    uint64_t last_generation;
};

TEST(AllocationGenerations, EdgeCasesOfReplace) {
    const ReplaceCase cases[] = {
        {"one interval into an empty table", {{0x100, 0x100, true}}, {{0x100, 0x200, 1}}, 1},
        {"an overlapping assignment keeps the left remainder",
         {{0x100, 0x100, true}, {0x180, 0x100, true}},
         {{0x100, 0x180, 1}, {0x180, 0x280, 2}},
         2},
        {"a release inside an interval leaves both remainders and spends no number",
         {{0x0, 0x10, true}, {0x10, 0x10, true}, {0x20, 0x10, true}, {0x30, 0x10, true}, {0x100, 0x100, true},
          {0x0, 0x40, false}, {0x140, 0x20, false}},
         {{0x100, 0x140, 5}, {0x160, 0x200, 5}},
         5},
        {"an assignment over several intervals replaces them with one",
         {{0x100, 0x10, true}, {0x120, 0x10, true}, {0x140, 0x10, true}, {0x0, 0x8, true}, {0x108, 0x40, true}},
         {{0x0, 0x8, 4}, {0x100, 0x108, 1}, {0x108, 0x148, 5}, {0x148, 0x150, 3}},
         5},
        {"an assignment covering intervals exactly removes them all",
         {{0x100, 0x10, true}, {0x110, 0x10, true}, {0x100, 0x20, true}},
         {{0x100, 0x120, 3}},
         3},
        {"a release where nothing is known changes nothing", {{0x100, 0x10, true}, {0x200, 0x10, false}},
         {{0x100, 0x110, 1}}, 1},
        {"the last byte of RDRAM", {{0x7FFFFF, 1, true}}, {{0x7FFFFF, 0x800000, 1}}, 1},
        {"the whole of RDRAM", {{0x10, 0x10, true}, {0, rdram_size, true}}, {{0, rdram_size, 2}}, 2},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        AllocationGenerations table;
        for (const auto& [begin, length, assign] : c.operations) table.replace(begin, length, assign);
        EXPECT_EQ(table.intervals(), c.intervals);
        EXPECT_EQ(table.last_generation(), c.last_generation);
    }
}

TEST(AllocationGenerations, ALookupAtAnIntervalsEndFindsTheNextOneOrNothing) {
    AllocationGenerations table;
    table.replace(0x100, 0x100, true); // [0x100, 0x200) gen 1
    table.replace(0x200, 0x10, true);  // [0x200, 0x210) gen 2, touching
    table.replace(0x300, 0x10, true);  // [0x300, 0x310) gen 3
    EXPECT_EQ(table.generation_at(0xFF), 0u);
    EXPECT_EQ(table.generation_at(0x100), 1u);
    EXPECT_EQ(table.generation_at(0x1FF), 1u);
    EXPECT_EQ(table.generation_at(0x200), 2u) << "the end of gen 1 is the next interval's begin";
    EXPECT_EQ(table.generation_at(0x210), 0u) << "the end of gen 2 is in no interval";
    EXPECT_EQ(table.generation_at(0x310), 0u);
    EXPECT_EQ(table.generation_at(0x7FFFFF), 0u);
    EXPECT_EQ(table.generation_at(0xFFFFFFFF), 0u);
    EXPECT_EQ(AllocationGenerations().generation_at(0), 0u);
}

TEST(AllocationGenerations, ARangeOutsideRdramIsRefusedAndChangesNothing) {
    const std::tuple<uint32_t, uint32_t> refused[] = {
        {0x7FFFFF, 2}, {0x800000, 1}, {0x100, 0}, {0xFFFFFFFF, 1}, {0, rdram_size + 1}, {0x10, 0xFFFFFFF0}};
    for (bool assign : {true, false}) {
        for (const auto& [begin, length] : refused) {
            SCOPED_TRACE(testing::Message() << "begin 0x" << std::hex << begin << " length 0x" << length
                                            << (assign ? " assign" : " release"));
            AllocationGenerations table;
            table.replace(0x7FFF00, 0x100, true);
            const Snapshot before = snapshot(table);
            EXPECT_EQ(message_of([&] { table.replace(begin, length, assign); }),
                      "Allocation generation range is outside RDRAM");
            EXPECT_THROW(table.replace(begin, length, assign), std::runtime_error);
            EXPECT_EQ(snapshot(table), before);
        }
    }
}

TEST(AllocationGenerations, TheLastNumberIsGivenOnceThenAssignmentsAreExhausted) {
    AllocationGenerations table(AllocationGenerations::exhausted - 1, {{0x10, 0x20, 7}});
    table.replace(0x18, 0x10, true);
    EXPECT_EQ(table.last_generation(), AllocationGenerations::exhausted);
    EXPECT_EQ(table.generation_at(0x18), AllocationGenerations::exhausted);
    const Snapshot before = snapshot(table);
    EXPECT_THROW(table.replace(0x40, 0x10, true), std::overflow_error);
    EXPECT_EQ(message_of([&] { table.replace(0x40, 0x10, true); }), "Allocation generation exhausted");
    EXPECT_EQ(snapshot(table), before);
    // A release spends no number and still works.
    table.replace(0x10, 0x8, false);
    EXPECT_EQ(table.intervals(), (std::vector<Interval>{{0x18, 0x28, AllocationGenerations::exhausted}}));
}

TEST(AllocationGenerations, ValidateRejectsEachSingleDefectOfASavedTable) {
    const std::vector<Interval> sound = {{0x0, 0x10, 1}, {0x10, 0x20, 3}, {0x40, 0x800000, 2}};
    EXPECT_NO_THROW(AllocationGenerations(3, sound).validate()) << "touching intervals pass";
    EXPECT_NO_THROW(AllocationGenerations(0, {}).validate());
    EXPECT_NO_THROW(AllocationGenerations(AllocationGenerations::exhausted - 1, sound).validate());

    struct Case {
        const char* name;
        uint64_t last_generation;
        std::vector<Interval> intervals;
        const char* message;
    };
    const char* count = "Invalid saved allocation generation count";
    const char* interval = "Invalid saved allocation generation interval";
    const Case cases[] = {
        {"an exhausted counter", AllocationGenerations::exhausted, sound, count},
        {"more intervals than bytes", 3, std::vector<Interval>(AllocationGenerations::max_intervals + 1), count},
        {"overlapping intervals", 3, {{0x0, 0x11, 1}, {0x10, 0x20, 3}}, interval},
        {"out of order", 3, {{0x10, 0x20, 3}, {0x0, 0x10, 1}}, interval},
        {"an empty interval", 3, {{0x0, 0x10, 1}, {0x10, 0x10, 3}}, interval},
        {"an inverted interval", 3, {{0x20, 0x10, 1}}, interval},
        {"an end past 8 MiB", 3, {{0x7FFFF0, 0x800001, 1}}, interval},
        {"generation 0", 3, {{0x0, 0x10, 0}}, interval},
        {"a generation above the counter", 3, {{0x0, 0x10, 4}}, interval},
        {"any interval with a counter of 0", 0, {{0x0, 0x10, 1}}, interval},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AllocationGenerations table(c.last_generation, c.intervals);
        EXPECT_EQ(message_of([&] { table.validate(); }), c.message);
        EXPECT_THROW(table.validate(), std::runtime_error);
    }
}

} // namespace allocation_generations_test
