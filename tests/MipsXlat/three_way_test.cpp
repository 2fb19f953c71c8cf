// The three-way comparison over the fixture corpus: each build runs through the live generator,
// through the C generator compiled by clang with the module build's flags, and under qemu; every
// report must agree three ways except where three_way_tables.cpp accepts a difference.

#include "c_program_writer.hpp"
#include "live_program.hpp"
#include "test_support/run_program.hpp"
#include "three_way.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace mipsxlat_test {
void PrintTo(const ThreeWayFixture& f, std::ostream* out) { *out << f.build; }
} // namespace mipsxlat_test

namespace {

using namespace mipsxlat_test;
namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> run_c_path(const ThreeWayFixture& f) {
    const fs::path dir = fs::path(DWG_THREE_WAY_DIR) / f.build;
    fs::create_directories(dir);
    testing::internal::CaptureStdout(); // the tail-call notes
    write_c_program(fs::path(f.dir) / (f.build + ".elf"), f.fr_mode, dir);
    testing::internal::GetCapturedStdout();
    std::vector<std::string> compile = {DWG_CLANG};
    compile.insert(compile.end(), module_c_flags().begin(), module_c_flags().end());
    compile.insert(compile.end(), {"-I", DWG_GUEST_ABI_DIR, "-I", dir.string(), (dir / "program.c").string(),
                                   DWG_C_HARNESS, DWG_C_HARNESS_COMMON, "-lm", "-o", (dir / "program").string()});
    const auto compiled = dwg::test::run_program(compile);
    EXPECT_EQ(compiled.status, 0) << compiled.err.substr(0, 4000);
    const auto ran = dwg::test::run_program({(dir / "program").string(), (dir / "image.bin").string()});
    EXPECT_EQ(ran.status, 0) << ran.err;
    return lines_of(ran.out);
}

std::string label_of(const std::string& line) { return line.substr(0, line.find('=')); }

class ThreeWay : public testing::TestWithParam<ThreeWayFixture> {};

TEST_P(ThreeWay, LiveCAndQemuAgree) {
    const auto& f = GetParam();
    std::vector<std::string> emulator = {f.emulator};
    emulator.insert(emulator.end(), f.emulator_options.begin(), f.emulator_options.end());
    emulator.push_back((fs::path(f.dir) / (f.build + ".qemu")).string());
    const auto qemu = dwg::test::run_program(emulator);
    ASSERT_EQ(qemu.status, 0) << qemu.err;
    const auto want = lines_of(qemu.out);
    ASSERT_GE(want.size(), 3u);
    const auto c = run_c_path(f);
    std::vector<std::string> live;
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(live = run_live_program(fs::path(f.dir) / (f.build + ".elf"), f.fr_mode));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(live.size(), want.size());
    ASSERT_EQ(c.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        const std::string label = label_of(want[k]);
        ASSERT_EQ(label_of(live[k]), label) << "report " << k;
        if (live[k] != c[k] && allowed_for_label(label, Between::LiveAndC) == nullptr) {
            ADD_FAILURE() << "live " << live[k] << " but C " << c[k];
        }
        if (live[k] != want[k] && allowed_for_label(label, Between::Qemu) == nullptr) {
            ADD_FAILURE() << "live " << live[k] << " but qemu " << want[k];
        }
        if (c[k] != want[k] && allowed_for_label(label, Between::Qemu) == nullptr) {
            ADD_FAILURE() << "C " << c[k] << " but qemu " << want[k];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, ThreeWay, testing::ValuesIn(three_way_fixtures()), [](const auto& info) {
    std::string name = info.param.build;
    std::replace_if(name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return name;
});

} // namespace
