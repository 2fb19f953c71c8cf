// Vector loads and stores against hand-worked tables. Loads read data memory holding byte value
// (address & 0xFF) at every address, so a byte read shows where it came from; stores write a
// register holding bytes 0xB0..0xBF into cleared memory.
#include "libruntime/rsp_vu_impl.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Bytes = std::array<uint8_t, 16>;
using Load = void (*)(rsp::VectorUnit&, int, int, uint32_t);
using Store = void (*)(const rsp::VectorUnit&, int, int, uint32_t);

Bytes register_bytes(const rsp::Vector& v) {
    Bytes out{};
    for (int b = 0; b < 16; ++b) {
        out[b] = rsp::get_byte(v, b);
    }
    return out;
}

void fill_register(rsp::Vector& v, uint8_t first) {
    for (int b = 0; b < 16; ++b) {
        rsp::set_byte(v, b, static_cast<uint8_t>(first + b));
    }
}

void fill_memory_with_addresses() {
    for (uint32_t a = 0; a < 0x1000; ++a) {
        rsp::store_u8(a, a & 0xFF);
    }
}

void clear_memory() {
    for (uint32_t a = 0; a < 0x1000; ++a) {
        rsp::store_u8(a, 0);
    }
}

struct LoadCase {
    const char* name;
    Load op;
    int e;
    uint32_t address;
    Bytes expected; // the register, which held 0xAA in every byte before
};

constexpr uint8_t A = 0xAA;

TEST(RspVectorLoad, EveryFormFromItsHandWorkedAddress) {
    const std::vector<LoadCase> cases{
        {"lbv", rsp::lbv, 3, 0x21, {A, A, A, 0x21, A, A, A, A, A, A, A, A, A, A, A, A}},
        {"lsv", rsp::lsv, 14, 0x40, {A, A, A, A, A, A, A, A, A, A, A, A, A, A, 0x40, 0x41}},
        {"llv across the end of data memory", rsp::llv, 2, 0xFFE,
         {A, A, 0xFE, 0xFF, 0x00, 0x01, A, A, A, A, A, A, A, A, A, A}},
        {"ldv stops at the register's end", rsp::ldv, 12, 0x10,
         {A, A, A, A, A, A, A, A, A, A, A, A, 0x10, 0x11, 0x12, 0x13}},
        {"ldv across the end of data memory", rsp::ldv, 0, 0xFFC,
         {0xFC, 0xFD, 0xFE, 0xFF, 0x00, 0x01, 0x02, 0x03, A, A, A, A, A, A, A, A}},
        {"lqv up to the 16-byte boundary", rsp::lqv, 0, 0x23,
         {0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, A, A, A}},
        {"lqv of a whole aligned vector", rsp::lqv, 0, 0x40,
         {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F}},
        {"lqv at the end of data memory", rsp::lqv, 4, 0xFF8,
         {A, A, A, A, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, A, A, A, A}},
        {"lrv", rsp::lrv, 0, 0x23, {A, A, A, A, A, A, A, A, A, A, A, A, A, 0x20, 0x21, 0x22}},
        {"lrv from an aligned address loads nothing", rsp::lrv, 0, 0x30,
         {A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A}},
        // Packed forms: one byte per element, shifted left by 8 (signed) or 7 (unsigned).
        {"lpv", rsp::lpv, 0, 0x21,
         {0x21, 0, 0x22, 0, 0x23, 0, 0x24, 0, 0x25, 0, 0x26, 0, 0x27, 0, 0x28, 0}},
        {"lpv rotated by the element", rsp::lpv, 2, 0x20,
         {0x2E, 0, 0x2F, 0, 0x20, 0, 0x21, 0, 0x22, 0, 0x23, 0, 0x24, 0, 0x25, 0}},
        {"lpv at the end of data memory", rsp::lpv, 0, 0xFFC,
         {0xFC, 0, 0xFD, 0, 0xFE, 0, 0xFF, 0, 0x00, 0, 0x01, 0, 0x02, 0, 0x03, 0}},
        {"luv", rsp::luv, 0, 0x80,
         {0x40, 0x00, 0x40, 0x80, 0x41, 0x00, 0x41, 0x80, 0x42, 0x00, 0x42, 0x80, 0x43, 0x00, 0x43, 0x80}},
        {"lhv", rsp::lhv, 0, 0x40,
         {0x20, 0x00, 0x21, 0x00, 0x22, 0x00, 0x23, 0x00, 0x24, 0x00, 0x25, 0x00, 0x26, 0x00, 0x27, 0x00}},
        {"lfv fills the first half", rsp::lfv, 0, 0x40,
         {0x20, 0x00, 0x22, 0x00, 0x24, 0x00, 0x26, 0x00, A, A, A, A, A, A, A, A}},
        {"lfv from element 8 fills the second half", rsp::lfv, 8, 0x40,
         {A, A, A, A, A, A, A, A, 0x20, 0x00, 0x22, 0x00, 0x24, 0x00, 0x26, 0x00}},
    };
    fill_memory_with_addresses();
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        rsp::VectorUnit vu;
        for (int b = 0; b < 16; ++b) {
            rsp::set_byte(vu.v[5], b, A);
        }
        c.op(vu, 5, c.e, c.address);
        EXPECT_EQ(register_bytes(vu.v[5]), c.expected);
    }
}

struct StoreCase {
    const char* name;
    Store op;
    int e;
    uint32_t address;
    uint32_t from;  // first address shown
    std::vector<uint8_t> expected; // memory from `from` on (wrapping); everything else stays zero
};

TEST(RspVectorStore, EveryFormToItsHandWorkedAddress) {
    const std::vector<StoreCase> cases{
        {"sbv", rsp::sbv, 5, 0x10, 0x10, {0xB5}},
        {"ssv wraps inside the register", rsp::ssv, 15, 0x20, 0x20, {0xBF, 0xB0}},
        {"slv across the end of data memory", rsp::slv, 0, 0xFFE, 0xFFE, {0xB0, 0xB1, 0xB2, 0xB3}},
        {"sdv", rsp::sdv, 12, 0x30, 0x30, {0xBC, 0xBD, 0xBE, 0xBF, 0xB0, 0xB1, 0xB2, 0xB3}},
        {"sqv up to the 16-byte boundary", rsp::sqv, 0, 0x45, 0x45,
         {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA}},
        {"sqv of a whole aligned vector", rsp::sqv, 0, 0xFF0, 0xFF0,
         {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF}},
        {"sqv at the end of data memory", rsp::sqv, 2, 0xFF8, 0xFF8,
         {0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9}},
        {"srv", rsp::srv, 0, 0x65, 0x60, {0xBB, 0xBC, 0xBD, 0xBE, 0xBF}},
        {"spv", rsp::spv, 0, 0x70, 0x70, {0xB0, 0xB2, 0xB4, 0xB6, 0xB8, 0xBA, 0xBC, 0xBE}},
        {"spv from element 8 stores the 7.8 bytes", rsp::spv, 8, 0x70, 0x70,
         {0x61, 0x65, 0x69, 0x6D, 0x71, 0x75, 0x79, 0x7D}},
        {"suv", rsp::suv, 0, 0x70, 0x70, {0x61, 0x65, 0x69, 0x6D, 0x71, 0x75, 0x79, 0x7D}},
        {"suv from element 4 wraps into the high bytes", rsp::suv, 4, 0x70, 0x70,
         {0x71, 0x75, 0x79, 0x7D, 0xB0, 0xB2, 0xB4, 0xB6}},
        {"suv across the end of data memory", rsp::suv, 0, 0xFFC, 0xFFC,
         {0x61, 0x65, 0x69, 0x6D, 0x71, 0x75, 0x79, 0x7D}},
        {"shv", rsp::shv, 0, 0x80, 0x80,
         {0x61, 0, 0x65, 0, 0x69, 0, 0x6D, 0, 0x71, 0, 0x75, 0, 0x79, 0, 0x7D}},
        {"sfv elements 0 to 3", rsp::sfv, 0, 0x90, 0x90,
         {0x61, 0, 0, 0, 0x65, 0, 0, 0, 0x69, 0, 0, 0, 0x6D}},
        {"sfv elements 4 to 7", rsp::sfv, 8, 0x90, 0x90,
         {0x71, 0, 0, 0, 0x75, 0, 0, 0, 0x79, 0, 0, 0, 0x7D}},
        {"swv rotates inside the 16-byte window", rsp::swv, 0, 0xA4, 0xA0,
         {0xBC, 0xBD, 0xBE, 0xBF, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB}},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        clear_memory();
        rsp::VectorUnit vu;
        fill_register(vu.v[6], 0xB0);
        c.op(vu, 6, c.e, c.address);
        std::vector<uint8_t> expected(0x1000, 0);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            expected[(c.from + i) & 0xFFF] = c.expected[i];
        }
        for (uint32_t a = 0; a < 0x1000; ++a) {
            ASSERT_EQ(rsp::load_u8(a), expected[a]) << "address " << a;
        }
    }
}

// The transposing forms work on the group of eight registers holding vt.
TEST(RspVectorTranspose, LoadPlacesElementPairsDiagonally) {
    fill_memory_with_addresses();
    rsp::VectorUnit vu;
    rsp::ltv(vu, 10, 0, 0x100); // group 8..15; register 8 + i gets element i
    for (int i = 0; i < 8; ++i) {
        for (int k = 0; k < 8; ++k) {
            const uint16_t want = k == i ? static_cast<uint16_t>(((2 * i) << 8) | (2 * i + 1)) : 0;
            EXPECT_EQ(vu.v[8 + i].e[k], want) << "register " << 8 + i << " element " << k;
        }
    }
    // Element 2: reading starts at window byte 2, and pair i goes to register 8 + (i + 1) mod 8.
    rsp::VectorUnit rotated;
    rsp::ltv(rotated, 16, 2, 0x100);
    EXPECT_EQ(rotated.v[17].e[0], 0x0203);
    EXPECT_EQ(rotated.v[18].e[1], 0x0405);
    EXPECT_EQ(rotated.v[23].e[6], 0x0E0F);
    EXPECT_EQ(rotated.v[16].e[7], 0x0001); // wrapped to the window's start
    EXPECT_EQ(rotated.v[16].e[0], 0);
}

TEST(RspVectorTranspose, StoreReadsTheDiagonalBack) {
    rsp::VectorUnit vu;
    for (int k = 0; k < 8; ++k) {
        fill_register(vu.v[8 + k], static_cast<uint8_t>(k << 4)); // register 8 + k: bytes k0..kF
    }
    const std::vector<std::pair<int, Bytes>> cases{
        {0, {0x00, 0x01, 0x12, 0x13, 0x24, 0x25, 0x36, 0x37, 0x48, 0x49, 0x5A, 0x5B, 0x6C, 0x6D, 0x7E, 0x7F}},
        {2, {0x10, 0x11, 0x22, 0x23, 0x34, 0x35, 0x46, 0x47, 0x58, 0x59, 0x6A, 0x6B, 0x7C, 0x7D, 0x0E, 0x0F}},
    };
    for (const auto& [e, want] : cases) {
        SCOPED_TRACE(e);
        clear_memory();
        rsp::stv(vu, 9, e, 0x100);
        Bytes got{};
        for (uint32_t i = 0; i < 16; ++i) {
            got[i] = static_cast<uint8_t>(rsp::load_u8(0x100 + i));
        }
        EXPECT_EQ(got, want);
        EXPECT_EQ(rsp::load_u8(0xFF), 0u);
        EXPECT_EQ(rsp::load_u8(0x110), 0u);
    }
}

// An unaligned 16-byte load and store as microcode writes them: LQV with LRV, SQV with SRV.
TEST(RspVectorLoad, QuadAndRestCompleteAnUnalignedVector) {
    fill_memory_with_addresses();
    rsp::VectorUnit vu;
    rsp::lqv(vu, 3, 0, 0x37);
    rsp::lrv(vu, 3, 0, 0x37 + 16);
    const Bytes want{0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46};
    EXPECT_EQ(register_bytes(vu.v[3]), want);
    clear_memory();
    rsp::sqv(vu, 3, 0, 0x205);
    rsp::srv(vu, 3, 0, 0x205 + 16);
    for (uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(rsp::load_u8(0x205 + i), want[i]) << i;
    }
    EXPECT_EQ(rsp::load_u8(0x204), 0u);
    EXPECT_EQ(rsp::load_u8(0x215), 0u);
}

} // namespace
