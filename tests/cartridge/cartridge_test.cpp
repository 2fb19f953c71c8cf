#include "cartridge/cartridge.hpp"
#include "host_fixture.hpp"

#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace cartridge_test {

using cartridge::ByteOrder;
using cartridge::CartridgeError;
using cartridge::CartridgeOptions;

std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
    return dwg::test::read_file_bytes(path);
}

mipself::ElfFile fixture(const char* opt = "O2") {
    return mipself::ElfFile::load(mips_test::fixture_dir() / (std::string("mips_basic-") + opt + ".elf"));
}

TEST(Cartridge, HeaderAndBootSegment) {
    const auto program = fixture();
    CartridgeOptions options;
    options.internal_name = "DWG TEST";
    options.version = 2;
    options.size = 0x40000;
    const auto image = cartridge::build_cartridge(program, options);
    ASSERT_EQ(image.size(), 0x40000u);
    EXPECT_EQ(mipself::read_be32(image, 0), 0x80371240u);
    EXPECT_EQ(mipself::read_be32(image, cartridge::kEntryOffset), 0x80000400u);
    EXPECT_EQ(std::string(image.begin() + 0x20, image.begin() + 0x34), "DWG TEST            ");
    EXPECT_EQ(std::string(image.begin() + 0x3B, image.begin() + 0x3F), "NDWE");
    EXPECT_EQ(image[0x3F], 2);
    // Every loaded section lies at its ROM offset; .text starts the boot segment.
    for (const auto& s : program.sections()) {
        if (!s.is_alloc() || !s.has_file_bytes() || s.size == 0) {
            continue;
        }
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(s.rom_offset.has_value());
        const auto bytes = program.section_bytes(s);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.begin() + *s.rom_offset));
    }
    EXPECT_EQ(*program.find_section(".text")->rom_offset, cartridge::kBootSegmentOffset);
    // Past the program the image holds the fill byte.
    EXPECT_EQ(image.back(), 0xFF);
}

TEST(Cartridge, BuildOutputMatchesTheLibrary) {
    for (const char* opt : mips_test::kOptLevels) {
        SCOPED_TRACE(opt);
        CartridgeOptions options;
        options.internal_name = "MIPS_BASIC";
        const auto built = file_bytes(mips_test::fixture_dir() / (std::string("mips_basic-") + opt + ".z64"));
        EXPECT_EQ(built, cartridge::build_cartridge(fixture(opt), options));
    }
}

TEST(Cartridge, ThreeByteOrdersConvertBackToIdenticalBytes) {
    const auto program = fixture("Os");
    CartridgeOptions options;
    options.internal_name = "ORDERS";
    options.size = 0x20000;
    const auto big = cartridge::build_cartridge(program, options);
    struct Case {
        ByteOrder order;
        uint8_t first[4];
    };
    const Case cases[] = {{ByteOrder::BigEndian, {0x80, 0x37, 0x12, 0x40}},
                          {ByteOrder::ByteSwapped, {0x37, 0x80, 0x40, 0x12}},
                          {ByteOrder::LittleEndian, {0x40, 0x12, 0x37, 0x80}}};
    for (const auto& c : cases) {
        options.order = c.order;
        const auto image = cartridge::build_cartridge(program, options);
        EXPECT_TRUE(std::equal(std::begin(c.first), std::end(c.first), image.begin()));
        EXPECT_EQ(cartridge::detect_byte_order(image), c.order);
        EXPECT_EQ(cartridge::to_big_endian(image), big);
        EXPECT_EQ(cartridge::from_big_endian(big, c.order), image);
        if (c.order != ByteOrder::BigEndian) {
            EXPECT_NE(image, big);
        }
    }
}

TEST(Cartridge, BadInputIsRefused) {
    const auto program = fixture();
    struct Case {
        const char* what;
        CartridgeOptions options;
        const char* message;
    };
    CartridgeOptions base;
    base.internal_name = "X";
    auto with = [&](auto change) {
        CartridgeOptions o = base;
        change(o);
        return o;
    };
    const Case cases[] = {
        {"long name", with([](auto& o) { o.internal_name = "ABCDEFGHIJKLMNOPQRSTU"; }), "is longer than 20 characters"},
        {"control character", with([](auto& o) { o.internal_name = "A\nB"; }), "printable ASCII only"},
        {"game code", with([](auto& o) { o.game_code = "NX"; }), "the game code must be 3 characters"},
        {"size not words", with([](auto& o) { o.size = 0x10002; }), "must be a multiple of 4"},
        {"program too big", with([](auto& o) { o.size = 0x1200; }), "ends beyond the image size 0x1200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            (void)cartridge::build_cartridge(program, c.options);
            ADD_FAILURE() << "accepted";
        } catch (const CartridgeError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    const std::vector<uint8_t> not_a_cartridge = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_THROW((void)cartridge::to_big_endian(not_a_cartridge), CartridgeError);
    const std::vector<uint8_t> odd_size = {0x80, 0x37, 0x12, 0x40, 0};
    EXPECT_THROW((void)cartridge::detect_byte_order(odd_size), CartridgeError);
}

// A program linked with its code below 0x1000 would overwrite the header and boot code.
TEST(Cartridge, SectionBelowTheBootSegmentIsRefused) {
    auto bytes = fixture().bytes();
    // Move the load segment's physical address down by 0x800.
    const uint32_t phoff = mipself::read_be32(bytes, 28);
    const uint32_t paddr = mipself::read_be32(bytes, phoff + 12) - 0x800;
    for (int k = 0; k < 4; ++k) {
        bytes[phoff + 12 + k] = static_cast<uint8_t>(paddr >> (24 - 8 * k));
    }
    const auto program = mipself::ElfFile::parse(bytes);
    CartridgeOptions options;
    try {
        (void)cartridge::build_cartridge(program, options);
        ADD_FAILURE() << "accepted";
    } catch (const CartridgeError& e) {
        EXPECT_STREQ(e.what(), "section .text at ROM offset 0x800 lies below the boot segment at 0x1000");
    }
}

} // namespace cartridge_test
