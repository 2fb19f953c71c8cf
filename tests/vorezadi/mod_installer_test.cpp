// The mod installer's planning over archives made here: every refusal with its text, the staged
// copies beside their targets, entry names that would leave the mods folder. Each case has a fresh
// configuration folder holding "mods" and a sibling "escape" that nothing may reach. The registry
// double answers the deprecation queries; it must be the process's one registry, so these cases run
// in a process of their own.

#include "mod_installer_world.hpp"
#include "own_process.hpp"

#include <vorezadi/mod_installation.hpp>

#include "mod_registry_double.hpp"
#include "recomp/mods.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>

namespace mod_installer_test {
namespace {

using vorezadi::ModInstaller::Installation;
using vorezadi::ModInstaller::Result;
using Strings = std::vector<std::string>;

constexpr const char* own_process_variable = "DWG_MOD_INSTALLER_OWN_PROCESS";

bool in_own_process() { return vorezadi_test::in_own_process(own_process_variable); }

// What a planned installation is expected to be.
struct Planned {
    std::string id;
    std::string name;
    recomp::Version version;
    std::string file;             // relative to "mods"
    Strings additional = {};      // relative to "mods"
    bool overwrite = false;
};

std::string describe(const Installation& installation, const fs::path& mods) {
    std::string text = installation.mod_id + " | " + installation.display_name + " | " +
                       installation.mod_version.to_string() + " | " +
                       installation.mod_file.lexically_relative(mods).string();
    for (const fs::path& file : installation.additional_files) {
        text += " + " + file.lexically_relative(mods).string();
    }
    return text + (installation.needs_overwrite_confirmation ? " | overwrite" : "");
}

std::string describe(const Planned& planned) {
    std::string text = planned.id + " | " + planned.name + " | " + planned.version.to_string() + " | " + planned.file;
    for (const std::string& file : planned.additional) {
        text += " + " + file;
    }
    return text + (planned.overwrite ? " | overwrite" : "");
}

class ModInstallerPlanning : public testing::Test {
protected:
    // The registry double answers the deprecation queries: four deprecated mods at 1.0.0 or later.
    static void SetUpTestSuite() {
        if (!in_own_process()) {
            return;
        }
        // Once for every suite of this fixture.
        static const bool installed = [] {
            mod_double::install();
            using recomp::mods::DeprecationStatus;
            recomp::mods::register_deprecated_mod("dep_integrated", DeprecationStatus::Integrated, {1, 0, 0, ""});
            recomp::mods::register_deprecated_mod("dep_version", DeprecationStatus::VersionHasIssues, {1, 0, 0, ""});
            recomp::mods::register_deprecated_mod("dep_mod", DeprecationStatus::ModHasIssues, {99, 0, 0, ""});
            recomp::mods::register_deprecated_mod("dep_unknown", DeprecationStatus(7), {1, 0, 0, ""});
            return true;
        }();
        EXPECT_TRUE(installed);
    }
    void SetUp() override {
        if (!in_own_process()) {
            GTEST_SKIP() << "runs in a process of its own (ModInstallerProcess)";
        }
        world = std::make_unique<InstallerWorld>();
    }
    void TearDown() override {
        vorezadi::ModInstaller::set_free_space_probe(nullptr);
        world.reset();
    }

    static fs::path mods() { return config_folder() / "mods"; }

    // Plans into a result that still holds an earlier plan, which planning must clear.
    static Result plan(const std::vector<fs::path>& files) {
        Result result;
        result.error_messages = {"an earlier error"};
        result.pending_installations.resize(1);
        vorezadi::ModInstaller::start_mod_installation(std::list<fs::path>(files.begin(), files.end()), {}, result);
        return result;
    }

    // The staged files a plan promises, relative to the configuration folder.
    static std::set<std::string> staged_files(const Result& result) {
        std::set<std::string> staged;
        for (const Installation& installation : result.pending_installations) {
            staged.insert((installation.mod_file.lexically_relative(config_folder())).string() + ".new");
            for (const fs::path& file : installation.additional_files) {
                staged.insert(file.lexically_relative(config_folder()).string() + ".new");
            }
        }
        return staged;
    }

    std::unique_ptr<InstallerWorld> world;
};

TEST_F(ModInstallerPlanning, EveryCaseGivesItsTextsAndStagesOnlyWhatItPlans) {
    const Fixtures& f = fixtures();
    struct Case {
        const char* name;
        std::vector<fs::path> files;
        Strings errors;
        std::vector<Planned> planned;
        // Files in "mods" before planning, with their bytes.
        std::vector<std::pair<std::string, std::string>> installed = {};
    };
    const recomp::Version unset{-1, -1, -1, ""};
    const recomp::Version zero{0, 0, 0, ""};
    const recomp::Version one{1, 0, 0, ""};
    const std::vector<Case> cases = {
        {"no files", {}, {}, {}},
        {"a library refuses the whole drop",
         {f.path("coolmod.nrm"), f.path("libcool.so")},
         {"The provided mod(s) must be installed without extracting the ZIP file(s). Please install the mod ZIP "
          "file(s) directly."},
         {}},
        {"a versioned library too", {f.path("libcool.so.1")}, {"The provided mod(s) must be installed without extracting the ZIP file(s). Please install the mod ZIP file(s) directly."}, {}},
        {"a .nrm that is no zip", {f.path("nozip.nrm")}, {"nozip.nrm is not a valid zip or mod."}, {}},
        {"a folder", {f.path("unpacked")}, {"unpacked is not a valid zip or mod."}, {}},
        {"a zip without manifest", {f.path("plain.nrm")}, {f.path("plain.nrm").string() + " is not a mod."}, {}},
        {"a manifest that does not parse, over a stale staged copy",
         {f.path("badmanifest.nrm")},
         {f.path("badmanifest.nrm").string() + " is not a mod."},
         {},
         {{"badmanifest.nrm.new", "stale"}}},
        {"a mod", {f.path("coolmod.nrm")}, {}, {{"coolmod", "Cool Mod", one, "coolmod.nrm"}}},
        {"a mod over an installed one and a stale staged copy",
         {f.path("coolmod.nrm")},
         {},
         {{"coolmod", "Cool Mod", one, "coolmod.nrm", {}, true}},
         {{"coolmod.nrm", "installed"}, {"coolmod.nrm.new", "stale"}}},
        {"the same file twice",
         {f.path("coolmod.nrm"), f.path("coolmod.nrm")},
         {"Unable to install coolmod.nrm to mod directory."},
         {{"coolmod", "Cool Mod", one, "coolmod.nrm"}}},
        {"an .rtz marked in capitals is a pack at 0.0.0", {f.path("pack.rtz")}, {}, {{"pack", "pack", zero, "pack.rtz"}}},
        {"the same pack from a package is at -1.-1.-1",
         {f.path("packs.zip")},
         {},
         {{"pack", "pack", unset, "pack.rtz"}}},
        {"a .zip of a pack", {f.path("texpack.zip")}, {"No mods found in texpack.zip."}, {}},
        {"a mod file in capitals is a package", {f.path("COOLMOD.NRM")}, {"No mods found in COOLMOD.NRM."}, {}},
        {"an empty package", {f.path("empty.zip")}, {"No mods found in empty.zip."}, {}},
        {"a library joins the first .nrm in archive order",
         {f.path("libraries.zip")},
         {},
         {{"first", "First", one, "first.nrm", {"libcool.so"}}, {"second", "Second", one, "second.nrm"}}},
        {"a library without a code mod is dropped silently",
         {f.path("packlib.zip")},
         {},
         {{"inner", "inner", unset, "inner.rtz"}}},
        {"an offline mod with its library",
         {f.path("offline.zip")},
         {},
         {{"coolmod_offline", "Cool Offline", one, "coolmod.offline.nrm", {"coolmod.offline.so"}}}},
        {"a library over an installed one asks too",
         {f.path("offline.zip")},
         {},
         {{"coolmod_offline", "Cool Offline", one, "coolmod.offline.nrm", {"coolmod.offline.so"}, true}},
         {{"coolmod.offline.so", "installed"}}},
        {"invalid package entries",
         {f.path("invalid.zip")},
         {"Invalid mod (nozip.nrm) in invalid.zip.", "Invalid mod (plain.nrm) in invalid.zip."},
         {}},
        {"a package entry in a missing folder", {f.path("nested.zip")}, {"Unable to write to mod directory."}, {}},
        {"deprecated: integrated",
         {f.path("dep_integrated.nrm")},
         {"Ignoring dep_integrated.nrm for installation. This mod has already been integrated into the game"},
         {}},
        {"deprecated: this version",
         {f.path("dep_version.nrm")},
         {"Ignoring dep_version.nrm for installation. This version of the mod is known to cause issues. Please "
          "update it"},
         {}},
        {"deprecated: the mod",
         {f.path("dep_mod.nrm")},
         {"Ignoring dep_mod.nrm for installation. This mod is known to cause issues. Please uninstall it"},
         {}},
        {"deprecated: unknown reason",
         {f.path("dep_unknown.nrm")},
         {"Ignoring dep_unknown.nrm for installation. Reason is unknown"},
         {}},
        {"deprecated inside a package",
         {f.path("deprecated.zip")},
         {"Ignoring dep_mod.nrm for installation. This mod is known to cause issues. Please uninstall it"},
         {{"coolmod", "Cool Mod", one, "coolmod.nrm"}}},
        {"errors do not stop the other files",
         {f.path("nozip.nrm"), f.path("coolmod.nrm"), f.path("texpack.zip")},
         {"nozip.nrm is not a valid zip or mod.", "No mods found in texpack.zip."},
         {{"coolmod", "Cool Mod", one, "coolmod.nrm"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallerWorld fresh; // a new configuration folder for every row
        for (const auto& [file, bytes] : c.installed) {
            write_file(mods() / file, bytes);
        }
        Tree before = tree_of(config_folder());
        for (const auto& [file, bytes] : c.installed) {
            if (file.ends_with(".new")) {
                before.erase("mods/" + file); // leftovers of an earlier run: planning replaces or removes them
            }
        }

        const Result result = plan(c.files);

        EXPECT_EQ(result.error_messages, c.errors);
        Strings got, expected;
        for (const Installation& installation : result.pending_installations) {
            got.push_back(describe(installation, mods()));
        }
        for (const Planned& planned : c.planned) {
            expected.push_back(describe(planned));
        }
        EXPECT_EQ(got, expected);
        // "mods" changed only by the staged copies of the plan.
        Tree after = tree_of(config_folder());
        for (const std::string& staged : staged_files(result)) {
            EXPECT_TRUE(after.contains(staged)) << staged;
            after.erase(staged);
        }
        EXPECT_EQ(after, before);
    }
}

TEST_F(ModInstallerPlanning, StagedCopiesHoldTheBytesTheyInstall) {
    const Fixtures& f = fixtures();
    fs::create_directory(mods() / "sub");
    const Result result = plan({f.path("coolmod.nrm"), f.path("offline.zip"), f.path("sub.zip")});
    ASSERT_TRUE(result.error_messages.empty()) << result.error_messages.front();
    ASSERT_EQ(result.pending_installations.size(), 3u);
    EXPECT_EQ(read_file(mods() / "coolmod.nrm.new"), read_file(f.path("coolmod.nrm")));
    EXPECT_EQ(read_file(mods() / "coolmod.offline.nrm.new"), f.entry("offline.zip", "coolmod.offline.nrm"));
    EXPECT_EQ(read_file(mods() / "coolmod.offline.so.new"), f.entry("offline.zip", "coolmod.offline.so"));
    // A folder inside the mods folder that exists takes its entry.
    EXPECT_EQ(result.pending_installations[2].mod_file, mods() / "sub" / "inner.nrm");
    EXPECT_EQ(read_file(mods() / "sub" / "inner.nrm.new"), f.entry("sub.zip", "sub/inner.nrm"));
}

TEST_F(ModInstallerPlanning, EntryNamesThatLeaveTheModsFolderAreRefusedAndNothingIsWrittenThere) {
    const Fixtures& f = fixtures();
    const Strings names = unsafe_names();
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        SCOPED_TRACE(name.substr(0, 40));
        InstallerWorld fresh;
        // "sub" is a link to the sibling folder; followed, every name lands in "escape".
        fs::create_directory_symlink("../escape", mods() / "sub");
        fs::create_directories(mods() / "a");
        const Tree before = tree_of(config_folder());
        const std::string package = "unsafe" + std::to_string(i) + ".zip";

        const Result result = plan({f.path(package)});

        EXPECT_EQ(result.error_messages, Strings{"Unsafe entry " + name + " in " + package + "."});
        ASSERT_EQ(result.pending_installations.size(), 1u); // the package's good mod still plans
        EXPECT_EQ(result.pending_installations[0].mod_file, mods() / "coolmod.nrm");
        EXPECT_TRUE(fs::is_empty(config_folder() / "escape"));
        Tree after = tree_of(config_folder());
        after.erase("mods/coolmod.nrm.new");
        EXPECT_EQ(after, before);
    }
}

TEST_F(ModInstallerPlanning, AnEntryLargerThanTheFreeSpaceIsRefusedBeforeAByteIsWritten) {
    const Fixtures& f = fixtures();
    static uint64_t free_bytes = 0;
    vorezadi::ModInstaller::set_free_space_probe([](const fs::path&) { return free_bytes; });
    const Tree before = tree_of(config_folder());
    // Room for the small mod entry, not for the offline library beside it.
    free_bytes = f.entry("offline.zip", "coolmod.offline.nrm").size();
    ASSERT_LT(free_bytes, f.entry("offline.zip", "coolmod.offline.so").size());

    Result result = plan({f.path("offline.zip")});

    EXPECT_EQ(result.error_messages, Strings{"Failed to install offline.zip to mod directory."});
    EXPECT_FALSE(fs::exists(mods() / "coolmod.offline.so.new"));
    // A single file that does not fit is not copied either.
    free_bytes = 10;
    result = plan({f.path("coolmod.nrm")});
    EXPECT_EQ(result.error_messages, Strings{"Unable to install coolmod.nrm to mod directory."});
    EXPECT_FALSE(fs::exists(mods() / "coolmod.nrm.new"));
    Tree after = tree_of(config_folder());
    EXPECT_EQ(after.erase("mods/coolmod.offline.nrm.new"), 1u);
    EXPECT_EQ(after, before);
}

TEST_F(ModInstallerPlanning, LibrariesAreTheSoExtensionOrASoInsideTheName) {
    struct Row {
        const char* path;
        bool library;
    };
    for (const Row& row : std::vector<Row>{{"libcool.so", true},
                                           {"dir/libcool.so.1.2", true},
                                           {"a.so.nrm", true},
                                           {"libcool.SO", false},
                                           {"libcool.sox", false},
                                           {"so.d/mod.nrm", false},
                                           {"coolmod.nrm", false}}) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(vorezadi::is_dynamic_lib(row.path), row.library);
    }
}

// Finishing and cancelling, after a planning in the same world.
class ModInstallerFinishing : public ModInstallerPlanning {
protected:
    // Files under "mods" that are staged or previous copies.
    static Strings leftovers() {
        Strings found;
        for (const auto& [name, kind] : tree_of(mods())) {
            if (name.ends_with(".new") || name.ends_with(".old")) {
                found.push_back(name);
            }
        }
        return found;
    }
};

TEST_F(ModInstallerFinishing, FinishPutsEveryFileInPlaceAndCancelLeavesTheTreeAsItWas) {
    const Fixtures& f = fixtures();
    write_file(mods() / "coolmod.nrm", "installed");
    const std::vector<fs::path> drop = {f.path("coolmod.nrm"), f.path("offline.zip"), f.path("pack.rtz")};
    const Tree before = tree_of(config_folder());
    Result result = plan(drop);
    ASSERT_TRUE(result.error_messages.empty());
    EXPECT_TRUE(vorezadi::ModInstaller::cancel_mod_installation(result).empty());
    EXPECT_EQ(tree_of(config_folder()), before);

    result = plan(drop);
    EXPECT_TRUE(vorezadi::ModInstaller::finish_mod_installation(result).empty());
    EXPECT_EQ(leftovers(), Strings{});
    EXPECT_EQ(read_file(mods() / "coolmod.nrm"), read_file(f.path("coolmod.nrm")));
    EXPECT_EQ(read_file(mods() / "coolmod.offline.nrm"), f.entry("offline.zip", "coolmod.offline.nrm"));
    EXPECT_EQ(read_file(mods() / "coolmod.offline.so"), f.entry("offline.zip", "coolmod.offline.so"));
    EXPECT_EQ(read_file(mods() / "pack.rtz"), read_file(f.path("pack.rtz")));
    EXPECT_TRUE(fs::is_empty(config_folder() / "escape"));
}

TEST_F(ModInstallerFinishing, AFileThatCannotBeMovedKeepsItsInstalledBytesAndTheOthersMove) {
    const Fixtures& f = fixtures();
    struct Case {
        const char* name;
        std::function<void()> arrange;            // before planning
        std::function<void()> between;            // between planning and finishing
        std::optional<std::string> installed_after; // coolmod.nrm afterwards, or none
        Strings left = {};                        // staged or previous files left behind
    };
    const std::vector<Case> cases = {
        {"the installed file cannot move aside (\".old\" a non-empty folder)",
         [] {
             write_file(mods() / "coolmod.nrm", "installed");
             write_file(mods() / "coolmod.nrm.old" / "kept", "folder content");
         },
         [] {},
         "installed",
         {"coolmod.nrm.old"}},
        {"the staged file was removed",
         [] { write_file(mods() / "coolmod.nrm", "installed"); },
         [] { fs::remove(mods() / "coolmod.nrm.new"); },
         "installed"},
        {"the staged file was removed and a stale previous copy lies there",
         [] { write_file(mods() / "coolmod.nrm.old", "stale"); },
         [] { fs::remove(mods() / "coolmod.nrm.new"); },
         std::nullopt,
         {"coolmod.nrm.old"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallerWorld fresh;
        c.arrange();
        const Result result = plan({f.path("coolmod.nrm"), f.path("pack.rtz")});
        ASSERT_TRUE(result.error_messages.empty());
        c.between();

        EXPECT_EQ(vorezadi::ModInstaller::finish_mod_installation(result), Strings{"Unable to rename coolmod.nrm."});

        if (c.installed_after) {
            EXPECT_EQ(read_file(mods() / "coolmod.nrm"), *c.installed_after);
        } else {
            EXPECT_FALSE(fs::exists(mods() / "coolmod.nrm"));
        }
        EXPECT_EQ(read_file(mods() / "pack.rtz"), read_file(f.path("pack.rtz")));
        EXPECT_EQ(leftovers(), c.left);
    }
}

TEST_F(ModInstallerFinishing, ATargetNamedTwiceInAPackageInstallsItsFirstEntryOnce) {
    const Fixtures& f = fixtures();
    struct Case {
        const char* package;
        const char* file;
        const char* id;
    };
    for (const Case& c : std::vector<Case>{{"repeated.zip", "dup.nrm", "dup"}, {"soname.zip", "a.so.nrm", "soname"}}) {
        SCOPED_TRACE(c.package);
        InstallerWorld fresh;
        const Result result = plan({f.path(c.package)});
        EXPECT_TRUE(result.error_messages.empty());
        ASSERT_EQ(result.pending_installations.size(), 1u);
        EXPECT_EQ(result.pending_installations[0].mod_id, c.id);
        EXPECT_TRUE(result.pending_installations[0].additional_files.empty());
        EXPECT_TRUE(vorezadi::ModInstaller::finish_mod_installation(result).empty());
        EXPECT_EQ(read_file(mods() / c.file), f.entry(c.package, c.file));
        EXPECT_EQ(leftovers(), Strings{});
    }
}

TEST(ModInstallerProcess, ThePlanningCasesPassInAProcessOfTheirOwn) {
    if (in_own_process()) {
        GTEST_SKIP();
    }
    vorezadi_test::expect_cases_pass_in_own_process(own_process_variable,
                                                    "ModInstallerPlanning.*:ModInstallerFinishing.*", 8);
}

} // namespace
} // namespace mod_installer_test
