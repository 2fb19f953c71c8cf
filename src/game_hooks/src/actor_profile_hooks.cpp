#include "game_hooks/game_hooks.hpp"
#include "re64/performance_profiler.hpp"

namespace {

constexpr uint32_t ram_first = 0x80000000u;
constexpr uint32_t ram_last = 0x807FFFFFu;
constexpr uint32_t level_address = 0x800A323Cu;
constexpr uint32_t unknown_type = 0xFFFFFFFFu;

// The guest stores 32-bit words in host order; a halfword sits at its address with bit 1 flipped.
bool readable(uint32_t address, uint32_t size) {
    return address >= ram_first && address <= ram_last && ram_last - address >= size - 1;
}

uint32_t word_at(const uint8_t* rdram, uint32_t address) {
    return *reinterpret_cast<const uint32_t*>(rdram + (address - ram_first));
}

uint16_t halfword_at(const uint8_t* rdram, uint32_t address) {
    return *reinterpret_cast<const uint16_t*>(rdram + ((address - ram_first) ^ 2u));
}

// Follows base + offset to the next guest word; false when the base is unaligned or the word lies
// outside RAM.
bool follow(const uint8_t* rdram, uint32_t base, uint32_t offset, uint32_t& next) {
    if (base % 4 != 0 || !readable(base, 1) || !readable(base + offset, 4)) {
        return false;
    }
    next = word_at(rdram, base + offset);
    return true;
}

// object -> +0x68 -> +0x24 -> +0x68 -> halfword at +0x2C.
uint32_t actor_type(const uint8_t* rdram, uint32_t object) {
    uint32_t p1 = 0, p2 = 0, p3 = 0;
    if (!follow(rdram, object, 0x68, p1) || !follow(rdram, p1, 0x24, p2) || !follow(rdram, p2, 0x68, p3)) {
        return unknown_type;
    }
    if (p3 % 4 != 0 || !readable(p3, 1) || !readable(p3 + 0x2C, 2)) {
        return unknown_type;
    }
    return halfword_at(rdram, p3 + 0x2C);
}

} // namespace

extern "C" dwg_actor_profile dwg_profile_actor_begin(uint8_t* rdram, uint32_t object) {
    dwg_actor_profile profile{};
    if (!RE64::PerformanceProfiler::enabled()) {
        return profile;
    }
    profile.object = object;
    profile.level = halfword_at(rdram, level_address);
    profile.type = actor_type(rdram, object);
    profile.start_ns = RE64::PerformanceProfiler::nowNanoseconds();
    return profile;
}

extern "C" void dwg_profile_actor_end(dwg_actor_profile scope, const char* name) {
    if (scope.start_ns == 0) {
        return;
    }
    RE64::PerformanceProfiler::recordDuration(RE64::PerformanceCategory::Cpu, name, scope.start_ns,
                                              RE64::PerformanceProfiler::nowNanoseconds(), scope.object, scope.type,
                                              scope.level);
}
