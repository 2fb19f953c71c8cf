#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "recomp/config_path.hpp"
#include "recomp/mods.hpp"

#include "mod_registry_double.hpp"
#include "rom_fixtures.hpp"
#include "test_support/child_process.hpp"

namespace {

namespace mods = recomp::mods;

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

// One registry for the suite: installed once, then emptied by each test; taken out again after the
// suite, for the process's other tests.
class ModsFacade : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registry_ = &mod_double::install();
        mods::close_mods();
    }
    static void TearDownTestSuite() {
        registry_ = nullptr;
        mods::uninstall_mod_system_for_testing();
    }

    ModsFacade() {
        recomp::register_config_path(folder_.path() / "deep" / "config");
        mods::initialize_mods();
        mods::close_mods();
    }
    ~ModsFacade() override { mods::close_mods(); }

    std::filesystem::path mods_folder() const { return mods::get_mods_directory(); }

    rom_fixtures::TempFolder folder_;
    static mod_double::Registry* registry_;
};

mod_double::Registry* ModsFacade::registry_ = nullptr;

TEST_F(ModsFacade, InitializeCreatesTheFoldersAndGivesTheRegistryItsPaths) {
    std::filesystem::path config = folder_.path() / "deep" / "config";
    EXPECT_TRUE(std::filesystem::is_directory(config / "mods"));
    EXPECT_TRUE(std::filesystem::is_directory(config / "mod_config"));
    EXPECT_EQ(mods_folder(), config / "mods");
    EXPECT_EQ(registry_->mods_config_path(), config / "mods.json");
    EXPECT_EQ(registry_->mod_config_directory(), config / "mod_config");
}

// A mod that cannot be opened is reported on one line; the others open and mods.json applies.
TEST_F(ModsFacade, ScanReportsEachFailedModAndStillAppliesModsJson) {
    recomp::GameEntry entry;
    entry.display_name = "Scan";
    entry.game_id = u8"scan-game";
    entry.mod_game_id = "scanned";
    recomp::register_game(entry);

    write_text(mods_folder() / "a.mod", "id=alpha\nname=Alpha\ngame=scanned\n");
    write_text(mods_folder() / "b.mod", "name=No id\ngame=scanned\n");
    write_text(mods_folder() / "c.mod", "id=gamma\nname=Gamma\ngame=other\n");
    write_text(mods_folder() / "d.mod", "id=delta\nname=Delta\ngame=scanned\n");
    write_text(folder_.path() / "deep" / "config" / "mods.json", R"({"enabled_mods":["delta"]})");

    testing::internal::CaptureStdout();
    mods::scan_mods();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Error opening mod " + (mods_folder() / "b.mod").string() +
                       ": Missing required field in mod.json (id)\n"
                       "Error opening mod " +
                       (mods_folder() / "c.mod").string() + ": Mod is for a different game (other)\n");
    EXPECT_EQ(mods::get_mod_id(0), "alpha");
    EXPECT_EQ(mods::get_mod_display_name(1), "Delta");
    EXPECT_TRUE(mods::is_mod_enabled("delta"));
    EXPECT_FALSE(mods::is_mod_enabled("alpha"));
    EXPECT_EQ(mods::get_mod_order_index("gamma"), mods::no_index);
}

TEST_F(ModsFacade, EnableModAlwaysSavesModsJson) {
    recomp::GameEntry entry;
    entry.display_name = "Enable";
    entry.game_id = u8"enable-game";
    entry.mod_game_id = "enabling";
    recomp::register_game(entry);
    write_text(mods_folder() / "a.mod", "id=alpha\ngame=enabling\n");
    mods::scan_mods();

    int before = mod_double::observed().mods_json_saves.load();
    mods::enable_mod("alpha", true);
    EXPECT_EQ(mod_double::observed().mods_json_saves.load(), before + 1);
    EXPECT_TRUE(mods::is_mod_enabled("alpha"));
    mods::enable_mod("alpha", false);
    EXPECT_EQ(mod_double::observed().mods_json_saves.load(), before + 2);
    EXPECT_FALSE(mods::is_mod_enabled("alpha"));
}

TEST(ModsFacadeTexts, DeprecationReasonsAndErrorTexts) {
    const std::pair<uint32_t, const char*> reasons[] = {
        {0, "Reason is unknown"},
        {1, "This mod has already been integrated into the game"},
        {2, "This version of the mod is known to cause issues. Please update it"},
        {3, "This mod is known to cause issues. Please uninstall it"},
        {4, "Reason is unknown"},
    };
    for (const auto& [status, text] : reasons) {
        EXPECT_EQ(mods::deprecation_status_to_message(static_cast<mods::DeprecationStatus>(status)), text);
    }
    EXPECT_EQ(mods::error_to_string(mods::ModOpenError::Good), "Good");
    EXPECT_EQ(mods::error_to_string(mods::ModOpenError::DuplicateEnumStrings),
              "Duplicate enum strings found in mod.json (enum strings are case insensitive)");
    EXPECT_EQ(mods::error_to_string(static_cast<mods::ModOpenError>(21)), "Unknown mod opening error: 21");
    EXPECT_EQ(mods::error_to_string(mods::ModLoadError::InvalidRomPatch), "Invalid ROM patch");
    EXPECT_EQ(mods::error_to_string(static_cast<mods::ModLoadError>(8)), "Unknown mod loading error 8");
}

// What the facade hands out stays the caller's after the registry drops the mod: the thumbnail and
// schema are copies, the configuration is shared.
TEST_F(ModsFacade, ResultsOutliveARescanThatDropsTheMod) {
    recomp::GameEntry entry;
    entry.display_name = "Rescan";
    entry.game_id = u8"rescan-game";
    entry.mod_game_id = "rescanned";
    recomp::register_game(entry);
    write_text(mods_folder() / "a.mod", "id=alpha\ngame=rescanned\nthumbnail=PNG-first\noption=loud\n");
    mods::scan_mods();

    // Held exactly as returned: a reference into the registry would dangle below.
    const auto& thumbnail = mods::get_mod_thumbnail("alpha");
    const auto& schema = mods::get_mod_config_schema("alpha");
    auto config = mods::get_mod_config("alpha");
    ASSERT_NE(config, nullptr);

    // The rescan frees the registry's records of the mod and opens a changed one.
    mods::close_mods();
    write_text(mods_folder() / "a.mod", "id=alpha\ngame=rescanned\nthumbnail=other\n");
    mods::scan_mods();

    EXPECT_EQ(std::string(thumbnail.begin(), thumbnail.end()), "PNG-first");
    ASSERT_EQ(schema.options.size(), 1u);
    EXPECT_EQ(schema.options[0].id, "loud");
    EXPECT_EQ(config->get_option_value("loud"), recomp::config::ConfigValueVariant(false));
    config->set_option_value("loud", true); // detached from the registry, still sound
    EXPECT_EQ(config->get_option_value("loud"), recomp::config::ConfigValueVariant(true));

    auto fresh = mods::get_mod_thumbnail("alpha");
    EXPECT_EQ(std::string(fresh.begin(), fresh.end()), "other");
    EXPECT_TRUE(mods::get_mod_config_schema("alpha").options.empty());
    EXPECT_TRUE(mods::get_mod_thumbnail("absent").empty());
    EXPECT_EQ(mods::get_mod_config("absent"), nullptr);
    EXPECT_FALSE(mods::get_details_for_mod("absent").has_value());
}

} // namespace
