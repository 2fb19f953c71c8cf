#include "RspXlat/config.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(RspConfig, ProductionFileCarriesTheMicrocodeFacts) {
    const rspxlat::Config config = rspxlat::read_config(DWG_RSP_TOML);
    EXPECT_EQ(config.text_offset, 0x9E610u);
    EXPECT_EQ(config.text_size, 0x1000u);
    EXPECT_EQ(config.text_address, 0x04001080u);
    EXPECT_EQ(config.rom_file_path.filename(), "input.z64");
    EXPECT_EQ(config.output_file_path.filename(), "rsp.cpp");
    EXPECT_EQ(config.output_function_name, "smr_audio");
    const std::vector<uint32_t> targets{0x1AE8, 0x143C, 0x1240, 0x1D84, 0x126C, 0x1B20, 0x12A8, 0x1214,
                                        0x141C, 0x1310, 0x13CC, 0x12E4, 0x1FB0, 0x1358, 0x16EC, 0x1408};
    EXPECT_EQ(config.extra_indirect_branch_targets, targets);
}

TEST(RspConfig, RelativePathsAreTakenFromTheFilesFolder) {
    const rspxlat::Config config = rspxlat::read_config(DWG_RSP_TOML);
    EXPECT_EQ(config.rom_file_path, fs::path(DWG_RSP_TOML).parent_path() / "input.z64");
}

const char* const good = R"(text_offset = 0x10
text_size = 0x20
text_address = 0x04001080
rom_file_path = "rom.bin"
output_file_path = "out.cpp"
output_function_name = "ucode"
extra_indirect_branch_targets = [0x1100]
)";

std::string replaced(const std::string& key, const std::string& line) {
    std::string text = good;
    const size_t at = text.find(key + " =");
    const size_t end = text.find('\n', at);
    text.replace(at, end - at, line);
    return text;
}

struct BadCase {
    std::string text;
    std::string message;
};

// Every bad file makes the tool exit non-zero with one line naming the fault; the ROM is 0x40 bytes.
TEST(RspConfig, BadFilesExitWithOneClearLine) {
    const std::vector<BadCase> cases{
        {replaced("text_size", ""), "RspXlat: missing key 'text_size'\n"},
        {replaced("rom_file_path", ""), "RspXlat: missing key 'rom_file_path'\n"},
        {replaced("extra_indirect_branch_targets", ""), "RspXlat: missing key 'extra_indirect_branch_targets'\n"},
        {std::string(good) + "text_end = 4\n", "RspXlat: unknown key 'text_end'\n"},
        {replaced("text_size", "text_size = 0x22"),
         "RspXlat: text_size 0x22 must be a non-zero multiple of 4 no larger than 0x1000\n"},
        {replaced("text_size", "text_size = 0x1004"),
         "RspXlat: text_size 0x1004 must be a non-zero multiple of 4 no larger than 0x1000\n"},
        {replaced("text_size", "text_size = \"32\""), "RspXlat: key 'text_size' must be an integer\n"},
        {replaced("text_offset", "text_offset = 0x30"),
         "RspXlat: text range 0x30+0x20 lies outside the ROM (0x40 bytes)\n"},
        {replaced("text_address", "text_address = 0x04000080"),
         "RspXlat: text_address 0x4000080 is not a 4-aligned address in instruction memory "
         "(0x04001000-0x04001FFC)\n"},
        {replaced("extra_indirect_branch_targets", "extra_indirect_branch_targets = [0x1100, 0x2000]"),
         "RspXlat: extra indirect branch target 0x2000 is not a 4-aligned address in instruction memory "
         "(0x1000-0x1FFC)\n"},
        {replaced("extra_indirect_branch_targets", "extra_indirect_branch_targets = [0x1102]"),
         "RspXlat: extra indirect branch target 0x1102 is not a 4-aligned address in instruction memory "
         "(0x1000-0x1FFC)\n"},
        {replaced("output_function_name", "output_function_name = \"a-b\""),
         "RspXlat: output_function_name 'a-b' is not a C identifier\n"},
        {replaced("rom_file_path", "rom_file_path = \"missing.bin\""), "RspXlat: cannot read ROM '"},
        {"text_offset = = 1\n", "RspXlat: not a valid TOML file (line 1): "},
    };
    const fs::path dir = fs::path(DWG_RSP_PROGRAM_DIR) / "bad_config";
    fs::create_directories(dir);
    std::ofstream(dir / "rom.bin", std::ios::binary) << std::string(0x40, '\0');
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(dir / "rsp.toml", std::ios::trunc) << c.text;
        fs::remove(dir / "out.cpp");
        const auto result = dwg::test::run_program({DWG_RSPXLAT_TOOL, (dir / "rsp.toml").string()});
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err.substr(0, c.message.size()), c.message);
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
        EXPECT_FALSE(fs::exists(dir / "out.cpp"));
    }
    std::ofstream(dir / "rsp.toml", std::ios::trunc) << good;
    const auto result = dwg::test::run_program({DWG_RSPXLAT_TOOL, (dir / "rsp.toml").string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::exists(dir / "out.cpp"));
}

} // namespace
