#include "texture_launcher/launcher.hpp"

#include <pthread.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "game_profile/game_profile.hpp"
#include "vorezadi/frame_requests.hpp"
#include "vorezadi/launcher_menu.hpp"
#include "vorezadi/ui_actions.hpp"

namespace dwg::textures {

namespace {

constexpr const char* text_installed = "Enhanced textures installed. Choose On or Off in Graphics.";
constexpr const char* text_needs_verification = "Existing textures need verification. Install will check and reuse them.";
constexpr const char* text_original = "Original textures are ready to play. Enhanced textures are optional.";
constexpr const char* text_begin_install = "Checking existing textures, then preparing missing data...";
constexpr const char* text_releasing = "Releasing enhanced textures before removing the generated pack...";
constexpr const char* text_pausing = "Pausing gameplay...";
constexpr const char* text_checking = "Checking existing textures...";
constexpr const char* text_cancelling = "Cancelling installation and cleaning up unfinished work...";
constexpr const char* text_publishing = "Publishing installed textures to the renderer...";
constexpr const char* text_cancelled = "Installation cancelled. Original textures are ready to play.";
constexpr const char* text_removed = "Enhanced textures removed. Original textures are ready to play.";
constexpr const char* text_renderer_refused = "The renderer could not update the texture pack. Files have been kept. Try again.";
constexpr const char* text_unverified = "The generated texture pack could not be verified. Install again to repair it.";
constexpr const char* text_rom_missing = "The selected ROM is missing or has the wrong size. Select it again with Load ROM.";
constexpr const char* text_rom_unreadable = "Cannot read the selected ROM for texture installation.";

bool same_progress(const PreparationProgress& a, const PreparationProgress& b) {
    return a.phase == b.phase && a.completed == b.completed && a.total == b.total;
}

template <typename T>
bool is_ready(const std::future<T>& future) {
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// The whole stored ROM, which must be exactly the game's size.
std::vector<uint8_t> read_stored_rom(const std::filesystem::path& path, std::size_t size) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file || static_cast<std::streamoff>(file.tellg()) != static_cast<std::streamoff>(size)) {
        throw std::runtime_error(text_rom_missing);
    }
    std::vector<uint8_t> rom(size, 0);
    file.seekg(0);
    file.read(reinterpret_cast<char*>(rom.data()), static_cast<std::streamsize>(size));
    if (!file || file.gcount() != static_cast<std::streamsize>(size)) {
        throw std::runtime_error(text_rom_unreadable);
    }
    return rom;
}

} // namespace

PackOperations PackOperations::real() {
    return {
        .installed = installed_pack,
        .prepare =
            [](const profile::GameProfile& game, std::span<const uint8_t> rom, const std::filesystem::path& app_folder,
               std::stop_token stop, const ProgressCallback& progress) {
                // The returned path is the installed pack's; update finds it through `installed`.
                prepare_pack(game, rom, app_folder, {}, std::move(stop), progress);
            },
        .remove = remove_pack,
    };
}

std::string progress_text(const PreparationProgress& progress) {
    if (progress.phase == 1) {
        return "Prepared " + std::to_string(progress.completed) + " textures...";
    }
    const uint64_t percent = progress.total == 0 ? 0 : progress.completed * 100 / progress.total;
    const char* prefix = progress.phase == 0 ? "Checking existing textures: " : "Verifying completed textures: ";
    return prefix + std::to_string(percent) + "%";
}

Launcher::Launcher(std::filesystem::path app_folder_, const profile::GameProfile& game_, LauncherServices& services_,
                   PackOperations pack_)
    : app_folder(std::move(app_folder_)), game(game_), services(services_), pack(std::move(pack_)) {
    refresh();
    // The renderer starts with the pack that is installed now; its answer is not awaited.
    services.set_builtin_texture_pack_path(installed ? pack_path(app_folder) : std::filesystem::path());
    vorezadi::register_launcher_init_callback([this](vorezadi::LauncherMenu* menu) { init(menu); });
    vorezadi::register_ui_update_callback([this] { update(); });
}

Launcher::~Launcher() {
    // An unfinished install stops through the worker's stop callback.
    worker.request_stop();
    if (worker.joinable()) {
        worker.join();
    }
    if (pause_held) {
        services.release_pause();
        pause_held = false;
    }
    vorezadi::register_launcher_init_callback({});
    vorezadi::register_ui_update_callback({});
}

void Launcher::refresh() {
    installed = !pack.installed(game, app_folder).empty();
    services.set_enhanced_textures_available(installed);
    std::error_code error;
    pack_present = std::filesystem::exists(pack_path(app_folder), error) && !error;
    status_text = installed ? text_installed : pack_present ? text_needs_verification : text_original;
    views_dirty = true;
}

void Launcher::begin(Action requested) {
    busy = true;
    action = requested;
    cancel_requested = false;
    worker_result.store(Result::None, std::memory_order_relaxed);
    {
        std::lock_guard lock(progress_mutex);
        progress = {};
    }
    shown_progress = {};
    error_text.clear();
    status_text = requested == Action::Install ? text_begin_install : text_releasing;
    views_dirty = true;
    open_progress();
    try {
        if (services.is_game_started()) {
            pause_future = services.request_pause();
            pause_held = true;
            status_text = text_pausing;
        } else {
            start_operation();
        }
    } catch (const std::exception& failure) {
        error_text = failure.what();
        finish(Result::Failed);
    }
}

void Launcher::start_operation() {
    if (cancel_requested) {
        finish(Result::Cancelled);
        return;
    }
    status_text = action == Action::Install ? text_checking : text_releasing;
    views_dirty = true;
    if (action == Action::Remove) {
        // The files go only once the renderer has let go of the pack.
        services.set_enhanced_textures_available(false);
        renderer_future = services.set_builtin_texture_pack_path({});
    } else {
        start_worker(Action::Install);
    }
}

void Launcher::start_worker(Action operation) {
    std::filesystem::path rom_path = app_folder / services.stored_rom_filename();
    worker = std::jthread([this, operation, rom_path = std::move(rom_path)](std::stop_token own) {
        run_worker(std::move(own), operation, rom_path);
    });
}

void Launcher::run_worker(std::stop_token own, Action operation, std::filesystem::path rom_path) {
    pthread_setname_np(pthread_self(), "texture-worker");
    std::stop_source stop;
    const auto stop_local = [&stop] { stop.request_stop(); };
    std::optional<std::stop_callback<decltype(stop_local)>> on_own;
    std::optional<std::stop_callback<decltype(stop_local)>> on_shutdown;
    on_own.emplace(own, stop_local);
    on_shutdown.emplace(services.shutdown_token(), stop_local);

    Result result = Result::Succeeded;
    try {
        if (stop.stop_requested()) {
            throw PreparationCancelled();
        }
        if (operation == Action::Remove) {
            pack.remove(app_folder);
        } else {
            const std::vector<uint8_t> rom = read_stored_rom(rom_path, game.rom_size);
            pack.prepare(game, rom, app_folder, stop.get_token(),
                         [this](const PreparationProgress& report) { report_progress(report); });
        }
    } catch (const PreparationCancelled&) {
        result = Result::Cancelled;
    } catch (const std::exception& failure) {
        error_text = failure.what();
        result = Result::Failed;
    }
    worker_result.store(result, std::memory_order_release);
    // Both callbacks deregister before the local source goes.
    on_shutdown.reset();
    on_own.reset();
}

void Launcher::report_progress(const PreparationProgress& report) {
    std::lock_guard lock(progress_mutex);
    progress = report;
}

void Launcher::cancel() {
    if (!busy || action != Action::Install || renderer_future.valid() || cancel_requested) {
        return;
    }
    cancel_requested = true;
    worker.request_stop();
    status_text = text_cancelling;
    views_dirty = true;
}

void Launcher::update() {
    if (requested_action != Action::None && !busy) {
        const Action taken = std::exchange(requested_action, Action::None);
        begin(taken);
    }
    if (views_dirty) {
        refresh_views();
    }
    if (!busy) {
        return;
    }
    // The work it waits for tells nobody when it moves: the next frame looks again.
    vorezadi::request_frame();
    if (pause_future.valid()) {
        if (!is_ready(pause_future)) {
            return;
        }
        try {
            std::future<void> held = std::move(pause_future);
            held.get();
            start_operation();
        } catch (const std::exception& failure) {
            pause_future = {};
            error_text = failure.what();
            finish(Result::Failed);
        }
        return;
    }
    if (renderer_future.valid()) {
        if (!is_ready(renderer_future)) {
            return;
        }
        try {
            std::future<bool> answer = std::move(renderer_future);
            if (!answer.get()) {
                error_text = text_renderer_refused;
                finish(Result::Failed);
            } else if (action == Action::Remove) {
                start_worker(Action::Remove);
            } else {
                finish(Result::Succeeded);
            }
        } catch (const std::exception& failure) {
            error_text = failure.what();
            finish(Result::Failed);
        }
        return;
    }

    PreparationProgress latest;
    {
        std::lock_guard lock(progress_mutex);
        latest = progress;
    }
    if (!cancel_requested && !same_progress(latest, shown_progress)) {
        shown_progress = latest;
        status_text = progress_text(latest);
        views_dirty = true;
    }
    const Result result = worker_result.load(std::memory_order_acquire);
    if (result == Result::None) {
        return;
    }
    if (worker.joinable()) {
        worker.join();
    }
    if (result == Result::Succeeded && action == Action::Install) {
        std::filesystem::path installed_path = pack.installed(game, app_folder);
        if (installed_path.empty()) {
            error_text = text_unverified;
            finish(Result::Failed);
            return;
        }
        worker_result.store(Result::None, std::memory_order_relaxed);
        renderer_future = services.set_builtin_texture_pack_path(std::move(installed_path));
        status_text = text_publishing;
        views_dirty = true;
        return;
    }
    finish(result);
}

void Launcher::finish(Result result) {
    busy = false;
    if (pause_held) {
        services.release_pause();
        pause_held = false;
    }
    close_progress();
    refresh();
    switch (result) {
    case Result::Failed:
        installed = false;
        services.set_enhanced_textures_available(false);
        status_text = error_text;
        services.open_failure_prompt("Enhanced textures", error_text, "OK");
        break;
    case Result::Cancelled:
        status_text = text_cancelled;
        break;
    case Result::Succeeded:
        if (action == Action::Remove) {
            status_text = text_removed;
        }
        break;
    case Result::None:
        break;
    }
}

} // namespace dwg::textures
