// The offline recompiler program, MipsXlat <cpu.toml>, on cross-compiled fixtures: the program
// fixture's module sources compiled with clang and the module build's flags and run over the
// generated section table against qemu-mips; golden texts of patches, hooks, fall-through,
// restrict heads, host entries and names; recomp_overlays.inl against readelf; repeatable output;
// and the one-line failures of bad input.

#include "offline_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <sstream>

namespace {

using namespace mipsxlat_test;
namespace fs = std::filesystem;

const fs::path kFixtures = DWG_OFFLINE_FIXTURE_DIR;

fs::path program_elf(const std::string& opt) { return kFixtures / ("mipsxlat_offline-" + opt + ".elf"); }

// A workspace with the program fixture and its test configuration, the tool run on it.
struct ProgramRun {
    fs::path dir;
    mipself::ElfFile elf;
    dwg::test::ProgramResult tool;

    std::string file(const std::string& name) const { return read_text(dir / "out" / name); }

    // Every generated source, concatenated in file order.
    std::string all_sources() const {
        std::string text;
        for (const auto& entry : fs::directory_iterator(dir / "out")) {
            if (entry.path().extension() == ".c") {
                text += read_text(entry.path());
            }
        }
        return text;
    }
};

ProgramRun run_program_fixture(const std::string& name, const std::string& opt) {
    const fs::path elf_path = program_elf(opt);
    ProgramRun run{make_workspace(name, elf_path, kFixtures / ("mipsxlat_offline-" + opt + ".z64"), ".text\n"),
                   mipself::ElfFile::load(elf_path), {}};
    write_text(run.dir / "cpu.toml", program_config(run.elf));
    run.tool = run_tool(run.dir / "cpu.toml");
    return run;
}

// The body of one generated function, from its head to its end.
std::string body_of(const std::string& sources, const std::string& name) {
    const std::string head = "RECOMP_FUNC void " + name + "(";
    const size_t start = sources.find(head);
    if (start == std::string::npos) {
        return {};
    }
    return sources.substr(start, sources.find("\n;}\n", start) + 4 - start);
}

std::string hex8(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

class OfflineProgram : public testing::TestWithParam<std::string> {};

// The module sources run like the fixture under qemu, but for the results that the test
// configuration's patches and hooks change on purpose.
TEST_P(OfflineProgram, RunsLikeQemuWithItsPatchesAndHooks) {
    const std::string opt = GetParam();
    const ProgramRun run = run_program_fixture("run-" + opt, opt);
    ASSERT_EQ(run.tool.status, 0) << run.tool.err;

    std::vector<std::string> sources;
    for (const auto& entry : fs::directory_iterator(run.dir / "out")) {
        if (entry.path().filename().string().starts_with("funcs_") && entry.path().extension() == ".c") {
            sources.push_back(entry.path().string());
        }
    }
    ASSERT_FALSE(sources.empty());
    std::vector<std::string> compile = {DWG_CLANG};
    compile.insert(compile.end(), module_flags().begin(), module_flags().end());
    compile.insert(compile.end(), {"-Werror", "-fsanitize=undefined", "-fno-sanitize-recover=undefined", "-I",
                                   DWG_GUEST_ABI_DIR, "-I", (run.dir / "out").string()});
    compile.insert(compile.end(), sources.begin(), sources.end());
    compile.insert(compile.end(),
                   {DWG_OFFLINE_HARNESS, DWG_C_HARNESS_COMMON, "-lm", "-o", (run.dir / "module").string()});
    const auto compiled = dwg::test::run_program(compile);
    ASSERT_EQ(compiled.status, 0) << compiled.err.substr(0, 4000);
    EXPECT_EQ(compiled.err, "") << "the module sources compile without a warning";

    // The loaded image from the first section on; bss stays zero.
    const uint32_t base = 0x80000400;
    std::vector<uint8_t> image;
    for (const auto& section : run.elf.sections()) {
        if (!section.is_alloc() || !section.has_file_bytes() || section.size == 0 || section.addr < base) {
            continue;
        }
        const auto bytes = run.elf.section_bytes(section);
        const size_t at = section.addr - base;
        image.resize(std::max(image.size(), (at + bytes.size() + 3) & ~size_t{3}));
        std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    }
    write_text(run.dir / "image.bin", std::string(image.begin(), image.end()));

    const auto translated = dwg::test::run_program(
        {(run.dir / "module").string(), (run.dir / "image.bin").string(), hex8(base),
         hex8(symbol_address(run.elf, "fixture_results")), hex8(symbol_address(run.elf, "fixture_result_count"))});
    const auto reference = dwg::test::run_program({"qemu-mips", (kFixtures / ("mipsxlat_offline-" + opt + ".qemu")).string()});
    ASSERT_TRUE(translated.exited);
    ASSERT_EQ(translated.status, 0) << translated.err;
    ASSERT_EQ(reference.status, 0) << reference.err;

    // patch_site: the hook doubles a0 (5 -> 10), then the patched word adds 100 instead of 1.
    // entry_site: the entry hook sets a0 to 7. store_site: the hook adds 1 to the stored word.
    const std::map<std::string, std::string> changed = {
        {"patch_site", "0000006E"}, {"entry_site", "00000007"}, {"store_site", "00000029"}, {"store_slot", "00000029"}};
    std::istringstream want(reference.out), got(translated.out);
    std::string expected, line;
    size_t compared = 0;
    while (std::getline(want, expected)) {
        ASSERT_TRUE(static_cast<bool>(std::getline(got, line))) << "missing report " << expected;
        const std::string label = expected.substr(0, expected.find('='));
        const auto change = changed.find(label);
        if (change != changed.end()) {
            EXPECT_NE(expected, label + "=" + change->second) << "qemu runs the unpatched code";
            expected = label + "=" + change->second;
        }
        EXPECT_EQ(line, expected);
        ++compared;
    }
    EXPECT_EQ(compared, 12u);
    ASSERT_TRUE(static_cast<bool>(std::getline(got, line)));
    EXPECT_EQ(line, "host_calls=2") << "the direct call and the call through the function table reach the host";
    EXPECT_FALSE(static_cast<bool>(std::getline(got, line))) << "extra report " << line;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OfflineProgram, testing::Values("O0", "O2", "Os"));

TEST(OfflineTexts, PatchesHooksFallThroughAndHeads) {
    const ProgramRun run = run_program_fixture("texts", "O2");
    ASSERT_EQ(run.tool.status, 0) << run.tool.err;
    const std::string sources = run.all_sources();
    const uint32_t patch = symbol_address(run.elf, "patch_site");
    const uint32_t store = symbol_address(run.elf, "store_site");

    // A hook and a patch at one address: the hook's text, then the patched word.
    const std::string patched = body_of(sources, "patch_site");
    const size_t hook_at = patched.find("    ctx->r4 = ctx->r4 * 2;\n");
    const size_t word_at = patched.find("// 0x" + hex8(patch) + ": addiu      $v0, $a0, 0x64\n");
    ASSERT_NE(hook_at, std::string::npos) << patched;
    ASSERT_NE(word_at, std::string::npos) << patched;
    EXPECT_LT(hook_at, word_at);
    EXPECT_EQ(patched.find("0x1\n"), std::string::npos) << "the original word is gone";

    const std::string entry = body_of(sources, "entry_site");
    EXPECT_NE(entry.find("    int c1cs = 0;\n    ctx->r4 = 7;\n// 0x"), std::string::npos) << entry;

    const std::string stored = body_of(sources, "store_site");
    EXPECT_NE(stored.find("// 0x" + hex8(store) + ": sw         $a0, 0x0($a1)\n    MEM_W(0X0, ctx->r5) = ctx->r4;\n"
                          "    MEM_W(0, ctx->r5) = MEM_W(0, ctx->r5) + 1;\n"),
              std::string::npos)
        << stored;

    const std::string falls = body_of(sources, "falls_into");
    EXPECT_TRUE(falls.ends_with("lands(rdram, ctx);\n;}\n")) << falls;

    EXPECT_NE(sources.find("RECOMP_FUNC void separate_fn(uint8_t* __restrict rdram, recomp_context* __restrict ctx) {"),
              std::string::npos);
    EXPECT_NE(sources.find("RECOMP_FUNC void renamed_fn_recomp(uint8_t* rdram, recomp_context* ctx) {"), std::string::npos);
    EXPECT_EQ(body_of(sources, "renamed_fn_recomp").find("__restrict"), std::string::npos);

    // The host provides osYieldThread: no body, calls and the table entry reach its host entry.
    EXPECT_EQ(sources.find("void osYieldThread"), std::string::npos);
    EXPECT_NE(body_of(sources, "fixture_main").find("osYieldThread_recomp(rdram, ctx);"), std::string::npos);
    const OverlaysView table = parse_overlays(run.file("recomp_overlays.inl"));
    const auto& names = table.func_names.begin()->second;
    EXPECT_NE(std::find(names.begin(), names.end(), "osYieldThread_recomp"), names.end());
    EXPECT_NE(run.file("funcs.h").find("void osYieldThread_recomp(uint8_t* rdram, recomp_context* ctx);"),
              std::string::npos);

    // Every source starts with the configured include.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(run.dir / "out")) {
        if (entry.path().extension() == ".c") {
            EXPECT_TRUE(read_text(entry.path()).starts_with("#include \"mipsxlat_kit.h\"\n#include \"funcs.h\"\n"))
                << entry.path();
            ++files;
        }
    }
    const std::string list = run.file("guest_functions.txt");
    const size_t guests = static_cast<size_t>(std::count(list.begin(), list.end(), '\n'));
    EXPECT_EQ(files, (guests + 3) / 4 + 1) << "four functions a file, and the section table's source";
}

TEST(OfflineTexts, StaticFunctionReachedOnlyFromAnotherStatic) {
    const ProgramRun run = run_program_fixture("statics", "O2");
    ASSERT_EQ(run.tool.status, 0) << run.tool.err;
    const std::string sources = run.all_sources();
    const uint32_t chain = symbol_address(run.elf, "static_chain");
    const unsigned text = run.elf.find_section(".text")->index;
    // The first hidden routine follows static_chain's eight words, the second its nine.
    const std::string first = "static_" + std::to_string(text) + "_" + hex8(chain + 32);
    const std::string second = "static_" + std::to_string(text) + "_" + hex8(chain + 32 + 36);
    EXPECT_NE(body_of(sources, "static_chain").find(first + "(rdram, ctx);"), std::string::npos);
    EXPECT_NE(body_of(sources, first).find(second + "(rdram, ctx);"), std::string::npos);
    ASSERT_NE(body_of(sources, second), "");
    size_t callers = 0;
    for (size_t at = sources.find(second + "(rdram, ctx);"); at != std::string::npos;
         at = sources.find(second + "(rdram, ctx);", at + 1)) {
        ++callers;
    }
    EXPECT_EQ(callers, 1u) << "only the first static calls the second";
    const std::string list = run.file("guest_functions.txt");
    EXPECT_NE(list.find(first + "\n"), std::string::npos);
    EXPECT_NE(list.find(second + "\n"), std::string::npos);
}

// The name list is in strcmp order and is the module's function table; host entries are not in it.
TEST(OfflineNames, GoldenNamesOfEveryClass) {
    const fs::path dir = make_workspace("layout", DWG_OFFLINE_LAYOUT_ELF, DWG_OFFLINE_LAYOUT_ELF, ".overlay_001\n.overlay_002\n");
    // The layout fixture has no cartridge: a blank ROM of 1 MiB, which the ELF's sections cover.
    write_text(dir / "prog.z64", std::string(0x100000, '\0'));
    write_text(dir / "cpu.toml", R"([input]
entrypoint = 0x80000400
elf_path = "prog.elf"
rom_file_path = "prog.z64"
output_func_path = "out"
relocatable_sections_path = "sections.txt"
functions_per_output_file = 50
recomp_include = '#include "mipsxlat_kit.h"'
)");
    const auto tool = run_tool(dir / "cpu.toml");
    ASSERT_EQ(tool.status, 0) << tool.err;
    EXPECT_EQ(read_text(dir / "out" / "guest_functions.txt"),
              "_AutoInit00001\n"                 // named
              "func_80000454\n"                  // unnamed, main code
              "func_80100000\n"                  // unnamed, first of two at one address
              "func_80100000_10D0\n"             // unnamed, second at that address: with its ROM offset
              "func_overlay_1_00700000_1080\n"   // unnamed, relocatable overlay
              "main_fn\n"
              "main_tail\n"
              "ovl2_caller\n"
              "ovl_named\n"
              "recomp_entrypoint\n"              // the entry point, which has no function symbol
              "sinf_recomp\n"                    // a C library name
              "static_1_8000046C\n");            // reached by a call, no symbol
    std::string inc;
    for (const char* name : {"_AutoInit00001", "func_80000454", "func_80100000", "func_80100000_10D0",
                             "func_overlay_1_00700000_1080", "main_fn", "main_tail", "ovl2_caller", "ovl_named",
                             "recomp_entrypoint", "sinf_recomp", "static_1_8000046C"}) {
        inc += "DWG_GUEST_FUNCTION(" + std::string(name) + ")\n";
    }
    EXPECT_TRUE(read_text(dir / "out" / "dwg_guest_functions.inc").ends_with(inc));

    // A call into another relocatable overlay checks that the callee is loaded first.
    const std::string sources = read_text(dir / "out" / "funcs_0.c");
    EXPECT_NE(sources.find("    if (section_addresses[3] == (int32_t)0x00700000u) {\n"
                           "        ctx->r31 = S32((uint32_t)section_addresses[5] + 0x10u);\n"
                           "        TrapDanglingJump(rdram, ctx);\n    } else {\n        ovl_named(rdram, ctx);\n"),
              std::string::npos);
    EXPECT_NE(sources.find("RELOC_HI16(3, 0X28)"), std::string::npos);

    std::vector<std::string> compile = {DWG_CLANG};
    compile.insert(compile.end(), module_flags().begin(), module_flags().end());
    compile.insert(compile.end(), {"-Werror", "-I", DWG_GUEST_ABI_DIR, "-I", (dir / "out").string(), "-c",
                                   (dir / "out" / "funcs_0.c").string(), "-o", (dir / "funcs_0.o").string()});
    const auto compiled = dwg::test::run_program(compile);
    EXPECT_EQ(compiled.status, 0) << compiled.err;
    EXPECT_EQ(compiled.err, "");
}

// A call into an overlay that is not loaded ends through the runtime's break report, which names
// the call site (the return address the generated code set, less 8).
TEST(OfflineKitHeader, DanglingJumpReportsTheCallSite) {
    const fs::path dir = fs::path(DWG_OFFLINE_WORK_DIR) / "dangling";
    fs::remove_all(dir);
    fs::create_directories(dir);
    write_text(dir / "trap.c", R"(#include "mipsxlat_kit.h"
#include <stdio.h>
#include <stdlib.h>
void do_break(uint32_t vram) {
    printf("break at 0x%08X\n", vram);
    exit(0);
}
int main(void) {
    recomp_context context;
    recomp_context* ctx = &context;
    uint8_t* rdram = NULL;
    ctx->r31 = S32(0x80123458u);
    TrapDanglingJump(rdram, ctx);
    return MEM_WU(0, 0) == 0 ? 1 : 2;
}
)");
    std::vector<std::string> compile = {DWG_CLANG};
    compile.insert(compile.end(), module_flags().begin(), module_flags().end());
    compile.insert(compile.end(), {"-Werror", "-I", DWG_GUEST_ABI_DIR, (dir / "trap.c").string(), "-o",
                                   (dir / "trap").string()});
    const auto compiled = dwg::test::run_program(compile);
    ASSERT_EQ(compiled.status, 0) << compiled.err;
    EXPECT_EQ(compiled.err, "");
    const auto trapped = dwg::test::run_program({(dir / "trap").string()});
    EXPECT_TRUE(trapped.exited);
    EXPECT_EQ(trapped.status, 0);
    EXPECT_EQ(trapped.out, "break at 0x80123450\n");
}

// recomp_overlays.inl says what readelf says: section addresses and sizes, function offsets and
// sizes, and the relocations of the relocatable sections.
void expect_agrees_with_readelf(const fs::path& elf, const fs::path& inl, const std::set<std::string>& relocatable) {
    const ReadelfView elf_view = run_readelf(elf);
    OverlaysView table = parse_overlays(read_text(inl));
    EXPECT_EQ(table.total, elf_view.section_count);
    size_t code = 0;
    std::map<std::string, unsigned> index_of;
    for (const auto& [index, section] : elf_view.sections) {
        index_of[section.name] = index;
        if (!section.code) {
            continue;
        }
        ++code;
        SCOPED_TRACE(section.name);
        const auto row = std::find_if(table.table.begin(), table.table.end(),
                                      [&](const auto& r) { return r.index == index; });
        ASSERT_NE(row, table.table.end());
        EXPECT_EQ(row->name, section.name);
        EXPECT_EQ(row->ram, section.addr);
        EXPECT_EQ(row->size, section.size);
        EXPECT_EQ(row->funcs, table.funcs[index].size());
        for (const auto& symbol : elf_view.symbols) {
            if (symbol.type == "FUNC" && symbol.size != 0 && symbol.ndx == std::to_string(index)) {
                EXPECT_TRUE(table.funcs[index].contains({symbol.value - section.addr, symbol.size})) << symbol.name;
            }
        }
        std::set<std::pair<uint32_t, std::string>> expected, found;
        if (relocatable.contains(section.name)) {
            for (const auto& r : elf_view.relocations) {
                if (r.section != section.name ||
                    (r.type != "R_MIPS_HI16" && r.type != "R_MIPS_LO16" && r.type != "R_MIPS_26")) {
                    continue;
                }
                std::string target = r.symbol;
                if (!target.starts_with(".")) {
                    const auto symbol = std::find_if(elf_view.symbols.begin(), elf_view.symbols.end(),
                                                     [&](const auto& s) { return s.name == r.symbol; });
                    ASSERT_NE(symbol, elf_view.symbols.end()) << r.symbol;
                    target = elf_view.sections.at(static_cast<unsigned>(std::stoul(symbol->ndx))).name;
                }
                if (relocatable.contains(target)) {
                    expected.insert({r.offset - section.addr, r.type});
                }
            }
        }
        for (const auto& [offset, target_offset, target, type] : table.relocs[index]) {
            found.insert({offset, type});
            EXPECT_TRUE(relocatable.contains(elf_view.sections.at(target).name));
        }
        EXPECT_EQ(found, expected);
        EXPECT_EQ(row->relocs, expected.size());
    }
    EXPECT_EQ(table.table.size(), code);
    EXPECT_TRUE(std::is_sorted(table.table.begin(), table.table.end(),
                               [](const auto& a, const auto& b) { return a.rom < b.rom; }));
}

TEST(OfflineOverlays, ProgramFixtureAgreesWithReadelf) {
    const ProgramRun run = run_program_fixture("readelf-program", "O2");
    ASSERT_EQ(run.tool.status, 0) << run.tool.err;
    expect_agrees_with_readelf(program_elf("O2"), run.dir / "out" / "recomp_overlays.inl", {".text"});
    const OverlaysView table = parse_overlays(run.file("recomp_overlays.inl"));
    EXPECT_EQ(table.overlays, std::vector<int>{0});
}

TEST(OfflineOverlays, LayoutFixtureAgreesWithReadelf) {
    const fs::path dir = make_workspace("readelf-layout", DWG_OFFLINE_LAYOUT_ELF, DWG_OFFLINE_LAYOUT_ELF,
                                        ".overlay_002\n.overlay_001\n");
    write_text(dir / "prog.z64", std::string(0x100000, '\0'));
    write_text(dir / "cpu.toml", "[input]\nentrypoint = 0x80000400\nelf_path = \"prog.elf\"\nrom_file_path = "
                                 "\"prog.z64\"\noutput_func_path = \"out\"\nrelocatable_sections_path = "
                                 "\"sections.txt\"\nfunctions_per_output_file = 3\n");
    const auto tool = run_tool(dir / "cpu.toml");
    ASSERT_EQ(tool.status, 0) << tool.err;
    expect_agrees_with_readelf(DWG_OFFLINE_LAYOUT_ELF, dir / "out" / "recomp_overlays.inl", {".overlay_001", ".overlay_002"});
    // Overlay index -> section table position, in the list's order.
    const OverlaysView table = parse_overlays(read_text(dir / "out" / "recomp_overlays.inl"));
    EXPECT_EQ(table.overlays, (std::vector<int>{2, 1}));
}

TEST(OfflineOutput, TwoRunsAreByteIdentical) {
    const ProgramRun first = run_program_fixture("repeat-1", "Os");
    const ProgramRun second = run_program_fixture("repeat-2", "Os");
    ASSERT_EQ(first.tool.status, 0) << first.tool.err;
    ASSERT_EQ(second.tool.status, 0) << second.tool.err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(first.dir / "out")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_GE(names.size(), 6u);
    for (const auto& name : names) {
        EXPECT_EQ(first.file(name), second.file(name)) << name;
    }
    size_t second_count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(second.dir / "out")) {
        ++second_count;
    }
    EXPECT_EQ(second_count, names.size());
}

TEST(OfflineOutput, StaleSourcesOfAnEarlierRunAreRemoved) {
    const ProgramRun run = run_program_fixture("stale", "O2");
    ASSERT_EQ(run.tool.status, 0) << run.tool.err;
    write_text(run.dir / "out" / "funcs_999.c", "#error stale\n");
    write_text(run.dir / "out" / "notes.txt", "kept\n");
    const auto again = run_tool(run.dir / "cpu.toml");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_FALSE(fs::exists(run.dir / "out" / "funcs_999.c"));
    EXPECT_EQ(read_text(run.dir / "out" / "notes.txt"), "kept\n");
}

struct BadInput {
    const char* name;
    std::string from; // text of the good configuration to replace ("" appends `to`)
    std::string to;
    std::string message; // the one line, after "MipsXlat: " and the configuration's path where given
};

void PrintTo(const BadInput& bad, std::ostream* out) { *out << bad.name; }

class OfflineBadInput : public testing::TestWithParam<BadInput> {};

TEST_P(OfflineBadInput, FailsWithOneLineAndWritesNothing) {
    const BadInput& bad = GetParam();
    const fs::path dir = make_workspace(std::string("bad-") + bad.name, program_elf("O2"),
                                        kFixtures / "mipsxlat_offline-O2.z64", ".text\n");
    const mipself::ElfFile elf = mipself::ElfFile::load(dir / "prog.elf");
    std::string config = program_config(elf);
    // Addresses of the fixture stand in the texts as @names.
    const uint32_t patch = symbol_address(elf, "patch_site");
    const std::vector<std::pair<std::string, uint32_t>> addresses = {
        {"@end_of_patch_site", patch + 12},
        {"@second_of_store_site", symbol_address(elf, "store_site") + 4},
        {"@patch_site", patch},
        {"@entry_site", symbol_address(elf, "entry_site")},
        {"@store_site", symbol_address(elf, "store_site")},
    };
    const auto place = [&](std::string text) {
        for (const auto& [key, value] : addresses) {
            const std::string address = "0x" + hex8(value);
            for (size_t at = text.find(key); at != std::string::npos; at = text.find(key)) {
                text.replace(at, key.size(), address);
            }
        }
        return text;
    };
    if (bad.from.empty()) {
        config += place(bad.to);
    } else {
        const std::string from = place(bad.from);
        const size_t at = config.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        config.replace(at, from.size(), place(bad.to));
    }
    write_text(dir / "cpu.toml", config);
    const fs::path toml = std::string(bad.name) == "missing_configuration" ? dir / "absent.toml" : dir / "cpu.toml";
    const auto tool = run_tool(toml);
    ASSERT_TRUE(tool.exited);
    EXPECT_EQ(tool.status, 1);
    std::string expected = place(bad.message);
    for (size_t at = expected.find("$DIR"); at != std::string::npos; at = expected.find("$DIR")) {
        expected.replace(at, 4, dir.string());
    }
    EXPECT_EQ(tool.err, "MipsXlat: " + expected + "\n");
    EXPECT_FALSE(fs::exists(dir / "out")) << "nothing is written";
}

const char* const kHook = "\n[[patches.hook]]\nfunc = \"patch_site\"\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, OfflineBadInput,
    testing::Values(
        BadInput{"missing_configuration", "", "", "$DIR/absent.toml: file: cannot be opened"},
        BadInput{"missing_elf", "elf_path = \"prog.elf\"", "elf_path = \"gone.elf\"",
                 "$DIR/gone.elf: cannot open the file"},
        BadInput{"missing_rom", "rom_file_path = \"prog.z64\"", "rom_file_path = \"gone.z64\"",
                 "$DIR/gone.z64: ROM cannot be opened"},
        BadInput{"unknown_key", "functions_per_output_file = 4", "functions_per_output_file = 4\nextra = 1",
                 "$DIR/cpu.toml: [input]: unknown key \"extra\""},
        BadInput{"wrong_type", "functions_per_output_file = 4", "functions_per_output_file = \"4\"",
                 "$DIR/cpu.toml: [input] functions_per_output_file: expected an integer"},
        BadInput{"both_position_keys", "", std::string(kHook) + "before_vram = @patch_site\nafter_store_vram = @patch_site\ntext = \";\"\n",
                 "$DIR/cpu.toml: [[patches.hook]] #4: both before_vram and after_store_vram are given"},
        BadInput{"patch_outside_function", "value = 0x24820064", "value = 0x24820064\n[[patches.instruction]]\nfunc = "
                 "\"patch_site\"\nvram = @end_of_patch_site\nvalue = 0",
                 "$DIR/cpu.toml: [[patches.instruction]] #2: @end_of_patch_site lies outside patch_site (@patch_site to "
                 "@end_of_patch_site)"},
        BadInput{"hook_outside_function", "", std::string(kHook) + "before_vram = @entry_site\ntext = \";\"\n",
                 "$DIR/cpu.toml: [[patches.hook]] #4: @entry_site lies outside patch_site (@patch_site to "
                 "@end_of_patch_site)"},
        BadInput{"unknown_function", "target = \"lands\"", "target = \"nowhere\"",
                 "$DIR/cpu.toml: [[patches.fallthrough]] #1: unknown function \"nowhere\""},
        BadInput{"reimplemented_without_host_entry", "reimplemented = [\"osYieldThread\"]",
                 "reimplemented = [\"osYieldThread\", \"lands\"]",
                 "$DIR/cpu.toml: [patches] reimplemented: \"lands\" has no host entry lands_recomp"},
        BadInput{"store_hook_on_a_non_store", "after_store_vram = @store_site", "after_store_vram = @second_of_store_site",
                 "$DIR/cpu.toml: [[patches.hook]] #3: after_store_vram @second_of_store_site in store_site is not a "
                 "store (lw         $v0, 0x0($a1))"},
        BadInput{"failed_analysis", "value = 0x24820064", "value = 0x8FA80002",
                 "function patch_site (@patch_site): Invalid alignment on offset for lw from stack: 2; Failed to "
                 "analyze patch_site"},
        BadInput{"unhandled_instruction", "value = 0x24820064", "value = 0x40027000",
                 "function patch_site (@patch_site): Unhandled cop0 register in mfc0: 14; Error in recompiling "
                 "patch_site, clearing output file"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
