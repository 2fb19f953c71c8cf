#include "recomp/mods/code_errors.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using recomp::mods::CodeModLoadError;

TEST(CodeModLoadErrors, EveryValueHasItsText) {
    const std::vector<std::string> texts = {
        "Good",
        "Code mod loading internal error",
        "Mod has a symbol file but no binary file",
        "Mod has a binary file but no symbol file",
        "Failed to parse mod symbol file",
        "Dependency is present in mod symbols but not in the manifest",
        "Failed to load offline mod library",
        "Failed to load mod library",
        "Failed to find native export",
        "Failed to recompile mod",
        "Reference symbol does not exist",
        "Imported function not found",
        "Event for callback not found",
        "Function to be replaced does not exist",
        "Function hooks are currently unavailable in this project",
        "Function to be hooked does not exist",
        "Function is not hookable",
        "Failed to find replacement function",
        "Attempted to replace a function that's been patched by the base recomp",
        "Conflicts with other mod",
        "Duplicate exports in mod",
        "Offline recompiled mod has a function hooked by another mod",
        "Mod DLL does not specify an API version",
        "Mod DLL has an unsupported API version",
    };
    for (uint32_t value = 0; value < texts.size(); ++value) {
        SCOPED_TRACE(value);
        EXPECT_EQ(recomp::mods::error_to_string(static_cast<CodeModLoadError>(value)), texts[value]);
    }
    EXPECT_EQ(recomp::mods::error_to_string(CodeModLoadError::UnsupportedApiVersion), texts.back());
}

TEST(CodeModLoadErrors, ValuesOutsideTheEnumerationNameTheirNumber) {
    EXPECT_EQ(recomp::mods::error_to_string(static_cast<CodeModLoadError>(24)), "Unknown code mod loading error: 24");
    EXPECT_EQ(recomp::mods::error_to_string(static_cast<CodeModLoadError>(0xFFFFFFFFu)),
              "Unknown code mod loading error: 4294967295");
}

TEST(CodeModLoadErrors, LoaderReportsTextColonDetail) {
    auto missing_import = recomp::mods::code_load_error("mod_a", CodeModLoadError::ImportNotFound, "other_mod:do_thing");
    EXPECT_EQ(missing_import.mod_id, "mod_a");
    EXPECT_EQ(missing_import.error, recomp::mods::ModLoadError::FailedToLoadCode);
    EXPECT_EQ(missing_import.error_param, "Imported function not found:other_mod:do_thing");

    // A step without a detail gives the bare text, with no trailing colon.
    auto bad_symbols = recomp::mods::code_load_error("mod_b", CodeModLoadError::SymbolFileParseFailed, "");
    EXPECT_EQ(bad_symbols.error_param, "Failed to parse mod symbol file");
    EXPECT_EQ(recomp::mods::error_to_string(bad_symbols.error), "Failed to load mod code");

    EXPECT_EQ(recomp::mods::code_error_text(static_cast<CodeModLoadError>(30), "x"),
              "Unknown code mod loading error: 30:x");
}

} // namespace
