// The texture-pack actions on the graphics thread's side: batches, the ordered pack list, rollback,
// the promise rule, the builtin_pack line, and the mod handlers run by the real mod registry over
// folder mods made here. Pack sets go to the renderer's own texture cache component on the recording
// driver, over packs made here; what it loaded is read back from the cache.
#include "recording_links.hpp"

#include "application_doubles.hpp"

#include "re64/textures/texture_cache.hpp"

#include <vorezadi/message_box.hpp>
#include <vorezadi/programconfig.hpp>
#include <vorezadi/renderer/texture_packs.hpp>

#include <dazaredovir/renderer.hpp>

#include "recomp/config.hpp"
#include "recomp/config_path.hpp"
#include "recomp/game.hpp"
#include "recomp/mods.hpp"
#include "recomp/mods/mod_system.hpp"
#include "test_support/bounded_wait.hpp"
#include "test_support/child_process.hpp"
#include "test_support/files.hpp"
#include "zipwriter/zip_writer.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace vorezadi::renderer;
using nlohmann::json;
using Strings = std::vector<std::string>;
using StringSet = std::unordered_set<std::string>;

// Folder mods of game "g", each marked as a texture pack by its "re64.json" (a broken one for the
// mod "broken"), and the pack archive "packed.rtz" without a manifest, scanned by the process's one
// mod registry with the texture-pack content registered as the program registers it, with the
// game's mods loaded so that switching a mod runs its content handlers. Load order: alpha, beta,
// gamma, then the mods with a pack switch. The mod "vanishing" is deleted once opened. No
// configuration value is ever stored, so the registry writes nothing into the folder.
class ModWorld {
public:
    ModWorld() {
        recomp::register_config_path(folder.path());
        recomp::mods::ModSystem system = recomp::mods::make_mod_system();
        registry = system.context.get();
        recomp::mods::install_mod_system(std::move(system));
        register_texture_pack_mods();
        registry->register_game("g");
        registry->set_mods_config_path(folder.path() / "mods.json");
        registry->set_mod_config_directory(folder.path() / "mod_config");

        const json two = {"Off", "On"};
        add("alpha", nullptr);
        add("beta", nullptr);
        add("gamma", nullptr);
        add("broken", nullptr);
        add("switch_bool", {{"id", special_option_texture_pack_enabled}, {"name", "HD"}, {"type", "Bool"},
                            {"default", true}});
        add("switch_on", {{"id", special_option_texture_pack_enabled}, {"name", "HD"}, {"type", "Enum"},
                          {"options", two}, {"default", "On"}});
        add("switch_off", {{"id", special_option_texture_pack_enabled}, {"name", "HD"}, {"type", "Enum"},
                           {"options", two}, {"default", "Off"}});
        add("switch_three", {{"id", special_option_texture_pack_enabled}, {"name", "HD"}, {"type", "Enum"},
                             {"options", {"Off", "Low", "High"}}, {"default", "High"}});
        add("vanishing", nullptr);
        const std::string database = "{}";
        {
            zipwriter::ZipWriter archive(folder.path() / "mods" / "packed.rtz");
            archive.add_file("re64.json", bytes_of(database));
            archive.finish();
        }
        {
            zipwriter::ZipWriter package(folder.path() / "mods" / "packaged.nrm");
            package.add_file("mod.json", bytes_of(manifest("packaged").dump()));
            package.add_file("re64.json", bytes_of(database));
            package.finish();
        }

        testing::internal::CaptureStdout();
        const auto failures = registry->scan_mod_folder(folder.path() / "mods");
        for (const char* id : mod_ids) {
            recomp::mods::set_mod_index("g", id, 99);
        }
        recomp::GameEntry entry;
        entry.mod_game_id = "g";
        uint32_t ram_used = 0;
        const auto load_failures = registry->load_mods(entry, "", nullptr, 0x81000000, ram_used);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(failures.empty());
        EXPECT_TRUE(load_failures.empty());
        fs::remove_all(path("vanishing"));
    }

    fs::path path(const std::string& mod_id) const { return folder.path() / "mods" / mod_id; }

    static constexpr const char* mod_ids[] = {"alpha",     "beta",       "gamma",        "broken",    "switch_bool",
                                              "switch_on", "switch_off", "switch_three", "vanishing", "packed",
                                              "packaged"};

    dwg::test::TempFolder folder{"texture-packs"};
    recomp::mods::ModContext* registry = nullptr;

private:
    static json manifest(const std::string& id) {
        return {{"id", id},         {"game_id", "g"},        {"display_name", id},
                {"version", "1.0.0"}, {"authors", {"Tester"}}, {"minimum_recomp_version", "0.1.0"},
                {"enabled_by_default", false}};
    }
    static std::span<const uint8_t> bytes_of(const std::string& text) {
        return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
    }
    void add(const std::string& id, const json& option) {
        fs::create_directories(path(id));
        json manifest = ModWorld::manifest(id);
        if (!option.is_null()) {
            manifest["config_schema"] = {{"options", json::array({option})}};
        }
        std::ofstream(path(id) / "mod.json") << manifest.dump();
        // The mod "broken" marks itself a texture pack with a database that cannot be read.
        std::ofstream(path(id) / "re64.json") << (id == "broken" ? "{\"textures\": [" : "{}");
    }
};

// The suite's world: made at its start, and at its end taken out with its registry, so the
// process's other tests can install their own.
std::unique_ptr<ModWorld>& mod_world_slot() {
    static std::unique_ptr<ModWorld> world;
    return world;
}

ModWorld& mod_world() {
    if (!mod_world_slot()) mod_world_slot() = std::make_unique<ModWorld>();
    return *mod_world_slot();
}

void end_mod_world() {
    recomp::mods::uninstall_mod_system_for_testing();
    mod_world_slot().reset();
}

// Switches a mod through the facade, as the mods menu does; the handlers run under the facade's
// lock, so a handler that reached back into the facade would hang here: the watchdog fails instead.
void switch_mod(const std::string& mod_id, bool enabled) {
    auto done = std::async(std::launch::async, [&] { recomp::mods::enable_mod(mod_id, enabled); });
    dwg::test::wait_for_future(done, "enable_mod of " + mod_id + " to return");
    done.get();
}

std::vector<std::pair<std::string, std::string>> boxes;
void record_box(const char* title, const char* text) { boxes.emplace_back(title, text); }

re64_test::RecordingDriverTextureCache& real_cache() {
    static re64_test::RecordingDriverTextureCache cache;
    return cache;
}

// Folder packs with an empty database, made once, each at its own absolute path; "base/broken"
// holds a database that cannot be read.
fs::path pack(const std::string& name) {
    static dwg::test::TempFolder folder{"texture-pack-sets"};
    const fs::path path = folder.path() / name;
    if (!fs::exists(path)) {
        fs::create_directories(path);
        std::ofstream(path / "re64.json") << (name == "base/broken" ? "{\"textures\": [" : "{}");
    }
    return path;
}

// The set the cache has loaded, one "<path>:on|off" a pack, highest priority last.
Strings loaded_set() {
    Strings set;
    for (const RE64::ReplacementDirectory& directory :
         real_cache().component->textureCache()->loadedReplacementDirectories()) {
        set.push_back(directory.path.string() + (directory.active ? ":on" : ":off"));
    }
    return set;
}

// "{id}" replaced by the folder of mod id, "{pack:name}" by pack(name).
std::string with_paths(std::string line) {
    for (size_t open = line.find('{'); open != std::string::npos; open = line.find('{')) {
        const size_t close = line.find('}', open);
        const std::string name = line.substr(open + 1, close - open - 1);
        const fs::path path = name.rfind("pack:", 0) == 0 ? pack(name.substr(5)) : mod_world().path(name);
        line.replace(open, close - open + 1, path.string());
    }
    return line;
}

Strings with_paths(const Strings& lines) {
    Strings out;
    for (const std::string& line : lines) {
        out.push_back(with_paths(line));
    }
    return out;
}

class TexturePacks : public testing::Test {
protected:
    static void SetUpTestSuite() { mod_world(); }
    static void TearDownTestSuite() { end_mod_world(); }

    void SetUp() override {
        vorezadi::programconfig::set_program_name("Starmoor Recompiled");
        vorezadi::set_message_box_sink(record_box);
        boxes.clear();
        // Whatever an earlier test left switched on or queued goes first.
        for (const char* id : ModWorld::mod_ids) {
            switch_mod(id, false);
        }
        drain();
        applied.texture_option = dazaredovir::renderer::TextureMode::On;
        applied.texture_option_changes = 5;
    }
    void TearDown() override {
        vorezadi::set_message_box_sink(nullptr);
    }

    // Empties the queue into a scratch state; the cache then holds only the pack "prior", so that
    // what a batch loads, clears or keeps shows.
    static void drain() {
        TexturePackState state;
        dazaredovir::renderer::GraphicsConfig config;
        // Every batch prints its builtin_pack line; a pass that prints nothing found the queue empty.
        std::string printed;
        do {
            testing::internal::CaptureStderr();
            try {
                check_texture_pack_actions(state, cache(), false, config);
            } catch (const std::runtime_error&) {
                // A first set that failed: the batch is taken all the same.
            }
            printed = testing::internal::GetCapturedStderr();
        } while (!printed.empty());
        ASSERT_TRUE(cache().loadReplacementDirectories({{pack("prior"), "", true}}))
            << cache().replacementLoadError();
    }

    static RE64::TextureCacheComponent& cache() { return *real_cache().component; }

    // One consumer pass; what it printed on standard error.
    std::string check(bool cpu_framebuffer_pending = false) {
        testing::internal::CaptureStderr();
        try {
            check_texture_pack_actions(state, cache(), cpu_framebuffer_pending, applied);
        } catch (...) {
            testing::internal::GetCapturedStderr();
            throw;
        }
        return testing::internal::GetCapturedStderr();
    }

    TexturePackState state;
    dazaredovir::renderer::GraphicsConfig applied;
    vorezadi_test::RecordingLinks links;
};

const std::string update_failed =
    "config::graphics::report_texture_activation_failure 5 1 Texture pack update failed. The previous pack set "
    "remains active; check the pack files and try again.";

struct BatchCase {
    std::string name;
    std::function<void(TexturePackState&)> before; // the state the batch finds
    std::function<void()> produce;                 // the batch
    Strings loaded;     // the cache's set afterwards; "{id}" a mod's folder, "{pack:name}" a pack
    std::string error;  // how the loader's reason begins, "{...}" as above
    std::function<void(const TexturePackState&)> after;
    std::string stderr_text;
    Strings reports;
};

std::string builtin_line(const std::string& path, int enabled, int loaded) {
    return "DWG_GRAPHICS builtin_pack path=\"" + path + "\" enabled=" + std::to_string(enabled) +
           " loaded=" + std::to_string(loaded) + "\n";
}

const std::string failed_line = "Failed to load configured texture packs.\n";
// How the loader's reason for the broken database begins (the JSON reader's own words follow).
const std::string unreadable = ": the texture database is not JSON: ";

// `text` begins with `start`.
testing::AssertionResult begins_with(const std::string& text, const std::string& start) {
    if (text.rfind(start, 0) == 0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "\"" << text << "\" does not begin with \"" << start << "\"";
}
const std::vector<std::string> prior = {"{pack:prior}:on"};

TEST_F(TexturePacks, OneReloadPerBatchInPriorityOrderAndRollbackOnFailure) {
    const std::vector<BatchCase> cases = {
        {"an empty set clears the cache", [](TexturePackState&) {}, [] { trigger_texture_pack_update(); }, {}, "",
         [](const TexturePackState& s) {
             EXPECT_TRUE(s.texture_packs_applied);
             EXPECT_FALSE(s.builtin_texture_pack_loaded);
         },
         builtin_line("", 0, 1), {}},
        {"built-in, base packs in their order, mods by load order",
         [](TexturePackState& s) {
             s.builtin_texture_pack_path = pack("packs/builtin");
             s.builtin_texture_pack_enabled = true;
         },
         [] {
             switch_mod("gamma", true);
             set_base_texture_pack_paths({pack("base/two"), pack("base/one")});
             switch_mod("alpha", true);
             switch_mod("beta", true);
         },
         {"{pack:packs/builtin}:on", "{pack:base/two}:on", "{pack:base/one}:on", "{alpha}:on", "{beta}:on",
          "{gamma}:on"},
         "",
         [](const TexturePackState& s) {
             EXPECT_TRUE(s.builtin_texture_pack_loaded);
             EXPECT_TRUE(s.texture_packs_applied);
             EXPECT_EQ(s.enabled_texture_packs, (StringSet{"alpha", "beta", "gamma"}));
         },
         builtin_line(pack("packs/builtin").string(), 1, 1), {}},
        {"an id the registry does not know is left out with a line, and the others load",
         [](TexturePackState& s) {
             s.enabled_texture_packs.insert("unheard_of");
             s.texture_packs_applied = true;
         },
         [] { switch_mod("alpha", true); }, {"{alpha}:on"}, "",
         [](const TexturePackState& s) {
             EXPECT_EQ(s.enabled_texture_packs, (StringSet{"unheard_of", "alpha"})) << "kept for when it returns";
         },
         "Texture pack of mod unheard_of left out: the mod is no longer known\n" + builtin_line("", 0, 1), {}},
        {"a known mod whose files are gone is left out with a line, and the others load", [](TexturePackState&) {},
         [] {
             switch_mod("vanishing", true);
             switch_mod("beta", true);
         },
         {"{beta}:on"}, "",
         [](const TexturePackState& s) { EXPECT_EQ(s.enabled_texture_packs, (StringSet{"vanishing", "beta"})); },
         "Texture pack of mod vanishing left out: its file is gone\n" + builtin_line("", 0, 1), {}},
        {"a mod package holding a pack is left out with a line: packs are folders or pack archives",
         [](TexturePackState&) {},
         [] {
             switch_mod("packaged", true);
             switch_mod("gamma", true);
         },
         {"{gamma}:on"}, "",
         [](const TexturePackState& s) { EXPECT_EQ(s.enabled_texture_packs, (StringSet{"packaged", "gamma"})); },
         "Texture pack of mod packaged left out: a pack is read from a folder or a \".rtz\" archive\n" +
             builtin_line("", 0, 1),
         {}},
        {"a pack archive in the mods folder is a mod of its own, by its file name",
         [](TexturePackState& s) { s.base_texture_pack_paths = {pack("base/one")}; },
         [] { switch_mod("packed", true); }, {"{pack:base/one}:on", "{packed.rtz}:on"}, "",
         [](const TexturePackState& s) { EXPECT_EQ(s.enabled_texture_packs, (StringSet{"packed"})); },
         builtin_line("", 0, 1), {}},
        {"enable and disable of one mod in one batch still reloads once", [](TexturePackState&) {},
         [] {
             switch_mod("alpha", true);
             switch_mod("alpha", false);
         },
         {}, "", [](const TexturePackState& s) { EXPECT_TRUE(s.enabled_texture_packs.empty()); },
         builtin_line("", 0, 1), {}},
        {"a mod's own switch keeps its pack out, also when switched off before the mod is enabled",
         [](TexturePackState& s) { s.base_texture_pack_paths = {pack("base/one")}; },
         [] {
             secondary_disable_texture_pack("beta");
             switch_mod("alpha", true);
             switch_mod("beta", true);
         },
         {"{pack:base/one}:on", "{alpha}:on"}, "",
         [](const TexturePackState& s) {
             EXPECT_EQ(s.secondary_disabled_texture_packs, (StringSet{"beta"}));
         },
         builtin_line("", 0, 1), {}},
        {"a loaded built-in pack switched off stays in the set, disabled",
         [](TexturePackState& s) {
             s.builtin_texture_pack_path = pack("packs/builtin");
             s.builtin_texture_pack_loaded = true;
             s.texture_packs_applied = true;
         },
         [] { trigger_texture_pack_update(); }, {"{pack:packs/builtin}:off"}, "",
         [](const TexturePackState& s) { EXPECT_TRUE(s.builtin_texture_pack_loaded); },
         builtin_line(pack("packs/builtin").string(), 0, 1), {}},
        {"a new built-in path forgets the loaded pack, so a disabled one is left out",
         [](TexturePackState& s) {
             s.builtin_texture_pack_path = pack("packs/old");
             s.builtin_texture_pack_loaded = true;
             s.base_texture_pack_paths = {pack("base/one")};
             s.texture_packs_applied = true;
         },
         [] { set_builtin_texture_pack_path(pack("packs/new")); }, {"{pack:base/one}:on"}, "",
         [](const TexturePackState& s) {
             EXPECT_EQ(s.builtin_texture_pack_path, pack("packs/new"));
             EXPECT_FALSE(s.builtin_texture_pack_loaded);
         },
         builtin_line(pack("packs/new").string(), 0, 1), {}},
        {"a failed load puts back what the batch changed and reports it",
         [](TexturePackState& s) {
             s.builtin_texture_pack_path = pack("packs/builtin");
             s.builtin_texture_pack_loaded = true;
             s.base_texture_pack_paths = {pack("base/one")};
             s.enabled_texture_packs = {"alpha"};
             s.texture_packs_applied = true;
         },
         [] {
             switch_mod("beta", true);
             secondary_disable_texture_pack("alpha");
             set_base_texture_pack_paths({pack("base/broken")});
             set_builtin_texture_pack_path(pack("packs/other"));
         },
         prior, "Texture pack {pack:base/broken}" + unreadable,
         [](const TexturePackState& s) {
             EXPECT_EQ(s.builtin_texture_pack_path, pack("packs/builtin"));
             EXPECT_TRUE(s.builtin_texture_pack_loaded);
             EXPECT_EQ(s.base_texture_pack_paths, std::vector<fs::path>{pack("base/one")});
             EXPECT_EQ(s.enabled_texture_packs, (StringSet{"alpha"}));
             EXPECT_TRUE(s.secondary_disabled_texture_packs.empty());
             EXPECT_TRUE(s.texture_packs_applied);
         },
         failed_line + builtin_line(pack("packs/builtin").string(), 0, 0), {update_failed}},
        {"the first failed load without base packs rolls back and leaves nothing applied", [](TexturePackState&) {},
         [] { switch_mod("broken", true); }, prior, "Texture pack {broken}" + unreadable,
         [](const TexturePackState& s) {
             EXPECT_TRUE(s.enabled_texture_packs.empty());
             EXPECT_FALSE(s.texture_packs_applied);
         },
         failed_line + builtin_line("", 0, 0), {update_failed}},
    };
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        state = TexturePackState{};
        c.before(state);
        c.produce();
        EXPECT_EQ(check(), c.stderr_text);
        EXPECT_EQ(loaded_set(), with_paths(c.loaded));
        EXPECT_TRUE(begins_with(cache().replacementLoadError(), with_paths(c.error)));
        EXPECT_EQ(c.error.empty(), cache().replacementLoadError().empty());
        c.after(state);
        EXPECT_EQ(links.calls, c.reports);
        // The batch took everything: nothing is left for the next pass.
        EXPECT_EQ(check(), "");
        links.calls.clear();
        for (const char* id : ModWorld::mod_ids) {
            switch_mod(id, false);
        }
        drain();
    }
}

TEST_F(TexturePacks, TheLoadedFlagFollowsTheBuiltInPathAndTheCache) {
    state.builtin_texture_pack_enabled = true;
    set_builtin_texture_pack_path(pack("packs/a"));
    check();
    EXPECT_TRUE(state.builtin_texture_pack_loaded);
    EXPECT_EQ(loaded_set(), with_paths(Strings{"{pack:packs/a}:on"}));
    // The same path again keeps the pack loaded.
    set_builtin_texture_pack_path(pack("packs/a"));
    state.builtin_texture_pack_enabled = false;
    check();
    EXPECT_TRUE(state.builtin_texture_pack_loaded);
    EXPECT_EQ(loaded_set(), with_paths(Strings{"{pack:packs/a}:off"}));
    // A new path while switched off: out of the set, and the empty set clears the cache.
    set_builtin_texture_pack_path(pack("packs/b"));
    check();
    EXPECT_FALSE(state.builtin_texture_pack_loaded);
    EXPECT_EQ(loaded_set(), Strings{});
    // Switched on again at the new path.
    state.builtin_texture_pack_enabled = true;
    trigger_texture_pack_update();
    check();
    EXPECT_TRUE(state.builtin_texture_pack_loaded);
    EXPECT_EQ(loaded_set(), with_paths(Strings{"{pack:packs/b}:on"}));
}

TEST_F(TexturePacks, NothingIsAppliedWhileACpuFramebufferImageIsUnfinished) {
    trigger_texture_pack_update();
    EXPECT_EQ(check(true), "");
    EXPECT_EQ(loaded_set(), with_paths(prior));
    EXPECT_EQ(check(false), builtin_line("", 0, 1));
    EXPECT_EQ(loaded_set(), Strings{});
}

TEST_F(TexturePacks, TheFirstSetWithBasePacksThrowsWithTheLoadersReason) {
    state.builtin_texture_pack_enabled = true;
    set_base_texture_pack_paths({pack("base/one"), pack("base/broken")});
    std::future<bool> result = set_builtin_texture_pack_path(pack("packs/builtin"));
    try {
        check();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(begins_with(error.what(), "Initial application texture pack set could not be loaded: Texture pack " +
                                                  pack("base/broken").string() + unreadable));
    }
    // Nothing was put back, the set in the cache stayed, and the promise was dropped unfulfilled.
    EXPECT_EQ(state.base_texture_pack_paths, (std::vector<fs::path>{pack("base/one"), pack("base/broken")}));
    EXPECT_FALSE(state.texture_packs_applied);
    EXPECT_EQ(loaded_set(), with_paths(prior));
    ASSERT_EQ(result.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    try {
        result.get();
        ADD_FAILURE() << "the future holds a value";
    } catch (const std::future_error& error) {
        EXPECT_EQ(error.code(), std::future_errc::broken_promise);
    }
    EXPECT_TRUE(links.calls.empty());
}

// A base pack that is a plain file fails the first set with the bridge's error naming it, on a cache
// of its own in a child process; nothing is loaded.
TEST(TexturePackBadInput, ABasePackThatIsNeitherAFolderNorAnArchiveFailsTheFirstSetNamingIt) {
    dwg::test::TempFolder folder{"texture-pack-bad-input"};
    const fs::path notes = folder.path() / "notes.txt";
    std::ofstream(notes) << "{}";
    const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
        re64_test::RecordingDriverTextureCache cache;
        TexturePackState state;
        dazaredovir::renderer::GraphicsConfig applied;
        set_base_texture_pack_paths({pack("base/one"), notes});
        try {
            check_texture_pack_actions(state, *cache.component, false, applied);
            std::printf("no exception\n");
        } catch (const std::runtime_error& error) {
            std::printf("%s\n", error.what());
        }
        std::printf("loaded %zu\n", cache.component->textureCache()->loadedReplacementDirectories().size());
        std::fflush(stdout);
    });
    ASSERT_TRUE(child.exited && child.status == 0) << child.err;
    EXPECT_EQ(child.out, "Initial application texture pack set could not be loaded: Texture pack " + notes.string() +
                             ": neither a folder nor a \".rtz\" file\nloaded 0\n");
    EXPECT_EQ(child.err, "Failed to load configured texture packs.\n");
}

TEST_F(TexturePacks, AFutureLearnsTheResultOfTheReloadThatAppliedIt) {
    std::future<bool> loaded = set_builtin_texture_pack_path(pack("packs/a"));
    check();
    EXPECT_TRUE(loaded.get());

    state.builtin_texture_pack_enabled = true;
    std::future<bool> refused = set_builtin_texture_pack_path(pack("base/broken"));
    check();
    EXPECT_FALSE(refused.get());
    EXPECT_EQ(state.builtin_texture_pack_path, pack("packs/a"));
}

TEST_F(TexturePacks, APromiseEndsItsBatchSoTwoUpdatesResolveInTwoPasses) {
    state.builtin_texture_pack_enabled = true;
    std::future<bool> first = set_builtin_texture_pack_path(pack("packs/a"));
    switch_mod("alpha", true);
    std::future<bool> second = set_builtin_texture_pack_path(pack("packs/b"));

    EXPECT_EQ(check(), builtin_line(pack("packs/a").string(), 1, 1));
    ASSERT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_TRUE(first.get());
    EXPECT_EQ(second.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_EQ(loaded_set(), with_paths(Strings{"{pack:packs/a}:on"}));

    EXPECT_EQ(check(), builtin_line(pack("packs/b").string(), 1, 1));
    ASSERT_EQ(second.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_TRUE(second.get());
    EXPECT_EQ(loaded_set(), with_paths(Strings{"{pack:packs/b}:on", "{alpha}:on"}));
}

TEST_F(TexturePacks, EnablingAModQueuesItsPackSwitchByItsOption) {
    struct Case {
        std::string mod_id;
        bool secondary_disabled_before;
        bool secondary_disabled_after;
    };
    const std::vector<Case> cases = {
        {"switch_bool", true, false},  // true: SecondaryEnable
        {"switch_on", true, false},    // 1: SecondaryEnable
        {"switch_off", false, true},   // 0: SecondaryDisable
        {"alpha", true, true},         // no option: Enable alone
        {"switch_three", true, true},  // three values: not a switch, Enable alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mod_id);
        state = TexturePackState{};
        if (c.secondary_disabled_before) {
            state.secondary_disabled_texture_packs.insert(c.mod_id);
        }
        switch_mod(c.mod_id, true);
        check();
        EXPECT_EQ(state.enabled_texture_packs, StringSet{c.mod_id});
        EXPECT_EQ(state.secondary_disabled_texture_packs.contains(c.mod_id), c.secondary_disabled_after);

        switch_mod(c.mod_id, false);
        check();
        EXPECT_TRUE(state.enabled_texture_packs.empty());
    }
    EXPECT_TRUE(boxes.empty()) << "the handler asks without a report";
}

TEST_F(TexturePacks, TheSwitchOptionIsAnEnumOfTwoValuesOrABool) {
    using recomp::config::ConfigOption;
    using recomp::config::ConfigOptionType;
    auto option = [](const std::string& id, ConfigOptionType type, size_t values) {
        ConfigOption made;
        made.id = id;
        made.type = type;
        if (type == ConfigOptionType::Enum) {
            recomp::config::ConfigOptionEnum choices;
            for (uint32_t v = 0; v < values; ++v) {
                choices.options.emplace_back(v, "v" + std::to_string(v));
            }
            made.variant = choices;
        } else if (type == ConfigOptionType::Bool) {
            made.variant = recomp::config::ConfigOptionBool{};
        } else if (type == ConfigOptionType::Number) {
            made.variant = recomp::config::ConfigOptionNumber{};
        } else {
            made.variant = recomp::config::ConfigOptionString{};
        }
        return made;
    };
    const std::string opening =
        "Mod has the special config option id for enabling an HD texture pack (\"_recomp_texture_pack_enabled\"), "
        "but the config option ";
    struct Case {
        std::string name;
        ConfigOption option;
        bool accepted;
        std::string box; // shown when asked to report
    };
    const std::vector<Case> cases = {
        {"another id", option("hd_textures", ConfigOptionType::Bool, 0), false, ""},
        {"an enum of two", option(special_option_texture_pack_enabled, ConfigOptionType::Enum, 2), true, ""},
        {"an enum of three", option(special_option_texture_pack_enabled, ConfigOptionType::Enum, 3), false,
         opening + "doesn't have exactly 2 values."},
        {"an enum of one", option(special_option_texture_pack_enabled, ConfigOptionType::Enum, 1), false,
         opening + "doesn't have exactly 2 values."},
        {"a bool", option(special_option_texture_pack_enabled, ConfigOptionType::Bool, 0), true, ""},
        {"a number", option(special_option_texture_pack_enabled, ConfigOptionType::Number, 0), false,
         opening + "is not an enum."},
        {"a string", option(special_option_texture_pack_enabled, ConfigOptionType::String, 0), false,
         opening + "is not an enum."},
    };
    EXPECT_EQ(special_option_texture_pack_enabled, "_recomp_texture_pack_enabled");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool report : {false, true}) {
            boxes.clear();
            testing::internal::CaptureStdout();
            EXPECT_EQ(is_texture_pack_enable_config_option(c.option, report), c.accepted);
            testing::internal::GetCapturedStdout();
            if (report && !c.box.empty()) {
                EXPECT_EQ(boxes, (std::vector<std::pair<std::string, std::string>>{{"Starmoor Recompiled", c.box}}));
            } else {
                EXPECT_TRUE(boxes.empty());
            }
        }
    }
}

} // namespace
