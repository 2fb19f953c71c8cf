// The texture scroll records over synthetic vertex memory: a scroll repeating on the same range
// grows its phases, any other scroll over it starts a new record with a new serial, memory without
// one known lifetime keeps none, the allocation hooks drop what they reassign or release, and every
// refusal leaves the records and the serial as they were. What the hooks produce travels with every
// graphics task and keeps the renderer host adapter's rules for scroll ranges.

#include <gtest/gtest.h>

#include "enhancements/allocation_hooks.hpp"
#include "enhancements/graphics_task_metadata.hpp"
#include "enhancements/texture_scroll_hooks.hpp"
#include "guest_context.hpp"
#include "guest_memory.hpp"
#include "re64/host/texture_scroll_rules.hpp"
#include "render_metadata_world.hpp"
#include "thrown.hpp"

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace texture_scroll_hooks_test {

using namespace dwg::enhancements;
using hook_harness::GuestContext;
using hook_harness::thrown;

// A pool slot at Slot owning [Vertices, Vertices + 0x1000) and an effect slot after it.
constexpr uint32_t SlotRecord = 0x80100000u;
constexpr uint32_t Vertices = 0x80200000u;
constexpr uint32_t Effect = 0x80201000u;
constexpr uint32_t Begin = 0x200000u;

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }
uint8_t* rdram() { return memory().rdram(); }

std::vector<TextureScrollRange> records() {
    std::lock_guard lock(allocation_generations_mutex);
    return texture_scrolls;
}

uint64_t serial() {
    std::lock_guard lock(allocation_generations_mutex);
    return texture_scroll_serial;
}

void assign_slot() {
    memory().store_word(SlotRecord, Vertices);
    memory().store_word(SlotRecord + 4, 0x1000);
    dwg_record_allocation(rdram(), SlotRecord, 0x1000, 1);
}

bool same(const TextureScrollRange& a, const TextureScrollRange& b) {
    return a.begin == b.begin && a.end == b.end && a.serial == b.serial && a.wrap_s == b.wrap_s &&
           a.wrap_t == b.wrap_t && a.phase_s == b.phase_s && a.phase_t == b.phase_t;
}

testing::AssertionResult records_are(const std::vector<TextureScrollRange>& expected) {
    const std::vector<TextureScrollRange> actual = records();
    if (actual.size() != expected.size()) {
        return testing::AssertionFailure() << actual.size() << " records, expected " << expected.size();
    }
    for (size_t i = 0; i < actual.size(); ++i) {
        if (!same(actual[i], expected[i])) {
            const TextureScrollRange& r = actual[i];
            return testing::AssertionFailure() << std::hex << "record " << i << ": [" << r.begin << ", " << r.end
                                               << ") serial " << r.serial << " wraps " << r.wrap_s << "/" << r.wrap_t
                                               << std::dec << " phases " << r.phase_s << "/" << r.phase_t;
        }
    }
    return testing::AssertionSuccess();
}

void beam(uint32_t address, int32_t delta_t) { dwg_record_texture_scroll(address, 8, 65536, 1024, 0, delta_t); }

class TextureScrollHooks : public testing::Test {
protected:
    void SetUp() override {
        memory().clear();
        hook_harness::reset_render_metadata();
        {
            std::lock_guard lock(allocation_generations_mutex);
            allocation_generations = dwg::AllocationGenerations();
        }
        set_interval_trim(&trim_texture_scrolls);
        assign_slot();                        // generation 1
        dwg_record_effect_birth(Effect, 0x100); // generation 2
    }
    void TearDown() override {
        hook_harness::reset_render_metadata();
        std::lock_guard lock(allocation_generations_mutex);
        allocation_generations = dwg::AllocationGenerations();
    }
};

TEST_F(TextureScrollHooks, EachCaseOfTheRecordsLife) {
    struct Row {
        const char* name;
        std::function<void()> calls;
        std::vector<TextureScrollRange> expected;
        uint64_t serial;
    };
    // The record the first beam scroll makes, before any growth.
    const TextureScrollRange first_beam{Begin, Begin + 0x80, 1, 65536, 1024, 0, 5};
    const std::vector<Row> rows = {
        {"a beam scroll grows phase_t", [] { beam(Vertices, 5), beam(Vertices, 7), beam(Vertices | 0x20000000u, -2); },
         {{Begin, Begin + 0x80, 1, 65536, 1024, 0, 10}}, 1},
        {"the track scroll grows both phases",
         [] {
             dwg_record_texture_scroll(Vertices + 0x100, 3, 32, 64, 4, -4);
             dwg_record_texture_scroll(Vertices + 0x100, 3, 32, 64, -1, -4);
         },
         {{Begin + 0x100, Begin + 0x130, 1, 32, 64, 3, -8}}, 1},
        {"wrap_s 1000 drops and creates nothing",
         [] { beam(Vertices, 5), dwg_record_texture_scroll(Vertices + 0x40, 2, 1000, 1024, 0, 1); }, {}, 1},
        {"wrap_t 131072 drops and creates nothing",
         [] { beam(Vertices, 5), dwg_record_texture_scroll(Vertices, 8, 65536, 131072, 0, 1); }, {}, 1},
        {"a wrap of 0 drops and creates nothing",
         [] { beam(Vertices, 5), dwg_record_texture_scroll(Vertices, 8, 0, 1024, 0, 1); }, {}, 1},
        {"wraps 1 and 65536 are kept", [] { dwg_record_texture_scroll(Vertices, 1, 1, 65536, 2, 3); },
         {{Begin, Begin + 0x10, 1, 1, 65536, 2, 3}}, 1},
        {"memory with no known lifetime keeps no record",
         [] { dwg_record_texture_scroll(0x80600000u, 4, 64, 64, 1, 1); }, {}, 0},
        {"vertices straddling two lifetimes keep no record and drop what they overlap",
         [] { beam(Vertices + 0xF80, 5), beam(Vertices + 0xFC0, 5); }, {}, 1},
        {"a new count is a new record with a new serial",
         [] { beam(Vertices, 5), dwg_record_texture_scroll(Vertices, 4, 65536, 1024, 0, 5); },
         {{Begin, Begin + 0x40, 2, 65536, 1024, 0, 5}}, 2},
        {"new wraps are a new record with a new serial",
         [] { beam(Vertices, 5), dwg_record_texture_scroll(Vertices, 8, 65536, 512, 0, 5); },
         {{Begin, Begin + 0x80, 2, 65536, 512, 0, 5}}, 2},
        {"a new record over two others replaces both",
         [] {
             dwg_record_texture_scroll(Vertices, 2, 16, 16, 1, 1);
             dwg_record_texture_scroll(Vertices + 0x40, 2, 16, 16, 1, 1);
             dwg_record_texture_scroll(Vertices + 0x80, 2, 16, 16, 1, 1);
             dwg_record_texture_scroll(Vertices + 0x10, 4, 16, 16, 2, 2);
         },
         {{Begin + 0x10, Begin + 0x50, 4, 16, 16, 2, 2}, {Begin + 0x80, Begin + 0xA0, 3, 16, 16, 1, 1}}, 4},
        {"records stay sorted by begin",
         [] {
             dwg_record_texture_scroll(Effect, 2, 16, 16, 1, 1);
             beam(Vertices + 0x200, 1);
             beam(Vertices, 1);
         },
         {{Begin, Begin + 0x80, 3, 65536, 1024, 0, 1}, {Begin + 0x200, Begin + 0x280, 2, 65536, 1024, 0, 1},
          {0x201000, 0x201020, 1, 16, 16, 1, 1}},
         3},
        {"a pool-slot stamp removes the record", [] { beam(Vertices, 5), assign_slot(); }, {}, 1},
        {"a pool-slot release removes the record", [] { beam(Vertices, 5), dwg_record_release(rdram(), SlotRecord); },
         {}, 1},
        {"an effect birth elsewhere keeps it",
         [] { beam(Vertices, 5), dwg_record_effect_birth(Effect, 0x100); }, {first_beam}, 1},
        {"count 0 does nothing, even with an invalid address",
         [] { beam(Vertices, 5), dwg_record_texture_scroll(0x00000001u, 0, 1000, 3, 1, 1); }, {first_beam}, 1},
        {"an object batch with first = last does nothing",
         [] {
             memory().store_word(0x80110000u + 32, Vertices);
             GuestContext context;
             context.set("v0", 0x80110000u).set("s2", 4).set("t6", 4).set("a0", 64).set("a1", 64);
             dwg_record_object_texture_scroll(rdram(), context.get());
             context.set("s2", 5).set("t6", 4).set("v0", 0); // first > last: not even the batch is checked
             dwg_record_object_texture_scroll(rdram(), context.get());
         },
         {}, 0},
        {"an object batch scrolls its vertices first..last",
         [] {
             memory().store_word(0x80110000u + 32, Vertices);
             GuestContext context;
             context.set("v0", 0x80110000u).set("s2", 2).set("t6", 6).set("a0", 64).set("a1", 32);
             context.set("v1", static_cast<uint32_t>(-3)).set("a2", 9);
             dwg_record_object_texture_scroll(rdram(), context.get());
         },
         {{Begin + 0x20, Begin + 0x60, 1, 64, 32, -3, 9}}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        hook_harness::reset_render_metadata();
        assign_slot(); // the slot's lifetime changes with each row; the effect's stays
        {
            std::lock_guard lock(allocation_generations_mutex);
            texture_scrolls.clear();
        }
        row.calls();
        EXPECT_TRUE(records_are(row.expected));
        EXPECT_EQ(serial(), row.serial);
        EXPECT_TRUE(RE64::texture_scroll_ranges_valid(records()));
    }
}

TEST_F(TextureScrollHooks, EveryRefusalChangesNothing) {
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    constexpr int64_t min = std::numeric_limits<int64_t>::min();
    struct Row {
        const char* name;
        std::function<void()> arrange; // after the beam's record exists
        std::function<void()> call;
        const char* error;
    };
    const auto batch = [](uint32_t record, int32_t first, int32_t last) {
        return [=] {
            GuestContext context;
            context.set("v0", record).set("s2", static_cast<uint32_t>(first)).set("t6", static_cast<uint32_t>(last));
            context.set("a0", 64).set("a1", 64);
            dwg_record_object_texture_scroll(rdram(), context.get());
        };
    };
    const auto set_phases = [](int64_t s, int64_t t) {
        return [=] {
            std::lock_guard lock(allocation_generations_mutex);
            texture_scrolls[0].phase_s = s;
            texture_scrolls[0].phase_t = t;
        };
    };
    const auto set_serial = [](uint64_t value) {
        return [=] {
            std::lock_guard lock(allocation_generations_mutex);
            texture_scroll_serial = value;
        };
    };
    const char* const Outside = "Native texture scroll range is outside RDRAM";
    const char* const BadBatch = "Invalid native object scroll batch";
    const Row rows[] = {
        {"a count above 0x80000", [] {}, [] { dwg_record_texture_scroll(0x80000000u, 0x80001, 16, 16, 0, 0); },
         Outside},
        {"a range past 8 MiB", [] {}, [] { dwg_record_texture_scroll(0x807FFFF0u, 2, 16, 16, 0, 0); }, Outside},
        {"a mapped address", [] {}, [] { dwg_record_texture_scroll(0xC0200000u, 2, 16, 16, 0, 0); }, Outside},
        {"a physical address", [] {}, [] { dwg_record_texture_scroll(0x00200000u, 2, 16, 16, 0, 0); }, Outside},
        {"an unaligned address", [] {}, [] { dwg_record_texture_scroll(Vertices + 2, 2, 16, 16, 0, 0); }, Outside},
        {"phase_s overflows", set_phases(max - 1, 0), [] { dwg_record_texture_scroll(Vertices, 8, 65536, 1024, 2, 0); },
         "Native texture scroll phase overflow"},
        {"phase_t underflows", set_phases(0, min + 1), [] { beam(Vertices, -2); },
         "Native texture scroll phase overflow"},
        {"the serial is exhausted", set_serial(std::numeric_limits<uint64_t>::max()),
         [] { dwg_record_texture_scroll(Vertices + 0x100, 2, 16, 16, 0, 0); },
         "Native texture scroll generation overflow"},
        {"a negative first vertex", [] {}, batch(0x80110000u, -1, 3), BadBatch},
        {"a batch record past 0x7FFFDC", [] {}, batch(0x807FFFE0u, 0, 3), BadBatch},
        {"a physical batch record", [] {}, batch(0x00110000u, 0, 3), BadBatch},
        {"an object address beyond 32 bits", [] { memory().store_word(0x80110000u + 32, 0xFFFFFFF0u); },
         batch(0x80110000u, 1, 3), "Native object scroll address overflow"},
        {"an object range outside RDRAM", [] { memory().store_word(0x80110000u + 32, 0x807FFFF0u); },
         batch(0x80110000u, 0, 3), Outside},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        hook_harness::reset_render_metadata();
        beam(Vertices, 5);
        row.arrange();
        const std::vector<TextureScrollRange> before = records();
        const uint64_t serial_before = serial();
        const std::vector<uint8_t> memory_before = memory().snapshot();
        EXPECT_EQ(thrown(row.call), row.error);
        EXPECT_TRUE(records_are(before));
        EXPECT_EQ(serial(), serial_before);
        EXPECT_TRUE(memory().changes_since(memory_before).empty());
    }
    // At the edges the same calls pass.
    set_phases(max - 2, min + 2)();
    beam(Vertices, -2);
    dwg_record_texture_scroll(Vertices, 8, 65536, 1024, 2, 0);
    EXPECT_TRUE(records_are({{Begin, Begin + 0x80, 1, 65536, 1024, max, min}}));
}

TEST_F(TextureScrollHooks, ATaskOutsideBothArenasGetsNoGenerationsButEveryScroll) {
    const hook_harness::DisplayListBanks banks;
    hook_harness::store_display_list_banks(memory(), banks);
    beam(Vertices, 5);
    dwg_record_texture_scroll(Effect, 4, 32, 32, 1, -1);
    {
        std::lock_guard lock(camera_samples_mutex);
        matrix_generations[0] = {{0x4000, 1}};
        matrix_generations[1] = {{0x5000, 2}};
    }
    constexpr uint32_t Task = 0x80180010u;
    hook_harness::store_graphics_task(memory(), Task, 0x23, 0x80100000u, 0x80700000u);
    const GraphicsTaskMetadata outside = graphics_task_metadata(rdram(), Task);
    EXPECT_TRUE(outside.matrix_generations.empty());
    EXPECT_FALSE(outside.matrix_generations_complete);
    ASSERT_EQ(outside.texture_scrolls.size(), 2u);
    EXPECT_TRUE(same(outside.texture_scrolls[0], records()[0]));
    EXPECT_TRUE(same(outside.texture_scrolls[1], records()[1]));
    EXPECT_TRUE(RE64::texture_scroll_ranges_valid(outside.texture_scrolls));

    hook_harness::store_graphics_task(memory(), Task, 0x23, 0x80100000u, banks.bank1);
    const GraphicsTaskMetadata in_bank = graphics_task_metadata(rdram(), Task);
    ASSERT_EQ(in_bank.matrix_generations.size(), 1u);
    EXPECT_EQ(in_bank.matrix_generations[0].address, 0x5000u);
    EXPECT_TRUE(in_bank.matrix_generations_complete);
    EXPECT_EQ(in_bank.texture_scrolls.size(), 2u);
}

} // namespace texture_scroll_hooks_test
