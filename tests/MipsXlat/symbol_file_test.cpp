#include "MipsXlat/symbol_file.hpp"
#include "symbol_file_builder.hpp"
#include "test_support/child_process.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <unistd.h>

namespace {

using MipsXlat::Context;
using MipsXlat::ModSymbolsError;
using mipsxlat_test::SectionSpec;
using mipsxlat_test::SymbolFileBuilder;

using SectionsByVrom = std::unordered_map<uint32_t, uint16_t>;

struct Outcome {
    ModSymbolsError result;
    std::string out;
};

// Parses in a child process to capture what the reader prints.
Outcome parse_capturing(const std::vector<uint8_t>& symbols, const std::vector<uint8_t>& code = {},
                        const SectionsByVrom& by_vrom = {}) {
    const auto child = dwg::test::run_in_child([&] {
        Context c;
        const auto result = MipsXlat::parse_mod_symbols(symbols, code, by_vrom, c);
        std::fflush(nullptr);
        _exit(static_cast<int>(result));
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.err, "");
    return {static_cast<ModSymbolsError>(child.status), child.out};
}

bool is_fresh(const Context& c) {
    return c.sections.empty() && c.functions.empty() && c.functions_by_vram.empty() && c.dependencies.empty() &&
           c.dependencies_by_name.empty() && c.import_symbols.empty() && c.dependency_events.empty() &&
           c.dependency_events_by_name.empty() && c.dependency_imports_by_name.empty() && c.replacements.empty() &&
           c.exported_funcs.empty() && c.callbacks.empty() && c.event_symbols.empty() && c.hooks.empty() &&
           c.reference_symbols_by_name.empty() && c.rom.empty() && c.allow_r26_addends &&
           !c.all_reference_sections_relocatable && !c.use_lookup_for_all_calls;
}

// A context holding something, to see that a parse replaces it.
Context stale() {
    Context c;
    c.sections.emplace_back();
    c.functions.emplace_back();
    c.add_event_symbol("stale");
    c.allow_r26_addends = false;
    c.use_lookup_for_all_calls = true;
    return c;
}

std::vector<uint8_t> bytes_of(const char* text, size_t size) {
    return std::vector<uint8_t>(text, text + size);
}

TEST(SymbolFile, FileKinds) {
    const char v1[] = "N64RSYMS\x01\0\0\0";
    const char v2[] = "N64RSYMS\x02\0\0\0";
    const char wrong[] = "N64RSYMX\x01\0\0\0";
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        ModSymbolsError expected;
    };
    std::vector<uint8_t> wrong_magic_full = SymbolFileBuilder{}.bytes();
    wrong_magic_full[7] = 'X';
    const Case cases[] = {
        {"empty", {}, ModSymbolsError::NotASymbolFile},
        {"11 bytes", bytes_of(v1, 11), ModSymbolsError::NotASymbolFile},
        {"12 bytes, version 1", bytes_of(v1, 12), ModSymbolsError::CorruptSymbolFile},
        {"12 bytes, version 2", bytes_of(v2, 12), ModSymbolsError::UnsupportedSymbolFileVersion},
        {"wrong magic", bytes_of(wrong, 12), ModSymbolsError::NotASymbolFile},
        {"wrong magic, whole header", wrong_magic_full, ModSymbolsError::NotASymbolFile},
        {"header only", SymbolFileBuilder{}.bytes(), ModSymbolsError::Good},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Context context = stale();
        EXPECT_EQ(MipsXlat::parse_mod_symbols(c.bytes, {}, {}, context), c.expected);
        EXPECT_TRUE(is_fresh(context));
    }
}

TEST(SymbolFile, HeaderOnlyFileIsGoodAndTrailingByteIsSilentlyCorrupt) {
    auto bytes = SymbolFileBuilder{}.bytes();
    ASSERT_EQ(bytes.size(), 52u);
    const auto good = parse_capturing(bytes);
    EXPECT_EQ(good.result, ModSymbolsError::Good);
    EXPECT_EQ(good.out, "");
    bytes.push_back(0);
    const auto trailing = parse_capturing(bytes);
    EXPECT_EQ(trailing.result, ModSymbolsError::CorruptSymbolFile);
    EXPECT_EQ(trailing.out, "");
}

struct Refusal {
    const char* what;
    std::function<void(SymbolFileBuilder&)> build;
    const char* message;
};

SectionSpec section(uint32_t flags = 0) {
    SectionSpec s;
    s.flags = flags;
    return s;
}

TEST(SymbolFile, RefusalsPrintTheirMessagesAndLeaveTheContextEmpty) {
    const Refusal refusals[] = {
        {"string size", [](auto& b) { b.strings = "abcdef"; b.stated_string_size = 6; },
         "String data size of 6 is not a multiple of 4\n"},
        {"string data missing", [](auto& b) { b.stated_string_size = 64; }, ""},
        {"too many sections", [](auto& b) { b.stated_counts[0] = 0xFFFFFFFFu; },
         "Symbol file has 4294967295 sections, more than a section index can name\n"},
        {"section record missing", [](auto& b) { b.stated_counts[0] = 0xFFFCu; }, ""},
        {"fixed, not global", [](auto& b) { b.sections.push_back(section(1)); },
         "Fixed address sections that aren't globally loaded aren't currently supported\n"},
        {"global, not fixed", [](auto& b) { b.sections.push_back(section(2)); },
         "A globally loaded section must have a fixed address\n"},
        {"funcs missing", [](auto& b) { auto s = section(); s.stated_funcs = 1000; b.sections.push_back(s); },
         "Failed to read funcs (count: 1000)\n"},
        {"relocs missing", [](auto& b) { auto s = section(); s.stated_relocs = 7; b.sections.push_back(s); },
         "Failed to read relocs (count: 7)\n"},
        {"function offset",
         [](auto& b) { auto s = section(); s.rom_addr = 0x10; s.funcs = {{0, 4}, {6, 4}}; b.sections.push_back(s); },
         "Function 1 in section 0 file offset is not a multiple of 4\n"},
        {"function size", [](auto& b) { auto s = section(); s.funcs = {{0, 6}}; b.sections.push_back(s); },
         "Function 0 in section 0 size is not a multiple of 4\n"},
        {"unknown game section",
         [](auto& b) { auto s = section(); s.relocs = {{{0, 5, 0, 0x1000}}}; b.sections.push_back(s); },
         "Reloc 0 in section 0 has a target section vrom (00001000) that doesn't match any original section\n"},
        {"local section out of range",
         [](auto& b) {
             b.sections.push_back(section());
             auto s = section();
             s.relocs = {{{0, 4, 0, 0x80000001}}, {{4, 4, 0, 0x80000002}}};
             b.sections.push_back(s);
         },
         "Reloc 1 in section 1 references local section 2, but only 2 exist\n"},
        {"dependencies missing", [](auto& b) { b.stated_counts[1] = 3; }, "Failed to read dependencies (count: 3)\n"},
        {"dependency name wraps", [](auto& b) { b.dependencies.push_back({0, 0xFFFFFFFCu, 8}); },
         "Dependency 0 has a name start of 4294967292 and size of 8, which extend beyond the string data's total "
         "size of 0\n"},
        {"imports missing", [](auto& b) { b.stated_counts[2] = 2; }, "Failed to read imports (count: 2)\n"},
        {"import name",
         [](auto& b) { b.name("dep0"); b.dependencies.push_back({0, 0, 4}); b.imports.push_back({2, 3, 0}); },
         "Import 0 has a name start of 2 and size of 3, which extend beyond the string data's total size of 4\n"},
        {"import dependency",
         [](auto& b) { b.name("dep0"); b.dependencies.push_back({0, 0, 4}); b.imports.push_back({0, 4, 1}); },
         "Import 0 belongs to dependency 1, but only 1 dependencies were specified\n"},
        {"dependency events missing", [](auto& b) { b.stated_counts[3] = 5; },
         "Failed to read dependency events (count: 5)\n"},
        {"dependency event name", [](auto& b) { b.dependency_events.push_back({1, 0, 0}); },
         "Dependency event 0 has a name start of 1 and size of 0, which extend beyond the string data's total size "
         "of 0\n"},
        {"replacements missing", [](auto& b) { b.stated_counts[4] = 1; }, "Failed to read replacements (count: 1)\n"},
        {"exports missing", [](auto& b) { b.stated_counts[5] = 1; }, "Failed to read exports (count: 1)\n"},
        {"export function",
         [](auto& b) { auto s = section(); s.funcs = {{0, 4}}; b.sections.push_back(s); b.exports.push_back({3, 0, 0}); },
         "Export 0 has a function index of 3, but the symbol file only has 1 functions\n"},
        {"export name",
         [](auto& b) { auto s = section(); s.funcs = {{0, 4}}; b.sections.push_back(s); b.exports.push_back({0, 0, 9}); },
         "Export 0 has a name start of 0 and size of 9, which extend beyond the string data's total size of 0\n"},
        {"exported twice",
         [](auto& b) {
             auto s = section();
             s.funcs = {{0, 4}, {4, 4}};
             b.sections.push_back(s);
             const auto a = b.name("a");
             const auto second = b.name("b");
             b.exports.push_back({1, a[0], a[1]});
             b.exports.push_back({0, a[0], a[1]});
             b.exports.push_back({0, second[0], second[1]});
         },
         "Function 0 is exported twice (a and b)\n"},
        {"callbacks missing", [](auto& b) { b.stated_counts[6] = 2; }, "Failed to read callbacks (count: 2)\n"},
        {"callback event", [](auto& b) { b.callbacks.push_back({0, 0}); },
         "Callback 0 is connected to dependency event 0, but only 0 dependency events were specified\n"},
        {"callback function",
         [](auto& b) {
             const auto dep = b.name("dep0");
             const auto ev = b.name("ev");
             b.dependencies.push_back({0, dep[0], dep[1]});
             b.dependency_events.push_back({ev[0], ev[1], 0});
             auto s = section();
             s.funcs = {{0, 4}};
             b.sections.push_back(s);
             b.callbacks.push_back({0, 0});
             b.callbacks.push_back({0, 5});
         },
         "Callback 1 uses function 5, but only 1 functions were specified\n"},
        {"events missing", [](auto& b) { b.stated_counts[7] = 4; }, "Failed to read events (count: 4)\n"},
        {"event name", [](auto& b) { b.name("abcd"); b.events.push_back({0, 4}); b.events.push_back({4, 1}); },
         "Event 1 has a name start of 4 and size of 1, which extend beyond the string data's total size of 4\n"},
        {"hooks missing", [](auto& b) { b.stated_counts[8] = 1; }, "Failed to read hooks (count: 1)\n"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.what);
        SymbolFileBuilder b;
        r.build(b);
        const auto bytes = b.bytes();
        const auto outcome = parse_capturing(bytes, std::vector<uint8_t>(64), {});
        EXPECT_EQ(outcome.result, ModSymbolsError::CorruptSymbolFile);
        EXPECT_EQ(outcome.out, r.message);
        Context context = stale();
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        EXPECT_EQ(MipsXlat::parse_mod_symbols(bytes, std::vector<uint8_t>(64), {}, context),
                  ModSymbolsError::CorruptSymbolFile);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(is_fresh(context));
    }
}

TEST(SymbolFile, FlagCombinationsThatAreAccepted) {
    SymbolFileBuilder b;
    b.sections = {section(0), section(3)};
    Context c;
    ASSERT_EQ(MipsXlat::parse_mod_symbols(b.bytes(), {}, {}, c), ModSymbolsError::Good);
    ASSERT_EQ(c.sections.size(), 2u);
    EXPECT_FALSE(c.sections[0].fixed_address);
    EXPECT_FALSE(c.sections[0].globally_loaded);
    EXPECT_TRUE(c.sections[1].fixed_address);
    EXPECT_TRUE(c.sections[1].globally_loaded);
}

// Counts far beyond what the file holds are refused before anything is sized from them (the
// sanitizer build aborts on an attempt to allocate that much).
TEST(SymbolFile, HugeCountsAndSizesAllocateNothing) {
    for (size_t kind = 1; kind < 9; ++kind) {
        SCOPED_TRACE(kind);
        SymbolFileBuilder b;
        b.stated_counts[kind] = 0xFFFFFFFFu;
        Context c;
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        EXPECT_EQ(MipsXlat::parse_mod_symbols(b.bytes(), {}, {}, c), ModSymbolsError::CorruptSymbolFile);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("(count: 4294967295)"), std::string::npos) << out;
    }
    SymbolFileBuilder b;
    auto s = section();
    s.stated_funcs = 0x7FFFFFFF;
    b.sections.push_back(s);
    Context c;
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    EXPECT_EQ(MipsXlat::parse_mod_symbols(b.bytes(), {}, {}, c), ModSymbolsError::CorruptSymbolFile);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to read funcs (count: 2147483647)\n");

    // A function claiming nearly 4 GB of code is checked against the code file, not allocated.
    SymbolFileBuilder big;
    auto bs = section();
    bs.funcs = {{0, 0xFFFFFFFCu}};
    big.sections.push_back(bs);
    EXPECT_EQ(MipsXlat::parse_mod_symbols(big.bytes(), std::vector<uint8_t>(16), {}, c),
              ModSymbolsError::FunctionOutOfBounds);
    EXPECT_TRUE(is_fresh(c));
}

TEST(SymbolFile, ReadsEveryRecordKind) {
    SymbolFileBuilder b;
    SectionSpec s0 = section(3);
    s0.rom_addr = 0;
    s0.ram_addr = 0x80100000;
    s0.size = 16;
    s0.bss_size = 32;
    s0.funcs = {{0, 8}, {8, 8}};
    s0.relocs = {
        {{0, 0x104, 5, 0xFFFFFFFEu}},  // import 5; only the type's low byte counts
        {{4, 4, 1, 0xFFFFFFFDu}},      // event 1
        {{8, 5, 0x20, 0x00200000u}},   // game section at ROM 0x200000
        {{12, 6, 0x30, 0x80000001u}},  // own section 1
    };
    SectionSpec s1 = section();
    s1.rom_addr = 16;
    s1.ram_addr = 0x80100000; // the same address as section 0
    s1.size = 8;
    s1.funcs = {{0, 8}};
    b.sections = {s0, s1};
    const auto a = b.name("mod_a"), dep_b = b.name("mod_b");
    b.dependencies = {{0, a[0], a[1]}, {0, dep_b[0], dep_b[1]}, {0, a[0], a[1]}}; // the repeat is skipped
    const auto f = b.name("func"), g = b.name("gunc");
    b.imports = {{f[0], f[1], 0}, {g[0], g[1], 1}, {f[0], f[1], 0}};
    const auto ev = b.name("ev"), ew = b.name("ew");
    b.dependency_events = {{ev[0], ev[1], 1}, {ev[0], ev[1], 1}, {ew[0], ew[1], 9}, {ew[0], ew[1], 0}};
    b.replacements = {{{1, 0x200000, 0x80200040, 3}}};
    const auto e0 = b.name("exported_a"), e1 = b.name("exported_b");
    b.exports = {{2, e0[0], e0[1]}, {0, e1[0], e1[1]}};
    b.callbacks = {{1, 2}};
    const auto p = b.name("provided");
    b.events = {{p[0], p[1]}, {ev[0], ev[1]}, {p[0], p[1]}};
    b.hooks = {{{0, 0x200000, 0x80200080, 1}}};

    std::vector<uint8_t> code(24);
    for (size_t i = 0; i < code.size(); ++i) {
        code[i] = static_cast<uint8_t>(0x10 + i);
    }
    Context c;
    ASSERT_EQ(MipsXlat::parse_mod_symbols(b.bytes(), code, {{0x200000, 7}}, c), ModSymbolsError::Good);

    ASSERT_EQ(c.sections.size(), 2u);
    const auto& sec = c.sections[0];
    EXPECT_EQ(sec.name, "mod_section_0");
    EXPECT_EQ(c.sections[1].name, "mod_section_1");
    EXPECT_TRUE(sec.relocatable);
    EXPECT_EQ(sec.ram_addr, 0x80100000u);
    EXPECT_EQ(sec.size, 16u);
    EXPECT_EQ(sec.bss_size, 32u);
    EXPECT_FALSE(sec.gp_ram_addr.has_value());
    ASSERT_EQ(sec.relocs.size(), 4u);
    using MipsXlat::Reloc;
    using MipsXlat::RelocType;
    EXPECT_EQ(sec.relocs[0], (Reloc{0x80100000, 0, 5, MipsXlat::SectionImport, RelocType::R_MIPS_26, true}));
    EXPECT_EQ(sec.relocs[1], (Reloc{0x80100004, 0, 1, MipsXlat::SectionEvent, RelocType::R_MIPS_26, true}));
    EXPECT_EQ(sec.relocs[2], (Reloc{0x80100008, 0x20, 0, 7, RelocType::R_MIPS_HI16, true}));
    EXPECT_EQ(sec.relocs[3], (Reloc{0x8010000C, 0x30, 0, 1, RelocType::R_MIPS_LO16, false}));

    ASSERT_EQ(c.functions.size(), 3u);
    EXPECT_EQ(c.functions[1].vram, 0x80100008u);
    EXPECT_EQ(c.functions[1].rom, 8u);
    EXPECT_EQ(c.functions[2].section_index, 1);
    EXPECT_EQ(c.functions[2].rom, 16u);
    // Words are the code bytes as they lie, read in host order.
    uint32_t expected_word = 0;
    std::memcpy(&expected_word, code.data() + 16, 4);
    EXPECT_EQ(c.functions[2].words.at(0), expected_word);
    EXPECT_EQ(c.functions[0].words.size(), 2u);
    EXPECT_EQ(c.functions_by_vram.at(0x80100000), (std::vector<size_t>{0, 2}));
    EXPECT_EQ(c.functions_by_vram.at(0x80100008), (std::vector<size_t>{1}));
    EXPECT_TRUE(c.section_functions.empty());

    EXPECT_EQ(c.dependencies, (std::vector<std::string>{"mod_a", "mod_b"}));
    EXPECT_EQ(c.dependencies_by_name.at("mod_b"), 1u);
    ASSERT_EQ(c.import_symbols.size(), 3u);
    EXPECT_EQ(c.import_symbols[1].dependency_index, 1u);
    EXPECT_EQ(c.import_symbols[1].section_index, MipsXlat::SectionImport);
    EXPECT_EQ(c.dependency_imports_by_name.at(0).at("func"), 2u); // the latest of the name
    EXPECT_EQ(c.dependency_imports_by_name.at(1).at("gunc"), 1u);
    ASSERT_EQ(c.dependency_events.size(), 2u); // the repeat and the unknown dependency have no effect
    EXPECT_EQ(c.dependency_events[0].event_name, "ev");
    EXPECT_EQ(c.dependency_events[0].dependency_index, 1u);
    EXPECT_EQ(c.dependency_events[1].event_name, "ew");
    EXPECT_EQ(c.dependency_events_by_name.at(0).at("ew"), 1u);
    EXPECT_EQ(c.replacements.at(0), (MipsXlat::FunctionReplacement{1, 0x200000, 0x80200040, 3}));
    EXPECT_EQ(c.exported_funcs, (std::vector<size_t>{2, 0}));
    EXPECT_EQ(c.functions[2].name, "exported_a");
    EXPECT_EQ(c.functions[0].name, "exported_b");
    EXPECT_EQ(c.functions[1].name, "");
    ASSERT_EQ(c.callbacks.size(), 1u);
    EXPECT_EQ(c.callbacks[0].dependency_event_index, 1u);
    EXPECT_EQ(c.callbacks[0].function_index, 2u);
    ASSERT_EQ(c.event_symbols.size(), 3u);
    EXPECT_EQ(c.reference_symbols_by_name.at("provided"), (MipsXlat::SymbolReference{MipsXlat::SectionEvent, 2}));
    EXPECT_EQ(c.reference_symbols_by_name.at("ev"), (MipsXlat::SymbolReference{MipsXlat::SectionEvent, 1}));
    EXPECT_EQ(c.hooks.at(0), (MipsXlat::FunctionHook{0, 0x200000, 0x80200080, 1}));
}

TEST(SymbolFile, FunctionWordsMustLieInTheCodeFile) {
    SymbolFileBuilder b;
    auto s = section();
    s.rom_addr = 8;
    s.funcs = {{0, 4}, {4, 8}};
    b.sections.push_back(s);
    Context c;
    EXPECT_EQ(MipsXlat::parse_mod_symbols(b.bytes(), std::vector<uint8_t>(20), {}, c), ModSymbolsError::Good);
    EXPECT_EQ(c.functions.at(1).words.size(), 2u);
    EXPECT_EQ(MipsXlat::parse_mod_symbols(b.bytes(), std::vector<uint8_t>(19), {}, c),
              ModSymbolsError::FunctionOutOfBounds);
    EXPECT_TRUE(is_fresh(c));
}

TEST(SymbolFile, MagicCheckAndVecPut) {
    MipsXlat::FileHeader h{};
    std::memcpy(h.magic, "N64RSYMS", 8);
    EXPECT_TRUE(MipsXlat::check_magic(h));
    h.magic[0] = 'n';
    EXPECT_FALSE(MipsXlat::check_magic(h));
    std::vector<uint8_t> out = {1};
    MipsXlat::vec_put(out, "ab");
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 'a', 'b'}));
}

} // namespace
