// The test cartridge run from start to quit, headless: the start request prepares the module with
// the real test kit (built on the first run, loaded from the cache on the second), the on-init hook
// loads the bootstrap section, and the recompiled game runs on the console OS layer until it has
// shown a few frames; then the quit joins every thread. The game's results are read from guest
// memory and compared against the qemu reference table.
#include <gtest/gtest.h>

#include "cart_files.hpp"
#include "cart_profile.hpp"
#include "fake_kit.hpp"
#include "cart_run.hpp"
#include "test_support/child_process.hpp"

#include "test_mod.hpp"

#include "recomp/mod_context.hpp"
#include "recomp/mods.hpp"
#include "recomp/mods/code_errors.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace cart_test;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> with_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& line : lines) {
        if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    }
    return found;
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(CartFullRun, RunsTheRecompiledGameFromStartToQuitBuildingThenReusingTheModule) {
    TempFolder folder;
    // The compute table's values, in report order ("label=VALUE" lines).
    std::vector<std::string> expected;
    for (const auto& line : lines_of(read_text(cart_dir() / "compute.table"))) {
        expected.push_back(line.substr(line.find('=') + 1));
    }
    ASSERT_FALSE(expected.empty());

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run (module built)" : "second run (module cached)");
        const dwg::test::ChildResult child = dwg::test::run_in_child([&] { run_cartridge(cart_dir(), folder.path()); });
        ASSERT_TRUE(child.exited) << child.err;
        ASSERT_EQ(child.status, 0) << child.out << child.err;
        const std::vector<std::string> lines = lines_of(child.out);
        EXPECT_EQ(with_prefix(lines, "select "), std::vector<std::string>{"0"});
        EXPECT_TRUE(with_prefix(lines, "box ").empty()) << child.out;
        // The build shows its progress; the cached module needs no prompt.
        const std::vector<std::string> prompts = with_prefix(lines, "prompts ");
        ASSERT_EQ(prompts.size(), 1u) << child.out;
        if (run == 0) {
            EXPECT_NE(prompts[0], "0");
        } else {
            EXPECT_EQ(prompts[0], "0");
        }
        EXPECT_EQ(with_prefix(lines, "threads left "), std::vector<std::string>{"0"});
        EXPECT_EQ(with_prefix(lines, "audio "), std::vector<std::string>{"broke 1 other 0"});
        EXPECT_EQ(with_prefix(lines, "packs "), std::vector<std::string>{"2 assets/branding"});
        EXPECT_EQ(occurrences(child.err, "DWG_GAME_HEAP mode=extended end=0x80600000 rdram_bytes=8388608\n"), 1u)
            << child.err;

        std::vector<uint32_t> log;
        for (const auto& line : with_prefix(lines, "log ")) {
            log.push_back(static_cast<uint32_t>(std::stoul(line.substr(line.find(' ') + 1), nullptr, 16)));
        }
        ASSERT_EQ(log.size(), 32u) << child.out;
        // The overlay: loaded, called, suspended and resumed (at a new base), freed, loaded again,
        // unloaded; the host's map of loaded modules follows the game's own table to empty.
        EXPECT_NE(log[0], 0u) << "first load base";
        EXPECT_NE(log[3], 0u) << "base after resume";
        EXPECT_NE(log[5], 0u) << "second load base";
        EXPECT_EQ(log[7], 0u) << "base after unload";
        EXPECT_EQ(log[8], 0u) << "runlink errors";
        EXPECT_EQ(with_prefix(lines, "overlays mapped "), std::vector<std::string>{"0"});
        EXPECT_EQ(log[12], 2u) << "display list done (DP event)";
        EXPECT_EQ(log[13], 1u) << "controller pattern: one pad on channel 0";
        EXPECT_EQ(log[14], 0x8000u) << "buttons from the input callback";
        EXPECT_EQ(log[15], 0x80600000u) << "extended heap end";
        EXPECT_EQ(log[9], 128u) << "save media bytes read back";
        EXPECT_EQ(log[16], 7u) << "timer message";
        EXPECT_EQ(log[19], 2u) << "patched instruction";
        EXPECT_EQ(log[20], 42u) << "fallthrough: (20 + 1) * 2";
        EXPECT_EQ(log[21], 0x5EED5EEDu) << "store hook";
        EXPECT_GE(log[18], 3u) << "VI frames";

        const std::vector<std::string> results = with_prefix(lines, "result ");
        ASSERT_EQ(results.size(), expected.size() + 42) << child.out;
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(results[i], expected[i]) << "result " << i;
    }
}

// The mods folder holding copies of the named packages, with "mods.json" enabling `enabled`.
std::function<void(const std::filesystem::path&)> mods_folder_with(std::vector<std::string> packages,
                                                                   std::vector<std::string> enabled) {
    return [packages, enabled](const std::filesystem::path& mods) {
        const std::filesystem::path built = DWG_CART_MODS_DIR;
        for (const std::string& package : packages) std::filesystem::copy_file(built / package, mods / package);
        std::string list;
        for (const std::string& id : enabled) list += (list.empty() ? "\"" : ", \"") + id + "\"";
        std::ofstream(mods.parent_path() / "mods.json")
            << "{\n    \"enabled_mods\": [" << list << "],\n    \"latest_game_mode\": \"\",\n    \"mod_order\": [" << list
            << "]\n}\n";
    };
}

constexpr uint32_t kWatch = 0x80780000; // the cartridge mod's fixed counters

// The mod runs start from the module built once at build time: a kit whose linker hands it out, so
// no run compiles the game. Made before the child starts; the child reads it.
std::vector<std::uint8_t> seed_kit_bytes;
std::string seed_kit_identity; // the profile refers to it
std::span<const std::uint8_t> seed_kit() { return seed_kit_bytes; }
dwg::profile::GameProfile seeded_profile;

// The kit's tools read their control files under `scratch` while the module is prepared.
void use_seed_module(const std::filesystem::path& scratch) {
    const FakeKit kit(scratch / "kit");
    seed_kit_bytes = kit.archive();
    seed_kit_identity = kit.identity();
    seeded_profile = cart_profile();
    seeded_profile.kit = {seed_kit, seed_kit_identity};
}

// A ROM patch mod for the cartridge that sets the overlay's second weight (the words 5, 7, 11, 13
// of its data, which the game reads through PI DMA when it loads the overlay) to 0x107.
void write_rom_patch_mod(const std::filesystem::path& package) {
    const std::vector<uint8_t> rom = read_bytes(cart_dir() / "cart.z64");
    const uint8_t weights[] = {0, 0, 0, 5, 0, 0, 0, 7, 0, 0, 0, 11, 0, 0, 0, 13};
    const auto found = std::search(rom.begin(), rom.end(), std::begin(weights), std::end(weights));
    if (found == rom.end() || std::search(found + 1, rom.end(), std::begin(weights), std::end(weights)) != rom.end()) {
        throw std::runtime_error("the overlay's weights are not in the cartridge once");
    }
    dwg::test_mods::ModDescription description;
    description.id = "cart_patch";
    description.display_name = "Cartridge patch";
    description.game_id = "cart";
    description.rom_edits[static_cast<uint32_t>(found - rom.begin()) + 4] = {0, 0, 1, 7};
    dwg::test_mods::write_package(
        dwg::test_mods::build_mod(description, {}, cart_dir() / "game.elf", cart_dir() / "cart.z64"), package);
}

TEST(CartFullRun, LoadsModsThatReplaceAndHookTheGamesFunctions) {
    TempFolder folder;
    TempFolder scratch;
    use_seed_module(scratch.path());
    std::vector<std::string> table_labels, table_values;
    for (const auto& line : lines_of(read_text(cart_dir() / "compute.table"))) {
        table_labels.push_back(line.substr(0, line.find('=')));
        table_values.push_back(line.substr(line.find('=') + 1));
    }
    const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
        CartRunOptions options;
        options.profile = &seeded_profile;
        const auto fill = mods_folder_with({"cart_mod.nrm", "cart_friend.nrm", "cart_offline.offline.nrm",
                                            "cart_offline.offline.so"},
                                           {"cart_mod", "cart_friend", "cart_patch", "cart_offline"});
        options.fill_mods = [fill](const std::filesystem::path& mods) {
            fill(mods);
            write_rom_patch_mod(mods / "cart_patch.nrm");
            // A package whose bytes are no zip: reported, and the others still load.
            std::ofstream(mods / "cart_broken.nrm") << "these bytes are no zip archive";
        };
        options.watched_words = {kWatch, kWatch + 4, kWatch + 0x10};
        // A rescan while the game runs keeps the loaded mods.
        options.while_running = [] { recomp::mods::scan_mods(); };
        run_cartridge(cart_dir(), folder.path(), options);
    });
    ASSERT_TRUE(child.exited) << child.err;
    ASSERT_EQ(child.status, 0) << child.out << child.err;
    const std::vector<std::string> lines = lines_of(child.out);
    EXPECT_TRUE(with_prefix(lines, "box ").empty()) << child.out;
    EXPECT_EQ(occurrences(child.out, "Opening mod cart_mod\n"), 1u) << child.out;
    EXPECT_EQ(occurrences(child.out, "Loading mod cart_mod\n"), 1u) << child.out;
    EXPECT_EQ(occurrences(child.out, "Loading mod cart_patch\n"), 1u) << child.out;
    EXPECT_EQ(occurrences(child.out, "Loading mod cart_friend\n"), 1u) << child.out;
    EXPECT_EQ(occurrences(child.out, "Loading mod cart_offline\n"), 1u) << child.out;
    EXPECT_EQ(occurrences(child.out, "Error opening mod " + (folder.path() / "config" / "mods" / "cart_broken.nrm").string() +
                                         ": " + recomp::mods::error_to_string(recomp::mods::ModOpenError::InvalidZip)),
              1u)
        << child.out;
    EXPECT_EQ(occurrences(child.out, "Mods are loaded for a running game"), 1u) << child.out;
    EXPECT_EQ(with_prefix(lines, "threads left "), std::vector<std::string>{"0"});

    // compute_add_edges is the mod's a + b + 1, compute_multiply_low the offline library's a * b + 2;
    // compute_sub_edges runs with the hooks around it.
    const std::vector<std::string> results = with_prefix(lines, "result ");
    ASSERT_GE(results.size(), table_values.size()) << child.out;
    uint32_t sub_calls = 0, folded = 0;
    for (size_t i = 0; i < table_values.size(); ++i) {
        const uint32_t value = static_cast<uint32_t>(std::stoul(table_values[i], nullptr, 16));
        const bool add = table_labels[i].rfind("add.", 0) == 0;
        if (add || table_labels[i].rfind("mult_lo.", 0) == 0) {
            char text[16];
            std::snprintf(text, sizeof text, "%08X", value + (add ? 1 : 2));
            EXPECT_EQ(results[i], text) << table_labels[i];
        } else {
            EXPECT_EQ(results[i], table_values[i]) << table_labels[i];
        }
        if (table_labels[i].rfind("sub.", 0) == 0) {
            ++sub_calls;
            folded = ((folded << 1) | (folded >> 31)) ^ value;
        }
    }
    ASSERT_GT(sub_calls, 0u);

    // The overlay's entry for 5, with the patched weight: select gives 5 | 0x100, fold adds the
    // weight, then the main code's compute_multiply_low(5, 3) through a pointer (the offline mod's
    // 5 * 3 + 2) and compute_switch(5, 3) = 3 >> 2 with the overlay's counter of 3.
    const std::vector<std::string> log = with_prefix(lines, "log ");
    ASSERT_EQ(log.size(), 32u) << child.out;
    char entry[32];
    std::snprintf(entry, sizeof entry, "1 %08X",
                  0x105u + 0x107u + (5u * 3u + 2u) + (3u >> 2));
    EXPECT_EQ(log[1], entry);
    // cart_friend adds twice the call count on each event: the sum of 2k for k = 1..calls.
    char watch[3][48];
    std::snprintf(watch[0], sizeof watch[0], "%08X %08X", kWatch, sub_calls);
    std::snprintf(watch[1], sizeof watch[1], "%08X %08X", kWatch + 4, folded);
    std::snprintf(watch[2], sizeof watch[2], "%08X %08X", kWatch + 0x10, sub_calls * (sub_calls + 1));
    EXPECT_EQ(with_prefix(lines, "word "), (std::vector<std::string>{watch[0], watch[1], watch[2]})) << child.out;
}

TEST(CartFullRun, FailingModsStopTheStartUntilTheyAreDisabled) {
    TempFolder folder;
    TempFolder scratch;
    use_seed_module(scratch.path());
    const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
        CartRunOptions options;
        options.profile = &seeded_profile;
        options.fill_mods = mods_folder_with({"cart_mod.nrm", "cart_rival.nrm", "needy_mod.nrm"},
                                             {"cart_mod", "cart_rival", "needy_mod"});
        // First the missing dependency stops the start, then the two replacements of one function;
        // each time the failing mod is disabled through the facade and the start requested again.
        static int refusals = 0;
        options.on_refused = [] {
            ++refusals;
            if (refusals == 1) {
                recomp::mods::enable_mod("needy_mod", false);
                return true;
            }
            if (refusals == 2) {
                const bool rival_later = recomp::mods::get_mod_order_index("cart_rival") >
                                         recomp::mods::get_mod_order_index("cart_mod");
                recomp::mods::enable_mod(rival_later ? "cart_rival" : "cart_mod", false);
                return true;
            }
            return false;
        };
        run_cartridge(cart_dir(), folder.path(), options);
    });
    ASSERT_TRUE(child.exited) << child.err;
    ASSERT_EQ(child.status, 0) << child.out << child.err;
    const std::vector<std::string> lines = lines_of(child.out);
    using recomp::mods::ModLoadError;
    const std::string missing = "box Error loading mods:\n\nNeedy cartridge mod: " +
                                recomp::mods::error_to_string(ModLoadError::MissingDependency) + " (missing_mod)\n";
    EXPECT_EQ(occurrences(child.out, missing), 1u) << child.out;
    // The later of the two in load order is refused, naming the first.
    const std::string conflict_of_rival = "box Error loading mods:\n\nCartridge rival mod: " +
                                          recomp::mods::error_to_string(ModLoadError::FailedToLoadCode) + " (" +
                                          recomp::mods::code_error_text(recomp::mods::CodeModLoadError::ModConflict,
                                                                        "cart_mod") +
                                          ")\n";
    const std::string conflict_of_first = "box Error loading mods:\n\nCartridge test mod: " +
                                          recomp::mods::error_to_string(ModLoadError::FailedToLoadCode) + " (" +
                                          recomp::mods::code_error_text(recomp::mods::CodeModLoadError::ModConflict,
                                                                        "cart_rival") +
                                          ")\n";
    EXPECT_EQ(occurrences(child.out, conflict_of_rival) + occurrences(child.out, conflict_of_first), 1u) << child.out;
    EXPECT_EQ(with_prefix(lines, "start refused"), (std::vector<std::string>{"", ""})) << child.out;
    // The third start runs the game with the remaining replacement in place.
    const std::vector<std::string> table = lines_of(read_text(cart_dir() / "compute.table"));
    const std::vector<std::string> results = with_prefix(lines, "result ");
    ASSERT_GE(results.size(), table.size()) << child.out;
    ASSERT_EQ(table[0].substr(0, 4), "add.");
    char first_add[16];
    std::snprintf(first_add, sizeof first_add, "%08X",
                  static_cast<uint32_t>(std::stoul(table[0].substr(table[0].find('=') + 1), nullptr, 16)) + 1);
    EXPECT_EQ(results[0], first_add);
    EXPECT_EQ(with_prefix(lines, "threads left "), std::vector<std::string>{"0"});
}

} // namespace
