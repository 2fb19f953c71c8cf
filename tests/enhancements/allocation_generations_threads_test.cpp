// The allocation generations shared between a guest thread that stamps them and the threads that
// read them (graphics task metadata, save-state copies): every lookup and copy sees a whole table.

#include <gtest/gtest.h>

#include "enhancements/allocation_hooks.hpp"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace allocation_generations_threads_test {

using dwg::AllocationGenerations;
namespace enh = dwg::enhancements;

constexpr uint32_t slots = 64;
constexpr uint32_t slot_records = 0x80100000u; // 8 bytes each
constexpr uint32_t slot_memory = 0x80200000u;  // 0x100 bytes each
constexpr uint32_t effects = 0x80300000u;      // 0x54 bytes each

void store_word(std::vector<uint8_t>& rdram, uint32_t address, uint32_t value) {
    std::memcpy(rdram.data() + (address & 0x1FFFFFFFu), &value, sizeof value);
}

TEST(AllocationGenerationsThreads, StampsOnOneThreadWhileAnotherLooksUpAndCopies) {
    std::vector<uint8_t> rdram(AllocationGenerations::rdram_size);
    for (uint32_t i = 0; i < slots; ++i) {
        store_word(rdram, slot_records + 8 * i, slot_memory + 0x100 * i);
        store_word(rdram, slot_records + 8 * i + 4, 0x100);
    }
    {
        std::lock_guard lock(enh::allocation_generations_mutex);
        enh::allocation_generations = AllocationGenerations();
    }
    constexpr uint32_t rounds = 4000;
    std::atomic<bool> stamping{true};

    std::thread guest([&] {
        for (uint32_t round = 0; round < rounds; ++round) {
            const uint32_t slot = slot_records + 8 * (round % slots);
            dwg_record_allocation(rdram.data(), slot, 0x20 + round % 0xE0, 1);
            dwg_record_effect_birth(effects + 0x54 * (round % slots), 0x54);
            if (round % 3 == 0) dwg_record_release(rdram.data(), slot);
        }
        stamping.store(false);
    });

    // Reader: lookups and whole copies until the stamping ends (and at least once after it).
    uint64_t last_seen = 0;
    uint64_t copies = 0;
    bool more = true;
    while (more) {
        more = stamping.load();
        for (uint32_t i = 0; i < slots; i += 7) {
            const uint64_t generation = dwg_effect_generation(effects + 0x54 * i);
            ASSERT_LE(generation, 2ull * rounds);
        }
        AllocationGenerations copy;
        {
            std::lock_guard lock(enh::allocation_generations_mutex);
            copy = enh::allocation_generations;
        }
        ++copies;
        ASSERT_NO_THROW(copy.validate());
        ASSERT_GE(copy.last_generation(), last_seen) << "numbers only grow";
        last_seen = copy.last_generation();
    }
    guest.join();
    EXPECT_EQ(last_seen, 2ull * rounds) << "the last copy, taken after the stamping ended, holds every number";
    EXPECT_GE(copies, 1u);
}

} // namespace allocation_generations_threads_test
