#pragma once

// Guest memory for the tests of what mod code calls: the runtime's own reservation with the guest
// heap behind where mods would be loaded, made once per test program, and guest byte access by the
// console's byte-address rule.

#include "recomp.h"
#include "recomp/guest_memory.hpp"
#include "recomp/heap.hpp"
#include "recomp/thread_function.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace mods_test {

inline uint8_t* guest_memory() {
    static uint8_t* rdram = [] {
        uint8_t* memory = recomp::reserve_guest_memory();
        ::testing::internal::CaptureStdout();
        // Well behind the load tests' placements from 0x81000000, which would overwrite the heap's
        // own record and free lists for every later test of the program.
        recomp::init_heap(memory, 0x81800000);
        ::testing::internal::GetCapturedStdout();
        return memory;
    }();
    return rdram;
}

inline uint8_t& guest_byte(uint8_t* rdram, uint32_t address) {
    return rdram[(address & 0x1FFFFFFF) ^ 3];
}

inline uint32_t guest_word(uint8_t* rdram, uint32_t address) {
    uint32_t value;
    std::memcpy(&value, rdram + (address & 0x1FFFFFFF), sizeof(value));
    return value;
}

inline void write_guest_string(uint8_t* rdram, uint32_t address, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        guest_byte(rdram, address + static_cast<uint32_t>(i)) = static_cast<uint8_t>(text[i]);
    }
    guest_byte(rdram, address + static_cast<uint32_t>(text.size())) = 0;
}

inline std::string read_guest_string(uint8_t* rdram, uint32_t address) {
    std::string text;
    for (uint32_t i = 0; guest_byte(rdram, address + i) != 0; ++i) {
        text.push_back(static_cast<char>(guest_byte(rdram, address + i)));
    }
    return text;
}

inline gpr guest_pointer(uint32_t address) {
    return static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(address)));
}

inline recomp_context fresh_context() {
    recomp_context ctx;
    recomp::initialize_context(ctx);
    return ctx;
}

} // namespace mods_test
