#pragma once

#include "local_aot/services.hpp"

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

// A UI and host for the local build's tests. Queued actions wait until the test, acting as the UI
// thread, drains them; prompts live in memory with generations as the real prompt system gives
// them; `events` records what the UI did, in order.
namespace dwg::local_aot::test {

class FakeServices : public Services {
public:
    struct Prompt {
        uint64_t generation = 0;
        std::string header;
        std::string body;
        std::string button; // empty for a notification
        ButtonStyle style = ButtonStyle::Secondary;
        std::function<void()> on_press;
    };

    // Build side.
    void queue_ui_action(std::function<void()> action) override;
    std::stop_token shutdown_token() override { return shutdown_.get_token(); }

    // UI side (run only from drained actions or the test acting as the UI thread).
    void open_info_prompt(const std::string& header, const std::string& body, const std::string& button,
                          std::function<void()> on_press, ButtonStyle style) override;
    void open_notification(const std::string& header, const std::string& body) override;
    uint64_t get_prompt_generation() override;
    void update_prompt_text(const std::string& body, uint64_t generation) override;
    void close_prompt(uint64_t generation) override;

    // Test controls.
    // Runs every queued action in order on the calling thread; returns how many ran.
    size_t drain();
    // Presses the shown prompt's button: the prompt goes away and its callback runs. False when
    // no prompt with a button is shown.
    bool press_button();
    std::optional<Prompt> shown();
    std::vector<std::string> events();
    size_t queued();
    void request_shutdown() { shutdown_.request_stop(); }
    // Called on the queuing thread after every queued action (no lock held).
    void set_on_queued(std::function<void()> hook) { on_queued_ = std::move(hook); }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;  // guarded by mutex_
    std::optional<Prompt> shown_;               // guarded by mutex_
    uint64_t next_generation_ = 0;              // guarded by mutex_
    std::vector<std::string> events_;           // guarded by mutex_
    std::function<void()> on_queued_;           // set before the build starts
    std::stop_source shutdown_;
};

} // namespace dwg::local_aot::test
