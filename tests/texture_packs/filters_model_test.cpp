// The filters against a second implementation written with numpy from their description alone: the
// integer filters and the mip chain agree exactly, the float filters within one level (the model's
// float32 arithmetic follows the same formulas, but numpy's own evaluation order is not ours).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"
#include "texture_packs/dds.hpp"
#include "texture_packs/image.hpp"

namespace {

using dwg::textures::Image;

std::vector<uint8_t> run_operation(const std::string& operation, uint32_t scale, const Image& image) {
    if (operation == "clean_grain") return dwg::textures::clean_grain(image).pixels;
    if (operation == "restore_detail") return dwg::textures::restore_detail(image).pixels;
    if (operation == "reconstruct") return dwg::textures::reconstruct(image, scale).pixels;
    if (operation == "filter_surface") return dwg::textures::filter_surface(image, scale).pixels;
    if (operation == "mips") {
        std::vector<uint8_t> file = dwg::textures::make_dds(image);
        return {file.begin() + 148 + long(image.pixels.size()), file.end()};
    }
    throw std::runtime_error("unknown operation " + operation);
}

TEST(FiltersModel, TheNumpyModelAgrees) {
    dwg::test::TempFolder folder("filters-model");
    const dwg::test::ProgramResult model =
        dwg::test::run_program({DWG_FIXTURE_PYTHON3, DWG_FILTERS_MODEL, folder.path().string()});
    ASSERT_EQ(model.status, 0) << model.out << model.err;
    const auto cases = nlohmann::json::parse(dwg::test::read_file_text(folder.path() / "manifest.json"));
    ASSERT_GE(cases.size(), 40u);
    std::map<std::string, int> seen;
    for (const auto& c : cases) {
        const std::string name = c["name"];
        SCOPED_TRACE(name);
        const Image image{c["width"], c["height"], dwg::test::read_file_bytes(folder.path() / std::string(c["input"]))};
        const std::vector<uint8_t> expected = dwg::test::read_file_bytes(folder.path() / std::string(c["output"]));
        const std::vector<uint8_t> actual = run_operation(c["operation"], c["scale"], image);
        ASSERT_EQ(actual.size(), expected.size());
        const int tolerance = c["tolerance"];
        int largest = 0;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < actual.size(); ++i) {
            const int difference = std::abs(int(actual[i]) - int(expected[i]));
            largest = std::max(largest, difference);
            differing += difference != 0;
        }
        EXPECT_LE(largest, tolerance) << differing << " of " << actual.size() << " bytes differ";
        ++seen[c["operation"]];
    }
    for (const char* operation : {"clean_grain", "restore_detail", "reconstruct", "filter_surface", "mips"}) {
        EXPECT_GT(seen[operation], 0) << operation;
    }
}

} // namespace
