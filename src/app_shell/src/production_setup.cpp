#include "app_shell/program_startup.hpp"

#include "app_shell/callback_tables.hpp"
#include "game_profile/game_profile.hpp"
#include "local_aot/bootstrap.hpp"
#include "local_aot/forwarders_production.hpp"
#include "local_aot/prepare_hook.hpp"

#ifdef DWG_WITH_TEST_CARTRIDGE
#include "cart_package.hpp"
#include "cart_profile.hpp"
#include "cart_start.hpp"
#endif

#include <cstdint>

namespace dwg::app {

GameSetup production_setup() {
    const profile::GameProfile& profile = profile::production_profile();
    recomp::GameEntry entry;
    // Zero while the profile does not know the supported image: the start-up then refuses ROMs.
    entry.rom_digest = profile.rom_xxh3.value_or(0);
    entry.internal_name = "STARMOOR";
    entry.display_name = "Starmoor";
    entry.game_id = u8"starmoor-us-rev0";
    entry.save_type = recomp::SaveType::Flashram;
    entry.rom_size = profile.rom_size;
    entry.accept_other_byte_orders = true;
    entry.entrypoint_address = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(profile.entry_address)));
    entry.entrypoint = dwg_fwd_production_recomp_entrypoint;
    entry.thread_setup_hook = initialize_game_thread;
    entry.on_init_hook = dwg_load_bootstrap_overlay_data;
    entry.game_prepare_hook = local_aot::prepare;
    GameSetup setup{std::string(profile.id), {entry}, entry.game_id, &profile,
                    local_aot::forwarder_family::production::host_called()};
#ifdef DWG_WITH_TEST_CARTRIDGE
    // The test cartridge, a second game whose image the package carries; its mods load with it.
    setup.built_in_game = GameSetup::BuiltInGame{
        test_cartridge::cart_start_entry(test_cartridge::prepare_in_program, nullptr, test_cartridge::kCartModGameId),
        test_cartridge::packaged_cart_image, &test_cartridge::cart_profile()};
#endif
    return setup;
}

} // namespace dwg::app
