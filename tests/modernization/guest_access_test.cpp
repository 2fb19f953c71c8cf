// The validity rule every modernization hook applies to a word taken from the game, as one table.

#include <gtest/gtest.h>

#include "guest_memory/guest_memory.hpp"

#include <cstdint>
#include <vector>

namespace guest_access_test {

namespace guest = dwg::guest;

struct Case {
    const char* what;
    uint32_t address;
    uint32_t bytes;
    uint32_t alignment;
    bool valid;
};

TEST(GuestAccess, ValidityRule) {
    const std::vector<Case> cases = {
        {"null", 0, 4, 1, false},
        {"top bits 01", 0x7FFFFFFFu, 1, 1, false},
        {"top bits 11", 0xC0000000u, 4, 1, false},
        {"top bits 00 inside 8 MiB", 0x00001000u, 4, 1, false},
        {"KSEG0 start", 0x80000000u, 4, 4, true},
        {"KSEG1 start", 0xA0000000u, 4, 4, true},
        {"last word", 0x807FFFFCu, 4, 4, true},
        {"one byte short", 0x807FFFFDu, 4, 1, false},
        {"last byte", 0x807FFFFFu, 1, 1, true},
        {"past 8 MiB", 0x80800000u, 1, 1, false},
        {"too few bytes before 8 MiB", 0x807FFD00u, 0x5C4, 4, false},
        {"exactly enough bytes", 0x80800000u - 0x5C4u, 0x5C4, 4, true},
        {"whole of RDRAM", 0x80000000u, 0x800000u, 1, true},
        {"more than RDRAM", 0x80000000u, 0x800001u, 1, false},
        {"a count that would wrap", 0x80000010u, 0xFFFFFFF8u, 1, false},
        {"KSEG1 beyond 8 MiB", 0xA0800000u, 1, 1, false},
        {"high bits of the offset set", 0x9F000000u, 1, 1, false},
        {"unaligned where 4 is asked", 0x80100002u, 4, 4, false},
        {"unaligned where 2 is asked", 0x80100001u, 2, 2, false},
        {"2-aligned where 2 is asked", 0x80100002u, 2, 2, true},
        {"unaligned with no alignment asked", 0x80100003u, 4, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(guest::valid(c.address, c.bytes, c.alignment), c.valid);
    }
}

TEST(GuestAccess, ReadsFollowTheConsoleByteOrder) {
    std::vector<uint8_t> rdram(guest::rdram_size);
    guest::write_u32(rdram.data(), 0x80001000u, 0x11223344u);
    EXPECT_EQ(guest::read_u8(rdram.data(), 0x80001000u), 0x11);
    EXPECT_EQ(guest::read_u8(rdram.data(), 0xA0001003u), 0x44);
    EXPECT_EQ(guest::read_u16(rdram.data(), 0x80001000u), 0x1122);
    EXPECT_EQ(guest::read_u16(rdram.data(), 0x80001002u), 0x3344);
    guest::write_u8(rdram.data(), 0x80001001u, 0xFE);
    EXPECT_EQ(guest::read_u32(rdram.data(), 0x80001000u), 0x11FE3344u);
    EXPECT_EQ(guest::read_s8(rdram.data(), 0x80001001u), -2);
    guest::write_u32(rdram.data(), 0x80001004u, 0xFFFE0000u);
    EXPECT_EQ(guest::read_s16(rdram.data(), 0x80001004u), -2);
}

TEST(GuestAccess, PointersFollowedOnlyWhenTheyPassTheRule) {
    std::vector<uint8_t> rdram(guest::rdram_size);
    guest::write_u32(rdram.data(), 0x80002000u, 0x80003000u);
    EXPECT_EQ(guest::read_pointer(rdram.data(), 0x80002000u, 0x10, 4), 0x80003000u);
    guest::write_u32(rdram.data(), 0x80002000u, 0x80003002u);
    EXPECT_EQ(guest::read_pointer(rdram.data(), 0x80002000u, 0x10, 4), std::nullopt);
    EXPECT_EQ(guest::read_pointer(rdram.data(), 0x80002000u, 0x10), 0x80003002u);
    guest::write_u32(rdram.data(), 0x80002000u, 0x807FFFF8u);
    EXPECT_EQ(guest::read_pointer(rdram.data(), 0x80002000u, 0x10), std::nullopt);
    // The word holding the pointer is itself checked.
    EXPECT_EQ(guest::read_pointer(rdram.data(), 0x80800000u, 4), std::nullopt);
    EXPECT_EQ(guest::read_pointer(rdram.data(), 0x80002002u, 4), std::nullopt);
}

} // namespace guest_access_test
