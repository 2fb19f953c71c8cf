#include "cart_profile.hpp"

#include "recomp/game.hpp"

#include <atomic>
#include <stdexcept>

namespace cart_test {

namespace {
std::atomic<int> registrations{0};
} // namespace

void cart_module_registered(const dwg::profile::ModuleRegistration& registration) {
    recomp_func_t* classifier = registration.forwarder("cart_is_tribal");
    recomp_func_t* selector = registration.forwarder("cart_camera_select");
    registration.initialize_tribal_classifier(classifier);
    registration.set_camera_selector(selector);
    registrations.fetch_add(1);
}

int cart_module_registrations() { return registrations.load(); }

void cart_rom_confirmed(std::span<const std::uint8_t> rom) { dwg::profile::read_native_definitions(cart_profile(), rom); }

void register_cart_game(const std::string& mod_game_id) {
    const dwg::profile::GameProfile& profile = cart_profile();
    if (!profile.rom_xxh3) throw std::logic_error("the test cartridge profile has no ROM digest");
    recomp::GameEntry entry;
    entry.rom_digest = *profile.rom_xxh3;
    entry.internal_name = std::string(profile.internal_name);
    entry.display_name = "Test cartridge";
    entry.game_id = kCartGameId;
    entry.rom_size = 0x2000000;
    entry.entrypoint_address = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(profile.entry_address)));
    entry.mod_game_id = mod_game_id;
    recomp::register_game(entry);
}

} // namespace cart_test
