#include "microcode_runner.hpp"

#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace dwg::test {
namespace {

namespace fs = std::filesystem;

const char* const harness = R"(#include "libruntime/rsp.hpp"
#include "recomp/rsp_divide_tables.hpp"
#include <cstdio>
extern "C" int UCODE_NAME(uint8_t* rdram, uint32_t ucode_addr);
static uint8_t dmem_storage[4096];
static uint16_t tables[1024];
uint8_t* dmem = dmem_storage;
uint16_t* rspReciprocals = tables;
uint16_t* rspInverseSquareRoots = tables + 512;
static uint8_t rdram[0x1000];
int main() {
    for (unsigned a = 0; a < sizeof rdram; ++a) rdram[a ^ 3] = static_cast<uint8_t>(a);
    recomp::rsp::fill_divide_tables(rspReciprocals, rspInverseSquareRoots);
    const int reason = UCODE_NAME(rdram, 0x80100000u);
    std::printf("%d", reason);
    for (unsigned a = 0; a < DUMP_WORDS * 4; a += 4) std::printf(" %08X", rsp::load_u32(a));
    for (unsigned a = 0x800; a < 0x810; a += 4) {
        std::printf(" %02X%02X%02X%02X", rdram[a ^ 3], rdram[(a + 1) ^ 3], rdram[(a + 2) ^ 3], rdram[(a + 3) ^ 3]);
    }
    std::printf("\n");
}
)";

const std::vector<std::string> module_flags{"-O2", "-DNDEBUG", "-fno-strict-aliasing", "-fexceptions",
                                            "-funwind-tables", "-msse4.1", "-frounding-math",
                                            "-ffp-contract=off", "-fvisibility=hidden", "-fPIC"};

std::string must(const ProgramResult& result, const std::string& what) {
    EXPECT_TRUE(result.exited && result.status == 0) << what << ":\n" << result.out << result.err;
    return result.out;
}

} // namespace

std::string microcode_dir(const std::string& name) {
    return (fs::path(DWG_RSP_PROGRAM_DIR) / name).string();
}

UcodeRun run_microcode(const std::string& name, const std::string& source, uint32_t text_address,
                       const std::string& extra_targets, int dmem_words) {
    const fs::path dir = microcode_dir(name);
    fs::create_directories(dir);
    std::ofstream(dir / "code.s") << ".set noreorder\n.set noat\n.text\n" << source << "\n";
    must(run_program({"mips-linux-gnu-as", "-EB", "-mips1", "-no-pad-sections", "-o", (dir / "code.o").string(),
                      (dir / "code.s").string()}),
         "assemble");
    must(run_program({"mips-linux-gnu-objcopy", "-O", "binary", "-j", ".text", (dir / "code.o").string(),
                      (dir / "code.bin").string()}),
         "extract");
    std::ifstream bin(dir / "code.bin", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(bin)), std::istreambuf_iterator<char>());
    char config[512];
    std::snprintf(config, sizeof config,
                  "text_offset = 0x40\ntext_size = 0x%zX\ntext_address = 0x%X\nrom_file_path = \"rom.bin\"\n"
                  "output_file_path = \"ucode.cpp\"\noutput_function_name = \"ucode\"\n"
                  "extra_indirect_branch_targets = [%s]\n",
                  text.size(), text_address, extra_targets.c_str());
    Image image;
    image.rom_name = "rom.bin";
    image.rom = std::string(0x40, '\x55') + text + std::string(0x10, '\0');
    image.config = config;
    image.output_name = "ucode.cpp";
    image.function = "ucode";
    image.dmem_words = dmem_words;
    return run_image(name, image);
}

std::string recompile(const std::string& name, const Image& image) {
    const fs::path dir = microcode_dir(name);
    fs::create_directories(dir);
    std::ofstream(dir / image.rom_name, std::ios::binary | std::ios::trunc) << image.rom;
    std::ofstream(dir / "rsp.toml", std::ios::trunc) << image.config;
    fs::remove(dir / image.output_name);
    must(run_program({DWG_RSPXLAT_TOOL, (dir / "rsp.toml").string()}), "recompile");
    std::ifstream in(dir / image.output_name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

UcodeRun run_image(const std::string& name, const Image& image) {
    const fs::path dir = microcode_dir(name);
    recompile(name, image);
    const std::string generated = (dir / image.output_name).string();
    std::ofstream(dir / "harness.cpp") << harness;
    // The generated file alone with the module's flags: not a single warning, even with these on.
    std::vector<std::string> check{DWG_CLANGXX, "-std=c++20", "-Wall", "-Wextra", "-Werror", "-I", DWG_BUNDLE_INCLUDE};
    check.insert(check.end(), module_flags.begin(), module_flags.end());
    check.insert(check.end(), {"-c", "-o", (dir / "ucode.o").string(), generated});
    const auto checked = run_program(check);
    must(checked, "compile the generated file");
    EXPECT_EQ(checked.err, "") << "clang warned";
    std::vector<std::string> compile{DWG_CLANGXX,
                                     "-std=c++20",
                                     "-Werror",
                                     "-I",
                                     DWG_BUNDLE_INCLUDE,
                                     "-I",
                                     DWG_RSP_DIVIDE_TABLES_INCLUDE,
                                     "-DDUMP_WORDS=" + std::to_string(image.dmem_words),
                                     "-DUCODE_NAME=" + image.function};
    compile.insert(compile.end(), module_flags.begin(), module_flags.end());
    compile.insert(compile.end(), {"-o", (dir / "run").string(), (dir / "ucode.o").string(),
                                   (dir / "harness.cpp").string()});
    const auto built = run_program(compile);
    must(built, "compile");
    EXPECT_EQ(built.err, "") << "clang warned";
    std::istringstream out(must(run_program({(dir / "run").string()}), "run"));
    UcodeRun run;
    out >> run.reason;
    for (std::string word; out >> word;) {
        run.words.push_back(word);
    }
    return run;
}

} // namespace dwg::test
