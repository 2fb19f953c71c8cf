// The production configuration on a synthetic ROM: 0x1000 bytes of microcode at the production ROM
// offset, placed at 0x1080 so its last 0x80 bytes wrap to the start of instruction memory. The code
// calls a small handler at each of the sixteen extra targets through jalr, then finishes in code
// that crosses the wrap point.
#include "RspXlat/config.hpp"
#include "microcode_runner.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

uint32_t i_type(uint32_t op, int rs, int rt, uint32_t imm) {
    return (op << 26) | (uint32_t(rs) << 21) | (uint32_t(rt) << 16) | (imm & 0xFFFF);
}
uint32_t addiu(int rt, int rs, int imm) { return i_type(9, rs, rt, static_cast<uint32_t>(imm)); }
uint32_t ori(int rt, int rs, uint32_t imm) { return i_type(13, rs, rt, imm); }
uint32_t sw(int rt, int offset, int base) { return i_type(43, base, rt, static_cast<uint32_t>(offset)); }
uint32_t jr(int rs) { return (uint32_t(rs) << 21) | 8; }
uint32_t jalr(int rs) { return (uint32_t(rs) << 21) | (31u << 11) | 9; }
uint32_t j(uint32_t target) { return (2u << 26) | ((target >> 2) & 0x3FFFFFF); }
constexpr uint32_t nop = 0;
constexpr uint32_t break_word = 0x0D;
constexpr uint32_t reserved = 0x4A000039; // stray execution ends with Unsupported

struct Text {
    std::vector<uint32_t> words = std::vector<uint32_t>(0x400, reserved);
    // Instruction memory address to its place in the text, which starts at 0x1080 and wraps.
    uint32_t& at(uint32_t address) { return words[((address - 0x1080) & 0xFFF) / 4]; }
};

dwg::test::Image production_image(const rspxlat::Config& production) {
    Text text;
    uint32_t pc = 0x1080;
    for (uint32_t target : production.extra_indirect_branch_targets) {
        text.at(pc) = ori(4, 0, target);
        text.at(pc + 4) = jalr(4);
        text.at(pc + 8) = nop;
        pc += 12;
    }
    text.at(pc) = j(0x1FF0);
    text.at(pc + 4) = nop;
    size_t k = 0;
    for (uint32_t target : production.extra_indirect_branch_targets) {
        // Each handler records its own address at 0x100 + 4k and counts in $5.
        text.at(target) = ori(6, 0, target);
        text.at(target + 4) = sw(6, static_cast<int>(0x100 + 4 * k++), 0);
        text.at(target + 8) = jr(31);
        text.at(target + 12) = addiu(5, 5, 1);
    }
    text.at(0x1FF0) = addiu(1, 0, 5);
    text.at(0x1FF4) = addiu(1, 1, 1);
    text.at(0x1FF8) = addiu(1, 1, 2);
    text.at(0x1FFC) = addiu(1, 1, 4);
    text.at(0x1000) = sw(1, 0, 0); // after the wrap
    text.at(0x1004) = sw(5, 4, 0);
    text.at(0x1008) = break_word;

    dwg::test::Image image;
    image.rom_name = production.rom_file_path.filename().string();
    image.rom = std::string(production.text_offset, '\x55');
    for (uint32_t word : text.words) {
        image.rom += {static_cast<char>(word >> 24), static_cast<char>(word >> 16), static_cast<char>(word >> 8),
                      static_cast<char>(word)};
    }
    image.rom += std::string(0x100, '\0');
    std::ifstream config(DWG_RSP_TOML);
    std::ostringstream config_text;
    config_text << config.rdbuf();
    image.config = config_text.str();
    image.output_name = production.output_file_path.filename().string();
    image.function = production.output_function_name;
    image.dmem_words = 0x50;
    return image;
}

TEST(RspProductionLayout, SyntheticImageRunsAcrossTheWrapAndThroughEveryExtraTarget) {
    const rspxlat::Config production = rspxlat::read_config(DWG_RSP_TOML);
    const dwg::test::UcodeRun run = dwg::test::run_image("production_layout", production_image(production));
    ASSERT_EQ(run.reason, 1);
    ASSERT_GE(run.words.size(), 0x50u);
    EXPECT_EQ(run.words[0], "0000000C"); // 5 + 1 + 2 + 4, the last add after the wrap
    EXPECT_EQ(run.words[1], "00000010"); // sixteen handlers ran
    for (size_t k = 0; k < 16; ++k) {
        char want[16];
        std::snprintf(want, sizeof want, "%08X", production.extra_indirect_branch_targets[k]);
        EXPECT_EQ(run.words[0x40 + k], want) << "handler " << k;
    }
}

// The same input gives the same bytes, run after run and from another folder.
TEST(RspProductionLayout, OutputIsByteIdenticalOverRuns) {
    const rspxlat::Config production = rspxlat::read_config(DWG_RSP_TOML);
    const dwg::test::Image image = production_image(production);
    const std::string first = dwg::test::recompile("identical_a", image);
    const std::string second = dwg::test::recompile("identical_a", image);
    const std::string elsewhere = dwg::test::recompile("identical_b", image);
    EXPECT_GT(first.size(), 10000u);
    EXPECT_NE(first.find("extern \"C\" int smr_audio(uint8_t* rdram, uint32_t ucode_addr)"), std::string::npos);
    EXPECT_TRUE(first == second) << "two runs differ";
    EXPECT_TRUE(first == elsewhere) << "the output depends on the folder";
}

} // namespace
