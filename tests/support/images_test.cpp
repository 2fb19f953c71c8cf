// The test-image helpers: PNG files round-trip, the comparer counts what differs, a failed match
// leaves its three images, and a reference is written only on request.
#include "test_support/files.hpp"
#include "test_support/images.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using dwg::test::Image;

Image gradient(uint32_t width, uint32_t height) {
    Image image(width, height);
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            image.set(x, y, uint8_t(x * 40), uint8_t(y * 60), uint8_t(x ^ y), uint8_t(255 - x));
        }
    }
    return image;
}

TEST(TestImages, PngRoundTripKeepsEveryChannel) {
    dwg::test::TempFolder folder("dwg-images");
    const Image image = gradient(5, 3);
    dwg::test::write_png(folder.path() / "sub" / "a.png", image);
    const Image read = dwg::test::read_png(folder.path() / "sub" / "a.png");
    EXPECT_EQ(read.width, 5u);
    EXPECT_EQ(read.height, 3u);
    EXPECT_EQ(read.rgba, image.rgba);
    EXPECT_THROW(dwg::test::read_png(folder.path() / "missing.png"), std::runtime_error);
}

TEST(TestImages, TheComparerReportsTheLargestDifferenceAndTheDifferingPixels) {
    const Image expected = gradient(4, 4);
    Image actual = expected;
    actual.pixel(1, 1)[0] += 3; // within a tolerance of 3
    actual.pixel(2, 3)[2] += 9;
    actual.pixel(3, 0)[3] -= 4;
    struct Case {
        uint32_t tolerance;
        uint64_t differing;
    };
    for (const Case c : {Case{0, 3}, Case{3, 2}, Case{4, 1}, Case{9, 0}}) {
        SCOPED_TRACE(c.tolerance);
        const dwg::test::ImageComparison comparison = dwg::test::compare_images(actual, expected, c.tolerance);
        EXPECT_TRUE(comparison.sameSize);
        EXPECT_EQ(comparison.largestDifference, 9u);
        EXPECT_EQ(comparison.differingPixels, c.differing);
        EXPECT_EQ(comparison.difference.pixel(2, 3)[2], 9);
        EXPECT_EQ(comparison.difference.pixel(0, 0)[0], 0);
    }
    EXPECT_FALSE(dwg::test::compare_images(gradient(4, 3), expected, 255).sameSize);
}

TEST(TestImages, AFailedMatchLeavesActualExpectedAndDifference) {
    dwg::test::TempFolder folder("dwg-images");
    setenv("DWG_TEST_IMAGE_DIR", folder.path().c_str(), 1);
    const Image expected = gradient(3, 3);
    EXPECT_TRUE(dwg::test::images_match(expected, expected, 0, "same"));
    EXPECT_FALSE(fs::exists(folder.path() / "same.actual.png"));
    Image actual = expected;
    actual.pixel(0, 2)[1] ^= 0x80;
    const testing::AssertionResult result = dwg::test::images_match(actual, expected, 1, "off");
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("1 pixels differ by more than 1, largest difference 128"),
              std::string::npos)
        << result.message();
    EXPECT_EQ(dwg::test::read_png(folder.path() / "off.actual.png").rgba, actual.rgba);
    EXPECT_EQ(dwg::test::read_png(folder.path() / "off.expected.png").rgba, expected.rgba);
    EXPECT_EQ(dwg::test::read_png(folder.path() / "off.difference.png").pixel(0, 2)[1], 128);
    unsetenv("DWG_TEST_IMAGE_DIR");
}

TEST(TestImages, ReferencesAreRewrittenOnlyOnRequest) {
    dwg::test::TempFolder folder("dwg-images");
    setenv("DWG_TEST_IMAGE_DIR", folder.path().c_str(), 1);
    const fs::path reference = folder.path() / "ref.png";
    const Image first = gradient(2, 2);
    unsetenv("DWG_UPDATE_REFERENCE_IMAGES");
    EXPECT_FALSE(dwg::test::matches_reference_image(first, reference, 0)); // none yet
    EXPECT_FALSE(fs::exists(reference));
    setenv("DWG_UPDATE_REFERENCE_IMAGES", "1", 1);
    EXPECT_TRUE(dwg::test::matches_reference_image(first, reference, 0));
    unsetenv("DWG_UPDATE_REFERENCE_IMAGES");
    EXPECT_TRUE(dwg::test::matches_reference_image(first, reference, 0));
    Image second = first;
    second.pixel(1, 1)[0] ^= 1;
    EXPECT_FALSE(dwg::test::matches_reference_image(second, reference, 0));
    EXPECT_EQ(dwg::test::read_png(reference).rgba, first.rgba); // left as it was
    unsetenv("DWG_TEST_IMAGE_DIR");
}

} // namespace
