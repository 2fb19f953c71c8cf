#include "enhancements/allocation_hooks.hpp"

#include <atomic>
#include <stdexcept>

#include "enhancements/texture_scroll_hooks.hpp"
#include "guest_memory/guest_memory.hpp"

namespace dwg::enhancements {

std::mutex allocation_generations_mutex;
AllocationGenerations allocation_generations;

namespace {

// The texture scroll records live only as long as the lifetime they were recorded in.
std::atomic<IntervalTrim> interval_trim{&trim_texture_scrolls};

constexpr uint32_t rdram_size = AllocationGenerations::rdram_size;
// A slot record's two words, and the offset its record may start at most.
constexpr uint32_t last_slot_record = 0x7FFFECu;
constexpr uint32_t last_effect_owner = 0x7FFFFCu;

bool usable_slot_record(uint32_t slot) {
    return guest::direct_mapped(slot) && guest::offset_of(slot) <= last_slot_record && slot % 4 == 0;
}

// `bytes` bytes from the guest address stay inside the 8 MiB.
bool extent_in_rdram(uint32_t address, uint32_t bytes) {
    return guest::direct_mapped(address) && bytes <= rdram_size &&
           static_cast<uint64_t>(guest::offset_of(address)) + bytes <= rdram_size;
}

void stamp(uint32_t begin, uint32_t length, bool assign) {
    std::lock_guard lock(allocation_generations_mutex);
    allocation_generations.replace(begin, length, assign);
    if (const IntervalTrim trim = interval_trim.load()) {
        trim(begin, begin + length);
    }
}

} // namespace

void set_interval_trim(IntervalTrim trim) { interval_trim.store(trim); }

} // namespace dwg::enhancements

using namespace dwg::enhancements;
namespace guest = dwg::guest;

extern "C" void dwg_record_allocation(uint8_t* rdram, uint32_t slot, uint32_t size, uint32_t taken) {
    if (taken != 1) {
        return; // the pool found no slot
    }
    if (!usable_slot_record(slot)) {
        throw std::runtime_error("Invalid native allocation slot");
    }
    const uint32_t base = guest::read_u32(rdram, slot);
    const uint32_t capacity = guest::read_u32(rdram, slot + 4);
    if (!extent_in_rdram(base, size) || capacity < size) {
        throw std::runtime_error("Invalid native allocation size");
    }
    if (size == 0) {
        return;
    }
    stamp(guest::offset_of(base), size, true);
}

extern "C" void dwg_record_release(uint8_t* rdram, uint32_t slot) {
    if (!usable_slot_record(slot)) {
        throw std::runtime_error("Invalid native release slot");
    }
    const uint32_t base = guest::read_u32(rdram, slot);
    const uint32_t capacity = guest::read_u32(rdram, slot + 4);
    if (!extent_in_rdram(base, capacity)) {
        throw std::runtime_error("Invalid native release extent");
    }
    if (capacity == 0) {
        return;
    }
    // The whole slot loses its lifetime; no number is spent.
    stamp(guest::offset_of(base), capacity, false);
}

extern "C" void dwg_record_effect_birth(uint32_t address, uint32_t bytes) {
    if (bytes == 0 || address % 4 != 0 || !extent_in_rdram(address, bytes)) {
        throw std::runtime_error("Invalid native effect slot birth");
    }
    stamp(guest::offset_of(address), bytes, true);
}

extern "C" uint64_t dwg_effect_generation(uint32_t address) {
    if (!guest::direct_mapped(address) || address % 4 != 0 || guest::offset_of(address) > last_effect_owner) {
        throw std::runtime_error("Invalid native effect owner");
    }
    std::lock_guard lock(allocation_generations_mutex);
    return allocation_generations.generation_at(guest::offset_of(address));
}
