#include "MipsXlat/context.hpp"

#include <gtest/gtest.h>

namespace {

using MipsXlat::Context;

TEST(Context, FreshlyConstructed) {
    const Context c;
    EXPECT_TRUE(c.allow_r26_addends);
    EXPECT_FALSE(c.all_reference_sections_relocatable);
    EXPECT_FALSE(c.use_lookup_for_all_calls);
    EXPECT_FALSE(c.trace_mode);
    EXPECT_TRUE(c.sections.empty());
    EXPECT_TRUE(c.functions.empty());
    EXPECT_TRUE(c.event_symbols.empty());
    EXPECT_TRUE(c.reference_symbols_by_name.empty());
}

TEST(Context, LaterEventOfTheSameNameTakesTheNameEntry) {
    Context c;
    c.add_event_symbol("on_frame");
    c.add_event_symbol("on_init");
    c.add_event_symbol("on_frame");
    ASSERT_EQ(c.event_symbols.size(), 3u);
    for (const auto& e : c.event_symbols) {
        EXPECT_EQ(e.section_index, MipsXlat::SectionEvent);
        EXPECT_EQ(e.section_offset, 0u);
        EXPECT_TRUE(e.is_function);
    }
    EXPECT_EQ(c.event_symbols[0].name, "on_frame");
    EXPECT_EQ(c.event_symbols[2].name, "on_frame");
    EXPECT_EQ(c.reference_symbols_by_name.at("on_frame"), (MipsXlat::SymbolReference{MipsXlat::SectionEvent, 2}));
    EXPECT_EQ(c.reference_symbols_by_name.at("on_init"), (MipsXlat::SymbolReference{MipsXlat::SectionEvent, 1}));
}

Context filled() {
    Context c;
    c.reference_sections.push_back({0x1000, true});
    c.reference_symbols.push_back({"game_func", 0, 0x40, true});
    c.all_reference_sections_relocatable = true;
    c.sections.emplace_back();
    c.functions.emplace_back();
    c.section_functions.push_back({0});
    c.functions_by_vram[0x80000000].push_back(0);
    c.rom = {1, 2, 3, 4};
    c.allow_r26_addends = false;
    c.use_lookup_for_all_calls = true;
    c.dependencies.push_back("dep");
    c.dependencies_by_name["dep"] = 0;
    c.import_symbols.push_back({"imp", MipsXlat::SectionImport, 0, true, 0});
    c.dependency_events.push_back({0, "ev"});
    c.dependency_events_by_name.push_back({{"ev", 0}});
    c.dependency_imports_by_name.push_back({{"imp", 0}});
    c.replacements.push_back({0, 1, 2, 3});
    c.exported_funcs.push_back(0);
    c.callbacks.push_back({0, 0});
    c.add_event_symbol("provided");
    c.hooks.push_back({0, 1, 2, 1});
    c.trace_mode = true;
    c.section_index_remap[1] = 2;
    return c;
}

void expect_all_lists_empty(const Context& c) {
    EXPECT_TRUE(c.reference_sections.empty());
    EXPECT_TRUE(c.reference_symbols.empty());
    EXPECT_TRUE(c.reference_symbols_by_name.empty());
    EXPECT_TRUE(c.sections.empty());
    EXPECT_TRUE(c.functions.empty());
    EXPECT_TRUE(c.section_functions.empty());
    EXPECT_TRUE(c.functions_by_vram.empty());
    EXPECT_TRUE(c.rom.empty());
    EXPECT_TRUE(c.dependencies.empty());
    EXPECT_TRUE(c.dependencies_by_name.empty());
    EXPECT_TRUE(c.import_symbols.empty());
    EXPECT_TRUE(c.dependency_events.empty());
    EXPECT_TRUE(c.dependency_events_by_name.empty());
    EXPECT_TRUE(c.dependency_imports_by_name.empty());
    EXPECT_TRUE(c.replacements.empty());
    EXPECT_TRUE(c.exported_funcs.empty());
    EXPECT_TRUE(c.callbacks.empty());
    EXPECT_TRUE(c.event_symbols.empty());
    EXPECT_TRUE(c.hooks.empty());
    EXPECT_TRUE(c.section_index_remap.empty());
}

TEST(Context, MoveTakesEverythingAndLeavesTheSourceEmpty) {
    Context source = filled();
    Context target;
    target = std::move(source);
    expect_all_lists_empty(source);
    // The bool members are copied, not reset.
    EXPECT_TRUE(source.all_reference_sections_relocatable);
    EXPECT_FALSE(source.allow_r26_addends);
    EXPECT_TRUE(source.use_lookup_for_all_calls);

    EXPECT_EQ(target.reference_sections.size(), 1u);
    EXPECT_EQ(target.reference_symbols.at(0).name, "game_func");
    EXPECT_EQ(target.rom, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(target.dependencies_by_name.at("dep"), 0u);
    EXPECT_EQ(target.dependency_imports_by_name.at(0).at("imp"), 0u);
    EXPECT_EQ(target.event_symbols.at(0).name, "provided");
    EXPECT_EQ(target.hooks.at(0), (MipsXlat::FunctionHook{0, 1, 2, 1}));
    EXPECT_EQ(target.section_index_remap.at(1), 2);
    EXPECT_FALSE(target.allow_r26_addends);

    // Resetting with a fresh Context, as the symbol-file reader does.
    target = Context{};
    expect_all_lists_empty(target);
    EXPECT_TRUE(target.allow_r26_addends);

    Context constructed(filled());
    Context from(std::move(constructed));
    expect_all_lists_empty(constructed);
    EXPECT_EQ(from.functions.size(), 1u);
}

} // namespace
