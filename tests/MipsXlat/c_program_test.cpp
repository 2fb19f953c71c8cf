// Whole fixture programs through the C generator: every function of a cross-compiled fixture is
// translated to C, compiled with clang at -std=c17 with the module build's flags and UBSan (any
// warning is an error), run, and its reports compared with the same program under qemu.

#include "c_program_writer.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

namespace {

using namespace mipsxlat_test;
namespace fs = std::filesystem;

const std::vector<std::string> kTestFlags = {"-fsanitize=undefined", "-fno-sanitize-recover=undefined", "-Werror"};

// Reports allowed to differ from qemu, each with the rule that makes the translation differ.
// Empty: the fixtures stay clear of round.w ties (rounded away from zero here), unordered
// compares with NaN (compared as ordered here), overflow traps (none here) and the FCSR bits other
// than the rounding mode (not kept here).
const std::map<std::string, std::string> kAllowedDifferences = {};

struct Build {
    std::string name;     // fixture build, e.g. "mips_basic-O2-n32"
    std::string dir;      // folder of the fixture files
    std::string emulator; // qemu-mips (o32) or qemu-mipsn32 (64-bit instructions)
    bool fr_mode;         // n32 code uses the 64-bit float registers
};

void PrintTo(const Build& build, std::ostream* out) { *out << build.name; }

std::vector<Build> builds() {
    std::vector<Build> out;
    for (const char* opt : {"O0", "O2", "Os"}) {
        out.push_back({std::string("mips_basic-") + opt, DWG_MIPS_FIXTURE_DIR, "qemu-mips", false});
        out.push_back({std::string("mips_basic-") + opt + "-n32", DWG_MIPS_FIXTURE_DIR, "qemu-mipsn32", true});
        out.push_back({std::string("mipsxlat_switches-") + opt, DWG_MIPSXLAT_FIXTURE_DIR, "qemu-mips", false});
    }
    return out;
}

class CProgram : public testing::TestWithParam<Build> {};

TEST_P(CProgram, RunsLikeQemu) {
    const Build& build = GetParam();
    const fs::path dir = fs::path(DWG_C_PROGRAM_DIR) / build.name;
    fs::create_directories(dir);
    testing::internal::CaptureStdout(); // the tail-call notes
    write_c_program(fs::path(build.dir) / (build.name + ".elf"), build.fr_mode, dir);
    testing::internal::GetCapturedStdout();

    std::vector<std::string> compile = {DWG_CLANG};
    compile.insert(compile.end(), module_c_flags().begin(), module_c_flags().end());
    compile.insert(compile.end(), kTestFlags.begin(), kTestFlags.end());
    compile.insert(compile.end(), {"-I", DWG_GUEST_ABI_DIR, "-I", dir.string(), (dir / "program.c").string(),
                                   DWG_C_HARNESS, DWG_C_HARNESS_COMMON, "-lm", "-o", (dir / "program").string()});
    const auto compiled = dwg::test::run_program(compile);
    ASSERT_TRUE(compiled.exited);
    ASSERT_EQ(compiled.status, 0) << compiled.err.substr(0, 4000);
    EXPECT_EQ(compiled.err, "") << "the generated code compiles without a warning";

    const auto translated = dwg::test::run_program({(dir / "program").string(), (dir / "image.bin").string()});
    const auto reference =
        dwg::test::run_program({build.emulator, (fs::path(build.dir) / (build.name + ".qemu")).string()});
    ASSERT_TRUE(translated.exited);
    EXPECT_EQ(translated.status, 0) << translated.err;
    EXPECT_EQ(translated.err, "");
    ASSERT_EQ(reference.status, 0) << reference.err;
    ASSERT_GE(std::count(reference.out.begin(), reference.out.end(), '\n'), 3);

    std::istringstream want(reference.out), got(translated.out);
    std::string expected_line, line;
    while (std::getline(want, expected_line)) {
        ASSERT_TRUE(static_cast<bool>(std::getline(got, line))) << "missing report " << expected_line;
        const std::string label = expected_line.substr(0, expected_line.find('='));
        if (line != expected_line && kAllowedDifferences.contains(label)) {
            continue;
        }
        EXPECT_EQ(line, expected_line);
    }
    EXPECT_FALSE(static_cast<bool>(std::getline(got, line))) << "extra report " << line;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CProgram, testing::ValuesIn(builds()), [](const auto& info) {
    std::string name = info.param.name;
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});

} // namespace
