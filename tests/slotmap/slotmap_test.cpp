#include "slotmap/slotmap.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using slotmap::Key;
using slotmap::SlotMap;

constexpr Key tag_bit_30 = 1u << 30;
constexpr Key tag_bit_31 = 1u << 31;

std::vector<Key> visited_keys(const SlotMap<int>& map) {
    std::vector<Key> keys;
    map.for_each([&](Key key, const int&) { keys.push_back(key); });
    return keys;
}

TEST(SlotMap, KeyLayoutOfFreshMap) {
    SlotMap<std::string> map;
    const Key first = map.emplace("root");
    EXPECT_EQ(first, 1'048'576u);
    EXPECT_EQ(slotmap::key_slot(first), 0u);
    EXPECT_EQ(slotmap::key_block(first), 0u);
    EXPECT_EQ(slotmap::key_generation(first), 1u);
    EXPECT_EQ(slotmap::key_tags(first), 0u);
    const Key second = map.emplace("first resource");
    EXPECT_EQ(second, (1u << 20) + 1);
    EXPECT_EQ(second | tag_bit_30, (1u << 30) + (1u << 20) + 1);
    EXPECT_EQ(*map.find(second | tag_bit_30), "first resource");
    EXPECT_EQ(map.block_count(), 1u);
}

TEST(SlotMap, The4097thInsertOpensBlockOneWithoutMovingBlockZero) {
    SlotMap<std::uint64_t> map;
    std::vector<Key> keys;
    std::vector<const std::uint64_t*> addresses;
    for (std::uint64_t i = 0; i < 4096; ++i) {
        keys.push_back(map.insert(i));
        addresses.push_back(map.find(keys.back()));
    }
    EXPECT_EQ(map.block_count(), 1u);
    EXPECT_EQ(slotmap::key_block(keys.back()), 0u);
    EXPECT_EQ(slotmap::key_slot(keys.back()), 4095u);

    const Key opener = map.insert(4096);
    EXPECT_EQ(map.block_count(), 2u);
    EXPECT_EQ(slotmap::key_block(opener), 1u);
    EXPECT_EQ(slotmap::key_slot(opener), 0u);
    EXPECT_EQ(slotmap::key_generation(opener), 1u);
    EXPECT_EQ(opener, (1u << 20) | 4096u);
    for (std::size_t i = 0; i < keys.size(); i += 511) {
        SCOPED_TRACE(i);
        EXPECT_EQ(map.find(keys[i]), addresses[i]);
        EXPECT_EQ(*addresses[i], i);
    }
}

TEST(SlotMap, GenerationWrapsFrom1023To1) {
    // With 66 slots cycling through the free queue, every insert reuses the oldest one, so slot 0
    // comes back every 66th insert, one generation further on each time.
    SlotMap<int> map;
    std::vector<Key> keys;
    for (int i = 0; i < 66; ++i) {
        keys.push_back(map.insert(i));
    }
    for (Key key : keys) {
        ASSERT_TRUE(map.erase(key));
    }
    std::map<int, Key> slot0_key_after_erasures; // erasures of slot 0 so far -> key it comes back with
    int erasures = 1;
    for (int step = 0; erasures <= 1024; ++step) {
        const Key key = map.insert(step);
        if (slotmap::key_index(key) == 0) {
            slot0_key_after_erasures[erasures] = key;
            ++erasures;
        }
        ASSERT_TRUE(map.erase(key));
    }
    struct Row {
        int erasures;
        std::uint32_t generation;
    };
    const Row rows[] = {{1, 2}, {2, 3}, {1021, 1022}, {1022, 1023}, {1023, 1}, {1024, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.erasures);
        const Key key = slot0_key_after_erasures.at(row.erasures);
        EXPECT_EQ(slotmap::key_generation(key), row.generation);
        EXPECT_EQ(slotmap::key_index(key), 0u);
    }
}

TEST(SlotMap, KeysThatNameNothingResolveToNothing) {
    SlotMap<int> map;
    const Key a = map.insert(10);
    const Key b = map.insert(20);
    const Key c = map.insert(30);
    ASSERT_TRUE(map.erase(b));
    struct Case {
        const char* name;
        Key key;
    };
    const Case cases[] = {
        {"block that does not exist", slotmap::make_key(4096, 1)},
        {"last block, never opened", slotmap::make_key(slotmap::capacity - 1, 1)},
        {"slot above the highest handed out", slotmap::make_key(3, 1)},
        {"generation 0", slotmap::make_key(0, 0)},
        {"generation 0 with tags", slotmap::make_key(2, 0) | tag_bit_30},
        {"erased item", b},
        {"erased item, tagged", b | tag_bit_31},
        {"free slot at its current generation", slotmap::make_key(slotmap::key_index(b), 2)},
        {"later generation", slotmap::make_key(0, 2)},
        {"no key", slotmap::no_key},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(map.find(c.key), nullptr);
        EXPECT_FALSE(map.contains(c.key));
        EXPECT_FALSE(map.erase(c.key));
        EXPECT_EQ(map.size(), 2u);
    }
    EXPECT_EQ(*map.find(a | tag_bit_30 | tag_bit_31), 10);
    EXPECT_EQ(*map.find(c), 30);
    EXPECT_EQ(visited_keys(map), (std::vector<Key>{a, c}));
}

TEST(SlotMap, FreedSlotsAreReusedOldestFirstOnlyPastSixtyFourWaiting) {
    SlotMap<int> map;
    std::vector<Key> keys;
    for (int i = 0; i < 100; ++i) {
        keys.push_back(map.insert(i));
    }
    // Free slots 10..73: 64 waiting is not enough, the next insert takes never-used slot 100.
    for (int i = 10; i < 74; ++i) {
        ASSERT_TRUE(map.erase(keys[i]));
    }
    EXPECT_EQ(slotmap::key_index(map.insert(100)), 100u);
    // A 65th waiting slot: now the oldest freed slot (10) comes back, one generation on.
    ASSERT_TRUE(map.erase(keys[5]));
    const Key reused = map.insert(101);
    EXPECT_EQ(slotmap::key_index(reused), 10u);
    EXPECT_EQ(slotmap::key_generation(reused), 2u);
    EXPECT_FALSE(map.contains(keys[10]));
    EXPECT_EQ(*map.find(reused), 101);
    // Back to 64 waiting: never-used slots again.
    EXPECT_EQ(slotmap::key_index(map.insert(102)), 101u);
}

// An item that records its destruction, and may erase another item of its map when it goes.
struct Tracked {
    Tracked(std::vector<std::string>* log, std::string name, SlotMap<Tracked>* map = nullptr, Key child = 0)
        : log(log), name(std::move(name)), map(map), child(child) {}
    ~Tracked() {
        log->push_back(name);
        if (map != nullptr) {
            map->erase(child);
        }
    }
    std::vector<std::string>* log;
    std::string name;
    SlotMap<Tracked>* map;
    Key child;
};

TEST(SlotMap, ClearDestroysInSlotOrderAndDestructorsMayEraseOthers) {
    std::vector<std::string> log;
    SlotMap<Tracked> map;
    const Key a = map.emplace(&log, "a");
    const Key b = map.emplace(&log, "b");
    const Key parent = map.emplace(&log, "parent");
    const Key child = map.emplace(&log, "child");
    const Key e = map.emplace(&log, "e");
    // The parent takes its child with it, as an element does with its children.
    map.find(parent)->map = &map;
    map.find(parent)->child = child;
    ASSERT_TRUE(map.erase(b));
    EXPECT_EQ(log, (std::vector<std::string>{"b"}));
    log.clear();

    map.clear();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "parent", "child", "e"}));
    EXPECT_TRUE(map.empty());
    for (Key key : {a, b, parent, child, e}) {
        EXPECT_FALSE(map.contains(key));
    }
    // The map still works after clearing, and old keys stay stale.
    const Key fresh = map.emplace(&log, "fresh");
    EXPECT_EQ(map.find(fresh)->name, "fresh");
    EXPECT_EQ(slotmap::key_index(fresh), 5u) << "5 waiting is not enough to reuse a freed slot";
}

TEST(SlotMap, DestroyingTheMapDestroysRemainingItemsInSlotOrder) {
    std::vector<std::string> log;
    {
        SlotMap<Tracked> map;
        std::vector<Key> keys;
        for (const char* name : {"s0", "s1", "s2", "s3"}) {
            keys.push_back(map.emplace(&log, name));
        }
        ASSERT_TRUE(map.erase(keys[1]));
        // s0 takes s3 with it before s3's turn comes.
        map.find(keys[0])->map = &map;
        map.find(keys[0])->child = keys[3];
    }
    EXPECT_EQ(log, (std::vector<std::string>{"s1", "s0", "s3", "s2"}));
}

struct ThrowsOnNegative {
    explicit ThrowsOnNegative(int value) : value(value) {
        if (value < 0) {
            throw std::invalid_argument("negative");
        }
    }
    int value;
};

TEST(SlotMap, AThrowingConstructorChangesNothing) {
    SlotMap<ThrowsOnNegative> map;
    std::vector<Key> keys;
    for (int i = 0; i < 4096; ++i) {
        keys.push_back(map.emplace(i));
    }
    // Into a new block and into a reused slot alike.
    EXPECT_THROW(map.emplace(-1), std::invalid_argument);
    EXPECT_EQ(map.size(), 4096u);
    EXPECT_FALSE(map.contains(slotmap::make_key(4096, 1)));
    EXPECT_EQ(map.emplace(7), slotmap::make_key(4096, 1));

    for (int i = 0; i < 65; ++i) {
        ASSERT_TRUE(map.erase(keys[i]));
    }
    EXPECT_THROW(map.emplace(-1), std::invalid_argument);
    EXPECT_EQ(map.size(), 4097u - 65u);
    EXPECT_EQ(map.emplace(8), slotmap::make_key(0, 2)) << "the oldest freed slot is still first in line";
}

// The randomised workload against a model of what the map promises: per-slot generations, the free
// queue and the live items with their addresses.
struct Model {
    struct Live {
        int value;
        const int* address;
    };
    std::vector<std::uint32_t> generation; // of every slot handed out so far
    std::deque<std::uint32_t> waiting;
    std::map<std::uint32_t, Live> live; // by index, so in slot order

    std::uint32_t next_index() const {
        return waiting.size() > slotmap::reuse_after_waiting ? waiting.front()
                                                              : static_cast<std::uint32_t>(generation.size());
    }
    bool resolves(Key key) const {
        const std::uint32_t index = slotmap::key_index(key);
        return key != slotmap::no_key && live.count(index) != 0 && generation[index] == slotmap::key_generation(key);
    }
};

TEST(SlotMap, RandomWorkloadMatchesTheModel) {
    SlotMap<int> map;
    Model model;
    std::vector<Key> retired; // keys of erased items
    std::mt19937 rng(147);
    const Key tag_choices[] = {0, tag_bit_30, tag_bit_31, tag_bit_30 | tag_bit_31};
    auto random_tags = [&] { return tag_choices[rng() % 4]; };
    auto random_live = [&] {
        auto it = model.live.begin();
        std::advance(it, rng() % model.live.size());
        return it;
    };
    int reused = 0;
    int refused_stale = 0;

    for (int step = 0; step < 8000; ++step) {
        // Grow past the first block, then shrink with heavy slot reuse.
        const unsigned insert_percent = step < 4600 ? 92 : 35;
        const unsigned action = rng() % 100;
        if (model.live.empty() || action < insert_percent) {
            const std::uint32_t expected_index = model.next_index();
            const Key key = map.insert(step);
            ASSERT_EQ(slotmap::key_index(key), expected_index) << "step " << step;
            if (expected_index == model.generation.size()) {
                model.generation.push_back(slotmap::first_generation);
            } else {
                model.waiting.pop_front();
                ++reused;
            }
            ASSERT_EQ(key, slotmap::make_key(expected_index, model.generation[expected_index])) << "step " << step;
            model.live[expected_index] = {step, map.find(key)};
        } else if (action < insert_percent + (100 - insert_percent) / 2) {
            const auto it = random_live();
            const Key key = slotmap::make_key(it->first, model.generation[it->first]);
            ASSERT_TRUE(map.erase(key | random_tags())) << "step " << step;
            model.generation[it->first] = slotmap::next_generation(model.generation[it->first]);
            model.waiting.push_back(it->first);
            model.live.erase(it);
            retired.push_back(key);
        } else if (!retired.empty()) {
            const Key stale = retired[rng() % retired.size()] | random_tags();
            const bool expected = model.resolves(stale);
            ASSERT_EQ(map.find(stale) != nullptr, expected) << "step " << step;
            ASSERT_EQ(map.erase(stale), expected) << "step " << step;
            refused_stale += expected ? 0 : 1;
            if (expected) { // a generation came round again: the key names the slot's new item
                const std::uint32_t index = slotmap::key_index(stale);
                model.generation[index] = slotmap::next_generation(model.generation[index]);
                model.waiting.push_back(index);
                model.live.erase(index);
            }
        }
        ASSERT_EQ(map.size(), model.live.size());

        if (step % 500 == 499 || step == 7999) {
            SCOPED_TRACE("check at step " + std::to_string(step));
            std::vector<Key> expected_keys;
            for (const auto& [index, item] : model.live) {
                const Key key = slotmap::make_key(index, model.generation[index]);
                expected_keys.push_back(key);
                ASSERT_EQ(map.find(key | random_tags()), item.address) << "item moved";
                ASSERT_EQ(*item.address, item.value);
            }
            ASSERT_EQ(visited_keys(map), expected_keys);
        }
    }
    EXPECT_GE(map.block_count(), 2u) << "the workload should outgrow one block";
    EXPECT_GT(reused, 1000);
    EXPECT_GT(refused_stale, 500);
}

TEST(SlotMap, AFullMapRefusesInsertsAndChangesNothing) {
    SlotMap<std::uint8_t> map;
    Key last = 0;
    for (std::uint32_t i = 0; i < slotmap::capacity; ++i) {
        last = map.insert(static_cast<std::uint8_t>(i));
    }
    ASSERT_EQ(map.size(), slotmap::capacity);
    EXPECT_EQ(map.block_count(), slotmap::max_blocks);
    EXPECT_EQ(slotmap::key_block(last), 255u);
    EXPECT_EQ(slotmap::key_slot(last), 4095u);
    const std::uint8_t* last_address = map.find(last);

    EXPECT_THROW(map.insert(1), std::length_error);
    EXPECT_EQ(map.size(), slotmap::capacity);
    EXPECT_EQ(map.find(last), last_address);
    EXPECT_EQ(*map.find(slotmap::make_key(0, 1)), 0);

    // With every slot used once, a freed slot comes back even though fewer than 65 wait. Cycling the
    // last slot to its final generation gives the key 0x3FFFFFFF: resolved, except as all ones.
    Key key = last;
    for (std::uint32_t generation = 2; generation <= slotmap::last_generation; ++generation) {
        ASSERT_TRUE(map.erase(key));
        key = map.insert(42);
        ASSERT_EQ(slotmap::key_index(key), slotmap::capacity - 1);
        ASSERT_EQ(slotmap::key_generation(key), generation);
    }
    EXPECT_EQ(key, 0x3FFFFFFFu);
    EXPECT_EQ(*map.find(key | tag_bit_30), 42);
    EXPECT_EQ(map.find(slotmap::no_key), nullptr);
    EXPECT_FALSE(map.erase(slotmap::no_key));
    EXPECT_THROW(map.insert(1), std::length_error);
    EXPECT_EQ(map.size(), slotmap::capacity);
}

} // namespace
