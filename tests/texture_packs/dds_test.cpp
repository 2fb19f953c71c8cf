// The DDS encoder: its header read back by the project's reader and by the texture tools, its level
// sizes and counts, the area weights of odd sides, and Pillow as an independent reader of the pixels.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "dds/dds.hpp"
#include "test_images.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"
#include "texture_packs/dds.hpp"

namespace {

using dwg::textures::Image;
using dwg::textures::make_dds;
using texture_test::flat;
using texture_test::seeded;

uint32_t word(const std::vector<uint8_t>& bytes, std::size_t offset) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// The bytes of level `index` (0 is the image itself).
std::vector<uint8_t> level_bytes(const std::vector<uint8_t>& file, uint32_t width, uint32_t height, int index) {
    std::size_t offset = 148;
    for (int i = 0; i < index; ++i) {
        offset += std::size_t{width} * height * 4;
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
    }
    return {file.begin() + long(offset), file.begin() + long(offset + std::size_t{width} * height * 4)};
}

TEST(Dds, HeaderFieldsAreTheFixedOnes) {
    const std::vector<uint8_t> file = make_dds(seeded(6, 4, 1));
    const struct {
        std::size_t offset;
        uint32_t value;
    } fields[] = {{0, 0x20534444}, {4, 124},        {8, 0x0002100F}, {12, 4},   {16, 6},  {20, 24},
                  {24, 0},         {28, 3},          {76, 32},        {80, 4},   {84, 0x30315844},
                  {88, 0},         {104, 0},         {108, 0x00401008}, {112, 0}, {124, 0}, {128, 28},
                  {132, 3},        {136, 0},         {140, 1},        {144, 0}};
    for (const auto& field : fields) {
        EXPECT_EQ(word(file, field.offset), field.value) << "offset " << field.offset;
    }
    for (std::size_t offset = 32; offset < 76; offset += 4) EXPECT_EQ(word(file, offset), 0u) << offset;
    EXPECT_EQ(std::string(file.begin() + 84, file.begin() + 88), "DX10");

    dds::Descriptor descriptor;
    ASSERT_TRUE(dds::decode_header(file.data(), file.size(), descriptor));
    EXPECT_EQ(descriptor.width, 6u);
    EXPECT_EQ(descriptor.height, 4u);
    EXPECT_EQ(descriptor.mipCount, 3u);
    EXPECT_EQ(descriptor.dxgiFormat, 28u);
    EXPECT_EQ(descriptor.arraySize, 1u);
    EXPECT_EQ(descriptor.headerSize, 148u);
    EXPECT_EQ(descriptor.type, dds::TextureType::Texture2D);
}

TEST(Dds, FileSizesAndLevelCounts) {
    const struct {
        uint32_t width, height, levels;
        std::size_t size;
    } cases[] = {
        {1, 1, 1, 152},
        {4, 4, 3, 232},
        {9, 9, 4, 148 + 4 * (81 + 16 + 4 + 1)},
        {4096, 1, 13, 148 + 4 * (8191)},
        {3, 7, 3, 148 + 4 * (21 + 3 + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const Image image = flat(c.width, c.height, 10, 20, 30, 40);
        const std::vector<uint8_t> file = make_dds(image);
        std::size_t size = 148;
        for (uint32_t w = c.width, h = c.height;; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
            size += std::size_t{w} * h * 4;
            if (w == 1 && h == 1) break;
        }
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(file.size(), size);
        EXPECT_EQ(word(file, 28), c.levels);
        EXPECT_EQ(std::memcmp(image.pixels.data(), file.data() + 148, image.pixels.size()), 0);
        // A flat image stays flat at every level, down to the last pixel.
        EXPECT_EQ(std::vector<uint8_t>(file.end() - 4, file.end()), (std::vector<uint8_t>{10, 20, 30, 40}));
    }
}

TEST(Dds, TheLargestOddSquareHasTwelveLevels) {
    const Image image = flat(4095, 4095, 1, 2, 3, 4);
    const std::vector<uint8_t> file = make_dds(image);
    EXPECT_EQ(word(file, 28), 12u);
    std::size_t size = 148;
    for (uint32_t side = 4095; side >= 1; side /= 2) size += std::size_t{side} * side * 4;
    EXPECT_EQ(file.size(), size);
    EXPECT_EQ(std::vector<uint8_t>(file.end() - 8, file.end()), (std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 3, 4}));
}

// Nine columns (or rows) halve to four, each current pixel 4 units long and each next one 9: an
// impulse of 252 = 9 x 28 in one current pixel shows its weight in each next pixel as value / 28.
TEST(Dds, OddSidesShareTheStraddlingPixelByOverlap) {
    const int weights[4][9] = {{4, 4, 1, 0, 0, 0, 0, 0, 0},
                               {0, 0, 3, 4, 2, 0, 0, 0, 0},
                               {0, 0, 0, 0, 2, 4, 3, 0, 0},
                               {0, 0, 0, 0, 0, 0, 1, 4, 4}};
    for (bool columns : {true, false}) {
        for (int i = 0; i < 9; ++i) {
            Image image = flat(columns ? 9 : 1, columns ? 1 : 9, 0, 0, 0, 0);
            image.pixels[std::size_t(i) * 4] = 252;
            image.pixels[std::size_t(i) * 4 + 3] = 252;
            const std::vector<uint8_t> next = level_bytes(make_dds(image), image.width, image.height, 1);
            ASSERT_EQ(next.size(), 16u);
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(next[std::size_t(x) * 4], weights[x][i] * 28) << (columns ? "column " : "row ") << i << " -> " << x;
                EXPECT_EQ(next[std::size_t(x) * 4 + 3], weights[x][i] * 28) << "alpha";
            }
        }
    }
}

TEST(Dds, TwoByTwoAveragesRoundHalfUp) {
    const struct {
        uint8_t reds[4];
        uint8_t expected;
    } cases[] = {{{0, 1, 1, 1}, 1}, {{0, 0, 1, 1}, 1}, {{0, 0, 0, 1}, 0}, {{255, 255, 255, 254}, 255}, {{1, 2, 3, 4}, 3}};
    for (const auto& c : cases) {
        Image image = flat(2, 2, 0, 0, 0, 0);
        for (int i = 0; i < 4; ++i) image.pixels[std::size_t(i) * 4] = c.reds[i];
        EXPECT_EQ(level_bytes(make_dds(image), 2, 2, 1)[0], c.expected)
            << int(c.reds[0]) << " " << int(c.reds[1]) << " " << int(c.reds[2]) << " " << int(c.reds[3]);
    }
}

// The texture tools and Pillow read what the encoder writes.
class DdsReaders : public ::testing::Test {
protected:
    dwg::test::TempFolder folder{"dds-readers"};

    std::string write(const Image& image, const std::string& name) {
        const std::vector<uint8_t> file = make_dds(image);
        const std::string path = (folder.path() / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
        return path;
    }
};

TEST_F(DdsReaders, TextureToolsReadTheHeader) {
    const std::string path = write(seeded(24, 10, 3), "tools.dds");
    const dwg::test::ProgramResult info = dwg::test::run_program({DWG_NVDDSINFO, path});
    ASSERT_EQ(info.status, 0) << info.out << info.err;
    EXPECT_NE(info.out.find("Width: 24"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Height: 10"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Mipmap count: 5"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Pitch: 96"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("FourCC: 'DX10'"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("DXGI Format: 28"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Resource dimension: 3"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Array size: 1"), std::string::npos) << info.out;

    const dwg::test::ProgramResult kind = dwg::test::run_program({DWG_FILE_PROGRAM, "-b", path});
    ASSERT_EQ(kind.status, 0) << kind.err;
    EXPECT_NE(kind.out.find("DirectDraw Surface"), std::string::npos) << kind.out;
    EXPECT_NE(kind.out.find("24 x 10"), std::string::npos) << kind.out;
    EXPECT_NE(kind.out.find("R8G8B8A8_UNORM"), std::string::npos) << kind.out;
}

TEST_F(DdsReaders, PillowReadsLevelZeroAndItsReduceGivesEveryEvenSidedLevel) {
    const std::string square = write(seeded(16, 16, 4), "square.dds");
    const std::string wide = write(seeded(24, 12, 5), "wide.dds");
    const std::string odd = write(seeded(9, 7, 6), "odd.dds");
    const dwg::test::ProgramResult check =
        dwg::test::run_program({DWG_FIXTURE_PYTHON3, DWG_DDS_CHECK, square, wide, odd});
    ASSERT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("square.dds levels=5 reduced=4"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("wide.dds levels=5 reduced=2"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("odd.dds levels=4 reduced=0"), std::string::npos) << check.out;
}

} // namespace
