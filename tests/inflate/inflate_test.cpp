// The raw inflater against streams Python's zlib made (wbits -15): accepted only when they end after
// exactly the size asked for.

#include "inflate/inflate.hpp"

#include "test_support/files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

TEST(InflateRaw, PythonZlibFixtures) {
    const std::filesystem::path folder = DWG_INFLATE_FIXTURES;
    const auto manifest = nlohmann::json::parse(dwg::test::read_file_text(folder / "manifest.json"));
    ASSERT_GE(manifest.size(), 9u);
    int accepted = 0;
    for (const auto& fixture : manifest) {
        const std::string name = fixture["name"];
        SCOPED_TRACE(name);
        const std::vector<uint8_t> stream = dwg::test::read_file_bytes(folder / std::string(fixture["stream"]));
        const auto inflated = inflate::inflate_raw(stream, fixture["size"].get<std::size_t>());
        if (fixture["expected"].is_null()) {
            EXPECT_FALSE(inflated.has_value());
        } else {
            ASSERT_TRUE(inflated.has_value());
            EXPECT_EQ(*inflated, dwg::test::read_file_bytes(folder / std::string(fixture["expected"])));
            ++accepted;
        }
    }
    EXPECT_EQ(accepted, 4);
}

} // namespace
