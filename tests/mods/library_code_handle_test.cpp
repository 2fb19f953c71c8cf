// Offline-compiled mod code: the handle opens the library beside the mod, finds each function by
// name or by index, fills the library's variables from the inputs and binds calls into the game in
// relocation order. A library missing any name the loader needs is not usable.

#include "code_fixtures.hpp"
#include "recomp/mods/mod_code_handle.hpp"

#include <MipsXlat/context.hpp>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

using recomp::mods::CodeModLoadError;
using recomp::mods::DynamicLibraryCodeHandle;
using recomp::mods::ModCodeHandleInputs;

void trigger(uint8_t*, recomp_context*, uint32_t) {}
recomp_func_t* lookup(int32_t) { return nullptr; }
void status_write(recomp_context*, gpr) {}
gpr status_read(recomp_context*) { return 0; }
void report_switch(const char*, uint32_t, uint32_t) {}
void report_break(uint32_t) {}
void imported(uint8_t*, recomp_context*) {}

int32_t game_addresses[4];

ModCodeHandleInputs test_inputs() {
    return {7, trigger, lookup, status_write, status_read, report_switch, report_break, game_addresses};
}

std::filesystem::path library(const std::string& variant) {
    return mods_test::code_libs_dir / ("offline_calls_" + variant + ".so");
}

// The library opened a second time, to read what the handle wrote into it.
class Peek {
public:
    explicit Peek(const std::filesystem::path& path) : handle_(dlopen(path.c_str(), RTLD_NOW)) {}
    ~Peek() {
        if (handle_) dlclose(handle_);
    }
    template <typename T>
    T* symbol(const char* name) const {
        return static_cast<T*>(dlsym(handle_, name));
    }

private:
    void* handle_;
};

TEST(LibraryCodeHandle, ACompleteLibraryIsBoundFromTheInputs) {
    const MipsXlat::Context context = mods_test::built_context("offline_calls");
    ASSERT_EQ(context.functions.size(), 8u);
    ASSERT_TRUE(context.functions[7].name.empty());
    DynamicLibraryCodeHandle handle(library("complete"), context, test_inputs());
    ASSERT_TRUE(handle.good());
    EXPECT_EQ(handle.get_api_version(), 1u);
    EXPECT_EQ(handle.get_base_event_index(), 7u);

    const Peek peek(library("complete"));
    for (size_t i = 0; i < context.functions.size(); ++i) {
        const std::string name = i == 7 ? "mod_func_7" : context.functions[i].name;
        SCOPED_TRACE(name);
        EXPECT_EQ(reinterpret_cast<void*>(std::get<recomp_func_t*>(handle.get_function_handle(i))),
                  peek.symbol<void>(name.c_str()));
    }
    EXPECT_EQ(*peek.symbol<uint32_t>("base_event_index"), 7u);
    EXPECT_EQ(*peek.symbol<decltype(ModCodeHandleInputs::recomp_trigger_event)>("recomp_trigger_event"), &trigger);
    EXPECT_EQ(*peek.symbol<decltype(ModCodeHandleInputs::get_function)>("get_function"), &lookup);
    EXPECT_EQ(*peek.symbol<decltype(ModCodeHandleInputs::cop0_status_write)>("cop0_status_write"), &status_write);
    EXPECT_EQ(*peek.symbol<decltype(ModCodeHandleInputs::cop0_status_read)>("cop0_status_read"), &status_read);
    EXPECT_EQ(*peek.symbol<decltype(ModCodeHandleInputs::switch_error)>("switch_error"), &report_switch);
    EXPECT_EQ(*peek.symbol<decltype(ModCodeHandleInputs::do_break)>("do_break"), &report_break);
    EXPECT_EQ(*peek.symbol<int32_t*>("reference_section_addresses"), game_addresses);

    handle.set_imported_function(1, imported);
    EXPECT_EQ(peek.symbol<recomp_func_t*>("imported_funcs")[1], &imported);
    handle.set_local_section_address(1, 0x12345678);
    EXPECT_EQ(peek.symbol<int32_t>("section_addresses")[1], 0x12345678);

    // The three calls into the game, in relocation order: game_add, game_scale, game_add.
    mods_test::fake_game();
    std::string error;
    ASSERT_EQ(handle.populate_reference_symbols(context, error), CodeModLoadError::Good) << error;
    recomp_func_t** bound = peek.symbol<recomp_func_t*>("reference_symbol_funcs");
    EXPECT_EQ(bound[0], &mods_test::host_game_add);
    EXPECT_EQ(bound[1], &mods_test::host_game_scale);
    EXPECT_EQ(bound[2], &mods_test::host_game_add);

    handle.set_bad();
    EXPECT_FALSE(handle.good());
}

TEST(LibraryCodeHandle, ACallIntoNoGameFunctionIsReported) {
    MipsXlat::Context context = mods_test::built_context("offline_calls");
    const mods_test::GameFunctionPlace scale = mods_test::game_function_place("game_scale");
    for (auto& section : context.sections) {
        for (auto& reloc : section.relocs) {
            if (reloc.reference_symbol && reloc.target_section_offset == scale.offset) reloc.target_section = 10;
        }
    }
    DynamicLibraryCodeHandle handle(library("complete"), context, test_inputs());
    ASSERT_TRUE(handle.good());
    mods_test::fake_game();
    std::string error;
    EXPECT_EQ(handle.populate_reference_symbols(context, error), CodeModLoadError::ReferenceSymbolNotFound);
    char expected[64];
    std::snprintf(expected, sizeof expected, "section: a func offset: 0x%x", scale.offset);
    EXPECT_EQ(error, expected);
}

TEST(LibraryCodeHandle, AnyMissingNameMakesTheLibraryUnusable) {
    const MipsXlat::Context context = mods_test::built_context("offline_calls");
    for (const char* name : {"mod_func_7", "imported_funcs", "reference_symbol_funcs", "base_event_index",
                             "recomp_trigger_event", "get_function", "cop0_status_write", "cop0_status_read",
                             "switch_error", "do_break", "reference_section_addresses", "section_addresses"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(std::filesystem::exists(library(name)));
        DynamicLibraryCodeHandle handle(library(name), context, test_inputs());
        EXPECT_FALSE(handle.good());
    }
    DynamicLibraryCodeHandle absent(mods_test::code_libs_dir / "no_such_library.so", context, test_inputs());
    EXPECT_FALSE(absent.good());
}

TEST(LibraryCodeHandle, TheApiVersionIsReadAndChecked) {
    struct Case {
        const char* mod;
        uint32_t version;
        CodeModLoadError verdict;
        const char* text;
    };
    const Case cases[] = {
        {"offline_good", 1, CodeModLoadError::Good, ""},
        {"offline_noversion", 0xFFFFFFFF, CodeModLoadError::NoApiVersion, ""},
        {"offline_v2", 2, CodeModLoadError::UnsupportedApiVersion, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mod);
        const MipsXlat::Context context = mods_test::built_context(c.mod);
        DynamicLibraryCodeHandle handle(mods_test::test_mods_dir / (std::string(c.mod) + ".offline.so"), context,
                                        test_inputs());
        EXPECT_TRUE(handle.good());
        EXPECT_EQ(handle.get_api_version(), c.version);
        std::string text;
        EXPECT_EQ(recomp::mods::validate_api_version(handle.get_api_version(), text), c.verdict);
        EXPECT_EQ(text, c.text);
    }
}

} // namespace
