#include "MipsXlat/symbol_file.hpp"
#include "test_support/child_process.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using MipsXlat::Context;
using MipsXlat::ModSymbolsError;
using MipsXlat::Reloc;
using MipsXlat::RelocType;

// A context as the writer expects it: section_functions list every function once, in index order
// section by section, and reference_sections cover every reference relocation.
Context written_context() {
    Context c;
    c.reference_sections = {{0x00100000, true}, {0x00200000, false}};
    MipsXlat::Section s0;
    s0.rom_addr = 0;
    s0.ram_addr = 0x80000000;
    s0.size = 0x20;
    s0.bss_size = 0x40;
    s0.fixed_address = true;
    s0.globally_loaded = true;
    s0.relocs = {
        {0x80000000, 0, 3, MipsXlat::SectionImport, RelocType::R_MIPS_26, true},
        {0x80000004, 0, 1, MipsXlat::SectionEvent, RelocType::R_MIPS_26, true},
        {0x80000008, 0x44, 0, 1, RelocType::R_MIPS_HI16, true},
        {0x8000000C, 0x44, 0, 1, RelocType::R_MIPS_LO16, true},
        {0x80000010, 0x8, 0, 1, RelocType::R_MIPS_32, false},
    };
    MipsXlat::Section s1;
    s1.rom_addr = 0x20;
    s1.ram_addr = 0x80001000;
    s1.size = 0x10;
    c.sections = {s0, s1};
    for (auto [vram, rom, words, section] : {std::tuple{0x80000000u, 0u, 4u, 0}, std::tuple{0x80000010u, 0x10u, 4u, 0},
                                             std::tuple{0x80001000u, 0x20u, 4u, 1}}) {
        MipsXlat::Function f;
        f.vram = vram;
        f.rom = rom;
        f.words.assign(words, 0);
        f.section_index = static_cast<uint16_t>(section);
        c.functions_by_vram[vram].push_back(c.functions.size());
        c.functions.push_back(f);
    }
    c.section_functions = {{0, 1}, {2}};
    c.dependencies = {"dep_a", "dep_b"};
    c.dependencies_by_name = {{"dep_a", 0}, {"dep_b", 1}};
    c.dependency_events_by_name.resize(2);
    c.dependency_imports_by_name.resize(2);
    for (auto [name, dep] : {std::pair{"f0", 0}, std::pair{"f1", 1}, std::pair{"f2", 1}, std::pair{"f3", 0}}) {
        c.dependency_imports_by_name[dep][name] = c.import_symbols.size();
        c.import_symbols.push_back({name, MipsXlat::SectionImport, 0, true, static_cast<size_t>(dep)});
    }
    c.dependency_events = {{1, "ready"}};
    c.dependency_events_by_name[1]["ready"] = 0;
    c.replacements = {{1, 0x00100000, 0x80300000, 0xFF}};
    c.functions[2].name = "api_two";
    c.functions[0].name = "api_zero";
    c.exported_funcs = {2, 0};
    c.callbacks = {{1, 0}};
    c.add_event_symbol("mine");
    c.add_event_symbol("yours");
    c.hooks = {{0, 0x00200000, 0x80300100, 3}, {2, 0x00100000, 0x80300200, 0}};
    return c;
}

TEST(SymbolFileWriter, WriterThenReaderGivesTheSameContext) {
    const Context original = written_context();
    const auto bytes = MipsXlat::symbols_to_bin_v1(original);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.size() % 4, 0u);
    Context read;
    const std::unordered_map<uint32_t, uint16_t> by_vrom = {{0x00100000, 0}, {0x00200000, 1}};
    ASSERT_EQ(MipsXlat::parse_mod_symbols(bytes, std::vector<uint8_t>(0x30), by_vrom, read), ModSymbolsError::Good);

    ASSERT_EQ(read.sections.size(), original.sections.size());
    for (size_t i = 0; i < read.sections.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& a = original.sections[i];
        const auto& b = read.sections[i];
        EXPECT_EQ(b.rom_addr, a.rom_addr);
        EXPECT_EQ(b.ram_addr, a.ram_addr);
        EXPECT_EQ(b.size, a.size);
        EXPECT_EQ(b.bss_size, a.bss_size);
        EXPECT_EQ(b.fixed_address, a.fixed_address);
        EXPECT_EQ(b.globally_loaded, a.globally_loaded);
        EXPECT_EQ(b.relocs, a.relocs);
        EXPECT_TRUE(b.relocatable);
        EXPECT_EQ(b.name, "mod_section_" + std::to_string(i));
    }
    ASSERT_EQ(read.functions.size(), original.functions.size());
    for (size_t i = 0; i < read.functions.size(); ++i) {
        EXPECT_EQ(read.functions[i].vram, original.functions[i].vram);
        EXPECT_EQ(read.functions[i].rom, original.functions[i].rom);
        EXPECT_EQ(read.functions[i].words.size(), original.functions[i].words.size());
        EXPECT_EQ(read.functions[i].name, original.functions[i].name);
        EXPECT_EQ(read.functions[i].section_index, original.functions[i].section_index);
    }
    EXPECT_EQ(read.dependencies, original.dependencies);
    ASSERT_EQ(read.import_symbols.size(), original.import_symbols.size());
    for (size_t i = 0; i < read.import_symbols.size(); ++i) {
        EXPECT_EQ(read.import_symbols[i].name, original.import_symbols[i].name);
        EXPECT_EQ(read.import_symbols[i].dependency_index, original.import_symbols[i].dependency_index);
    }
    EXPECT_EQ(read.dependency_imports_by_name, original.dependency_imports_by_name);
    EXPECT_EQ(read.dependency_events_by_name, original.dependency_events_by_name);
    ASSERT_EQ(read.dependency_events.size(), 1u);
    EXPECT_EQ(read.dependency_events[0].event_name, "ready");
    // Flags are reduced to bit 0.
    EXPECT_EQ(read.replacements, (std::vector<MipsXlat::FunctionReplacement>{{1, 0x00100000, 0x80300000, 1}}));
    EXPECT_EQ(read.hooks, (std::vector<MipsXlat::FunctionHook>{{0, 0x00200000, 0x80300100, 1},
                                                               {2, 0x00100000, 0x80300200, 0}}));
    EXPECT_EQ(read.exported_funcs, original.exported_funcs);
    ASSERT_EQ(read.callbacks.size(), 1u);
    EXPECT_EQ(read.callbacks[0].function_index, 1u);
    EXPECT_EQ(read.callbacks[0].dependency_event_index, 0u);
    ASSERT_EQ(read.event_symbols.size(), 2u);
    EXPECT_EQ(read.event_symbols[1].name, "yours");
    EXPECT_EQ(read.reference_symbols_by_name, original.reference_symbols_by_name);
    EXPECT_TRUE(read.section_functions.empty());

    // Writing the read context again (with the writer's inputs restored) gives the same bytes.
    read.section_functions = original.section_functions;
    read.reference_sections = original.reference_sections;
    read.replacements = original.replacements;
    read.hooks = original.hooks;
    EXPECT_EQ(MipsXlat::symbols_to_bin_v1(read), bytes);
}

TEST(SymbolFileWriter, HeaderAndStringData) {
    const auto bytes = MipsXlat::symbols_to_bin_v1(written_context());
    ASSERT_GE(bytes.size(), 52u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "N64RSYMS");
    auto u32 = [&](size_t at) {
        return uint32_t{bytes[at]} | (uint32_t{bytes[at + 1]} << 8) | (uint32_t{bytes[at + 2]} << 16) |
               (uint32_t{bytes[at + 3]} << 24);
    };
    const uint32_t expected_counts[] = {1, 2, 2, 4, 1, 1, 2, 1, 2, 2};
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(u32(8 + 4 * i), expected_counts[i]) << i;
    }
    // Names in order: dependencies, imports, dependency events, exports, events; padded to 4.
    const std::string names = "dep_adep_bf0f1f2f3readyapi_twoapi_zeromineyours";
    const uint32_t string_size = u32(48);
    EXPECT_EQ(string_size, (names.size() + 3) / 4 * 4);
    EXPECT_EQ(std::string(bytes.begin() + 52, bytes.begin() + 52 + names.size()), names);
    EXPECT_EQ(bytes[52 + names.size()], 0);
}

TEST(SymbolFileWriter, InternalErrorsGiveAnEmptyResult) {
    struct Case {
        const char* what;
        std::function<void(Context&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"absolute target", [](Context& c) { c.sections[0].relocs[4].target_section = MipsXlat::SectionAbsolute; },
         "Internal error: reloc 4 in section 0 references an absolute symbol and should have been relocated already. "
         "Please report this issue.\n"},
        {"own section out of range", [](Context& c) { c.sections[0].relocs[4].target_section = 2; },
         "Internal error: reloc 4 in section 0 references section 2, but only 2 exist. Please report this issue.\n"},
        {"reference section missing", [](Context& c) { c.reference_sections.pop_back(); },
         "Internal error: reloc 2 in section 0 references section 1, but only 1 exist. Please report this issue.\n"},
        {"section function lists", [](Context& c) { c.section_functions.pop_back(); },
         "Internal error: the context has 1 section function lists for 2 sections. Please report this issue.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Context context = written_context();
        c.change(context);
        const auto child = dwg::test::run_in_child([&] {
            const auto bytes = MipsXlat::symbols_to_bin_v1(context);
            std::fflush(nullptr);
            _exit(bytes.empty() ? 0 : 1);
        });
        EXPECT_EQ(child.status, 0) << "the result was not empty";
        EXPECT_EQ(child.out, c.message);
    }
}

} // namespace
