// The test cartridge run from start to quit, headless: the start request prepares the module with
// the real test kit (built on the first run, loaded from the cache on the second), the on-init hook
// loads the bootstrap section, and the recompiled game runs on the console OS layer until it has
// shown a few frames; then the quit joins every thread. The game's results are read from guest
// memory and compared against the qemu reference table.
#include <gtest/gtest.h>

#include "cart_files.hpp"
#include "cart_profile.hpp"
#include "cart_run.hpp"
#include "mod_ui_world.hpp"
#include "seeded_run.hpp"
#include "test_support/child_process.hpp"

#include "test_mod.hpp"

#include "cart_patch.h"
#include "first_picture_list.h"
#include "renderer_double.hpp"
#include "saved_task.hpp"

#include "mipself/elf_file.hpp"

#include "recomp/mod_context.hpp"
#include "recomp/mods.hpp"
#include "recomp/mods/code_errors.hpp"

#include <uikit/property_registry.hpp>
#include <vorezadi/resource_id.hpp>

#include <algorithm>
#include <bit>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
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

// The first of a run's graphics tasks (the HUD frame's and the loop's frames follow), as the renderer double
// saved it: the first picture's list, data_size counting its 8-byte commands, for the cartridge's
// own microcode, with the RDRAM image holding the list, the texture it draws and the microcode's
// bytes.
void expect_saved_picture_task(const std::vector<std::filesystem::path>& files) {
    ASSERT_GE(files.size(), 2u);
    const renderer_double::SavedTask saved = renderer_double::load_saved_task(files[0]);
    const mipself::ElfFile elf = mipself::ElfFile::load(cart_dir() / "game.elf");
    const mipself::Symbol* framebuffers = elf.find_symbol("framebuffers");
    ASSERT_NE(framebuffers, nullptr);
    const mipself::Symbol* texture = elf.find_symbol("picture_texture");
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->size, CART_TEXTURE_BYTES);
    EXPECT_EQ(saved.task.type, 1u);
    ASSERT_EQ(saved.task.data_size, CART_PICTURE_COMMANDS);
    uint32_t words[CART_PICTURE_WORDS];
    cart_first_picture_list(words, framebuffers->value & 0x1FFFFFFFu, texture->value & 0x1FFFFFFFu);
    ASSERT_EQ(saved.display_list.size(), sizeof words);
    for (uint32_t i = 0; i < CART_PICTURE_WORDS; ++i) {
        uint32_t word = 0;
        std::memcpy(&word, saved.display_list.data() + 4 * i, 4);
        EXPECT_EQ(word, words[i]) << "list word " << i;
    }
    ASSERT_EQ(saved.rdram.size(), renderer_double::RdramBytes);
    EXPECT_EQ(std::memcmp(saved.rdram.data() + (saved.task.data_ptr & 0x7FFFFFu), saved.display_list.data(),
                          saved.display_list.size()),
              0);
    // The texels as the game wrote them back, each 16-bit texel in console order at its address
    // (the image keeps 32-bit words in host order).
    size_t texels_differing = 0;
    for (uint32_t i = 0; i < CART_TEXTURE_TEXELS; ++i) {
        const uint32_t at = (texture->value & 0x7FFFFFu) + 2 * i;
        const uint16_t stored = uint16_t(saved.rdram[at ^ 3] << 8 | saved.rdram[(at + 1) ^ 3]);
        texels_differing += stored != cart_picture_texel(i % CART_TEXTURE_SIDE, i / CART_TEXTURE_SIDE);
    }
    EXPECT_EQ(texels_differing, 0u);

    struct Segment {
        const char* symbol;
        uint32_t address;
        uint32_t size;
    };
    for (const Segment& segment : {Segment{"cart_gfx_ucode_text", saved.task.ucode, saved.task.ucode_size},
                                   Segment{"cart_gfx_ucode_data", saved.task.ucode_data, saved.task.ucode_data_size}}) {
        SCOPED_TRACE(segment.symbol);
        const mipself::Symbol* symbol = elf.find_symbol(segment.symbol);
        ASSERT_NE(symbol, nullptr);
        EXPECT_EQ(segment.address, symbol->value);
        ASSERT_EQ(segment.size, symbol->size);
        const mipself::Section& section = elf.sections().at(symbol->section_index);
        const std::span<const uint8_t> bytes =
            elf.section_bytes(section).subspan(symbol->value - section.addr, symbol->size);
        size_t differing = 0;
        for (uint32_t i = 0; i < symbol->size; ++i) {
            differing += saved.rdram[((symbol->value & 0x7FFFFFu) + i) ^ 3] != bytes[i];
        }
        EXPECT_EQ(differing, 0u);
    }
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
        std::filesystem::remove_all(saved_tasks_folder(folder.path()));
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
        // unloaded; then the frame loop keeps it loaded (anew every 8th frame, at one of two bases)
        // and the host's map of loaded modules follows the game's own table: one module, not two.
        EXPECT_NE(log[0], 0u) << "first load base";
        EXPECT_NE(log[3], 0u) << "base after resume";
        EXPECT_NE(log[5], 0u) << "second load base";
        EXPECT_EQ(log[7], 0u) << "base after unload";
        EXPECT_EQ(log[8], 0u) << "runlink errors";
        EXPECT_EQ(with_prefix(lines, "overlays mapped "), std::vector<std::string>{"1"});
        EXPECT_EQ(log[12], 2u) << "display list done (DP event)";
        EXPECT_EQ(log[13], 1u) << "controller pattern: one pad on channel 0";
        EXPECT_EQ(log[14], 0x8000u) << "buttons from the input callback";
        EXPECT_EQ(log[15], 0x80600000u) << "extended heap end";
        EXPECT_EQ(log[9], 128u) << "save media bytes read back";
        EXPECT_EQ(log[16], 7u) << "timer message";
        EXPECT_EQ(log[19], 2u) << "patched instruction";
        EXPECT_EQ(log[20], 42u) << "fallthrough: (20 + 1) * 2";
        EXPECT_EQ(log[21], 0x5EED5EEDu) << "store hook";
        EXPECT_NE(log[22], 0u) << "pool slot assigned";
        EXPECT_EQ(log[24], 0x100u) << "pool slot cleared";
        EXPECT_EQ(log[25], log[22]) << "pool slot assigned again";
        EXPECT_TRUE(with_prefix(lines, "patched ").empty()) << child.out;
        EXPECT_GE(log[18], 3u) << "VI frames";

        const std::vector<std::string> results = with_prefix(lines, "result ");
        ASSERT_EQ(results.size(), expected.size() + 42) << child.out;
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(results[i], expected[i]) << "result " << i;
        expect_saved_picture_task(renderer_double::saved_task_files(saved_tasks_folder(folder.path())));
    }
}

TEST(CartFullRun, ARunFromTheSeededModuleSavesTheFirstPictureTask) {
    TempFolder folder;
    expect_saved_picture_task(run_cartridge_saving_tasks(folder.path()));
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

constexpr uint32_t kWatch = 0x80780000;   // the cartridge mod's fixed counters
constexpr uint32_t kUiWatch = 0x80780020; // the UI mod's words (mods/cart_ui_mod.c)
constexpr uint32_t kUiWords = 10;
constexpr uint32_t kUiDone = 0x600D0001u; // its last word once every call returned

// The UI mod's words by index.
uint32_t ui_word(uint32_t index) { return running_guest_word(kUiWatch + 4 * index); }

// A ROM patch mod for the cartridge that sets the overlay's second weight (the words 5, 7, 11, 13
// of its data, which the game reads through PI DMA when it loads the overlay) to CART_PATCH_WEIGHT.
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
    description.rom_edits[static_cast<uint32_t>(found - rom.begin()) + 4] = {
        static_cast<uint8_t>(CART_PATCH_WEIGHT >> 24), static_cast<uint8_t>(CART_PATCH_WEIGHT >> 16),
        static_cast<uint8_t>(CART_PATCH_WEIGHT >> 8), static_cast<uint8_t>(CART_PATCH_WEIGHT)};
    dwg::test_mods::write_package(
        dwg::test_mods::build_mod(description, {}, cart_dir() / "game.elf", cart_dir() / "cart.z64"), package);
}

// A mod with nothing but its manifest.
void write_plain_mod(const std::string& id, const std::filesystem::path& package) {
    dwg::test_mods::ModDescription description;
    description.id = id;
    description.display_name = "Cartridge spare mod";
    description.game_id = "cart";
    dwg::test_mods::write_package(dwg::test_mods::build_mod(description, {}, cart_dir() / "game.elf"), package);
}

// The qemu reference of the working mod set (reference/mods_table.c): the game's runlink calls and
// the mods' counters by label, and the result table in order.
struct ModsReference {
    std::map<std::string, std::string> values;
    std::vector<std::string> result_labels, results;
};

ModsReference read_mods_reference() {
    const std::set<std::string> calls_and_counters = {"overlay_entry.5", "overlay_resume.7", "overlay_entry.6",
                                                      "overlay_entry.8", "watch.calls",      "watch.folded",
                                                      "friend.watch"};
    ModsReference reference;
    for (const auto& line : lines_of(read_text(DWG_CART_MODS_TABLE))) {
        const std::string label = line.substr(0, line.find('='));
        const std::string value = line.substr(line.find('=') + 1);
        if (calls_and_counters.contains(label)) {
            reference.values[label] = value;
        } else {
            reference.result_labels.push_back(label);
            reference.results.push_back(value);
        }
    }
    if (reference.values.size() != calls_and_counters.size()) throw std::runtime_error("incomplete mods table");
    return reference;
}

TEST(CartFullRun, LoadsModsThatReplaceAndHookTheGamesFunctionsAsTheQemuReferenceRunsThem) {
    const ModsReference reference = read_mods_reference();
    // The reference is the cartridge's own table with the replaced functions' results changed.
    std::vector<std::string> plain_labels, plain_values, changed_labels, expected_changes;
    for (const auto& line : lines_of(read_text(cart_dir() / "compute.table"))) {
        plain_labels.push_back(line.substr(0, line.find('=')));
        plain_values.push_back(line.substr(line.find('=') + 1));
    }
    ASSERT_EQ(reference.result_labels, plain_labels);
    for (size_t i = 0; i < plain_labels.size(); ++i) {
        if (reference.results[i] != plain_values[i]) changed_labels.push_back(plain_labels[i]);
        if (plain_labels[i].starts_with("add.") || plain_labels[i].starts_with("mult_lo.")) {
            expected_changes.push_back(plain_labels[i]);
        }
    }
    EXPECT_EQ(changed_labels, expected_changes);

    // Two program starts over one mods folder: between them a package the first opened is replaced
    // by bytes that are no zip.
    TempFolder folder;
    TempFolder scratch;
    const dwg::profile::GameProfile& seeded_profile = seeded_cart_profile(scratch.path());
    const std::filesystem::path spare = folder.path() / "config" / "mods" / "cart_spare.nrm";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first start" : "second start, the spare package no zip");
        const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
            CartRunOptions options;
            options.profile = &seeded_profile;
            // The UI the UI mod builds from guest code goes to a UI state of this child.
            const ModUiWorld ui(scratch.path() / "ui-app");
            const auto fill = mods_folder_with({"cart_mod.nrm", "cart_friend.nrm", "cart_offline.offline.nrm",
                                                "cart_offline.offline.so", "cart_ui_mod.nrm"},
                                               {"cart_mod", "cart_friend", "cart_patch", "cart_offline", "cart_spare",
                                                "cart_ui_mod"});
            options.fill_mods = [&](const std::filesystem::path& mods) {
                if (run == 0) {
                    fill(mods);
                    write_rom_patch_mod(mods / "cart_patch.nrm");
                    write_plain_mod("cart_spare", spare);
                } else {
                    std::ofstream(spare, std::ios::binary | std::ios::trunc) << "these bytes are no zip archive";
                }
            };
            options.watched_words = {kWatch, kWatch + 4, kWatch + 0x10};
            for (uint32_t i = 0; i < kUiWords; ++i) options.watched_words.push_back(kUiWatch + 4 * i);
            options.while_running = [] {
                // A rescan while the game runs keeps the loaded mods.
                recomp::mods::scan_mods();
                // The UI mod's context as the host sees it: the slider and the input under the root,
                // the label gone, the slider's width as the mod set it.
                if (ui_word(9) == kUiDone) {
                    std::fputs(ModUiWorld::describe(ui_word(1), {ui_word(3), ui_word(4)}, ui_word(3)).c_str(), stdout);
                }
            };
            run_cartridge(cart_dir(), folder.path(), options);
        });
        ASSERT_TRUE(child.exited) << child.err;
        ASSERT_EQ(child.status, 0) << child.out << child.err;
        const std::vector<std::string> lines = lines_of(child.out);
        EXPECT_TRUE(with_prefix(lines, "box ").empty()) << child.out;
        EXPECT_EQ(occurrences(child.out, "Opening mod cart_mod\n"), 1u) << child.out;
        for (const char* id : {"cart_mod", "cart_patch", "cart_friend", "cart_offline", "cart_ui_mod"}) {
            EXPECT_EQ(occurrences(child.out, "Loading mod " + std::string(id) + "\n"), 1u) << id << "\n" << child.out;
        }
        const std::string broken = "Error opening mod " + spare.string() + ": " +
                                   recomp::mods::error_to_string(recomp::mods::ModOpenError::InvalidZip);
        EXPECT_EQ(occurrences(child.out, "Loading mod cart_spare\n"), run == 0 ? 1u : 0u) << child.out;
        EXPECT_EQ(occurrences(child.out, broken), run == 0 ? 0u : 1u) << child.out;
        EXPECT_EQ(occurrences(child.out, "Mods are loaded for a running game"), 1u) << child.out;
        EXPECT_EQ(with_prefix(lines, "threads left "), std::vector<std::string>{"0"});

        // The replacements, and the hooked function's own results, as the reference gives them.
        const std::vector<std::string> results = with_prefix(lines, "result ");
        ASSERT_GE(results.size(), reference.results.size()) << child.out;
        for (size_t i = 0; i < reference.results.size(); ++i) {
            EXPECT_EQ(results[i], reference.results[i]) << reference.result_labels[i];
        }
        // The runlink module's calls: the patched weight the game read through PI DMA, and the main
        // code's compute_multiply_low, replaced, through a pointer.
        const std::vector<std::string> log = with_prefix(lines, "log ");
        ASSERT_EQ(log.size(), 32u) << child.out;
        EXPECT_EQ(log[1], "1 " + reference.values.at("overlay_entry.5"));
        EXPECT_EQ(log[2], "2 " + reference.values.at("overlay_resume.7"));
        EXPECT_EQ(log[4], "4 " + reference.values.at("overlay_entry.6"));
        EXPECT_EQ(log[6], "6 " + reference.values.at("overlay_entry.8"));
        // The hooks' calls, the return values the return hook read, and cart_friend's import and
        // event calls, in the mods' counters.
        const std::vector<std::string> words = with_prefix(lines, "word ");
        ASSERT_EQ(words.size(), 3u + kUiWords) << child.out;
        EXPECT_EQ(std::vector<std::string>(words.begin(), words.begin() + 3),
                  (std::vector<std::string>{"80780000 " + reference.values.at("watch.calls"),
                                            "80780004 " + reference.values.at("watch.folded"),
                                            "80780010 " + reference.values.at("friend.watch")}))
            << child.out;
        // The UI mod, hooked on the same function, built its UI on the first call: the slider at 7.5
        // (step 0.5) reads 7 and 7.5, set to 3 it reads 3.0; the input's text came back as a guest-heap
        // copy beginning "star"; every call returned.
        std::vector<uint32_t> ui(kUiWords);
        for (uint32_t i = 0; i < kUiWords; ++i) {
            char address[16];
            std::snprintf(address, sizeof address, "%08X ", kUiWatch + 4 * i);
            ASSERT_TRUE(words[3 + i].starts_with(address)) << words[3 + i];
            ui[i] = static_cast<uint32_t>(std::stoul(words[3 + i].substr(9), nullptr, 16));
        }
        EXPECT_EQ(ui[0], std::stoul(reference.values.at("watch.calls"), nullptr, 16));
        for (uint32_t handle : {ui[2], ui[3], ui[4]}) EXPECT_NE(handle & vorezadi::element_resource_tag, 0u) << handle;
        EXPECT_EQ(ui[5], 7u);
        EXPECT_EQ(ui[6], std::bit_cast<uint32_t>(7.5f));
        EXPECT_EQ(ui[7], std::bit_cast<uint32_t>(3.0f));
        EXPECT_EQ(ui[8], 0x73746172u); // "star"
        EXPECT_EQ(ui[9], kUiDone);
        EXPECT_EQ(with_prefix(lines, "ui "),
                  (std::vector<std::string>{"children 2", "element " + std::to_string(ui[3]) + " at 0",
                                            "element " + std::to_string(ui[4]) + " at 1",
                                            "width 50.000000 " + std::to_string(static_cast<int>(uikit::Unit::percent))}))
            << child.out;
        // The game's compiled functions themselves jump to the code that replaces them: the live-
        // compiled replacement, the offline library's function and the regenerated hooked function.
        EXPECT_EQ(with_prefix(lines, "patched "),
                  (std::vector<std::string>{"compute_add_edges unmapped",
                                            "compute_multiply_low cart_offline.offline.so:cart_offline_mul",
                                            "compute_sub_edges unmapped"}))
            << child.out;
    }
}

TEST(CartFullRun, FailingModsStopTheStartUntilTheyAreDisabled) {
    TempFolder folder;
    TempFolder scratch;
    const dwg::profile::GameProfile& seeded_profile = seeded_cart_profile(scratch.path());
    const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
        CartRunOptions options;
        options.profile = &seeded_profile;
        options.fill_mods = mods_folder_with({"cart_mod.nrm", "cart_rival.nrm", "needy_mod.nrm"},
                                             {"cart_mod", "cart_rival", "needy_mod"});
        // First the missing dependency stops the start, then the two replacements of one function;
        // each time the failing mod is disabled through the facade and the start requested again.
        static int refusals = 0;
        static std::atomic<int> entry_calls{0};
        options.on_entry = [](uint8_t*) { entry_calls.fetch_add(1); };
        options.on_refused = [] {
            ++refusals;
            std::printf("entry calls %d\n", entry_calls.load());
            std::fflush(stdout);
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
        std::printf("entry calls %d\n", entry_calls.load());
    });
    ASSERT_TRUE(child.exited) << child.err;
    ASSERT_EQ(child.status, 0) << child.out << child.err;
    const std::vector<std::string> lines = lines_of(child.out);
    // The refused starts never reach the game's entry function; the third does.
    EXPECT_EQ(with_prefix(lines, "entry calls "), (std::vector<std::string>{"0", "0", "1"})) << child.out;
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
    // Every compiled function of the game keeps its bytes through both refusals; the game then runs
    // with the remaining mod's replacement and hooked function in place.
    std::vector<std::string> starts;
    for (const std::string& line : lines) {
        if (line.starts_with("start refused") || line.starts_with("patched ")) starts.push_back(line);
    }
    EXPECT_EQ(starts, (std::vector<std::string>{"start refused", "start refused", "patched compute_add_edges unmapped",
                                                "patched compute_sub_edges unmapped"}))
        << child.out;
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
