#include "local_aot/progress.hpp"

#include <cstdio>
#include <exception>

namespace dwg::local_aot {

namespace {

constexpr const char* kPromptHeader = "Preparing native game code";
constexpr const char* kPromptBody =
    "Preparing your validated ROM locally. This one-time step can take several minutes. No download is needed.";
constexpr const char* kCancellingHeader = "Cancelling native code setup";
constexpr const char* kCancellingBody =
    "Stopping the compiler and removing temporary files. The launcher will return when cleanup finishes.";

} // namespace

Progress::Progress(Services& services, Clock clock)
    : services_(services),
      clock_(clock ? std::move(clock) : Clock(&std::chrono::steady_clock::now)),
      cancel_requested(std::make_shared<std::atomic<bool>>(false)),
      closed(std::make_shared<std::atomic<bool>>(false)),
      prompt_generation(std::make_shared<std::atomic<uint64_t>>(0)),
      started(clock_()) {
    Services* ui = &services_;
    // The Cancel button may be pressed long after this Progress is gone; it holds only the flags.
    auto on_cancel = [ui, cancel = cancel_requested, closed = closed, generation = prompt_generation] {
        generation->exchange(0); // the pressed prompt is gone
        if (closed->load()) {
            return;
        }
        cancel->exchange(true);
        ui->open_notification(kCancellingHeader, kCancellingBody);
        generation->exchange(ui->get_prompt_generation());
    };
    services_.queue_ui_action([ui, closed = closed, generation = prompt_generation, on_cancel] {
        if (closed->load()) {
            return;
        }
        ui->open_info_prompt(kPromptHeader, kPromptBody, "Cancel", on_cancel, ButtonStyle::Secondary);
        generation->exchange(ui->get_prompt_generation());
    });
}

Progress::~Progress() {
    closed->exchange(true);
    Services* ui = &services_;
    try {
        services_.queue_ui_action([ui, generation = prompt_generation] {
            uint64_t shown = generation->exchange(0);
            if (shown != 0) {
                ui->close_prompt(shown);
            }
        });
    } catch (const std::exception& e) {
        // A destructor cannot report; say why the prompt may stay on screen.
        std::fprintf(stderr, "Local AOT: cannot close the progress prompt: %s\n", e.what());
        std::fflush(stderr);
    }
}

void Progress::report(std::string stage_text, uint32_t completed_items, uint32_t total_items, bool check_stop) {
    stage = std::move(stage_text);
    completed = completed_items;
    total = total_items;
    pulse(true, check_stop);
    std::fprintf(stderr, "DWG_LOCAL_AOT stage=%s completed=%u total=%u\n", stage.c_str(), completed, total);
    std::fflush(stderr);
}

void Progress::pulse(bool immediate, bool check_stop) {
    if (check_stop) {
        check();
    }
    auto now = clock_();
    if (!immediate && now - last_pulse <= std::chrono::nanoseconds(999'999'999)) {
        return;
    }
    last_pulse = now;
    std::string text = stage;
    if (total != 0) {
        text.append(": ").append(std::to_string(completed)).append(" / ").append(std::to_string(total));
    }
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - started).count();
    text.append("\n").append(std::to_string(seconds));
    text.append(" seconds elapsed. First setup runs offline; later launches reuse the native module.");
    Services* ui = &services_;
    services_.queue_ui_action(
        [ui, text = std::move(text), cancel = cancel_requested, closed = closed, generation = prompt_generation] {
            if (cancel->load() || closed->load()) {
                return;
            }
            ui->update_prompt_text(text, generation->load());
        });
}

void Progress::check() const {
    if (cancel_requested->load() || services_.shutdown_token().stop_requested()) {
        throw Cancelled();
    }
}

} // namespace dwg::local_aot
