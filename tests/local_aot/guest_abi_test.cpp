// The guest calling convention of recomp.h against byte-level big-endian references.
#include "local_aot_abi.h"
#include "recomp.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

// This program is its own runtime: a section address array and a function lookup to observe.
extern "C" {
int32_t* section_addresses = nullptr;

int32_t looked_up_address = 0;
std::string looked_up_caller;
void found_function(uint8_t*, recomp_context*) {}
recomp_func_t* get_function_with_caller(int32_t vram, const char* caller) {
    looked_up_address = vram;
    looked_up_caller = caller;
    return found_function;
}
}

namespace {

// Guest memory of 64 bytes at guest address 0x80000000, filled through byte stores.
class GuestMemory : public testing::Test {
protected:
    GuestMemory() {
        for (uint32_t i = 0; i < 64; ++i) {
            store_byte(i, static_cast<uint8_t>(0x10 + i));
        }
    }
    void store_byte(uint32_t offset, uint8_t value) {
        uint8_t* rdram = memory.data();
        MEM_BU(offset, 0x80000000u) = value;
    }
    uint8_t byte(uint32_t offset) {
        uint8_t* rdram = memory.data();
        return MEM_BU(offset, 0x80000000u);
    }
    // The big-endian value of `count` bytes starting at the guest offset.
    uint64_t bytes_at(uint32_t offset, unsigned count) {
        uint64_t value = 0;
        for (unsigned i = 0; i < count; ++i) {
            value = (value << 8) | byte(offset + i);
        }
        return value;
    }

    alignas(8) std::array<uint8_t, 64> memory{};
};

TEST_F(GuestMemory, NarrowAccessesFlipTheLowAddressBits) {
    uint8_t* rdram = memory.data();
    MEM_W(4, 0xA0000000u) = 0x11223344; // the uncached window reaches the same memory
    EXPECT_EQ(byte(4), 0x11);
    EXPECT_EQ(byte(7), 0x44);
    EXPECT_EQ(MEM_HU(4, 0x80000000u), 0x1122);
    EXPECT_EQ(MEM_H(6, 0x80000000u), 0x3344);
    EXPECT_EQ(MEM_B(-4, 0x80000009u), 0x22);
    MEM_W(8, 0x80000000u) = static_cast<int32_t>(0x8899AABB);
    MEM_W(12, 0x80000000u) = static_cast<int32_t>(0xCCDDEEFF);
    EXPECT_EQ(LD(8, 0x80000000u), 0x8899AABBCCDDEEFFull);
    EXPECT_EQ(MEM_H(8, 0x80000000u), static_cast<int16_t>(0x8899));
}

TEST_F(GuestMemory, UnalignedWordLoadsMergeBytesIntoTheRegister) {
    const gpr initial = 0x0123456789ABCDEFull;
    for (uint32_t address = 16; address < 24; ++address) {
        unsigned in_word = address & 3;
        // LWL: the bytes from the address to the end of its word fill the register from the top.
        uint32_t left = static_cast<uint32_t>(bytes_at(address, 4 - in_word) << (8 * in_word)) |
                        (static_cast<uint32_t>(initial) & ((1u << (8 * in_word)) - 1u));
        uint8_t* rdram = memory.data();
        EXPECT_EQ(do_lwl(rdram, initial, address, 0x80000000u), static_cast<gpr>(static_cast<int32_t>(left)))
            << address;
        // LWR: the bytes from the start of the word to the address fill the register from the bottom.
        unsigned taken = in_word + 1;
        uint32_t kept_mask = taken == 4 ? 0u : ~0u << (8 * taken);
        uint32_t right = static_cast<uint32_t>(bytes_at(address - in_word, taken)) |
                         (static_cast<uint32_t>(initial) & kept_mask);
        EXPECT_EQ(do_lwr(rdram, initial, address, 0x80000000u), static_cast<gpr>(static_cast<int32_t>(right)))
            << address;
    }
}

TEST_F(GuestMemory, UnalignedDoublewordLoadsMergeBytesIntoTheRegister) {
    const gpr initial = 0x0123456789ABCDEFull;
    for (uint32_t address = 16; address < 32; ++address) {
        unsigned in_unit = address & 7;
        uint64_t low_mask = in_unit == 0 ? 0 : (1ull << (8 * in_unit)) - 1;
        uint64_t left = (bytes_at(address, 8 - in_unit) << (8 * in_unit)) | (initial & low_mask);
        uint8_t* rdram = memory.data();
        EXPECT_EQ(do_ldl(rdram, initial, address, 0x80000000u), left) << address;
        unsigned taken = in_unit + 1;
        uint64_t kept_mask = taken == 8 ? 0 : ~0ull << (8 * taken);
        uint64_t right = bytes_at(address - in_unit, taken) | (initial & kept_mask);
        EXPECT_EQ(do_ldr(rdram, initial, address, 0x80000000u), right) << address;
    }
}

TEST_F(GuestMemory, UnalignedStoresTouchOnlyTheirBytes) {
    const gpr value = 0xA1B2C3D4E5F60718ull;
    for (uint32_t address = 16; address < 32; ++address) {
        struct Case {
            const char* what;
            void (*store)(uint8_t*, gpr, gpr, gpr);
            unsigned unit;
            bool left;
        };
        for (Case c : {Case{"swl", do_swl, 4, true}, Case{"swr", do_swr, 4, false}, Case{"sdl", do_sdl, 8, true},
                       Case{"sdr", do_sdr, 8, false}}) {
            GuestMemory::SetUp();
            std::array<uint8_t, 64> before;
            for (uint32_t i = 0; i < 64; ++i) {
                before[i] = byte(i);
            }
            c.store(memory.data(), address, 0x80000000u, value);
            unsigned in_unit = address & (c.unit - 1);
            uint32_t unit_start = address - in_unit;
            uint64_t source = c.unit == 4 ? static_cast<uint32_t>(value) : value;
            for (uint32_t i = 0; i < 64; ++i) {
                uint8_t expected = before[i];
                if (c.left && i >= address && i < unit_start + c.unit) {
                    // SWL/SDL: the register's top bytes go from the address to the end of the unit.
                    expected = static_cast<uint8_t>(source >> (8 * (c.unit - 1 - (i - address))));
                } else if (!c.left && i >= unit_start && i <= address) {
                    // SWR/SDR: the register's bottom bytes go from the start of the unit to the address.
                    expected = static_cast<uint8_t>(source >> (8 * (address - i)));
                }
                ASSERT_EQ(byte(i), expected) << c.what << " at " << address << " byte " << i;
            }
            for (uint32_t i = 0; i < 64; ++i) {
                store_byte(i, static_cast<uint8_t>(0x10 + i));
            }
        }
    }
}

TEST(GuestArithmetic, WideMultiplyKeepsTheWholeProduct) {
    struct Signed {
        int64_t a, b, lo, hi;
    };
    for (Signed c : {Signed{-1, -1, 1, 0}, Signed{INT64_MIN, -1, INT64_MIN, 0}, Signed{INT64_MIN, 2, 0, -1},
                     Signed{0x100000000, 0x100000000, 0, 1}, Signed{-3, 5, -15, -1}}) {
        uint64_t lo, hi; // the hi/lo pair of the register record
        DMULT(c.a, c.b, &lo, &hi);
        EXPECT_EQ(static_cast<int64_t>(lo), c.lo) << c.a << " * " << c.b;
        EXPECT_EQ(static_cast<int64_t>(hi), c.hi) << c.a << " * " << c.b;
    }
    uint64_t lo, hi;
    DMULTU(~0ull, ~0ull, &lo, &hi);
    EXPECT_EQ(lo, 1u);
    EXPECT_EQ(hi, 0xFFFFFFFFFFFFFFFEull);
}

TEST(GuestArithmetic, WideDivideNeverTraps) {
    struct Case {
        int64_t a, b, quotient, remainder;
    };
    for (Case c : {Case{7, -2, -3, 1}, Case{-7, 2, -3, -1}, Case{INT64_MIN, -1, INT64_MIN, 0}, Case{5, 0, -1, 5},
                   Case{-5, 0, 1, -5}}) {
        uint64_t q, r; // lo takes the quotient, hi the remainder
        DDIV(c.a, c.b, &q, &r);
        EXPECT_EQ(static_cast<int64_t>(q), c.quotient) << c.a << " / " << c.b;
        EXPECT_EQ(static_cast<int64_t>(r), c.remainder) << c.a << " / " << c.b;
    }
    uint64_t q, r;
    DDIVU(~0ull, 0, &q, &r);
    EXPECT_EQ(q, ~0ull);
    EXPECT_EQ(r, ~0ull);
    DDIVU(~0ull, 16, &q, &r);
    EXPECT_EQ(q, 0x0FFFFFFFFFFFFFFFull);
    EXPECT_EQ(r, 15u);
}

TEST(GuestRelocation, HalvesRebuildTheAddress) {
    for (uint32_t x : {0u, 0x7FFFu, 0x8000u, 0x80018000u, 0x8001FFFFu, 0xFFFF8000u, 0x12345678u}) {
        uint32_t rebuilt = (HI16(x) << 16) + static_cast<uint32_t>(static_cast<int16_t>(LO16(x)));
        EXPECT_EQ(rebuilt, x) << std::hex << x;
    }
    EXPECT_EQ(HI16(0x80018000u), 0x8002u);
    EXPECT_EQ(LO16(0x80018000u), 0x8000u);
    int32_t addresses[] = {static_cast<int32_t>(0x80000400u), static_cast<int32_t>(0x80247FF0u)};
    section_addresses = addresses;
    EXPECT_EQ(RELOC_HI16(1, 0x20), 0x8025u);
    EXPECT_EQ(RELOC_LO16(1, 0x20), 0x8010u);
    section_addresses = nullptr;
}

TEST(GuestCalls, LookupPassesTheAddressAndTheCallerName) {
    recomp_func_t* found = LOOKUP_FUNC(0x80001234u);
    EXPECT_EQ(found, &found_function);
    EXPECT_EQ(looked_up_address, static_cast<int32_t>(0x80001234u));
    EXPECT_EQ(looked_up_caller, "TestBody");
}

TEST(GuestCalls, ThirtyTwoBitResultsAreSignExtended) {
    EXPECT_EQ(ADD32(0x7FFFFFFFu, 1u), 0xFFFFFFFF80000000ull);
    EXPECT_EQ(SUB32(0u, 1u), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(sizeof(recomp_context), 544u);
    EXPECT_EQ(offsetof(recomp_context, status_reg), 536u);
    EXPECT_EQ(sizeof(SectionTableEntry), 56u);
}

} // namespace
