#include "cart_profile.hpp"

#include "recomp/game.hpp"

#include <array>
#include <atomic>
#include <iterator>
#include <stdexcept>
#include <string_view>

namespace dwg::test_cartridge {

namespace {

std::atomic<int> registrations{0};

// The game's font and texture routines the native HUD's drawer needs, which the test game carries
// under the game's names (its HUD frame draws the modern health display).
constexpr std::string_view hud_routines[] = {"fontUseFont",     "fontBackground", "fontColour",
                                             "fontPrintXY",     "fontStringWidth", "texDPInit",
                                             "texDPTextureX",   "frontDrawObj"};

} // namespace

void cart_module_registered(const dwg::profile::ModuleRegistration& registration) {
    recomp_func_t* classifier = registration.forwarder("cart_is_tribal");
    recomp_func_t* selector = registration.forwarder("cart_camera_select");
    std::array<recomp_func_t*, std::size(hud_routines)> hud{};
    for (size_t i = 0; i < hud.size(); ++i) hud[i] = registration.forwarder(hud_routines[i]);
    registration.initialize_tribal_classifier(classifier);
    registration.set_camera_selector(selector);
    for (size_t i = 0; i < hud.size(); ++i) registration.set_hud_routine(hud_routines[i], hud[i]);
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

} // namespace dwg::test_cartridge
