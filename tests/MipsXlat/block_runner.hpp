#pragma once

// Random straight-line blocks run three ways and compared: under qemu (a program that loads each
// block's registers from a data region, runs it and stores them back), through the live generator,
// and through the C generator compiled by clang with a small driver. The makers of integer and
// float blocks live with their tests; what runs them lives here.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mipsxlat_test::blocks {

constexpr int kBaseReg = 16;                  // holds the block's data address; never written by a block
constexpr int kMemOffset = 0x100;             // the block's memory: 256 bytes from base + 0x100
constexpr int kMemSize = 256;
constexpr uint32_t kGuestRegion = 0x80100000; // where live and C place a block's data

struct Block {
    std::vector<std::string> lines;      // assembly; labels end with ':'
    std::array<uint64_t, 32> regs{};
    std::array<uint64_t, 32> fields{};   // the float register file's 8-byte fields (float blocks only)
    std::array<uint8_t, kMemSize> mem{}; // big-endian bytes as the guest sees them
};

struct BlockRun {
    bool n32;                         // n32 under qemu-mipsn32, or o32 under qemu-mips
    bool floats;                      // float fields go in and out; FR follows the ABI (n32: FR=1)
    std::string name;                 // work folder below the three-way folder
    uint32_t spacing;                 // bytes between two blocks' addresses in the translated image
    std::vector<std::string> c_flags; // clang flags for the C path
};

inline uint64_t sext32(uint64_t v) {
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v)));
}

// Runs `blocks` three ways and adds a test failure for every block where two ways disagree on a
// general register, a float field or the block's memory.
void run_three_ways(const BlockRun& run, const std::vector<Block>& blocks);

} // namespace mipsxlat_test::blocks
