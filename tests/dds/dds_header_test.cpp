// The DDS header reader: it agrees with nvddsinfo (and ImageMagick's identify on legacy files) on
// every fixture the tools made, maps the legacy codes and masks of its table, and never reads past
// the span it is given.

#include "dds/dds.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string fixtures = DWG_DDS_FIXTURES;

std::vector<uint8_t> readFile(const std::string& name) {
    std::ifstream in(fixtures + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

nlohmann::json manifest() {
    std::ifstream in(fixtures + "/manifest.json");
    return nlohmann::json::parse(in);
}

std::string fourCCText(uint32_t code) {
    std::string text(4, ' ');
    std::memcpy(text.data(), &code, 4);
    return text;
}

TEST(DdsHeader, AgreesWithTheToolsOnEveryFixture) {
    uint32_t checked = 0;
    uint32_t identified = 0;
    for (const auto& entry : manifest()) {
        if (entry["kind"] != "dds") {
            continue;
        }
        const std::string name = entry["file"];
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = readFile(name);
        dds::Descriptor descriptor;
        ASSERT_TRUE(dds::decode_header(bytes.data(), bytes.size(), descriptor));
        const auto& info = entry["nvddsinfo"];
        EXPECT_EQ(descriptor.width, info["width"].get<uint32_t>());
        EXPECT_EQ(descriptor.height, info["height"].get<uint32_t>());
        EXPECT_EQ(descriptor.mipCount, info["mips"].get<uint32_t>());
        EXPECT_EQ(descriptor.dxgiFormat, entry["dxgi"].get<uint32_t>());
        if (info.contains("dxgi")) {
            EXPECT_EQ(descriptor.dxgiFormat, info["dxgi"].get<uint32_t>());
            EXPECT_EQ(descriptor.headerSize, dds::HeaderSizeDX10);
        } else {
            EXPECT_EQ(descriptor.headerSize, dds::HeaderSize);
        }
        if (info.contains("fourcc")) {
            EXPECT_EQ(fourCCText(descriptor.fourCC), info["fourcc"].get<std::string>());
        } else {
            EXPECT_EQ(descriptor.fourCC, 0u);
            EXPECT_EQ(descriptor.bitsPerPixelOrBlock, info["bits"].get<uint32_t>());
        }
        if (entry.contains("identify") && !entry["identify"].is_null()) {
            EXPECT_EQ(descriptor.width, entry["identify"]["width"].get<uint32_t>());
            EXPECT_EQ(descriptor.height, entry["identify"]["height"].get<uint32_t>());
            const std::string compression = entry["identify"]["compression"];
            if (compression == "None") {
                EXPECT_FALSE(descriptor.compressed);
            } else {
                EXPECT_EQ(fourCCText(descriptor.fourCC), compression);
            }
            identified++;
        }
        checked++;
    }
    EXPECT_GE(checked, 20u);
    EXPECT_GE(identified, 9u); // identify reads neither ATI codes nor 16-bit luminance
}

TEST(DdsHeader, ShapesOfTheDx10Fixtures) {
    struct Case {
        const char* file;
        dds::TextureType type;
        uint32_t arraySize;
        uint32_t depth;
    };
    const Case cases[] = {
        {"dx10_rgba8_mips.dds", dds::TextureType::Texture2D, 1, 1},
        {"dx10_array2.dds", dds::TextureType::Texture2D, 2, 1},
        {"dx10_cube.dds", dds::TextureType::Cubemap, 1, 1},
        {"dx10_volume.dds", dds::TextureType::Texture3D, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = readFile(c.file);
        dds::Descriptor descriptor;
        ASSERT_TRUE(dds::decode_header(bytes.data(), bytes.size(), descriptor));
        EXPECT_EQ(descriptor.type, c.type);
        EXPECT_EQ(descriptor.arraySize, c.arraySize);
        EXPECT_EQ(descriptor.depth, c.depth);
        EXPECT_EQ(descriptor.bitsPerPixelOrBlock, 32u);
        EXPECT_EQ(descriptor.blockWidth, 1u);
    }
}

// A legacy header with the given pixel format.
std::vector<uint8_t> legacyHeader(uint32_t flags, uint32_t fourCC, uint32_t bits, uint32_t r, uint32_t g, uint32_t b,
                                  uint32_t a, uint32_t caps2 = 0) {
    std::vector<uint8_t> bytes(dds::HeaderSize, 0);
    const uint32_t fields[][2] = {{0, dds::Magic}, {4, 124}, {12, 8}, {16, 16}, {28, 0}, {76, 32}, {80, flags},
                                  {84, fourCC}, {88, bits}, {92, r}, {96, g}, {100, b}, {104, a}, {112, caps2}};
    for (const auto& [offset, value] : fields) {
        std::memcpy(bytes.data() + offset, &value, 4);
    }
    return bytes;
}

TEST(DdsHeader, LegacyMasksAndCodesMapToDxgi) {
    struct Case {
        const char* what;
        uint32_t flags, fourCC, bits, r, g, b, a;
        uint32_t dxgi; // 0: refused
        uint32_t bitsPerTexel;
    };
    const uint32_t RGB = 0x40, RGBA = 0x41, LUM = 0x20000, LUMA = 0x20001, FOURCC = 4, ALPHA = 2;
    const Case cases[] = {
        {"RGBA masks", RGBA, 0, 32, 0xff, 0xff00, 0xff0000, 0xff000000, 28, 32},
        {"BGRA masks", RGBA, 0, 32, 0xff0000, 0xff00, 0xff, 0xff000000, 87, 32},
        {"BGRX masks", RGB, 0, 32, 0xff0000, 0xff00, 0xff, 0, 88, 32},
        {"alpha mask without its flag", RGB, 0, 32, 0xff0000, 0xff00, 0xff, 0xff000000, 88, 32},
        {"G16R16", RGB, 0, 32, 0xffff, 0xffff0000, 0, 0, 35, 32},
        {"B5G6R5", RGB, 0, 16, 0xf800, 0x7e0, 0x1f, 0, 85, 16},
        {"B5G5R5A1", RGBA, 0, 16, 0x7c00, 0x3e0, 0x1f, 0x8000, 86, 16},
        {"24-bit RGB", RGB, 0, 24, 0xff0000, 0xff00, 0xff, 0, 0, 0},
        {"luminance 8", LUM, 0, 8, 0xff, 0, 0, 0, 61, 8},
        {"luminance 16", LUM, 0, 16, 0xffff, 0, 0, 0, 56, 16},
        {"luminance alpha", LUMA, 0, 16, 0xff, 0, 0, 0xff00, 49, 16},
        {"luminance 4 alpha 4", LUMA, 0, 8, 0xf, 0, 0, 0xf0, 0, 0},
        {"alpha 8", ALPHA, 0, 8, 0, 0, 0, 0xff, 65, 8},
        {"DXT1", FOURCC, 0x31545844, 0, 0, 0, 0, 0, 71, 64},
        {"DXT2", FOURCC, 0x32545844, 0, 0, 0, 0, 0, 74, 128},
        {"DXT4", FOURCC, 0x34545844, 0, 0, 0, 0, 0, 77, 128},
        {"ATI1", FOURCC, 0x31495441, 0, 0, 0, 0, 0, 80, 64},
        {"ATI2", FOURCC, 0x32495441, 0, 0, 0, 0, 0, 83, 128},
        {"A16B16G16R16F", FOURCC, 113, 0, 0, 0, 0, 0, 10, 64},
        {"A32B32G32R32F", FOURCC, 116, 0, 0, 0, 0, 0, 2, 128},
        {"R32F", FOURCC, 114, 0, 0, 0, 0, 0, 41, 32},
        {"unknown code", FOURCC, 0x4b4e554a, 0, 0, 0, 0, 0, 0, 0},
        {"no format at all", 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = legacyHeader(c.flags, c.fourCC, c.bits, c.r, c.g, c.b, c.a);
        dds::Descriptor descriptor;
        ASSERT_EQ(dds::decode_header(bytes.data(), bytes.size(), descriptor), c.dxgi != 0);
        if (c.dxgi != 0) {
            EXPECT_EQ(descriptor.dxgiFormat, c.dxgi);
            EXPECT_EQ(descriptor.bitsPerPixelOrBlock, c.bitsPerTexel);
            EXPECT_EQ(descriptor.blockWidth, descriptor.compressed ? 4u : 1u);
            EXPECT_EQ(descriptor.mipCount, 1u); // 0 in the header reads as one level
        }
    }
}

TEST(DdsHeader, LegacyCubeAndVolumeFlags) {
    const uint32_t RGBA = 0x41;
    for (const auto& [caps2, type] : {std::pair{0x200u | 0xfc00u, dds::TextureType::Cubemap},
                                      std::pair{0x200000u, dds::TextureType::Texture3D}}) {
        std::vector<uint8_t> bytes = legacyHeader(RGBA, 0, 32, 0xff, 0xff00, 0xff0000, 0xff000000, caps2);
        const uint32_t depth = 3;
        std::memcpy(bytes.data() + 24, &depth, 4);
        dds::Descriptor descriptor;
        ASSERT_TRUE(dds::decode_header(bytes.data(), bytes.size(), descriptor));
        EXPECT_EQ(descriptor.type, type);
        EXPECT_EQ(descriptor.depth, type == dds::TextureType::Texture3D ? depth : 1u);
    }
}

TEST(DdsHeader, RefusesBrokenHeadersWithoutReadingPastTheSpan) {
    // Every prefix of a legacy and of a DX10 header is refused; each prefix is a heap block of its
    // own size, so the address sanitizer catches any read past it.
    for (const char* file : {"bc1_6x6.dds", "dx10_rgba8_mips.dds"}) {
        const std::vector<uint8_t> whole = readFile(file);
        dds::Descriptor descriptor;
        ASSERT_TRUE(dds::decode_header(whole.data(), whole.size(), descriptor));
        for (size_t size = 0; size < descriptor.headerSize; size++) {
            SCOPED_TRACE(std::string(file) + " cut to " + std::to_string(size));
            const std::vector<uint8_t> prefix(whole.begin(), whole.begin() + size);
            dds::Descriptor cut;
            EXPECT_FALSE(dds::decode_header(size == 0 ? nullptr : prefix.data(), size, cut));
        }
    }
    dds::Descriptor descriptor;
    EXPECT_FALSE(dds::decode_header(nullptr, 1000, descriptor));

    struct Field {
        const char* what;
        size_t offset;
        uint32_t value;
    };
    const Field broken[] = {{"magic", 0, 0x20534443}, {"header size", 4, 120}, {"pixel format size", 76, 24},
                            {"DX10 dimension", 132, 1}, {"DX10 unknown DXGI value", 128, 200}};
    const std::vector<uint8_t> dx10 = readFile("dx10_rgba8_mips.dds");
    for (const Field& field : broken) {
        SCOPED_TRACE(field.what);
        std::vector<uint8_t> bytes(dx10.begin(), dx10.begin() + dds::HeaderSizeDX10);
        std::memcpy(bytes.data() + field.offset, &field.value, 4);
        EXPECT_FALSE(dds::decode_header(bytes.data(), bytes.size(), descriptor));
    }
}

TEST(DdsHeader, FormatLayouts) {
    struct Case {
        uint32_t dxgi, bits, blockWidth;
    };
    const Case cases[] = {{2, 128, 1}, {6, 96, 1}, {10, 64, 1}, {28, 32, 1}, {29, 32, 1}, {49, 16, 1}, {61, 8, 1},
                          {71, 64, 4}, {74, 128, 4}, {77, 128, 4}, {80, 64, 4}, {82, 128, 4}, {84, 128, 4},
                          {94, 128, 4}, {97, 128, 4}, {99, 128, 4}, {87, 32, 1}, {0, 0, 0}, {100, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dxgi);
        dds::FormatLayout layout;
        ASSERT_EQ(dds::dxgi_layout(c.dxgi, layout), c.bits != 0);
        EXPECT_EQ(layout.bits, c.bits);
        if (c.bits != 0) {
            EXPECT_EQ(layout.blockWidth, c.blockWidth);
            EXPECT_EQ(layout.blockHeight, c.blockWidth);
        }
    }
}

} // namespace
