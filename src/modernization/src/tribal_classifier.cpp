#include "modernization/tribal_classifier.hpp"

#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>

namespace dwg::modernization {

namespace {

constexpr uint32_t word_bits = 64;

// Written only by initialize_tribal_classifier before `ready` is released; read after acquiring it.
std::array<uint64_t, actor_type_count / word_bits> classifications{};
uint32_t end = 0; // one more than the highest Tribal type; 0 when there is none
std::atomic<bool> ready{false};

// The routine's own guest memory: as large as RDRAM, so even a stray read lands in zeroes, with the
// stack pointer in the middle.
constexpr uint32_t scratch_size = 0x800000u;
constexpr uint32_t scratch_stack = 0x80000000u + scratch_size / 2;

} // namespace

void initialize_tribal_classifier(recomp_func_t* predicate) {
    if (predicate == nullptr) {
        throw std::invalid_argument("Missing native Tribal classifier");
    }
    // calloc: the pages the routine never touches are never faulted in.
    const std::unique_ptr<uint8_t, decltype(&std::free)> scratch(static_cast<uint8_t*>(std::calloc(scratch_size, 1)),
                                                                 &std::free);
    if (scratch == nullptr) {
        throw std::bad_alloc();
    }
    std::array<uint64_t, actor_type_count / word_bits> table{};
    uint32_t highest_end = 0;
    for (uint32_t type = 0; type < actor_type_count; ++type) {
        recomp_context ctx{};
        ctx.f_odd = &ctx.f0.u32h; // the float mode is clear: odd registers are the high halves
        ctx.r4 = type;
        ctx.r29 = static_cast<gpr>(static_cast<int32_t>(scratch_stack));
        predicate(scratch.get(), &ctx);
        const gpr answer = ctx.r2;
        if (answer > 1) {
            throw std::runtime_error("Invalid native Tribal classification");
        }
        if (answer == 1) {
            table[type / word_bits] |= uint64_t{1} << (type % word_bits);
            highest_end = type + 1;
        }
    }
    // Guest threads only start after the module is registered, so nobody reads while this writes.
    classifications = table;
    end = highest_end;
    ready.store(true, std::memory_order_release);
}

bool is_tribal_actor_type(uint32_t type) {
    if (!ready.load(std::memory_order_acquire)) {
        throw std::logic_error("Native Tribal classifier is not initialized");
    }
    if (type >= end) {
        return false;
    }
    return (classifications[type / word_bits] >> (type % word_bits) & 1) != 0;
}

} // namespace dwg::modernization
