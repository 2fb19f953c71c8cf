// The game-start thread: brings up the console OS layer, then turns start requests into a running
// game; start_game, which makes those requests, and quit, which ends them.
#include "game_start.hpp"

#include "recomp/cartridge.hpp"
#include "recomp/base_exports.hpp"
#include "recomp/game.hpp"
#include "recomp/game_status.hpp"
#include "recomp/heap.hpp"
#include "recomp/mods.hpp"
#include "recomp/overlays.hpp"
#include "recomp/rom.hpp"
#include "recomp/save.hpp"
#include "recomp/start.hpp"
#include "recomp/start_phases.hpp"
#include "recomp/thread_function.hpp"

#include "dazaredovir/dazaredovir.hpp"

#include "current_game.hpp"
#include "mod_context_access.hpp"
#include "os_call.hpp"

#include <cstring>
#include <stdexcept>

namespace recomp {

namespace {

constexpr uint32_t boot_rom_offset = 0x1000;
constexpr uint32_t boot_segment_size = 0x100000;
constexpr uint32_t cartridge_base = 0x10000000;

enum class Outcome { end_thread, wait_again };

constexpr int32_t status_value(GameStatus status) {
    return static_cast<int32_t>(status);
}

// A start attempt leaves "start requested" only by compare-and-swap, so a quit (3) always wins.
bool leave_start_requested(GameStatus to) {
    int32_t expected = status_value(GameStatus::StartRequested);
    return game_status.compare_exchange_strong(expected, status_value(to));
}

bool stop_requested() {
    return dazaredovir::shutdown_token().stop_requested();
}

std::string mod_load_message(const std::vector<mods::ModLoadErrorDetails>& errors) {
    std::string text = "Error loading mods:\n\n";
    for (const auto& error : errors) {
        std::optional<mods::ModDetails> details = mods::get_details_for_mod(error.mod_id);
        text += details ? details->display_name : error.mod_id;
        text += ": ";
        text += mods::error_to_string(error.error);
        if (!error.error_param.empty()) {
            text += " (" + error.error_param + ")";
        }
        text += "\n";
    }
    return text;
}

Outcome start_attempt(uint8_t* rdram, recomp_context& context) {
    game_status.wait(status_value(GameStatus::None));
    int32_t status = game_status.load();
    if (status == status_value(GameStatus::Quitting)) {
        return Outcome::end_thread;
    }
    if (status == status_value(GameStatus::Running)) {
        throw std::logic_error("Native game startup entered twice");
    }
    if (status != status_value(GameStatus::StartRequested)) {
        throw std::logic_error("Invalid native game startup status");
    }

    std::u8string game_id;
    std::string game_mode_id;
    {
        std::lock_guard lock(current_game_mutex);
        game_id = current_game.value();
        game_mode_id = current_game_mode_id;
    }

    if (!load_stored_rom(game_id)) {
        start_phases::abandon();
        dazaredovir::error_handling::message_box("Error opening stored ROM! Please restart this program.");
        leave_start_requested(GameStatus::None);
        return Outcome::wait_again;
    }
    const GameEntry* entry = find_game_entry(game_id); // present: the ROM was found through it

    if (entry->game_prepare_hook != nullptr && !entry->game_prepare_hook()) {
        start_phases::abandon(); // the hook has said why
        leave_start_requested(GameStatus::None);
        return stop_requested() ? Outcome::end_thread : Outcome::wait_again;
    }
    if (stop_requested()) {
        start_phases::abandon();
        return Outcome::end_thread;
    }

    start_phases::begin("game_init");
    init(rdram, &context, entry->entrypoint_address);
    if (entry->on_init_hook != nullptr) {
        entry->on_init_hook(rdram, &context);
    }
    if (stop_requested()) {
        start_phases::abandon();
        return Outcome::end_thread;
    }

    uint32_t heap_start = mod_load_address;
    if (!entry->mod_game_id.empty()) {
        uint32_t mod_bytes = 0;
        std::vector<mods::ModLoadErrorDetails> errors;
        {
            std::lock_guard lock(mods::detail::mod_context_mutex);
            errors = mods::detail::context_locked().load_mods(*entry, game_mode_id, rdram,
                                                              static_cast<int32_t>(mod_load_address), mod_bytes);
        }
        if (!errors.empty()) {
            start_phases::abandon();
            dazaredovir::error_handling::message_box(mod_load_message(errors).c_str());
            leave_start_requested(GameStatus::None);
            return Outcome::wait_again;
        }
        heap_start += mod_bytes;
    }
    init_heap(rdram, heap_start);

    set_save_type(entry->save_type);
    dazaredovir::init_saving(rdram);

    // Guest threads find their entry functions through the overlay tables of this game.
    set_thread_function_hooks({get_function, entry->thread_setup_hook});
    if (!leave_start_requested(GameStatus::Running)) {
        start_phases::abandon();
        return Outcome::end_thread; // a quit came in
    }
    // Ended by the Gfx thread once the game's first picture is handed to the screen.
    start_phases::begin("first_frame");
    try {
        entry->entrypoint(rdram, &context);
    } catch (const dazaredovir::thread_terminated&) {
        // The program is quitting.
    }
    return Outcome::end_thread;
}

} // namespace

void init(uint8_t* rdram, recomp_context* ctx, gpr entrypoint) {
    overlays::init_overlays();
    load_overlays(boot_rom_offset, static_cast<uint32_t>(entrypoint), boot_segment_size);
    do_rom_read(rdram, entrypoint, cartridge_base | boot_rom_offset, boot_segment_size);
    overlays::read_patch_data(rdram, os_call::sign_extend(patch_data_address));

    ctx->mips3_float_mode = 0;
    ctx->f_odd = &ctx->f0.u32h;

    *os_call::guest_word(rdram, boot_tv_type_address) = 1;
    // The ROM base is stored as one 64-bit value whose high half is 0.
    *os_call::guest_word(rdram, boot_rom_base_address) = 0xB0000000u;
    *os_call::guest_word(rdram, boot_rom_base_address + 4) = 0;
    *os_call::guest_word(rdram, boot_memory_size_address) = 0x00800000u;
}

void start_game(const std::u8string& game_id, const std::string& game_mode_id) {
    std::lock_guard lock(current_game_mutex);
    if (game_status.load() != status_value(GameStatus::None)) {
        return;
    }
    current_game_mode_id = game_mode_id;
    current_game = game_id;
    start_phases::request();
    game_status.exchange(status_value(GameStatus::StartRequested));
    game_status.notify_all();
    mods::set_latest_game_mode_id(game_mode_id);
}

namespace detail {

void game_start_thread(uint8_t* rdram, SDL_Window* window) {
    dazaredovir::set_native_thread_name("Game Start Thread");
    dazaredovir::preinit(rdram, window);
    recomp_context context;
    std::memset(&context, 0, sizeof(context));
    while (start_attempt(rdram, context) == Outcome::wait_again) {
    }
}

} // namespace detail

} // namespace recomp
