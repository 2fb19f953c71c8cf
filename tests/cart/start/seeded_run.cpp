#include "seeded_run.hpp"

#include "cart_files.hpp"
#include "cart_profile.hpp"
#include "cart_run.hpp"
#include "fake_kit.hpp"
#include "saved_task.hpp"

#include "test_support/child_process.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>

namespace cart_test {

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
    const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
        CartRunOptions options;
        options.profile = &profile;
        options.stick_x = stick_x;
        run_cartridge(cart_dir(), folder / "run", options);
    });
    if (!child.exited || child.status != 0) {
        throw std::runtime_error("The cartridge run failed:\n" + child.out + child.err);
    }
    SavedRun run;
    run.tasks = renderer_double::saved_task_files(saved_tasks_folder(folder / "run"));
    // "pack <list> <path>" lines, lists in order.
    std::istringstream lines(child.out);
    std::string line;
    while (std::getline(lines, line)) {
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
