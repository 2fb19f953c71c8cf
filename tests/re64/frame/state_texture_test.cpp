// State texture records without a GPU: the derived block layout, the packed sample formats, and
// every refusal of a crafted record, with the zstd command-line tool as the independent encoder
// and decoder of the frames.
#include "re64/frame/state_texture.hpp"
#include "state_texture_records.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <zstd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using RE64::StateTexture;
using rhi::RenderFormat;

std::vector<uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

std::vector<uint8_t> bytePattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; i++) {
        bytes[i] = uint8_t(i * 7 + seed + (i >> 5));
    }
    return bytes;
}

// A valid record: R8G8B8A8, native samples, delta with more than one sample, patterned images.
StateTexture validRecord(uint32_t width, uint32_t height, uint32_t samples) {
    std::vector<frame_test::StateImage> images;
    for (uint32_t s = 0; s < samples; s++) {
        images.push_back(bytePattern(size_t(width) * height * 4, uint8_t(s * 41)));
    }
    return frame_test::stateTextureOf(RenderFormat::R8G8B8A8_UNORM, width, height, images);
}

// The message `body` throws as std::runtime_error.
std::string refusal(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(accepted)";
}

std::vector<uint8_t> zstdTool(const std::vector<std::string>& arguments, const std::vector<uint8_t>& input,
                              const dwg::test::TempFolder& folder) {
    const std::filesystem::path path = folder.path() / "input";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(input.data()), input.size());
    std::vector<std::string> argv = {"zstd", "-q", "-c"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(path.string());
    const dwg::test::ProgramResult result = dwg::test::run_program(argv);
    EXPECT_TRUE(result.exited && result.status == 0) << result.err;
    return bytesOf(result.out);
}

TEST(StateTextureLayout, BlockSizesFollowTheStagingTransfer) {
    struct Case {
        uint32_t width, height, rowsPerBlock, rowBlocks;
    };
    for (const Case& c : {Case{16384, 17, 16, 2}, Case{16384, 16, 16, 1}, Case{1024, 259, 256, 2},
                          Case{1, 16384, 262144, 1}, Case{320, 240, 819, 1}, Case{3000, 1000, 87, 12}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(RE64::stateTextureRowsPerBlock(c.width), c.rowsPerBlock);
        EXPECT_EQ(RE64::stateTextureRowBlocks(c.width, c.height), c.rowBlocks);
    }

    // 16384 wide, 17 high: the second block holds the one last row.
    StateTexture wide = validRecord(16384, 17, 1);
    EXPECT_EQ(RE64::checkStateTextureShape(wide), 16u);
    ASSERT_EQ(wide.blocks.size(), 2u);
    const RE64::StateTextureBlockExtent last = RE64::stateTextureBlockExtent(wide, 1);
    EXPECT_EQ(last.firstRow, 16u);
    EXPECT_EQ(last.rows, 1u);
    EXPECT_EQ(last.bytes, 16384u * 4);

    // 1024 x 259 at four samples: eight blocks, sample-major; block 5 is sample 2, rows 256 to 258.
    StateTexture record;
    record.width = 1024;
    record.height = 259;
    record.format = RenderFormat::R16G16B16A16_UNORM;
    record.multisampling.sampleCount = 4;
    record.nativeSamples = true;
    EXPECT_EQ(RE64::checkStateTextureShape(record), 256u);
    const RE64::StateTextureBlockExtent block5 = RE64::stateTextureBlockExtent(record, 5);
    EXPECT_EQ(block5.sampleIndex, 2u);
    EXPECT_EQ(block5.rowBlock, 1u);
    EXPECT_EQ(block5.firstRow, 256u);
    EXPECT_EQ(block5.rows, 3u);
    EXPECT_EQ(block5.bytes, 1024u * 3 * 8);
    const RE64::StateTextureBlockExtent block4 = RE64::stateTextureBlockExtent(record, 4);
    EXPECT_EQ(block4.sampleIndex, 2u);
    EXPECT_EQ(block4.firstRow, 0u);
    EXPECT_EQ(block4.rows, 256u);
    record.nativeSamples = false;
    EXPECT_EQ(RE64::stateTextureBlockExtent(record, 5).bytes, 1024u * 3 * 16);
    EXPECT_EQ(refusal([&] { RE64::stateTextureBlockExtent(record, 8); }), "Invalid save-state GPU block count");
    record.width = 0;
    EXPECT_EQ(refusal([&] { RE64::stateTextureBlockExtent(record, 0); }), "Invalid save-state GPU block count");
}

TEST(StateTexturePacking, ChannelsArePackedInTheTexturesOwnFormat) {
    const std::vector<float> pixels = {0.5f, 1.0f, 0.0f, 0.25f, 1.0f / 255.0f, 0.998f, 0.002f, 128.0f / 255.0f};
    // r g b a bytes: x 255 + 0.5, truncated.
    EXPECT_EQ(RE64::packStateTextureSamples(RenderFormat::R8G8B8A8_UNORM, pixels),
              (std::vector<uint8_t>{128, 255, 0, 64, 1, 254, 1, 128}));
    // Little-endian u16: 0.5 -> 32768 (0x8000), 1 -> 65535, 0.25 -> 16384 (0x4000), 1/255 -> 257,
    // 0.998 -> 65404 (0xFF7C), 0.002 -> 131 (0x83), 128/255 -> 32896 (0x8080).
    EXPECT_EQ(RE64::packStateTextureSamples(RenderFormat::R16G16B16A16_UNORM, pixels),
              (std::vector<uint8_t>{0x00, 0x80, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x40, 0x01, 0x01, 0x7C, 0xFF, 0x83,
                                    0x00, 0x80, 0x80}));
    // Depth keeps the first float of each pixel bit for bit, whatever it holds.
    const std::vector<float> depths = {0.1f, 9.0f, 9.0f, 9.0f, -2.5f, 0.0f, 0.0f, 0.0f};
    const std::vector<uint8_t> packed = RE64::packStateTextureSamples(RenderFormat::D32_FLOAT, depths);
    ASSERT_EQ(packed.size(), 8u);
    uint32_t bits[2];
    std::memcpy(bits, packed.data(), 8);
    EXPECT_EQ(bits[0], 0x3DCCCCCDu);
    EXPECT_EQ(bits[1], 0xC0200000u);

    // And back into float4 pixels: the UNORM steps scaled to 0 ... 1, depth as (d, 0, 0, 1).
    std::vector<float> back(8);
    RE64::unpackStateTextureSamples(RenderFormat::R8G8B8A8_UNORM, std::vector<uint8_t>{128, 255, 0, 64, 1, 2, 3, 4},
                                    2, back.data());
    EXPECT_EQ(back[0], 128.0f / 255.0f);
    EXPECT_EQ(back[1], 1.0f);
    EXPECT_EQ(back[3], 64.0f / 255.0f);
    RE64::unpackStateTextureSamples(RenderFormat::D32_FLOAT, packed, 2, back.data());
    EXPECT_EQ(back, (std::vector<float>{0.1f, 0.0f, 0.0f, 1.0f, -2.5f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(refusal([&] {
                  RE64::unpackStateTextureSamples(RenderFormat::R16G16B16A16_UNORM, std::vector<uint8_t>(12), 2,
                                                  back.data());
              }),
              "Invalid native GPU sample extent");
}

TEST(StateTexturePacking, AUnormTextureCannotHoldValuesOutsideZeroToOne) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    for (RenderFormat format : {RenderFormat::R8G8B8A8_UNORM, RenderFormat::R16G16B16A16_UNORM}) {
        for (float bad : {1.0000001f, nan, -0.0000001f, infinity}) {
            SCOPED_TRACE(std::to_string(uint32_t(format)) + " " + std::to_string(bad));
            const std::vector<float> pixels = {0.5f, 0.5f, bad, 0.5f};
            EXPECT_EQ(refusal([&] { RE64::packStateTextureSamples(format, pixels); }),
                      "Invalid native GPU UNORM sample");
        }
    }
    EXPECT_EQ(refusal([] { RE64::packStateTextureSamples(RenderFormat::R8G8B8A8_UNORM, std::vector<float>(6)); }),
              "Invalid native GPU sample extent");
}

TEST(StateTextureValidation, EveryMalformedRecordIsRefusedWithItsReason) {
    dwg::test::TempFolder folder("statetex");
    const StateTexture good = validRecord(64, 8, 4);
    ASSERT_EQ(refusal([&] { RE64::validateStateTexture(good); }), "(accepted)");
    const size_t firstSize = RE64::stateTextureBlockExtent(good, 0).bytes;
    const std::vector<uint8_t> firstBytes = bytePattern(firstSize, 0);

    struct Case {
        const char* name;
        std::function<void(StateTexture&)> damage;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"width 0", [](StateTexture& r) { r.width = 0; }, "Invalid save-state GPU texture dimensions"},
        {"height 16385", [](StateTexture& r) { r.height = 16385; }, "Invalid save-state GPU texture dimensions"},
        {"R32 float", [](StateTexture& r) { r.format = RenderFormat::R32_FLOAT; },
         "Unsupported save-state GPU texture format"},
        {"B8G8R8A8", [](StateTexture& r) { r.format = RenderFormat::B8G8R8A8_UNORM; },
         "Unsupported save-state GPU texture format"},
        {"delta with one sample", [](StateTexture& r) { r.multisampling.sampleCount = 1; },
         "Invalid GPU sample delta encoding"},
        {"delta without native samples", [](StateTexture& r) { r.nativeSamples = false; },
         "Invalid GPU sample delta encoding"},
        {"three samples", [](StateTexture& r) { r.multisampling.sampleCount = 3; },
         "Unsupported save-state GPU sample count"},
        {"sixteen samples", [](StateTexture& r) { r.multisampling.sampleCount = 16; },
         "Unsupported save-state GPU sample count"},
        {"location x 8",
         [](StateTexture& r) {
             r.multisampling.sampleLocationsEnabled = true;
             r.multisampling.sampleLocations[3] = {8, 0};
         },
         "Invalid save-state GPU sample location"},
        {"location y -9",
         [](StateTexture& r) {
             r.multisampling.sampleLocationsEnabled = true;
             r.multisampling.sampleLocations[0] = {-8, -9};
         },
         "Invalid save-state GPU sample location"},
        {"a block missing", [](StateTexture& r) { r.blocks.pop_back(); }, "Invalid save-state GPU block count"},
        {"a block too many", [](StateTexture& r) { r.blocks.push_back(r.blocks[0]); },
         "Invalid save-state GPU block count"},
        {"an empty block", [](StateTexture& r) { r.blocks[2].clear(); }, "Invalid save-state GPU block length"},
        {"a block beyond the compress bound",
         [](StateTexture& r) { r.blocks[1].resize(ZSTD_compressBound(64 * 8 * 4) + 1); },
         "Invalid save-state GPU block length"},
        {"trailing bytes after the frame", [](StateTexture& r) { r.blocks[0].push_back(0); },
         "Invalid save-state GPU compressed extent"},
        {"a truncated frame", [](StateTexture& r) { r.blocks[0].resize(r.blocks[0].size() - 5); },
         "Invalid save-state GPU compressed extent"},
        {"a frame of another size",
         [](StateTexture& r) { r.blocks[0] = RE64::compressStateTextureBlock(std::vector<uint8_t>(100)); },
         "Invalid save-state GPU compressed extent"},
        {"two frames from the zstd tool, the whole block then more",
         [&](StateTexture& r) {
             r.blocks[0] = zstdTool({"-1"}, firstBytes, folder);
             const std::vector<uint8_t> second = zstdTool({"-1"}, {1, 2, 3}, folder);
             r.blocks[0].insert(r.blocks[0].end(), second.begin(), second.end());
         },
         "Invalid save-state GPU compressed extent"},
        {"two frames from the zstd tool, half the block each",
         [&](StateTexture& r) {
             const size_t half = firstBytes.size() / 2;
             r.blocks[0] = zstdTool({"-1"}, {firstBytes.begin(), firstBytes.begin() + half}, folder);
             const std::vector<uint8_t> second = zstdTool({"-1"}, {firstBytes.begin() + half, firstBytes.end()}, folder);
             r.blocks[0].insert(r.blocks[0].end(), second.begin(), second.end());
         },
         "Invalid save-state GPU compressed extent"},
        {"a damaged checksum", [](StateTexture& r) { r.blocks[3].back() ^= 0x40; }, "Corrupt save-state GPU block"},
        {"a raw block short of the stated size",
         [&](StateTexture& r) {
             // Magic; single segment with a two-byte content size (stored less 256); one last raw
             // block holding one byte less than that.
             ASSERT_GE(firstSize, 256u + 2);
             const uint32_t stated = uint32_t(firstSize - 256);
             const uint32_t raw = uint32_t(firstSize - 1);
             const uint32_t header = 1u | (raw << 3);
             std::vector<uint8_t> crafted = {0x28, 0xB5, 0x2F, 0xFD, 0x60, uint8_t(stated), uint8_t(stated >> 8),
                                             uint8_t(header), uint8_t(header >> 8), uint8_t(header >> 16)};
             crafted.insert(crafted.end(), raw, 1);
             r.blocks[0] = crafted;
         },
         "Corrupt save-state GPU block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateTexture record = good;
        c.damage(record);
        EXPECT_EQ(refusal([&] { RE64::validateStateTexture(record); }), c.message);
    }
}

TEST(StateTextureValidation, TheBudgetCountsEveryCompressedByte) {
    const StateTexture record = validRecord(64, 8, 4);
    uint64_t total = 0;
    for (const std::vector<uint8_t>& block : record.blocks) {
        total += block.size();
    }
    EXPECT_EQ(refusal([&] { RE64::validateStateTexture(record, total); }), "(accepted)");
    EXPECT_EQ(refusal([&] { RE64::validateStateTexture(record, total - 1); }),
              "Save-state GPU data exceeds file budget");
    EXPECT_EQ(RE64::StateTextureBudgetBytes, 125829120u);
}

TEST(StateTextureValidation, OlderRecordsOfFloatPixelsAreAccepted) {
    StateTexture record;
    record.width = 300;
    record.height = 1000;
    record.format = RenderFormat::D32_FLOAT;
    record.nativeSamples = false;
    ASSERT_EQ(RE64::stateTextureRowBlocks(300, 1000), 2u);
    for (uint32_t i = 0; i < 2; i++) {
        record.blocks.push_back(
            RE64::compressStateTextureBlock(std::vector<uint8_t>(RE64::stateTextureBlockExtent(record, i).bytes)));
    }
    EXPECT_EQ(refusal([&] { RE64::validateStateTexture(record); }), "(accepted)");
    // The same blocks cannot pass for packed samples, which are a quarter of the size.
    record.nativeSamples = true;
    EXPECT_EQ(refusal([&] { RE64::validateStateTexture(record); }), "Invalid save-state GPU compressed extent");
}

TEST(StateTextureBlocks, TheZstdToolDecodesTheBlocksWeWrite) {
    dwg::test::TempFolder folder("statetex");
    const std::vector<uint8_t> bytes = bytePattern(70000, 3);
    const std::vector<uint8_t> block = RE64::compressStateTextureBlock(bytes);
    EXPECT_LT(block.size(), bytes.size());
    EXPECT_EQ(zstdTool({"-d"}, block, folder), bytes);
    // And ours decodes the tool's.
    EXPECT_EQ(RE64::unpackStateTextureBlock(zstdTool({"-1"}, bytes, folder), bytes.size()), bytes);
}

} // namespace
