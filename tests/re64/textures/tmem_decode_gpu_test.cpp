// The TMEM decode pass on the software rasteriser, validation on: loads written by the RDP's own
// load operations decode texel for texel as the CPU reader of raw TMEM reads them, for every texel
// format, the rules the opacity test relies on hold, the pass writes nothing outside its resolution
// or its image, and no constant makes it read or write out of bounds.

#include "tmem_decode_support.hpp"
#include "tmem_loads.hpp"

#include "re64/passes/texel_formats.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using re64_test::DecodeJob;
using re64_test::TMEMDecodeGpuTest;
using re64_test::TMEMLoads;
namespace TF = RE64::TexelFormats;

constexpr uint8_t RGBA = 0, YUV = 1, CI = 2, IA = 3, I = 4;
constexpr uint8_t Siz4 = 0, Siz8 = 1, Siz16 = 2, Siz32 = 3;
constexpr uint32_t PaletteRGBA = 0x8000, PaletteIA = 0xC000;

// Four bytes of the read-back output or the reference.
using Texel = std::array<uint8_t, 4>;

Texel referenceTexel(const std::array<uint8_t, 4096>& tmem, const DecodeJob::Constants& c, int32_t x, int32_t y) {
    const TF::TMEMTile tile{c.fmt, c.siz, c.stride, c.address, c.palette};
    const TF::Color color = TF::readTMEMTexel(tmem.data(), tmem.size(), tile, (c.tlut >> 14) & 3, x, y);
    Texel bytes;
    for (int i = 0; i < 4; i++) {
        bytes[i] = uint8_t(std::lround(color[i] * 255.0f));
    }
    return bytes;
}

// Every texel of the output: the reference inside the resolution (and the image), the sentinel
// everywhere else. Names the first difference and counts them all.
void expectDecoded(const DecodeJob& job, const std::vector<uint8_t>& output) {
    SCOPED_TRACE(job.name);
    uint32_t differences = 0;
    std::string first;
    for (uint32_t y = 0; y < job.imageHeight; y++) {
        for (uint32_t x = 0; x < job.imageWidth; x++) {
            const bool inside = x < job.constants.width && y < job.constants.height;
            const Texel expected = inside ? referenceTexel(job.tmem, job.constants, int32_t(x), int32_t(y))
                                          : re64_test::DecodeSentinel;
            const uint8_t* actual = output.data() + (size_t(y) * job.imageWidth + x) * 4;
            if (!std::equal(expected.begin(), expected.end(), actual)) {
                if (differences++ == 0) {
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): got " +
                            std::to_string(actual[0]) + " " + std::to_string(actual[1]) + " " +
                            std::to_string(actual[2]) + " " + std::to_string(actual[3]) + ", expected " +
                            std::to_string(expected[0]) + " " + std::to_string(expected[1]) + " " +
                            std::to_string(expected[2]) + " " + std::to_string(expected[3]);
                }
            }
        }
    }
    EXPECT_EQ(differences, 0u) << "first at " << first;
}

// One texture image in the guest, loaded into TMEM and decoded with the load tile's own fields.
struct LoadCase {
    std::string name;
    uint8_t fmt, siz;
    uint32_t width, height;
    uint16_t padding;  // TMEM words a row beyond what the row needs
    uint16_t tmem;     // first TMEM word
    uint32_t tlut;     // other-mode palette bits
    uint8_t palette;   // of 4-bit colour-indexed tiles
    bool block = false; // one block load instead of a tile load
};

// TMEM words a row of `width` texels of `siz` takes (32-bit texels: in each half).
uint16_t rowWords(uint8_t siz, uint32_t width) {
    const uint32_t bytes = siz == Siz32 ? width * 2 : (width << siz) / 2 + ((width << siz) % 2);
    return uint16_t((bytes + 7) / 8);
}

std::vector<LoadCase> formatCases() {
    struct Format {
        const char* name;
        uint8_t fmt, siz;
        uint32_t tlut;
    };
    const Format formats[] = {
        {"RGBA 16", RGBA, Siz16, 0},          {"RGBA 32", RGBA, Siz32, 0},   {"IA 4", IA, Siz4, 0},
        {"IA 8", IA, Siz8, 0},                {"IA 16", IA, Siz16, 0},       {"I 4", I, Siz4, 0},
        {"I 8", I, Siz8, 0},                  {"CI 4 RGBA palette", CI, Siz4, PaletteRGBA},
        {"CI 4 IA palette", CI, Siz4, PaletteIA}, {"CI 8 RGBA palette", CI, Siz8, PaletteRGBA},
        {"CI 8 IA palette", CI, Siz8, PaletteIA}, {"CI 8 without a palette", CI, Siz8, 0},
        {"YUV 16", YUV, Siz16, 0},
    };
    // Width, height (odd and even rows), padding; the width-8 load starts near the end of TMEM (of
    // its lower half for 32-bit texels and palette mode) so its rows wrap round.
    struct Shape {
        uint32_t width, height;
        uint16_t padding;
        bool wraps;
    };
    const Shape shapes[] = {{1, 3, 1, false}, {3, 5, 2, false}, {8, 4, 0, true}, {33, 3, 0, false}};
    std::vector<LoadCase> cases;
    for (const Format& f : formats) {
        int shapeIndex = 0;
        for (const Shape& s : shapes) {
            const bool lowerHalf = f.siz == Siz32 || f.tlut != 0;
            const uint16_t line = uint16_t(rowWords(f.siz, s.width) + s.padding);
            const uint16_t span = lowerHalf ? 256 : 512;
            LoadCase c{std::string(f.name) + ", " + std::to_string(s.width) + " x " + std::to_string(s.height),
                       f.fmt, f.siz, s.width, s.height, s.padding, uint16_t(s.wraps ? span - line : 16),
                       f.tlut, uint8_t(shapeIndex % 2 == 0 ? 0 : 15)};
            if (s.padding != 0) {
                c.name += ", padded by " + std::to_string(s.padding);
            }
            if (s.wraps) {
                c.name += ", wrapping from word " + std::to_string(c.tmem);
            }
            if (f.siz == Siz4 && f.tlut != 0) {
                c.name += ", palette " + std::to_string(c.palette);
            }
            cases.push_back(c);
            shapeIndex++;
        }
    }
    // Block loads: the rows follow dxt rather than the tile's line.
    cases.push_back({"RGBA 16 block load, 8 x 4", RGBA, Siz16, 8, 4, 0, 40, 0, 0, true});
    cases.push_back({"I 8 block load, 16 x 3", I, Siz8, 16, 3, 0, 100, 0, 0, true});
    return cases;
}

constexpr uint32_t TextureAddress = 0x100000;
constexpr uint32_t PaletteAddress = 0x200000;

DecodeJob loadAndDescribe(TMEMLoads& loads, const LoadCase& c, uint32_t seed) {
    loads.fillTMEM(0);
    const uint16_t line = uint16_t(rowWords(c.siz, c.width) + c.padding);
    const uint32_t rowBytes = c.siz == Siz32 ? c.width * 4 : ((c.width << c.siz) + 1) / 2;
    loads.image().fillPattern(TextureAddress, rowBytes * c.height + 64, seed);
    RE64::LoadTexture texture{TextureAddress, c.fmt, c.siz, uint16_t(c.width)};
    if (c.block) {
        // The whole image as one run of words; dxt moves to the next TMEM row every row of words.
        RE64::LoadTile tile = TMEMLoads::tileLoad(c.fmt, c.siz, line, c.tmem, c.width * c.height, 1);
        tile.lrt = uint16_t((2048 + line - 1) / line);
        loads.loadBlock(tile, texture);
    } else {
        loads.loadTile(TMEMLoads::tileLoad(c.fmt, c.siz, line, c.tmem, c.width, c.height), texture);
    }
    if (c.tlut != 0) {
        const uint32_t entries = c.siz == Siz4 ? 16 : 256;
        loads.image().fillPattern(PaletteAddress, entries * 2, seed ^ 0x5A5A);
        const uint16_t tmem = uint16_t(256 + (c.siz == Siz4 ? c.palette * 16 : 0));
        loads.loadTLUT(TMEMLoads::tlutLoad(tmem, entries), {PaletteAddress, RGBA, Siz16, uint16_t(entries)});
    }
    DecodeJob job;
    job.name = c.name;
    job.tmem = loads.tmem();
    job.constants = {c.width, c.height, c.fmt, c.siz, uint32_t(c.tmem) * 8, uint32_t(line) * 8, c.tlut, c.palette};
    job.imageWidth = c.width + 3;
    job.imageHeight = c.height + 2;
    return job;
}

TEST_F(TMEMDecodeGpuTest, LoadsOfEveryFormatDecodeAsTheCpuReaderReadsThem) {
    TMEMLoads loads;
    std::vector<DecodeJob> jobs;
    uint32_t seed = 1;
    for (const LoadCase& c : formatCases()) {
        jobs.push_back(loadAndDescribe(loads, c, seed++));
    }
    // The loads really filled TMEM: no case decodes a blank image.
    for (const DecodeJob& job : jobs) {
        EXPECT_NE(std::count(job.tmem.begin(), job.tmem.end(), 0), 4096) << job.name;
    }
    const std::vector<std::vector<uint8_t>> outputs = decodeAll(jobs);
    ASSERT_EQ(outputs.size(), jobs.size());
    for (size_t i = 0; i < jobs.size(); i++) {
        expectDecoded(jobs[i], outputs[i]);
    }
}

// The addressing and bit rules the opacity test reads TMEM by, worked from bytes laid by hand.
TEST_F(TMEMDecodeGpuTest, TheRulesTheOpacityTestReliesOn) {
    struct Rule {
        const char* name;
        std::vector<std::pair<uint32_t, uint8_t>> bytes;
        DecodeJob::Constants constants; // width, height, fmt, siz, address, stride, tlut, palette
        uint32_t x, y;
        Texel expected;
    };
    const std::vector<Rule> rules = {
        {"a 4-bit texel of even x is the high nibble: 0xA5 at (0, 0) reads 0xA x 17", {{0x40, 0xA5}},
         {2, 1, I, Siz4, 0x40, 8, 0, 0}, 0, 0, {170, 170, 170, 170}},
        {"and of odd x the low nibble: 0x5 x 17", {{0x40, 0xA5}}, {2, 1, I, Siz4, 0x40, 8, 0, 0}, 1, 0,
         {85, 85, 85, 85}},
        {"IA 4 alpha is bit 0 of the nibble: 0xE (I 7, A 0) high", {{0x40, 0xE1}}, {2, 1, IA, Siz4, 0x40, 8, 0, 0},
         0, 0, {255, 255, 255, 0}},
        {"IA 4: 0x1 (I 0, A 1) low", {{0x40, 0xE1}}, {2, 1, IA, Siz4, 0x40, 8, 0, 0}, 1, 0, {0, 0, 0, 255}},
        {"RGBA 16 alpha is bit 0 of the second byte: 0xFFFE is white, transparent", {{0x80, 0xFF}, {0x81, 0xFE}},
         {1, 1, RGBA, Siz16, 0x80, 8, 0, 0}, 0, 0, {255, 255, 255, 0}},
        {"RGBA 16: 0x0001 is black, opaque", {{0x80, 0x00}, {0x81, 0x01}}, {1, 1, RGBA, Siz16, 0x80, 8, 0, 0}, 0, 0,
         {0, 0, 0, 255}},
        {"RGBA 32 alpha at ((0x7FE + 1) AND 0x7FF) + 2048 = 0xFFF for x 1 from 0x7FC",
         {{0x7FE, 0x11}, {0x7FF, 0x22}, {0xFFE, 0x33}, {0xFFF, 0x5A}}, {3, 1, RGBA, Siz32, 0x7FC, 8, 0, 0}, 1, 0,
         {0x11, 0x22, 0x33, 0x5A}},
        {"RGBA 32 x 2 from 0x7FC wraps to 0: alpha at 0x801",
         {{0x000, 0x44}, {0x001, 0x55}, {0x800, 0x66}, {0x801, 0xA5}}, {3, 1, RGBA, Siz32, 0x7FC, 8, 0, 0}, 2, 0,
         {0x44, 0x55, 0x66, 0xA5}},
        {"RGBA 32 odd row: 8 XOR 4 = 12, alpha at 13 + 2048",
         {{0x00C, 0x01}, {0x00D, 0x02}, {0x80C, 0x03}, {0x80D, 0x04}}, {1, 2, RGBA, Siz32, 0, 8, 0, 0}, 0, 1,
         {0x01, 0x02, 0x03, 0x04}},
    };
    std::vector<DecodeJob> jobs;
    for (const Rule& rule : rules) {
        DecodeJob job;
        job.name = rule.name;
        job.tmem.fill(0);
        for (const auto& [address, value] : rule.bytes) {
            job.tmem[address] = value;
        }
        job.constants = rule.constants;
        job.imageWidth = rule.constants.width;
        job.imageHeight = rule.constants.height;
        jobs.push_back(job);
    }
    const std::vector<std::vector<uint8_t>> outputs = decodeAll(jobs);
    ASSERT_EQ(outputs.size(), jobs.size());
    for (size_t i = 0; i < rules.size(); i++) {
        SCOPED_TRACE(rules[i].name);
        const Rule& rule = rules[i];
        const uint8_t* actual = outputs[i].data() + (size_t(rule.y) * jobs[i].imageWidth + rule.x) * 4;
        EXPECT_EQ(Texel({actual[0], actual[1], actual[2], actual[3]}), rule.expected);
        EXPECT_EQ(referenceTexel(jobs[i].tmem, rule.constants, int32_t(rule.x), int32_t(rule.y)), rule.expected);
    }
}

// Constants no load produces: the pass stays inside TMEM and its output, validation stays silent,
// and what it writes is still what the reader reads (addresses and sizes wrapped and clamped).
TEST_F(TMEMDecodeGpuTest, NoConstantMovesAReadOrAWriteOutOfBounds) {
    std::array<uint8_t, 4096> tmem;
    std::mt19937 random(7);
    for (uint8_t& byte : tmem) {
        byte = uint8_t(random());
    }
    struct Bad {
        const char* name;
        DecodeJob::Constants constants;
        uint32_t imageWidth, imageHeight;
        uint32_t groupsX = 0, groupsY = 0; // 0: by the resolution
    };
    const std::vector<Bad> table = {
        {"address and stride near 2^32", {9, 9, RGBA, Siz16, 0xFFFFFFF8u, 0xFFFFFFF8u, 0, 0}, 12, 10},
        {"odd address near 2^32, 32-bit texels", {9, 9, RGBA, Siz32, 0xFFFFFFFFu, 0x80000001u, 0, 0}, 12, 10},
        {"siz and fmt out of range", {9, 9, 9, 7, 0x100, 16, 0, 0}, 12, 10},
        {"every field all ones", {9, 9, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
         12, 10},
        {"palette out of range", {9, 9, CI, Siz4, 0x20, 8, PaletteRGBA, 0xFFFFFFF3u}, 12, 10},
        {"a resolution larger than the image", {40, 24, CI, Siz8, 0x100, 40, PaletteIA, 0}, 8, 8},
        {"a resolution near 2^32, dispatched over the image", {0xFFFFFFFFu, 0xFFFFFFFFu, IA, Siz8, 0, 8, 0, 0}, 8, 8,
         2, 2},
    };
    std::vector<DecodeJob> jobs;
    for (const Bad& bad : table) {
        DecodeJob job;
        job.name = bad.name;
        job.tmem = tmem;
        job.constants = bad.constants;
        job.imageWidth = bad.imageWidth;
        job.imageHeight = bad.imageHeight;
        job.groupsX = bad.groupsX;
        job.groupsY = bad.groupsY;
        jobs.push_back(job);
    }
    const std::vector<std::vector<uint8_t>> outputs = decodeAll(jobs);
    ASSERT_EQ(outputs.size(), jobs.size());
    for (size_t i = 0; i < jobs.size(); i++) {
        expectDecoded(jobs[i], outputs[i]);
    }
}

} // namespace
