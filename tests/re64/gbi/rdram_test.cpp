#include "re64/gbi/rdram.hpp"

#include "gbi_fixture.hpp"
#include "guest_image.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>

namespace {

using RE64::RDRAM;
using re64_test::GuestImage;

GuestImage& image() {
    static GuestImage shared;
    return shared;
}

void expectOutside(const std::function<void()>& access) {
    re64_test::expectRuntimeError(access, "Display-list data outside RDRAM");
}

TEST(RDRAMAccess, ReadsWhatGuestCodeStored) {
    GuestImage& img = image();
    const RDRAM rdram = img.rdram();
    img.storeWord(0x1000, 0x11223344);
    img.storeHalf(0x1004, 0xA1B2);
    img.storeHalf(0x1006, 0xC3D4);
    img.storeByte(0x1008, 0x5E);
    img.storeByte(0x1009, 0x6F);
    img.storeByte(0x100A, 0x70);
    img.storeByte(0x100B, 0x81);

    EXPECT_EQ(rdram.readWord(0x1000), 0x11223344u);
    EXPECT_EQ(rdram.readHalf(0x1000), 0x1122u);
    EXPECT_EQ(rdram.readHalf(0x1002), 0x3344u);
    EXPECT_EQ(rdram.readByte(0x1000), 0x11u);
    EXPECT_EQ(rdram.readByte(0x1003), 0x44u);
    EXPECT_EQ(rdram.readWord(0x1004), 0xA1B2C3D4u);
    EXPECT_EQ(rdram.readWord(0x1008), 0x5E6F7081u);
    // Unaligned reads follow the console's byte order across word boundaries.
    EXPECT_EQ(rdram.readHalf(0x1003), 0x44A1u);
    EXPECT_EQ(rdram.readWord(0x1002), 0x3344A1B2u);
    EXPECT_EQ(rdram.readWord(0x1007), 0xD45E6F70u);

    float f = -1.5f;
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    img.storeWord(0x2000, bits);
    EXPECT_EQ(rdram.readFloat(0x2000), -1.5f);
}

TEST(RDRAMAccess, WritesWhatGuestCodeLoads) {
    GuestImage& img = image();
    const RDRAM rdram = img.rdram();
    rdram.writeWord(0x3000, 0xCAFEF00D);
    EXPECT_EQ(img.loadWord(0x3000), 0xCAFEF00Du);
    rdram.writeWord(0x3005, 0x01020304);
    EXPECT_EQ(rdram.readByte(0x3005), 0x01u);
    EXPECT_EQ(rdram.readByte(0x3008), 0x04u);
    EXPECT_EQ(img.loadWord(0x3004), 0x00010203u);
    img.storeWord(0x7FFFFC, 0x55667788);
    expectOutside([&] { rdram.writeWord(0x7FFFFE, 1); });
    EXPECT_EQ(img.loadWord(0x7FFFFC), 0x55667788u);
}

TEST(RDRAMAccess, ReadsFixedPointMatricesAtAnyAlignment) {
    GuestImage& img = image();
    const RDRAM rdram = img.rdram();
    for (uint32_t base : {0x4000u, 0x4104u, 0x4202u, 0x4301u}) {
        SCOPED_TRACE(base);
        for (int i = 0; i < 16; ++i) {
            const int integer = i - 8;
            const uint16_t fraction = static_cast<uint16_t>(0x1000 * (i % 16) + 0x80);
            const uint32_t a = base + 2 * static_cast<uint32_t>(i);
            img.storeByte(a, static_cast<uint8_t>(integer >> 8));
            img.storeByte(a + 1, static_cast<uint8_t>(integer));
            img.storeByte(a + 32, static_cast<uint8_t>(fraction >> 8));
            img.storeByte(a + 33, static_cast<uint8_t>(fraction));
        }
        const RE64::float4x4 m = rdram.readMatrix(base).toMatrix4x4();
        for (int i = 0; i < 16; ++i) {
            const float expected = static_cast<float>(i - 8) + static_cast<float>(0x1000 * (i % 16) + 0x80) / 65536.0f;
            EXPECT_EQ(m[i / 4][i % 4], expected) << "element " << i;
        }
    }
}

TEST(RDRAMAccess, SpansOutsideTheImageThrow) {
    GuestImage& img = image();
    const RDRAM rdram = img.rdram();
    EXPECT_NO_THROW(rdram.checked(0x7FFFF8, 8));
    EXPECT_NO_THROW(rdram.readWord(0x7FFFFC));
    EXPECT_NO_THROW(rdram.readByte(0x7FFFFF));
    EXPECT_NO_THROW(rdram.readMatrix(0x7FFFC0));
    EXPECT_NO_THROW(rdram.checked(0x800000, 0));

    struct Case {
        uint64_t address, length;
    };
    const Case outside[] = {
        {0x7FFFFC, 8},
        {0x800000, 1},
        {0x10, 0xFFFFFFF8},        // wraps to 8 bytes in 32-bit arithmetic
        {0xFFFFFFF0, 0x20},        // the address wraps instead
        {0x10, UINT64_MAX - 0x8},  // wraps 64 bits
        {UINT64_MAX, 1},
    };
    for (const Case& c : outside) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.address << " + " << c.length);
        EXPECT_FALSE(rdram.contains(c.address, c.length));
        expectOutside([&] { rdram.checked(c.address, c.length); });
    }
    expectOutside([&] { rdram.readHalf(0x7FFFFF); });
    expectOutside([&] { rdram.readWord(0x7FFFFE); });
    expectOutside([&] { rdram.readMatrix(0x7FFFC8); });
    expectOutside([&] { rdram.readByte(0x800000); });

    // A smaller mapping ends where it says; a larger one reaches further.
    const RDRAM half(img.data(), 0x400000);
    EXPECT_NO_THROW(half.readWord(0x3FFFFC));
    expectOutside([&] { half.readWord(0x400000); });
    const RDRAM none;
    expectOutside([&] { none.readByte(0); });
}

} // namespace
