// Running hooks and triggering events allocate nothing once a thread's hook stack has grown:
// every operator new of the program is counted, per thread.
#include "guest_fixtures.hpp"
#include "opened_mods.hpp"
#include "registry_access.hpp"

#include "recomp/mods/mod_events.hpp"
#include "recomp/mods/mod_hooks.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {

thread_local size_t allocations = 0;

void* counted_allocation(std::size_t size, std::size_t alignment) {
    ++allocations;
    void* block = alignment <= alignof(std::max_align_t)
                      ? std::malloc(size == 0 ? 1 : size)
                      : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

} // namespace

void* operator new(std::size_t size) {
    return counted_allocation(size, alignof(std::max_align_t));
}
void* operator new[](std::size_t size) {
    return counted_allocation(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return counted_allocation(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return counted_allocation(size, static_cast<std::size_t>(alignment));
}
// The nothrow forms too (std::stable_sort's temporary buffer uses them), so every delete meets a
// block from this malloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_allocation(size, alignof(std::max_align_t));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_allocation(size, alignof(std::max_align_t));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return counted_allocation(size, static_cast<std::size_t>(alignment));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return counted_allocation(size, static_cast<std::size_t>(alignment));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}

namespace {

using mods_test::fresh_context;

void quiet(uint8_t*, recomp_context* ctx) {
    ctx->r2 += 1;
}

void nesting(uint8_t* rdram, recomp_context* ctx) {
    recomp::mods::run_hook(rdram, ctx, 1);
    recomp_trigger_event(rdram, ctx, 0);
}

TEST(SteadyState, RunningHooksAndTriggeringEventsAllocatesNothing) {
    recomp::mods::ModRegistry registry;
    for (const char* id : {"a", "b", "c"}) {
        mods_test::add_mod(registry, {.id = id});
    }
    registry.rebuild_mod_order_lookup();
    recomp::mods::setup_events(1);
    recomp::mods::setup_hooks(2);
    for (size_t mod = 0; mod < 3; ++mod) {
        recomp::mods::register_event_callback(0, mod, &quiet);
        recomp::mods::register_hook(1, mod, &quiet);
    }
    recomp::mods::register_hook(0, 0, &nesting);
    recomp::mods::finish_event_setup(registry);
    recomp::mods::finish_hook_setup(registry);

    uint8_t* rdram = mods_test::guest_memory();
    recomp_context ctx = fresh_context();
    recomp::mods::run_hook(rdram, &ctx, 0); // the first slot on this thread grows its stack
    const size_t before = allocations;
    for (int i = 0; i < 100; ++i) {
        recomp::mods::run_hook(rdram, &ctx, 0);
        recomp::mods::run_hook(rdram, &ctx, 1);
        recomp_trigger_event(rdram, &ctx, 0);
    }
    EXPECT_EQ(allocations, before);
    EXPECT_EQ(ctx.r2, 0u);

    // The counter does count: a growing stack on a fresh thread allocates.
    std::thread([rdram] {
        recomp_context own = fresh_context();
        const size_t fresh = allocations;
        recomp::mods::run_hook(rdram, &own, 0);
        EXPECT_GT(allocations, fresh);
    }).join();
    recomp::mods::reset_events();
    recomp::mods::reset_hooks();
}

} // namespace
