// Events and hooks with real guest contexts and guest memory: the order callbacks and hooks run in,
// the registers each one starts from and leaves behind, nesting, per-thread hook contexts, the
// result getters and the fatal paths (in child processes).
#include "guest_fixtures.hpp"
#include "opened_mods.hpp"
#include "registry_access.hpp"

#include "recomp/base_exports.hpp"
#include "recomp/mods/mod_events.hpp"
#include "recomp/mods/mod_hooks.hpp"
#include "recomp/mods/mod_registry.hpp"
#include "test_support/child_process.hpp"

#include "dazaredovir/error_handling.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <latch>
#include <semaphore>
#include <thread>

namespace {

using recomp::mods::ModRegistry;
using mods_test::add_mod;
using mods_test::fresh_context;
using mods_test::guest_memory;
using mods_test::guest_word;
using Access = recomp::mods::ModRegistryTestAccess;
using Strings = std::vector<std::string>;

constexpr uint32_t counter_address = 0x80100000;

// What the callbacks and hooks saw; they are plain function pointers.
Strings calls;
std::vector<recomp_context> seen;

bool same_context(const recomp_context& a, const recomp_context& b) {
    return std::memcmp(&a, &b, sizeof(recomp_context)) == 0;
}

// Records its name and registers, then leaves results behind in registers and in guest memory.
template <int N>
void noisy(uint8_t* rdram, recomp_context* ctx) {
    calls.push_back("noisy " + std::to_string(N));
    seen.push_back(*ctx);
    ctx->r2 = 1000 + N;
    ctx->f0.d = -N;
    ctx->r29 = 0xDEAD0000 + N;
    ctx->r4 += 7;
    uint32_t counter = guest_word(rdram, counter_address) + 1;
    std::memcpy(rdram + (counter_address & 0x1FFFFFFF), &counter, sizeof(counter));
}

// A registry whose three mods stand at load-order positions given by `order` (index -> position).
std::unique_ptr<ModRegistry> ordered_registry(const std::vector<size_t>& load_order) {
    auto registry = std::make_unique<ModRegistry>();
    for (size_t i = 0; i < load_order.size(); ++i) {
        add_mod(*registry, {.id = "mod" + std::to_string(i)});
    }
    Access::set_order(*registry, load_order);
    registry->rebuild_mod_order_lookup();
    return registry;
}

class EventsAndHooks : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        seen.clear();
        rdram_ = guest_memory();
        std::memset(rdram_ + (counter_address & 0x1FFFFFFF), 0, 4);
    }
    void TearDown() override {
        recomp::mods::reset_events();
        recomp::mods::reset_hooks();
    }
    uint8_t* rdram_ = nullptr;
};

TEST_F(EventsAndHooks, CallbacksRunInLoadOrderEachFromTheTriggersRegisters) {
    // Opened mods 0, 1, 2 stand at load-order positions 1, 2, 0.
    auto registry = ordered_registry({2, 0, 1});
    recomp::mods::setup_events(3);
    recomp::mods::register_event_callback(1, 1, &noisy<1>);
    recomp::mods::register_event_callback(1, 0, &noisy<0>);
    recomp::mods::register_event_callback(1, 2, &noisy<2>);
    recomp::mods::register_event_callback(2, 0, &noisy<9>);
    recomp::mods::finish_event_setup(*registry);

    recomp_context ctx = fresh_context();
    ctx.r2 = 5;
    ctx.r4 = 0x80200000;
    ctx.r29 = 0x801FFF00;
    ctx.f0.d = 2.5;
    const recomp_context before = ctx;
    recomp_trigger_event(rdram_, &ctx, 1);
    EXPECT_EQ(calls, (Strings{"noisy 2", "noisy 0", "noisy 1"}));
    ASSERT_EQ(seen.size(), 3u);
    for (const recomp_context& start : seen) {
        EXPECT_TRUE(same_context(start, before)) << "a callback saw another's registers";
    }
    EXPECT_TRUE(same_context(ctx, before)) << "the trigger's registers changed";
    EXPECT_EQ(guest_word(rdram_, counter_address), 3u) << "guest memory writes stay";

    calls.clear();
    recomp_trigger_event(rdram_, &ctx, 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(same_context(ctx, before));

    // A smaller table drops the lists above it; growing it again brings back none.
    recomp::mods::setup_events(2);
    recomp::mods::setup_events(3);
    recomp_trigger_event(rdram_, &ctx, 2);
    EXPECT_TRUE(calls.empty());
    recomp_trigger_event(rdram_, &ctx, 1);
    EXPECT_EQ(calls.size(), 3u) << "lists that stay keep their callbacks";
}

void nested_outer(uint8_t* rdram, recomp_context* ctx) {
    calls.push_back("outer before r4=" + std::to_string(ctx->r4));
    ctx->r4 = 44;
    recomp_trigger_event(rdram, ctx, 1);
    calls.push_back("outer after r4=" + std::to_string(ctx->r4));
}

void nested_inner(uint8_t*, recomp_context* ctx) {
    calls.push_back("inner r4=" + std::to_string(ctx->r4));
    ctx->r4 = 99;
}

TEST_F(EventsAndHooks, ACallbackMayTriggerAnotherEvent) {
    auto registry = ordered_registry({0});
    recomp::mods::setup_events(2);
    recomp::mods::register_event_callback(0, 0, &nested_outer);
    recomp::mods::register_event_callback(0, 0, &nested_inner);
    recomp::mods::register_event_callback(1, 0, &nested_inner);
    recomp::mods::finish_event_setup(*registry);
    recomp_context ctx = fresh_context();
    ctx.r4 = 4;
    recomp_trigger_event(rdram_, &ctx, 0);
    // Two callbacks of one mod may run in either order; both orders restore the registers.
    if (calls.front() == "inner r4=4") {
        EXPECT_EQ(calls, (Strings{"inner r4=4", "outer before r4=4", "inner r4=44", "outer after r4=44"}));
    } else {
        EXPECT_EQ(calls, (Strings{"outer before r4=4", "inner r4=44", "outer after r4=44", "inner r4=4"}));
    }
    EXPECT_EQ(ctx.r4, 4u);
}

template <int N>
void entry_hook(uint8_t*, recomp_context* ctx) {
    calls.push_back("entry " + std::to_string(N));
    ctx->r4 = 0; // arguments cannot be changed through registers
    ctx->r2 = 1;
}

template <int N>
void return_hook(uint8_t*, recomp_context* ctx) {
    calls.push_back("return " + std::to_string(N));
    ctx->r2 = 999; // neither the next hook nor the caller sees this
}

TEST_F(EventsAndHooks, EntryHooksRunInLoadOrderAndReturnHooksInReverse) {
    // Opened mods 0, 1, 2 at positions 2, 0, 1: position order is mod 1, mod 2, mod 0.
    auto registry = ordered_registry({1, 2, 0});
    recomp::mods::setup_hooks(2);
    recomp::mods::set_hook_type(1, true);
    for (size_t mod : {0, 2, 1}) {
        recomp::mods::register_hook(0, mod, mod == 0 ? &entry_hook<0> : mod == 1 ? &entry_hook<1> : &entry_hook<2>);
        recomp::mods::register_hook(1, mod, mod == 0 ? &return_hook<0> : mod == 1 ? &return_hook<1> : &return_hook<2>);
    }
    recomp::mods::finish_hook_setup(*registry);

    recomp_context ctx = fresh_context();
    ctx.r4 = 40;
    ctx.r2 = 20;
    const recomp_context before = ctx;
    recomp::mods::run_hook(rdram_, &ctx, 0);
    recomp::mods::run_hook(rdram_, &ctx, 1);
    EXPECT_EQ(calls, (Strings{"entry 1", "entry 2", "entry 0", "return 0", "return 2", "return 1"}));
    EXPECT_TRUE(same_context(ctx, before));
}

// Calls every getter from inside a return hook, after using r2 itself, and records the results.
void reading_hook(uint8_t* rdram, recomp_context* ctx) {
    ctx->r2 = 0x5555;
    using Getter = void (*)(uint8_t*, recomp_context*);
    const std::pair<const char*, Getter> getters[] = {
        {"s32", recomphook_get_return_s32}, {"u32", recomphook_get_return_u32}, {"ptr", recomphook_get_return_ptr},
        {"s16", recomphook_get_return_s16}, {"u16", recomphook_get_return_u16}, {"s8", recomphook_get_return_s8},
        {"u8", recomphook_get_return_u8},   {"s64", recomphook_get_return_s64}, {"u64", recomphook_get_return_u64},
        {"float", recomphook_get_return_float}, {"double", recomphook_get_return_double},
    };
    for (const auto& [name, getter] : getters) {
        recomp_context own = fresh_context();
        own.r2 = 0x1111;
        own.r3 = 0x2222;
        own.r4 = 0x4444;
        own.f0.u64 = 0x3333333333333333ull;
        own.f1.u64 = 0x6666666666666666ull;
        getter(rdram, &own);
        calls.push_back(name);
        seen.push_back(own);
    }
}

TEST_F(EventsAndHooks, GettersGiveTheHookedFunctionsResults) {
    auto registry = ordered_registry({0});
    recomp::mods::setup_hooks(1);
    recomp::mods::set_hook_type(0, true);
    recomp::mods::register_hook(0, 0, &reading_hook);
    recomp::mods::finish_hook_setup(*registry);

    struct Case {
        const char* getter;
        gpr r2;
        gpr r3;
    };
    const gpr minus_32767 = static_cast<gpr>(int64_t{-32767});
    for (uint8_t float_mode : {0, 1}) {
        SCOPED_TRACE(float_mode ? "FR set" : "FR clear");
        calls.clear();
        seen.clear();
        recomp_context ctx = fresh_context();
        ctx.mips3_float_mode = float_mode;
        ctx.r2 = minus_32767;                 // low 16 bits 0x8001
        ctx.r3 = 0x1234567880000000ull;       // low word 2^31
        ctx.f0.u64 = 0xC1E0000000000001ull;   // a double; its low word is also the single's bits
        ctx.f1.u64 = 0x7FA1234500000000ull;
        recomp::mods::run_hook(rdram_, &ctx, 0);
        ASSERT_EQ(seen.size(), 11u);
        const std::vector<Case> cases = {
            {"s32", minus_32767, 0x2222},
            {"u32", minus_32767, 0x2222},
            {"ptr", minus_32767, 0x2222},
            {"s16", minus_32767, 0x2222},
            {"u16", 32769, 0x2222},
            {"s8", 1, 0x2222},
            {"u8", 1, 0x2222},
            {"s64", minus_32767, 0xFFFFFFFF80000000ull},
            {"u64", minus_32767, 0xFFFFFFFF80000000ull},
            {"float", 0x1111, 0x2222},
            {"double", 0x1111, 0x2222},
        };
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].getter);
            ASSERT_EQ(calls[i], cases[i].getter);
            const recomp_context& own = seen[i];
            EXPECT_EQ(own.r2, cases[i].r2);
            EXPECT_EQ(own.r3, cases[i].r3);
            EXPECT_EQ(own.r4, 0x4444u) << "no other register changes";
            const std::string name = cases[i].getter;
            uint64_t f0 = name == "double" ? 0xC1E0000000000001ull
                          : name == "float" ? 0x3333333300000001ull
                                            : 0x3333333333333333ull;
            EXPECT_EQ(own.f0.u64, f0);
            EXPECT_EQ(own.f1.u64, name == "double" ? 0x7FA1234500000000ull : 0x6666666666666666ull);
        }
        EXPECT_EQ(ctx.r2, minus_32767) << "the hook's own r2 did not reach the caller";
    }
}

TEST_F(EventsAndHooks, GettersOutsideAnySlotGiveZero) {
    std::thread([] {
        recomp_context ctx = fresh_context();
        ctx.r2 = 77;
        ctx.f0.u64 = 0xFFFFFFFFFFFFFFFFull;
        recomphook_get_return_s32(nullptr, &ctx);
        recomphook_get_return_float(nullptr, &ctx);
        EXPECT_EQ(ctx.r2, 0u);
        EXPECT_EQ(ctx.f0.u32l, 0u);
        EXPECT_EQ(ctx.f0.fl, 0.0f);
    }).join();
}

// Each level records what the getter reports before and after running the next level's slot.
int nesting_depth = 0;
void nesting_hook(uint8_t* rdram, recomp_context* ctx) {
    recomp_context probe = fresh_context();
    recomphook_get_return_s32(rdram, &probe);
    const gpr outer = probe.r2;
    if (nesting_depth < 5) {
        ++nesting_depth;
        recomp_context inner = fresh_context();
        inner.r2 = outer + 1;
        recomp::mods::run_hook(rdram, &inner, 0);
    }
    recomphook_get_return_s32(rdram, &probe);
    calls.push_back(std::to_string(outer) + " " + std::to_string(probe.r2));
    ctx->r2 = 0;
}

TEST_F(EventsAndHooks, NestedSlotsEachSeeTheirOwnResults) {
    auto registry = ordered_registry({0});
    recomp::mods::setup_hooks(1);
    recomp::mods::set_hook_type(0, true);
    recomp::mods::register_hook(0, 0, &nesting_hook);
    recomp::mods::finish_hook_setup(*registry);
    nesting_depth = 0;
    // On a fresh thread the stack starts at its smallest, so five levels make it grow and move.
    std::thread([this] {
        recomp_context ctx = fresh_context();
        ctx.r2 = 10;
        recomp::mods::run_hook(rdram_, &ctx, 0);
        EXPECT_EQ(ctx.r2, 10u);
    }).join();
    EXPECT_EQ(calls, (Strings{"15 15", "14 14", "13 13", "12 12", "11 11", "10 10"}));
}

std::latch* both_in_slot = nullptr;
std::atomic<gpr> getter_answers[2];

// Both threads wait inside the slot until the other has entered its own, then read the getter.
void blocking_hook(uint8_t* rdram, recomp_context* ctx) {
    both_in_slot->arrive_and_wait();
    recomp_context own = fresh_context();
    recomphook_get_return_u32(rdram, &own);
    getter_answers[ctx->r2 - 100].store(own.r2);
}

TEST_F(EventsAndHooks, ThreadsBlockedInSlotsReadTheirOwnContexts) {
    auto registry = ordered_registry({0});
    recomp::mods::setup_hooks(1);
    recomp::mods::set_hook_type(0, true);
    recomp::mods::register_hook(0, 0, &blocking_hook);
    recomp::mods::finish_hook_setup(*registry);
    std::latch latch(2);
    both_in_slot = &latch;
    auto run = [this](gpr which) {
        recomp_context ctx = fresh_context();
        ctx.r2 = 100 + which;
        recomp::mods::run_hook(rdram_, &ctx, 0);
    };
    std::thread first(run, 0);
    std::thread second(run, 1);
    first.join();
    second.join();
    EXPECT_EQ(getter_answers[0].load(), 100u);
    EXPECT_EQ(getter_answers[1].load(), 101u);
}

void record_box(const char* text) {
    std::printf("box %s\n", text);
    std::fflush(stdout);
}

struct FatalCase {
    std::string name;
    std::function<void()> body;
    std::string out;
    std::string box;
    std::string function;
};

TEST_F(EventsAndHooks, OutOfRangeSlotsAndEventsEndTheProcess) {
    const std::vector<FatalCase> cases = {
        {"hook slot equal to the count",
         [this] {
             recomp::mods::setup_hooks(2);
             recomp_context ctx = fresh_context();
             recomp::mods::run_hook(rdram_, &ctx, 2);
         },
         "Hook slot 2 triggered, but only 2 hook slots have been registered!\n",
         "Encountered an error with loaded mods: hook slot out of bounds", "run_hook"},
        {"no hooks set up",
         [this] {
             recomp_context ctx = fresh_context();
             recomp::mods::run_hook(rdram_, &ctx, 0);
         },
         "Hook slot 0 triggered, but only 0 hook slots have been registered!\n",
         "Encountered an error with loaded mods: hook slot out of bounds", "run_hook"},
        {"event index equal to the count",
         [this] {
             recomp::mods::setup_events(2);
             recomp_context ctx = fresh_context();
             recomp_trigger_event(rdram_, &ctx, 2);
         },
         "Event 2 triggered, but only 2 events have been registered!\n",
         "Encountered an error with loaded mods: event index out of bounds", "recomp_trigger_event"},
        {"events reset",
         [this] {
             recomp::mods::setup_events(4);
             recomp::mods::reset_events();
             recomp_context ctx = fresh_context();
             recomp_trigger_event(rdram_, &ctx, 0xFFFFFFFF);
         },
         "Event 4294967295 triggered, but only 0 events have been registered!\n",
         "Encountered an error with loaded mods: event index out of bounds", "recomp_trigger_event"},
    };
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = dwg::test::run_in_child([&] {
            dazaredovir::error_handling::set_callbacks({record_box});
            c.body();
            std::printf("returned\n");
        });
        EXPECT_TRUE(child.exited);
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(child.out, c.out + "box " + c.box + "\n");
        const std::string exit_line = "Exiting with exit status '1'. Function " + c.function + ", at file ";
        EXPECT_EQ(child.err.rfind(c.box + "\n" + exit_line, 0), 0u) << child.err;
    }
}

} // namespace
