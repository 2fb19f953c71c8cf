// libFuzzer target for the controls file: any bytes must load or be refused with the file's own
// error (std::invalid_argument), and whatever was loaded must save to a file that loads again
// cleanly. A saved file holds every default binding (tens of kilobytes), so each run saves once.

#include "gameinput/controls_file.hpp"
#include "profile_store.hpp"
#include "test_support/fuzz_folder.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace profiles = gameinput::profiles;

// Back to an empty store, as at the program's start, so runs do not pile up profiles.
void empty_store() {
    gameinput::detail::ProfileStore& store = gameinput::detail::profile_store();
    std::unique_lock lock(store.mutex);
    store.profiles.clear();
    store.key_index.clear();
    store.custom_controller_profiles.clear();
    store.custom_keyboard_profiles.clear();
    store.player_profiles = {};
    store.controller_sp_profile = -1;
    store.keyboard_sp_profile = -1;
    store.controllers.clear();
    store.controller_index.clear();
    store.deferred_controllers.clear();
    store.binding_schema.reset();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path input = dwg::test::fuzz_folder() / "controls.json";
    const fs::path saved = dwg::test::fuzz_folder() / "saved.json";
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    empty_store();
    try {
        (void)profiles::load_controls_config(input);
    } catch (const std::invalid_argument&) {
        // The file's own error; what loaded before and after it stays.
    }
    // A fresh file: the commit would otherwise read the previous run's file to judge it as a backup.
    std::filesystem::remove(saved);
    if (!profiles::save_controls_config(saved)) {
        std::abort();
    }
    empty_store();
    if (!profiles::load_controls_config(saved)) {
        std::abort();
    }
    return 0;
}
