// The hooks that stamp allocation generations from the game's pool routines and effect births: what
// they read from guest memory, the interval each stamps, and every refusal, which throws before the
// table is touched.

#include <gtest/gtest.h>

#include "enhancements/allocation_hooks.hpp"
#include "enhancements/texture_scroll_hooks.hpp"
#include "guest_memory.hpp"

#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace allocation_hooks_test {

using dwg::AllocationGenerations;
using Interval = AllocationGenerations::Interval;
namespace enh = dwg::enhancements;

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }

// The process-wide table, read or set under its mutex.
AllocationGenerations table() {
    std::lock_guard lock(enh::allocation_generations_mutex);
    return enh::allocation_generations;
}

void set_table(AllocationGenerations replacement) {
    std::lock_guard lock(enh::allocation_generations_mutex);
    enh::allocation_generations = std::move(replacement);
}

struct Snapshot {
    uint64_t last_generation;
    std::vector<Interval> intervals;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot() {
    const AllocationGenerations now = table();
    return {now.last_generation(), now.intervals()};
}

uint64_t generation_at(uint32_t offset) { return table().generation_at(offset); }

// A pool slot record: word +0 the memory's guest address, word +4 its capacity.
void put_slot(uint32_t slot, uint32_t base, uint32_t capacity) {
    memory().store_word(slot, base);
    memory().store_word(slot + 4, capacity);
}

class AllocationHooks : public testing::Test {
protected:
    void SetUp() override {
        memory().clear();
        set_table(AllocationGenerations());
        enh::set_interval_trim(nullptr);
    }
    // The texture scrolls' trim is the program's own, and a fresh table: later tests in the process
    // rely on both (an exhausted counter left behind refuses every later stamp).
    void TearDown() override {
        set_table(AllocationGenerations());
        enh::set_interval_trim(&enh::trim_texture_scrolls);
    }

    uint8_t* rdram() { return memory().rdram(); }
};

TEST_F(AllocationHooks, AnAssignedSlotGetsANewLifetimeAndAClearedOneLosesIt) {
    put_slot(0x80100000, 0x80200000, 0x100);
    put_slot(0xA0100010, 0xA0200100, 0x80); // KSEG1 record and memory
    dwg_record_allocation(rdram(), 0x80100000, 0x40, 1);
    dwg_record_allocation(rdram(), 0xA0100010, 0x80, 1);
    EXPECT_EQ(table().intervals(), (std::vector<Interval>{{0x200000, 0x200040, 1}, {0x200100, 0x200180, 2}}));
    EXPECT_EQ(dwg_effect_generation(0x80200000), 1u);
    EXPECT_EQ(dwg_effect_generation(0xA020003C), 1u);
    EXPECT_EQ(dwg_effect_generation(0x80200040), 0u) << "only the size asked for, not the whole capacity";
    EXPECT_EQ(dwg_effect_generation(0x8020017C), 2u);

    // Assigned again: a number it never had.
    dwg_record_allocation(rdram(), 0x80100000, 0x20, 1);
    EXPECT_EQ(generation_at(0x200000), 3u);
    EXPECT_EQ(generation_at(0x200020), 1u) << "the rest of the earlier lifetime stays";

    // The clear takes the slot's whole capacity and spends no number.
    dwg_record_release(rdram(), 0x80100000);
    EXPECT_EQ(table().intervals(), (std::vector<Interval>{{0x200100, 0x200180, 2}}));
    EXPECT_EQ(table().last_generation(), 3u);

    // An effect slot born again gets a new lifetime over its bytes.
    dwg_record_effect_birth(0x80300000, 0x54);
    dwg_record_effect_birth(0x80300000, 0x54);
    EXPECT_EQ(dwg_effect_generation(0x80300050), 5u);
    EXPECT_EQ(generation_at(0x300053), 5u);
    EXPECT_EQ(generation_at(0x300054), 0u);
}

TEST_F(AllocationHooks, OnlyATakenSlotIsReadAndASizeOfZeroIsCheckedThenIgnored) {
    // Taken other than 1: the pool found no slot, and nothing is read, not even a bad slot.
    for (uint32_t taken : {0u, 2u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(taken);
        EXPECT_NO_THROW(dwg_record_allocation(rdram(), 0x00000003, 0x40, taken));
        EXPECT_NO_THROW(dwg_record_allocation(nullptr, 0x80100000, 0x40, taken));
    }
    // Size 0 is checked first, then stamps nothing.
    put_slot(0x80100000, 0x80200000, 0);
    dwg_record_allocation(rdram(), 0x80100000, 0, 1);
    EXPECT_THROW(dwg_record_allocation(rdram(), 0x80100002, 0, 1), std::runtime_error);
    put_slot(0x80100010, 0x00200000, 0);
    EXPECT_THROW(dwg_record_allocation(rdram(), 0x80100010, 0, 1), std::runtime_error);
    // A release of an empty slot is checked, then changes nothing.
    dwg_record_release(rdram(), 0x80100000);
    EXPECT_EQ(snapshot(), (Snapshot{0, {}}));
}

TEST_F(AllocationHooks, TheLastAcceptedPlacesAtTheTopOfRdram) {
    put_slot(0x807FFFEC, 0x807FFF00, 0x100);
    dwg_record_allocation(rdram(), 0x807FFFEC, 0x100, 1);
    EXPECT_EQ(generation_at(0x7FFFFF), 1u);
    dwg_record_effect_birth(0x807FFFFC, 4);
    EXPECT_EQ(dwg_effect_generation(0x807FFFFC), 2u);
    dwg_record_release(rdram(), 0x807FFFEC);
    EXPECT_EQ(generation_at(0x7FFF00), 0u);
    EXPECT_EQ(dwg_effect_generation(0x807FFFFC), 0u);
}

// One refused call: the guest memory it finds, the call, and the message it must throw.
struct Refusal {
    const char* name;
    std::function<void(uint8_t*)> call;
    const char* message;
};

TEST_F(AllocationHooks, EachRefusalThrowsItsMessageAndLeavesTheTableAsItWas) {
    // Slot records at the places the cases name, each with usable memory unless a case says not.
    const uint32_t good_slot = 0x80100000;
    const auto slot_cases = [](const char* hook, auto call, const char* message) {
        return std::vector<Refusal>{
            {hook, [=](uint8_t* r) { call(r, 0x00100000u); }, message},           // KUSEG
            {hook, [=](uint8_t* r) { call(r, 0xC0100000u); }, message},           // KSEG2
            {hook, [=](uint8_t* r) { call(r, 0x80100002u); }, message},           // not word aligned
            {hook, [=](uint8_t* r) { call(r, 0x807FFFF0u); }, message},           // record past 0x7FFFEC
            {hook, [=](uint8_t* r) { call(r, 0xFFFFFFFCu); }, message},
        };
    };
    std::vector<Refusal> cases = slot_cases(
        "allocation slot", [](uint8_t* r, uint32_t slot) { dwg_record_allocation(r, slot, 0x10, 1); },
        "Invalid native allocation slot");
    for (const Refusal& refusal : slot_cases(
             "release slot", [](uint8_t* r, uint32_t slot) { dwg_record_release(r, slot); },
             "Invalid native release slot")) {
        cases.push_back(refusal);
    }
    const auto allocation = [=](uint32_t base, uint32_t capacity, uint32_t size) {
        return [=](uint8_t* r) {
            put_slot(good_slot, base, capacity);
            dwg_record_allocation(r, good_slot, size, 1);
        };
    };
    const auto release = [=](uint32_t base, uint32_t capacity) {
        return [=](uint8_t* r) {
            put_slot(good_slot, base, capacity);
            dwg_record_release(r, good_slot);
        };
    };
    const char* size = "Invalid native allocation size";
    const char* extent = "Invalid native release extent";
    const char* birth = "Invalid native effect slot birth";
    const char* owner = "Invalid native effect owner";
    const auto effect_birth = [](uint32_t address, uint32_t bytes) {
        return [=](uint8_t*) { dwg_record_effect_birth(address, bytes); };
    };
    const auto effect_owner = [](uint32_t address) { return [=](uint8_t*) { (void)dwg_effect_generation(address); }; };
    const Refusal more[] = {
        {"memory in KUSEG", allocation(0x00200000, 0x100, 0x10), size},
        {"memory in KSEG2", allocation(0xC0200000, 0x100, 0x10), size},
        {"more than 8 MiB", allocation(0x80000000, 0xFFFFFFFF, 0x800001), size},
        {"memory running past 8 MiB", allocation(0x807FFF00, 0x200, 0x101), size},
        {"a size above the capacity", allocation(0x80200000, 0x3F, 0x40), size},
        {"released memory in KUSEG", release(0x00200000, 0x100), extent},
        {"a capacity above 8 MiB", release(0x80000000, 0x800001), extent},
        {"released memory running past 8 MiB", release(0x807FFF00, 0x101), extent},
        {"an effect of no bytes", effect_birth(0x80300000, 0), birth},
        {"an effect above 8 MiB", effect_birth(0x80000000, 0x800001), birth},
        {"an effect in KUSEG", effect_birth(0x00300000, 0x54), birth},
        {"an effect in KSEG2", effect_birth(0xC0300000, 0x54), birth},
        {"an effect not word aligned", effect_birth(0x80300002, 0x54), birth},
        {"an effect running past 8 MiB", effect_birth(0x807FFFFC, 8), birth},
        {"an owner in KUSEG", effect_owner(0x00300000), owner},
        {"an owner in KSEG2", effect_owner(0xC0300000), owner},
        {"an owner not word aligned", effect_owner(0x80300002), owner},
        {"an owner at 8 MiB", effect_owner(0x80800000), owner},
    };
    cases.insert(cases.end(), std::begin(more), std::end(more));

    for (const Refusal& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        memory().clear();
        set_table(AllocationGenerations(9, {{0x0, 0x800000, 9}}));
        int trims = 0;
        static int* trim_count;
        trim_count = &trims;
        enh::set_interval_trim([](uint32_t, uint32_t) { ++*trim_count; });
        try {
            refusal.call(memory().rdram());
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& error) {
            EXPECT_EQ(typeid(error), typeid(std::runtime_error));
            EXPECT_STREQ(error.what(), refusal.message);
        }
        EXPECT_EQ(snapshot(), (Snapshot{9, {{0x0, 0x800000, 9}}}));
        EXPECT_EQ(trims, 0);
    }
}

TEST_F(AllocationHooks, AnExhaustedCounterStopsEveryStampThatNeedsANumber) {
    set_table(AllocationGenerations(AllocationGenerations::exhausted, {{0x200000, 0x200100, 4}}));
    put_slot(0x80100000, 0x80200000, 0x100);
    const auto expect_exhausted = [](const std::function<void()>& call) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const std::overflow_error& error) {
            EXPECT_STREQ(error.what(), "Allocation generation exhausted");
        }
        EXPECT_EQ(snapshot(), (Snapshot{AllocationGenerations::exhausted, {{0x200000, 0x200100, 4}}}));
    };
    expect_exhausted([&] { dwg_record_allocation(rdram(), 0x80100000, 0x10, 1); });
    expect_exhausted([] { dwg_record_effect_birth(0x80300000, 0x54); });
    dwg_record_release(rdram(), 0x80100000);
    EXPECT_EQ(snapshot(), (Snapshot{AllocationGenerations::exhausted, {}}));
}

// What the trim saw: the interval, the table at that moment, and whether another thread could take
// the mutex then.
struct TrimCall {
    uint32_t begin, end;
    uint64_t generation_at_begin;
    bool mutex_free;
    bool operator==(const TrimCall&) const = default;
};
std::vector<TrimCall> trim_calls;

void record_trim(uint32_t begin, uint32_t end) {
    bool free = false;
    std::thread([&] {
        free = enh::allocation_generations_mutex.try_lock();
        if (free) enh::allocation_generations_mutex.unlock();
    }).join();
    // Inside the critical section: the table is read as the hooks left it.
    trim_calls.push_back({begin, end, enh::allocation_generations.generation_at(begin), free});
}

TEST_F(AllocationHooks, EachStampTrimsItsIntervalInsideTheSameCriticalSection) {
    trim_calls.clear();
    enh::set_interval_trim(record_trim);
    put_slot(0x80100000, 0x80200000, 0x100);
    dwg_record_allocation(rdram(), 0x80100000, 0x40, 1);
    dwg_record_effect_birth(0x80300000, 0x54);
    dwg_record_release(rdram(), 0x80100000);
    dwg_record_allocation(rdram(), 0x80100000, 0x40, 0); // not taken: no stamp
    (void)dwg_effect_generation(0x80300000);             // a lookup trims nothing
    EXPECT_EQ(trim_calls, (std::vector<TrimCall>{{0x200000, 0x200040, 1, false},
                                                 {0x300000, 0x300054, 2, false},
                                                 {0x200000, 0x200100, 0, false}}));
}

} // namespace allocation_hooks_test
