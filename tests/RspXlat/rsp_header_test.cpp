#include "libruntime/rsp.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

// The header's storage, owned by the host in a real build.
namespace {
uint8_t dmem_storage[4096];
uint16_t reciprocal_storage[512];
uint16_t inverse_root_storage[512];
} // namespace
uint8_t* dmem = dmem_storage;
uint16_t* rspReciprocals = reciprocal_storage;
uint16_t* rspInverseSquareRoots = inverse_root_storage;

namespace {

void clear_dmem() {
    for (auto& byte : dmem_storage) {
        byte = 0;
    }
}

TEST(RspDataMemory, BytesLiveAtTheirAddressXor3) {
    clear_dmem();
    rsp::store_u32(0x10, 0x11223344);
    // One host-order word at a 4-aligned address.
    uint32_t host_word;
    std::memcpy(&host_word, dmem_storage + 0x10, 4);
    EXPECT_EQ(host_word, 0x11223344u);
    EXPECT_EQ(dmem_storage[0x13], 0x11);
    EXPECT_EQ(dmem_storage[0x10], 0x44);
    EXPECT_EQ(rsp::load_u8(0x10), 0x11u);
    EXPECT_EQ(rsp::load_u16(0x12), 0x3344u);
}

struct AccessCase {
    uint32_t address;
    uint32_t u8, s8, u16, s16, u32;
};

// Memory holds bytes 0x80, 0x81, ... from address 0xFFC on (wrapping to 0x000).
TEST(RspDataMemory, LoadsAreBigEndianUnalignedAndWrapAt4KiB) {
    clear_dmem();
    for (uint32_t i = 0; i < 8; ++i) {
        rsp::store_u8(0xFFC + i, 0x80 + i);
    }
    const std::vector<AccessCase> cases{
        {0xFFC, 0x80, 0xFFFFFF80, 0x8081, 0xFFFF8081, 0x80818283},
        {0xFFD, 0x81, 0xFFFFFF81, 0x8182, 0xFFFF8182, 0x81828384},
        {0xFFF, 0x83, 0xFFFFFF83, 0x8384, 0xFFFF8384, 0x83848586},
        {0x1FFF, 0x83, 0xFFFFFF83, 0x8384, 0xFFFF8384, 0x83848586}, // address bits above 12 dropped
        {0x000, 0x84, 0xFFFFFF84, 0x8485, 0xFFFF8485, 0x84858687},
    };
    for (const AccessCase& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(rsp::load_u8(c.address), c.u8);
        EXPECT_EQ(rsp::load_s8(c.address), c.s8);
        EXPECT_EQ(rsp::load_u16(c.address), c.u16);
        EXPECT_EQ(rsp::load_s16(c.address), c.s16);
        EXPECT_EQ(rsp::load_u32(c.address), c.u32);
    }
    EXPECT_EQ(dmem_storage[0x000 ^ 3], 0x84);
    EXPECT_EQ(dmem_storage[0xFFF ^ 3], 0x83);
    rsp::store_u16(0x7F, 0x1234);
    EXPECT_EQ(rsp::load_u8(0x7F), 0x12u);
    EXPECT_EQ(rsp::load_u8(0x80), 0x34u);
    rsp::store_u32(0x2FFE, 0xA1B2C3D4);
    EXPECT_EQ(rsp::load_u16(0xFFE), 0xA1B2u);
    EXPECT_EQ(rsp::load_u16(0x000), 0xC3D4u);
}

struct DmaCase {
    uint32_t mem_address;
    uint32_t dram_address; // as written; the DMA drops bits outside 0xFFFFF8
    uint32_t length;       // one less than the bytes moved
};

// Guest memory holds byte (a * 7) at guest byte address a (stored at a XOR 3).
TEST(RspDma, MovesLengthPlusOneBytesWithBothMasks) {
    std::vector<uint8_t> rdram(0x2000);
    auto guest_byte = [&](uint32_t a) -> uint8_t& { return rdram[a ^ 3]; };
    const std::vector<DmaCase> cases{
        {0x000, 0x100, 7},
        {0x010, 0xFF000105, 0x0F},      // upper byte and low three bits masked: from 0x100
        {0xFF8, 0x200, 0x0F},           // wraps to data memory 0x000
        {0x1020, 0x80000408, 0x20},     // 0x21 bytes: odd counts move exactly
    };
    for (const DmaCase& c : cases) {
        SCOPED_TRACE(c.mem_address);
        for (uint32_t a = 0; a < rdram.size(); ++a) {
            guest_byte(a) = static_cast<uint8_t>(a * 7);
        }
        clear_dmem();
        RspContext ctx;
        ctx.rdram = rdram.data();
        ctx.write_cop0(0, c.mem_address);
        ctx.write_cop0(1, c.dram_address);
        EXPECT_EQ(ctx.read_cop0(0), c.mem_address & 0xFFF);
        EXPECT_EQ(ctx.read_cop0(1), c.dram_address & 0xFFFFF8);
        ctx.write_cop0(2, c.length); // read: guest memory into data memory
        const uint32_t dram = c.dram_address & 0xFFFFF8;
        const uint32_t mem = c.mem_address & 0xFFF;
        for (uint32_t i = 0; i < 0x1000; ++i) {
            const uint32_t offset = (i - mem) & 0xFFF;
            const uint8_t expected = offset <= c.length ? static_cast<uint8_t>((dram + offset) * 7) : 0;
            ASSERT_EQ(rsp::load_u8(i), expected) << "data memory byte " << i;
        }
        // Back the other way, to a cleared guest buffer.
        std::fill(rdram.begin(), rdram.end(), 0xEE);
        ctx.write_cop0(3, c.length);
        for (uint32_t a = 0; a < rdram.size(); ++a) {
            const bool moved = a >= dram && a - dram <= c.length;
            ASSERT_EQ(guest_byte(a), moved ? static_cast<uint8_t>(a * 7) : 0xEE) << "guest byte " << a;
        }
    }
}

TEST(RspDma, StatusRegistersReadIdle) {
    RspContext ctx;
    for (int reg = 2; reg < 8; ++reg) {
        EXPECT_EQ(ctx.read_cop0(reg), 0u) << reg;
    }
}

} // namespace
