#pragma once

// The enhanced-texture launcher: installs or removes the enhanced texture pack while the program
// runs. A request (recorded by the views' prompts) is taken by `update`, which the UI calls once per
// frame on the present thread: it holds a started game through the installation pause, runs the
// preparation or removal on a worker thread, hands the result to the renderer and reports the
// outcome in one status text that every view shows. Every operation ends in `finish`, which releases
// a held pause. `update` never blocks: futures are polled and the worker's progress is copied under
// a mutex held for three words.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <span>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "texture_launcher/launcher_services.hpp"
#include "texture_packs/pack_preparation.hpp"
#include "vorezadi/ui_context.hpp"

namespace dwg::profile {
struct GameProfile;
}

namespace vorezadi {
class Button;
class Element;
class GameOption;
class GameOptionsMenu;
class Label;
class LauncherMenu;
class Modal;
} // namespace vorezadi

namespace dwg::textures {

// The status line of a progress report: "Prepared N textures...", "Checking existing textures: P%"
// or "Verifying completed textures: P%", the percent truncated, 0 for a total of 0, never clamped.
std::string progress_text(const PreparationProgress& progress);

// The pack operations the launcher runs: the real ones of pack_preparation.hpp, or scripted ones in
// tests. `prepare` and `remove` run on the worker thread, `installed` on the present thread.
struct PackOperations {
    std::function<std::filesystem::path(const profile::GameProfile& game, const std::filesystem::path& app_folder)>
        installed;
    std::function<void(const profile::GameProfile& game, std::span<const uint8_t> rom,
                       const std::filesystem::path& app_folder, std::stop_token stop, const ProgressCallback& progress)>
        prepare;
    std::function<void(const std::filesystem::path& app_folder)> remove;

    static PackOperations real();
};

class Launcher {
public:
    enum class Action : uint32_t { None = 0, Install = 1, Remove = 2 };
    enum class Result : uint32_t { None = 0, Succeeded = 1, Cancelled = 2, Failed = 3 };

    // Main thread, before the UI exists. `game` is the profile of the first supported game (the
    // pack's identity); it and `services` must outlive the launcher. Registers `init` as the
    // launcher menu's builder and `update` as the UI's per-frame callback.
    Launcher(std::filesystem::path app_folder, const profile::GameProfile& game, LauncherServices& services,
             PackOperations pack = PackOperations::real());
    // Main thread, after the UI stopped: stops and joins the worker, releases a held pause and
    // unregisters both UI callbacks.
    ~Launcher();
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    // Builds the whole launcher menu for the first supported game, with the launcher context open:
    // "Load ROM"/"Start Game", "Controls", "Settings", "Mods", the texture entry, "Exit" and the
    // status line. std::logic_error (vorezadi::no_supported_game_message) when no game is supported.
    void init(vorezadi::LauncherMenu* menu);
    // Builds the texture button and status line into the Graphics page's footer, each time the page
    // is built, with the settings context open.
    void init_graphics(vorezadi::ContextId context, vorezadi::Element* parent);
    // Present thread, once per UI frame.
    void update();

    // What the views read and record (present thread).
    void request(Action requested) { requested_action = requested; }
    void cancel();
    const std::string& status() const { return status_text; }
    bool is_busy() const { return busy; }
    bool is_installed() const { return installed; }
    bool is_pack_present() const { return pack_present; }
    bool is_pause_held() const { return pause_held; }
    bool has_renderer_change() const { return renderer_future.valid(); }
    bool views_need_refresh() const { return views_dirty; }
    Action running_action() const { return action; }
    // The progress dialog; null until the first operation in the UI.
    vorezadi::Modal* progress_dialog() const { return progress_modal; }

private:
    void begin(Action requested);
    void start_operation();
    void start_worker(Action operation);
    void finish(Result result);
    void refresh();
    void run_worker(std::stop_token own, Action operation, std::filesystem::path rom_path);
    void report_progress(const PreparationProgress& report);

    // The views (launcher_views.cpp), on the present thread. Each opens the UI context it works in
    // and closes it again, one at a time: a thread may have one context open.
    void choose();
    void confirm_removal();
    void open_progress();
    void build_progress();
    void close_progress();
    void refresh_views();
    void refresh_launcher();
    void refresh_graphics(vorezadi::Button& action_button, vorezadi::Label& status_label);
    std::string action_title() const;

    const std::filesystem::path app_folder; // read by the worker
    const profile::GameProfile& game;       // read by the worker
    LauncherServices& services;
    const PackOperations pack; // called by the worker and the present thread; never changed

    // View elements, owned by their UI contexts; null while a view does not exist.
    vorezadi::GameOptionsMenu* options_menu = nullptr;
    vorezadi::GameOption* texture_entry = nullptr;
    vorezadi::GameOption* exit_entry = nullptr;
    vorezadi::Label* launcher_status = nullptr;
    // The Graphics page's button and label, by their ids in the settings context: the page goes
    // whenever another settings tab is shown, so they are looked up before each use and forgotten
    // once gone (no_resource: no page built yet, or it is gone).
    vorezadi::ContextId graphics_context = vorezadi::no_context;
    vorezadi::ResourceId graphics_action = vorezadi::no_resource;
    vorezadi::ResourceId graphics_status = vorezadi::no_resource;
    vorezadi::Modal* progress_modal = nullptr;
    vorezadi::Label* progress_title = nullptr;
    vorezadi::Label* progress_status = nullptr;
    vorezadi::Button* cancel_button = nullptr;

    // Present thread only.
    bool installed = false;
    bool pack_present = false;
    bool busy = false;
    bool views_dirty = false;
    bool cancel_requested = false;
    bool pause_held = false;
    Action requested_action = Action::None;
    Action action = Action::None;
    PreparationProgress shown_progress;

    PreparationProgress progress; // guarded by progress_mutex
    std::mutex progress_mutex;
    // Stored once by the worker at its end (release, after error_text); loaded by update (acquire).
    std::atomic<Result> worker_result{Result::None};
    // Written by the worker before it publishes Failed, else by the present thread.
    std::string error_text;
    std::string status_text;
    std::future<bool> renderer_future;
    std::future<void> pause_future;
    std::jthread worker;
};

} // namespace dwg::textures
