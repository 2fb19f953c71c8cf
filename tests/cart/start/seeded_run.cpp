#include "seeded_run.hpp"

#include "cart_files.hpp"
#include "cart_profile.hpp"
#include "cart_run.hpp"
#include "fake_kit.hpp"
#include "saved_task.hpp"

#include "mipself/elf_file.hpp"

#include "test_support/child_process.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>

namespace cart_test {

using namespace dwg::test_cartridge;

namespace {

// Written before a child starts; the child reads them through the profile.
std::vector<std::uint8_t> seed_kit_bytes;
std::string seed_kit_identity;
std::span<const std::uint8_t> seed_kit() { return seed_kit_bytes; }
dwg::profile::GameProfile seeded_profile;

} // namespace

const dwg::profile::GameProfile& seeded_cart_profile(const std::filesystem::path& scratch) {
    const FakeKit kit(scratch / "kit");
    seed_kit_bytes = kit.archive();
    seed_kit_identity = kit.identity();
    seeded_profile = cart_profile();
    seeded_profile.kit = {seed_kit, seed_kit_identity};
    return seeded_profile;
}

SavedRun run_cartridge_saving_run(const std::filesystem::path& folder, float stick_x) {
    const dwg::profile::GameProfile& profile = seeded_cart_profile(folder / "seed-kit");
    std::filesystem::remove_all(saved_tasks_folder(folder / "run"));
    const mipself::ElfFile elf = mipself::ElfFile::load(cart_dir() / "game.elf");
    const mipself::Symbol* font_list = elf.find_symbol("cart_font_list");
    if (font_list == nullptr || font_list->size == 0 || font_list->size % 8 != 0) {
        throw std::runtime_error("The cartridge has no font tile list");
    }
    std::vector<uint32_t> font_words;
    for (uint32_t offset = 0; offset < font_list->size; offset += 4) font_words.push_back(font_list->value + offset);
    const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
        CartRunOptions options;
        options.profile = &profile;
        options.stick_x = stick_x;
        options.native_font_pack = true;
        options.watched_words = font_words;
        run_cartridge(cart_dir(), folder / "run", options);
    });
    if (!child.exited || child.status != 0) {
        throw std::runtime_error("The cartridge run failed:\n" + child.out + child.err);
    }
    SavedRun run;
    run.tasks = renderer_double::saved_task_files(saved_tasks_folder(folder / "run"));
    // "pack <list> <path>" lines, lists in order; "word <address> <hex>" lines, the font list's.
    std::istringstream lines(child.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("word ", 0) == 0) {
            run.font_list_words.push_back(static_cast<uint32_t>(std::stoul(line.substr(line.rfind(' ') + 1), nullptr, 16)));
            continue;
        }
        if (line.rfind("pack ", 0) != 0) {
            continue;
        }
        const size_t space = line.find(' ', 5);
        const size_t list = std::stoul(line.substr(5, space - 5));
        run.pack_lists.resize(std::max(run.pack_lists.size(), list + 1));
        run.pack_lists[list].emplace_back(line.substr(space + 1));
    }
    return run;
}

std::vector<std::filesystem::path> run_cartridge_saving_tasks(const std::filesystem::path& folder) {
    return run_cartridge_saving_run(folder).tasks;
}

} // namespace cart_test
