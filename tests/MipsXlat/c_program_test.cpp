// Whole fixture programs through the C generator: every function of a cross-compiled fixture is
// translated to C, compiled with clang at -std=c17 with the module build's flags and UBSan (any
// warning is an error), run, and its reports compared with the same program under qemu.

#include "MipsXlat/c_generator.hpp"
#include "elf_context.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace mipsxlat_test;
namespace fs = std::filesystem;

// The build flags of the game module, then what the tests add: UBSan, and no warning tolerated.
const std::vector<std::string> kModuleFlags = {"-std=c17", "-O2", "-DNDEBUG", "-fno-strict-aliasing", "-fexceptions",
                                               "-funwind-tables", "-msse4.1", "-frounding-math", "-ffp-contract=off",
                                               "-fvisibility=hidden", "-fPIC"};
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

std::string c_name(const MipsXlat::Function& function) {
    std::string name = function.name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "f_%08X_", function.vram);
    return prefix + name;
}

uint32_t symbol_address(const ElfContext& ec, const char* name) {
    const auto* symbol = ec.elf.find_symbol(name);
    if (symbol == nullptr) {
        throw std::runtime_error(std::string("no symbol ") + name);
    }
    return symbol->value;
}

// Writes program.h, program.c and image.bin for the build into `dir`.
void write_program(ElfContext& ec, const Build& build, const fs::path& dir) {
    auto& context = ec.context;
    const size_t entry = ec.function_index("fixture_bare_main");
    for (auto& function : context.functions) {
        function.name = c_name(function);
    }

    std::ofstream code(dir / "program.c");
    code << "#include \"recomp.h\"\n\n";
    for (const auto& function : context.functions) {
        code << "void " << function.name << "(uint8_t* rdram, recomp_context* ctx);\n";
    }
    std::vector<std::vector<uint32_t>> statics(context.sections.size());
    for (size_t i = 0; i < context.functions.size(); ++i) {
        code << '\n';
        ASSERT_TRUE(MipsXlat::recompile_function(context, i, code, statics, false)) << context.functions[i].name;
    }
    for (const auto& list : statics) {
        ASSERT_TRUE(list.empty()) << "a call to an address without a function";
    }
    code << "\nstruct FunctionEntry { uint32_t vram; recomp_func_t* func; };\n"
         << "extern const struct FunctionEntry program_functions[];\n"
         << "const struct FunctionEntry program_functions[] = {\n";
    for (const auto& function : context.functions) {
        code << "    {0x" << std::hex << function.vram << std::dec << "u, " << function.name << "},\n";
    }
    code << "};\nextern const size_t program_function_count;\nconst size_t program_function_count = "
         << context.functions.size() << ";\n";

    std::ofstream header(dir / "program.h");
    char defines[512];
    std::snprintf(defines, sizeof defines,
                  "#define PROGRAM_IMAGE_BASE 0x%08Xu\n#define PROGRAM_FR_MODE %d\n#define PROGRAM_ENTRY %s\n"
                  "#define PROGRAM_RESULTS 0x%08Xu\n#define PROGRAM_RESULT_COUNT 0x%08Xu\n"
                  "void PROGRAM_ENTRY(uint8_t* rdram, recomp_context* ctx);\n",
                  context.sections.front().ram_addr, build.fr_mode ? 1 : 0, context.functions[entry].name.c_str(),
                  symbol_address(ec, "fixture_results"), symbol_address(ec, "fixture_result_count"));
    header << defines;

    // The loaded bytes from the first section on; bss stays zero (the start-up clears it too).
    const uint32_t base = context.sections.front().ram_addr;
    std::vector<uint8_t> image;
    for (const auto& section : ec.elf.sections()) {
        if (!section.is_alloc() || !section.has_file_bytes() || section.size == 0) {
            continue;
        }
        ASSERT_GE(section.addr, base);
        const auto bytes = ec.elf.section_bytes(section);
        const size_t at = section.addr - base;
        image.resize(std::max(image.size(), (at + bytes.size() + 3) & ~size_t{3}));
        std::copy(bytes.begin(), bytes.end(), image.begin() + at);
    }
    std::ofstream(dir / "image.bin", std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
}

class CProgram : public testing::TestWithParam<Build> {};

TEST_P(CProgram, RunsLikeQemu) {
    const Build& build = GetParam();
    const fs::path dir = fs::path(DWG_C_PROGRAM_DIR) / build.name;
    fs::create_directories(dir);
    auto ec = load_elf_context(fs::path(build.dir) / (build.name + ".elf"));
    write_program(ec, build, dir);
    if (HasFatalFailure()) {
        return;
    }

    std::vector<std::string> compile = {DWG_CLANG};
    compile.insert(compile.end(), kModuleFlags.begin(), kModuleFlags.end());
    compile.insert(compile.end(), kTestFlags.begin(), kTestFlags.end());
    compile.insert(compile.end(), {"-I", DWG_GUEST_ABI_DIR, "-I", dir.string(), (dir / "program.c").string(),
                                   DWG_C_HARNESS, "-lm", "-o", (dir / "program").string()});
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
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
});

} // namespace
