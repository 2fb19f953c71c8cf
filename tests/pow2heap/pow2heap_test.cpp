#include "pow2heap/pow2heap.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

// An aligned arena of the given size, filled with a pattern so that stale reads show up.
struct Arena {
    explicit Arena(std::size_t size) : storage(new std::byte[size + pow2heap::alignment]), size(size) {
        auto raw = reinterpret_cast<std::uintptr_t>(storage.get());
        base = storage.get() + (pow2heap::alignment - raw % pow2heap::alignment) % pow2heap::alignment;
        std::memset(base, 0xCD, size);
    }
    std::unique_ptr<std::byte[]> storage;
    std::byte* base;
    std::size_t size;
};

TEST(Pow2Heap, InitRefusesMisalignedOrTooSmallArenas) {
    Arena arena(4096);
    EXPECT_EQ(pow2heap::init(nullptr, 4096), nullptr);
    EXPECT_EQ(pow2heap::init(arena.base + 8, 4000), nullptr);
    EXPECT_EQ(pow2heap::init(arena.base, 64), nullptr);

    pow2heap::Heap* heap = pow2heap::init(arena.base, arena.size);
    ASSERT_NE(heap, nullptr);
    pow2heap::Diagnostics d = pow2heap::get_diagnostics(heap);
    EXPECT_GT(d.capacity, 0u);
    EXPECT_LE(d.capacity, arena.size);
    EXPECT_EQ(d.allocated, 0u);
    EXPECT_EQ(d.peak_allocated, 0u);
    EXPECT_TRUE(pow2heap::invariants_hold(heap));
    EXPECT_TRUE(pow2heap::verify_all_blocks(heap));
}

TEST(Pow2Heap, RequestSizesAtTheEdges) {
    Arena arena(1 << 20);
    pow2heap::Heap* heap = pow2heap::init(arena.base, arena.size);
    ASSERT_NE(heap, nullptr);
    std::size_t biggest = pow2heap::max_allocation(heap);
    EXPECT_GE(biggest, (1u << 19) - 64);

    struct Case {
        std::size_t amount;
        bool served;
        std::uint64_t oom_after;
    };
    const Case cases[] = {
        {0, false, 0},           // nothing asked, nothing counted
        {biggest + 1, false, 1}, // larger than any block can be
        {SIZE_MAX, false, 2},
        {biggest, true, 2},
        {1, true, 2},
    };
    for (const Case& c : cases) {
        void* block = pow2heap::allocate(heap, c.amount);
        EXPECT_EQ(block != nullptr, c.served) << c.amount;
        EXPECT_EQ(pow2heap::get_diagnostics(heap).oom_count, c.oom_after) << c.amount;
        EXPECT_TRUE(pow2heap::free(heap, block));
        EXPECT_TRUE(pow2heap::verify_all_blocks(heap));
    }
    EXPECT_EQ(pow2heap::get_diagnostics(heap).peak_request_size, SIZE_MAX);
}

TEST(Pow2Heap, RandomWorkloadKeepsBlocksAlignedDisjointAndIntact) {
    Arena arena(4 << 20);
    pow2heap::Heap* heap = pow2heap::init(arena.base, arena.size);
    ASSERT_NE(heap, nullptr);

    std::mt19937 rng(1234);
    std::map<std::byte*, std::pair<std::size_t, unsigned char>> live; // block -> (size, fill byte)
    std::size_t ooms = 0;
    for (int step = 0; step < 4000; ++step) {
        bool do_alloc = live.empty() || rng() % 100 < 55;
        if (do_alloc) {
            std::size_t amount = 1 + (rng() % 4 == 0 ? rng() % 200000 : rng() % 300);
            auto* block = static_cast<std::byte*>(pow2heap::allocate(heap, amount));
            if (block == nullptr) {
                ++ooms;
                continue;
            }
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % pow2heap::alignment, 0u);
            ASSERT_GE(block, arena.base);
            ASSERT_LE(block + amount, arena.base + arena.size);
            // No overlap with the live neighbours on either side.
            auto after = live.lower_bound(block);
            if (after != live.end()) {
                ASSERT_LE(block + amount, after->first);
            }
            if (after != live.begin()) {
                auto before = std::prev(after);
                ASSERT_LE(before->first + before->second.first, block);
            }
            auto fill = static_cast<unsigned char>(step);
            std::memset(block, fill, amount);
            live[block] = {amount, fill};
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            for (std::size_t i = 0; i < it->second.first; ++i) {
                ASSERT_EQ(static_cast<unsigned char>(it->first[i]), it->second.second) << "block content changed";
            }
            ASSERT_TRUE(pow2heap::free(heap, it->first));
            live.erase(it);
        }
        if (step % 50 == 0) {
            ASSERT_TRUE(pow2heap::verify_all_blocks(heap)) << "step " << step;
        }
    }
    EXPECT_EQ(pow2heap::get_diagnostics(heap).oom_count, ooms);
    for (auto& [block, info] : live) {
        ASSERT_TRUE(pow2heap::free(heap, block));
    }
    pow2heap::Diagnostics d = pow2heap::get_diagnostics(heap);
    EXPECT_EQ(d.allocated, 0u);
    EXPECT_GT(d.peak_allocated, 0u);
    EXPECT_TRUE(pow2heap::verify_all_blocks(heap));
    // Everything merged back: the largest block fits again.
    EXPECT_NE(pow2heap::allocate(heap, pow2heap::max_allocation(heap)), nullptr);
}

TEST(Pow2Heap, ExhaustionIsReportedAndFreeingRestoresEverything) {
    Arena arena(64 << 10);
    pow2heap::Heap* heap = pow2heap::init(arena.base, arena.size);
    ASSERT_NE(heap, nullptr);
    std::vector<void*> blocks;
    while (void* block = pow2heap::allocate(heap, 100)) {
        blocks.push_back(block);
    }
    pow2heap::Diagnostics full = pow2heap::get_diagnostics(heap);
    EXPECT_EQ(full.oom_count, 1u);
    EXPECT_GT(blocks.size(), 100u);
    EXPECT_EQ(full.peak_allocated, full.allocated);
    EXPECT_TRUE(pow2heap::verify_all_blocks(heap));

    // Free every other block first, so that merging happens on both sides afterwards.
    for (std::size_t i = 0; i < blocks.size(); i += 2) {
        ASSERT_TRUE(pow2heap::free(heap, blocks[i]));
    }
    EXPECT_TRUE(pow2heap::verify_all_blocks(heap));
    for (std::size_t i = 1; i < blocks.size(); i += 2) {
        ASSERT_TRUE(pow2heap::free(heap, blocks[i]));
    }
    EXPECT_EQ(pow2heap::get_diagnostics(heap).allocated, 0u);
    EXPECT_EQ(pow2heap::get_diagnostics(heap).peak_allocated, full.peak_allocated);
    EXPECT_TRUE(pow2heap::verify_all_blocks(heap));
    EXPECT_NE(pow2heap::allocate(heap, pow2heap::max_allocation(heap)), nullptr);
}

TEST(Pow2Heap, FreeRefusesPointersItDidNotHandOut) {
    Arena arena(64 << 10);
    pow2heap::Heap* heap = pow2heap::init(arena.base, arena.size);
    ASSERT_NE(heap, nullptr);
    auto* first = static_cast<std::byte*>(pow2heap::allocate(heap, 40));
    auto* second = static_cast<std::byte*>(pow2heap::allocate(heap, 40));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    pow2heap::Diagnostics before = pow2heap::get_diagnostics(heap);

    std::byte outside[64];
    struct Case {
        const char* name;
        void* pointer;
    };
    const Case cases[] = {
        {"below the arena", arena.base},
        {"outside the arena", outside},
        {"at the arena end", arena.base + arena.size},
        {"inside a block", first + 16},
        {"misaligned", first + 1},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(pow2heap::free(heap, c.pointer)) << c.name;
    }
    EXPECT_EQ(pow2heap::get_diagnostics(heap).allocated, before.allocated);

    EXPECT_TRUE(pow2heap::free(heap, nullptr));
    EXPECT_TRUE(pow2heap::free(heap, first));
    EXPECT_FALSE(pow2heap::free(heap, first)) << "double free";
    EXPECT_TRUE(pow2heap::verify_all_blocks(heap));
    EXPECT_TRUE(pow2heap::free(heap, second));
    EXPECT_EQ(pow2heap::get_diagnostics(heap).allocated, 0u);
}

TEST(Pow2Heap, InvariantCheckNoticesCorruptedBookkeeping) {
    Arena arena(64 << 10);
    pow2heap::Heap* heap = pow2heap::init(arena.base, arena.size);
    ASSERT_NE(heap, nullptr);
    ASSERT_NE(pow2heap::allocate(heap, 300), nullptr);
    ASSERT_TRUE(pow2heap::invariants_hold(heap));
    // The bookkeeping sits at the arena's start: scribble over it as a stray guest write would.
    std::memset(arena.base, 0xAB, 64);
    EXPECT_FALSE(pow2heap::invariants_hold(heap));
    EXPECT_FALSE(pow2heap::verify_all_blocks(heap));
}

} // namespace
