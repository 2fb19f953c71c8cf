#include "local_aot/prepare_hook.hpp"

#include "dazaredovir/renderer_operations.hpp"
#include "dazaredovir/vi.hpp"
#include "local_aot/module_loader.hpp"
#include "local_aot/start_services.hpp"
#include "recomp/cartridge.hpp"
#include "recomp/start_phases.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <thread>

namespace dwg::local_aot {

namespace {

using std::chrono::steady_clock;

constexpr const char* kStartHeader = "Starting the game";
// How long a phase runs before the prompt says what the start is doing.
constexpr std::chrono::seconds kQuietPhase{1};

// What an exception says; one that says nothing of its own is named as such.
std::string reason_of(const std::exception& error) {
    const std::string what = error.what();
    return what.empty() || what == "std::exception" ? "an error without a message" : what;
}

// A failed or abandoned start: its line on stderr, the start's phases dropped, and the prompt the
// launcher shows once it is back.
void report_start_failure(const std::string& header, const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    recomp::start_phases::abandon();
    Services& ui = ui_services();
    ui.queue_ui_action([&ui, header, text] { ui.open_info_prompt(header, text, "OK", [] {}, ButtonStyle::Danger); });
}

// The start's prompt while a phase waits: shown once the phase has run kQuietPhase, its text
// refreshed with the seconds elapsed, a Cancel button that asks the waiting phase to give up.
class StartPrompt {
public:
    explicit StartPrompt(Services& ui) : ui_(ui) {}
    ~StartPrompt() {
        closed_->store(true);
        try {
            ui_.queue_ui_action([ui = &ui_, generation = generation_] {
                if (const uint64_t shown = generation->exchange(0); shown != 0) ui->close_prompt(shown);
            });
        } catch (const std::exception& error) {
            std::fprintf(stderr, "Cannot close the start's prompt: %s\n", error.what());
        }
    }
    StartPrompt(const StartPrompt&) = delete;
    StartPrompt& operator=(const StartPrompt&) = delete;

    // Shows `what` with the phase's seconds once the phase has run long enough; once a second.
    void show(const std::string& what, steady_clock::duration elapsed) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
        if (seconds < kQuietPhase || seconds.count() == shown_seconds_) return;
        shown_seconds_ = seconds.count();
        const std::string body = what + "\n" + std::to_string(seconds.count()) + " seconds elapsed.";
        if (!opened_) {
            opened_ = true;
            ui_.queue_ui_action([ui = &ui_, body, closed = closed_, cancel = cancelled_, generation = generation_] {
                if (closed->load()) return;
                ui->open_info_prompt(kStartHeader, body, "Cancel", [cancel] { cancel->store(true); },
                                     ButtonStyle::Secondary);
                generation->store(ui->get_prompt_generation());
            });
            return;
        }
        ui_.queue_ui_action([ui = &ui_, body, closed = closed_, generation = generation_] {
            if (!closed->load()) ui->update_prompt_text(body, generation->load());
        });
    }
    bool cancelled() const { return cancelled_->load(); }

private:
    Services& ui_;
    // Each queued action holds its own copies, so they outlive the prompt object.
    std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);    // set here
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false); // set by the UI
    std::shared_ptr<std::atomic<uint64_t>> generation_ = std::make_shared<std::atomic<uint64_t>>(0); // by the UI
    // The game-start thread's own.
    bool opened_ = false;
    long long shown_seconds_ = -1;
};

enum class Wait { ready, cancelled, quitting };

// Waits on the game-start thread until the renderer's drawing pipelines exist: the game's first
// display list would otherwise wait for them inside the renderer, with nothing on the screen.
Wait wait_for_pipelines() {
    if (!dazaredovir::renderer::pipelines_pending()) return Wait::ready;
    Services& ui = ui_services();
    StartPrompt prompt(ui);
    const steady_clock::time_point started = steady_clock::now();
    while (dazaredovir::renderer::pipelines_pending()) {
        if (ui.shutdown_token().stop_requested()) return Wait::quitting;
        if (prompt.cancelled()) return Wait::cancelled;
        prompt.show("Preparing the renderer's drawing pipelines. A first start on this computer takes longest.",
                    steady_clock::now() - started);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Wait::ready;
}

} // namespace

void install_effect_shader(dazaredovir::renderer::RendererContext& context, void*) {
    context.install_cpu_framebuffer_shader({loaded.effect_spirv, loaded.effect_spirv_size},
                                           {loaded.effect_dxil, loaded.effect_dxil_size});
}

bool prepare_and_install_shader(PrepareRom prepare_rom) {
    recomp::start_phases::begin("module");
    if (!prepare_rom(recomp::get_rom())) {
        // The preparation has told the user why.
        recomp::start_phases::abandon();
        return false;
    }
    recomp::start_phases::begin("pipelines");
    switch (wait_for_pipelines()) {
    case Wait::ready:
        break;
    case Wait::cancelled:
        report_start_failure("Game start cancelled",
                             "The game start was cancelled while the renderer prepared its drawing pipelines.");
        return false;
    case Wait::quitting:
        recomp::start_phases::abandon();
        return false;
    }
    recomp::start_phases::begin("effect_shader");
    try {
        // The renderer may be changed only while the VI thread cannot submit a frame; the screen keeps
        // showing its last picture meanwhile.
        dazaredovir::state::VideoPause pause(true);
        dazaredovir::state::run_renderer_operation(install_effect_shader, nullptr);
    } catch (const std::exception& error) {
        if (ui_services().shutdown_token().stop_requested()) {
            // Nobody is left to read a prompt.
            std::fprintf(stderr, "Game start stopped (start phase effect_shader): the program is quitting\n");
            std::fflush(stderr);
            recomp::start_phases::abandon();
            return false;
        }
        report_start_failure("Native shader setup failed", "Cannot prepare native framebuffer rendering: " +
                                                               reason_of(error) + " (start phase effect_shader)");
        return false;
    }
    return true;
}

} // namespace dwg::local_aot
