#pragma once
// State and scalar operations of recompiled RSP microcode: the scalar registers, data memory in the
// word-swapped layout of guest memory, and DMA between guest memory and data memory. The vector
// unit's state is in rsp_vu.hpp, its operations in rsp_vu_impl.hpp.
#include "libruntime/rsp_vu.hpp"

#include <cstdint>

// Owned by the host; the module points these at the host's storage when it is accepted.
extern "C" {
extern uint8_t* dmem;
extern uint16_t* rspReciprocals;
extern uint16_t* rspInverseSquareRoots;
}

// Why a microcode function returned; the values cross the host/module boundary as int.
enum class RspExitReason : int {
    Invalid = 0,
    Broke = 1,
    ImemOverrun = 2,
    UnhandledJumpTarget = 3,
    Unsupported = 4,
    SwapOverlay = 5,
    UnhandledResumeTarget = 6,
};

namespace rsp {

constexpr uint32_t dmem_size = 0x1000;
constexpr uint32_t dma_dram_mask = 0xFFFFF8;

// Data memory byte a lives at index a XOR 3, as guest memory does; every address wraps at 4 KiB.
inline uint8_t& dmem_byte(uint32_t address) {
    return dmem[(address & (dmem_size - 1)) ^ 3];
}

// Scalar accesses are big-endian and may be unaligned; each byte wraps on its own.
inline uint32_t load_u8(uint32_t a) { return dmem_byte(a); }
inline uint32_t load_s8(uint32_t a) { return static_cast<uint32_t>(static_cast<int8_t>(dmem_byte(a))); }
inline uint32_t load_u16(uint32_t a) { return (uint32_t{dmem_byte(a)} << 8) | dmem_byte(a + 1); }
inline uint32_t load_s16(uint32_t a) { return static_cast<uint32_t>(static_cast<int16_t>(load_u16(a))); }
inline uint32_t load_u32(uint32_t a) {
    return (uint32_t{dmem_byte(a)} << 24) | (uint32_t{dmem_byte(a + 1)} << 16) | (uint32_t{dmem_byte(a + 2)} << 8) |
           dmem_byte(a + 3);
}
inline void store_u8(uint32_t a, uint32_t v) { dmem_byte(a) = static_cast<uint8_t>(v); }
inline void store_u16(uint32_t a, uint32_t v) {
    dmem_byte(a) = static_cast<uint8_t>(v >> 8);
    dmem_byte(a + 1) = static_cast<uint8_t>(v);
}
inline void store_u32(uint32_t a, uint32_t v) {
    dmem_byte(a) = static_cast<uint8_t>(v >> 24);
    dmem_byte(a + 1) = static_cast<uint8_t>(v >> 16);
    dmem_byte(a + 2) = static_cast<uint8_t>(v >> 8);
    dmem_byte(a + 3) = static_cast<uint8_t>(v);
}

// Guest memory into data memory: the length operand is one less than the byte count.
inline void dma_read(uint8_t* rdram, uint32_t mem_address, uint32_t dram_address, uint32_t length) {
    const uint32_t count = (length & 0xFFF) + 1;
    const uint32_t dram = dram_address & dma_dram_mask;
    for (uint32_t i = 0; i < count; ++i) {
        dmem_byte(mem_address + i) = rdram[(dram + i) ^ 3];
    }
}

// Data memory into guest memory, same operands.
inline void dma_write(uint8_t* rdram, uint32_t mem_address, uint32_t dram_address, uint32_t length) {
    const uint32_t count = (length & 0xFFF) + 1;
    const uint32_t dram = dram_address & dma_dram_mask;
    for (uint32_t i = 0; i < count; ++i) {
        rdram[(dram + i) ^ 3] = dmem_byte(mem_address + i);
    }
}

} // namespace rsp

// Everything one run of a microcode function keeps.
struct RspContext {
    uint32_t r[32]{};        // r[0] is read as zero and never written
    uint32_t dma_mem_address = 0;
    uint32_t dma_dram_address = 0;
    uint32_t jump_target = 0;
    rsp::VectorUnit vu;
    uint32_t resume_address = 0;
    bool resume_delay = false;
    uint8_t* rdram = nullptr;

    // The SP registers seen through the coprocessor-0 moves. DMA completes at once, so the
    // busy and full bits always read zero, and the semaphore is always free.
    uint32_t read_cop0(int reg) const {
        switch (reg) {
        case 0: return dma_mem_address;
        case 1: return dma_dram_address;
        default: return 0;
        }
    }
    void write_cop0(int reg, uint32_t value) {
        switch (reg) {
        case 0: dma_mem_address = value & (rsp::dmem_size - 1); break;
        case 1: dma_dram_address = value & rsp::dma_dram_mask; break;
        case 2: rsp::dma_read(rdram, dma_mem_address, dma_dram_address, value); break;
        case 3: rsp::dma_write(rdram, dma_mem_address, dma_dram_address, value); break;
        default: break;
        }
    }
};
