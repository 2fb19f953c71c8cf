// Native libraries a mod declares: opened from the mod's own folder only, their API version
// checked, their listed exports found and kept by name across all of the mod's libraries.

#include "code_fixtures.hpp"
#include "recomp/mods/mod_code_handle.hpp"
#include "recomp/mods/mod_registry.hpp"
#include "test_support/files.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using recomp::mods::CodeModLoadError;
using recomp::mods::NativeLibraryManifest;

struct Step {
    NativeLibraryManifest library;
    CodeModLoadError result;
    std::string text;
};

struct Case {
    const char* what;
    std::vector<Step> steps;
    size_t opened; // libraries the mod holds afterwards, open or not
};

class NativeLibraries : public ::testing::Test {
protected:
    NativeLibraries() {
        fs::create_directories(mods_);
        // Version 1 twice under two names, version 2, none; and one beside the mods folder that
        // only an escaping name could reach.
        fs::copy_file(mods_test::code_libs_dir / "native_1.so", mods_ / "alpha.so");
        fs::copy_file(mods_test::code_libs_dir / "native_1.so", mods_ / "beta.so");
        fs::copy_file(mods_test::code_libs_dir / "native_2.so", mods_ / "two.so");
        fs::copy_file(mods_test::code_libs_dir / "native_none.so", mods_ / "plain.so");
        fs::copy_file(mods_test::code_libs_dir / "native_1.so", folder_.path() / "outside.so");
    }

    recomp::mods::ModHandle make_mod(const fs::path& root) {
        recomp::mods::ModManifest manifest;
        manifest.mod_id = "native_user";
        manifest.mod_root_path = root;
        return recomp::mods::ModHandle(registry_, std::move(manifest), nullptr, {}, {}, {});
    }

    dwg::test::TempFolder folder_;
    fs::path mods_ = folder_.path() / "mods";
    recomp::mods::ModRegistry registry_;
};

TEST_F(NativeLibraries, LoadingReportsEachFaultWithItsName) {
    const std::string outside = (folder_.path() / "outside").string();
    const Case cases[] = {
        {"two exports", {{{"alpha", {"native_one", "native_two"}}, CodeModLoadError::Good, ""}}, 1},
        {"an export listed twice", {{{"alpha", {"native_one", "native_one"}}, CodeModLoadError::DuplicateExport, "native_one"}}, 1},
        {"one export in two libraries",
         {{{"alpha", {"native_one"}}, CodeModLoadError::Good, ""},
          {{"beta", {"native_one"}}, CodeModLoadError::DuplicateExport, "native_one"}},
         2},
        {"an export the library lacks", {{{"alpha", {"native_three"}}, CodeModLoadError::NativeExportNotFound, "alpha:native_three"}}, 1},
        {"no such file", {{{"gone", {}}, CodeModLoadError::LibraryLoadFailed, "gone.so"}}, 1},
        {"no API version", {{{"plain", {"native_one"}}, CodeModLoadError::NoApiVersion, "plain.so"}}, 1},
        {"API version 2", {{{"two", {"native_one"}}, CodeModLoadError::UnsupportedApiVersion, "two.so:2"}}, 1},
        // Names that would leave the mod's folder are refused before anything is opened.
        {"a parent folder", {{{"../outside", {"native_one"}}, CodeModLoadError::LibraryLoadFailed, "../outside.so"}}, 0},
        {"an absolute path", {{{outside, {"native_one"}}, CodeModLoadError::LibraryLoadFailed, outside + ".so"}}, 0},
        {"a folder inside", {{{"sub/alpha", {}}, CodeModLoadError::LibraryLoadFailed, "sub/alpha.so"}}, 0},
        {"dot", {{{".", {}}, CodeModLoadError::LibraryLoadFailed, "..so"}}, 0},
        {"dot dot", {{{"..", {}}, CodeModLoadError::LibraryLoadFailed, "...so"}}, 0},
        {"empty", {{{"", {}}, CodeModLoadError::LibraryLoadFailed, ".so"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recomp::mods::ModHandle mod = make_mod(mods_ / "native_user.nrm");
        for (const Step& step : c.steps) {
            std::string text;
            EXPECT_EQ(mod.load_native_library(step.library, text), step.result);
            EXPECT_EQ(text, step.text);
        }
        EXPECT_EQ(mod.native_libraries.size(), c.opened);
    }
}

TEST_F(NativeLibraries, ExportsAreTheLibrariesFunctions) {
    recomp::mods::ModHandle mod = make_mod(mods_ / "native_user");
    std::string text;
    ASSERT_EQ(mod.load_native_library({"alpha", {"native_two"}}, text), CodeModLoadError::Good);
    ASSERT_EQ(mod.load_native_library({"beta", {"native_one"}}, text), CodeModLoadError::Good);
    ASSERT_EQ(mod.native_library_exports.size(), 2u);
    uint8_t memory[4] = {};
    recomp_context ctx{};
    mod.native_library_exports.at("native_two")(memory, &ctx);
    EXPECT_EQ(memory[0], 0x22);
    mod.native_library_exports.at("native_one")(memory, &ctx);
    EXPECT_EQ(memory[0], 0x11);
}

TEST_F(NativeLibraries, AModWithoutAFolderHasNoLibraries) {
    // Run from the folder that holds the library, so that a relative name would find it.
    const fs::path previous = fs::current_path();
    fs::current_path(mods_);
    recomp::mods::ModHandle mod = make_mod({});
    std::string text;
    EXPECT_EQ(mod.load_native_library({"alpha", {"native_one"}}, text), CodeModLoadError::LibraryLoadFailed);
    fs::current_path(previous);
    EXPECT_EQ(text, "alpha.so");
    EXPECT_TRUE(mod.native_libraries.empty());
    EXPECT_TRUE(mod.native_library_exports.empty());
}

} // namespace
