#include "cart_start.hpp"

#include "cart_profile.hpp"
#include "local_aot/bootstrap.hpp"
#include "local_aot/forwarders_cart.hpp"
#include "local_aot/prepare.hpp"
#include "recomp/game.hpp"

#include <atomic>
#include <stdexcept>

namespace dwg::test_cartridge {

namespace {

// Both set before the first start request, read on the game-start thread.
std::atomic<dwg::local_aot::PrepareRom> module_preparation{nullptr};
std::atomic<EntryObserver> entry_observer{nullptr};

void observed_entry(uint8_t* rdram, recomp_context* ctx) {
    entry_observer.load()(rdram);
    dwg_fwd_cart_recomp_entrypoint(rdram, ctx);
}

} // namespace

bool cart_prepare() {
    const dwg::local_aot::PrepareRom prepare_rom = module_preparation.load();
    if (prepare_rom == nullptr) {
        throw std::logic_error("the test cartridge's module preparation is not set");
    }
    return dwg::local_aot::prepare_and_install_shader(prepare_rom);
}

std::span<const dwg::profile::GuestForwarder> cart_forwarders() {
    return dwg::local_aot::forwarder_family::cart::host_called();
}

bool prepare_in_program(std::span<const std::uint8_t> rom) {
    dwg::local_aot::configure_preparation({&cart_profile(), dwg::local_aot::preparation_services(),
                                           dwg::local_aot::preparation_application_folder(), {}, cart_forwarders()});
    return dwg::local_aot::prepare(rom);
}

void cart_on_init(uint8_t* rdram, recomp_context*) {
    dwg::local_aot::load_bootstrap_overlay_data(rdram, cart_profile());
}

recomp::GameEntry cart_start_entry(dwg::local_aot::PrepareRom prepare_rom, EntryObserver on_entry,
                                   const std::string& mod_game_id) {
    const dwg::profile::GameProfile& profile = cart_profile();
    if (!profile.rom_xxh3) throw std::logic_error("the test cartridge profile has no ROM digest");
    module_preparation.store(prepare_rom);
    entry_observer.store(on_entry);
    recomp::GameEntry entry;
    entry.rom_digest = *profile.rom_xxh3;
    entry.internal_name = std::string(profile.internal_name);
    entry.display_name = "Test cartridge";
    entry.game_id = kCartGameId;
    entry.save_type = recomp::SaveType::Flashram;
    entry.rom_size = 0x2000000;
    entry.entrypoint_address = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(profile.entry_address)));
    entry.entrypoint = on_entry != nullptr ? observed_entry : dwg_fwd_cart_recomp_entrypoint;
    entry.on_init_hook = cart_on_init;
    entry.game_prepare_hook = cart_prepare;
    entry.mod_game_id = mod_game_id;
    return entry;
}

void register_cart_start_entry(dwg::local_aot::PrepareRom prepare_rom, EntryObserver on_entry,
                               const std::string& mod_game_id) {
    recomp::register_game(cart_start_entry(prepare_rom, on_entry, mod_game_id));
}

} // namespace dwg::test_cartridge
