#pragma once

#include "local_aot/services.hpp"

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

// A UI double that runs every queued action at once on the queuing thread and keeps what was shown.
namespace cart_test {

struct ShownPrompt {
    std::string header;
    std::string body;
    std::string button;
    dwg::local_aot::ButtonStyle style{};
    uint64_t generation = 0;
};

class SyncServices : public dwg::local_aot::Services {
public:
    // Runs whenever a prompt's text changes, with the new text; tests press Cancel or stop from here.
    std::function<void(const std::string&)> on_text;

    void queue_ui_action(std::function<void()> action) override { action(); }
    void open_info_prompt(const std::string& header, const std::string& body, const std::string& button,
                          std::function<void()> on_press, dwg::local_aot::ButtonStyle style) override {
        shown = ++generation;
        prompts.push_back({header, body, button, style, shown});
        press = std::move(on_press);
    }
    void open_notification(const std::string& header, const std::string& body) override {
        shown = ++generation;
        prompts.push_back({header, body, "", {}, shown});
        press = nullptr;
    }
    uint64_t get_prompt_generation() override { return shown; }
    void update_prompt_text(const std::string& body, uint64_t which) override {
        if (which == 0 || which != shown) return;
        texts.push_back(body);
        if (on_text) on_text(body);
    }
    void close_prompt(uint64_t which) override {
        if (which == 0 || which == shown) {
            shown = 0;
            press = nullptr;
            ++closed;
        }
    }
    std::stop_token shutdown_token() override { return stop.get_token(); }

    // Presses the shown prompt's button.
    void press_button() {
        auto action = press;
        if (action) action();
    }

    std::vector<ShownPrompt> prompts;
    std::vector<std::string> texts;
    int closed = 0;
    uint64_t shown = 0;
    std::stop_source stop;

private:
    uint64_t generation = 0;
    std::function<void()> press;
};

} // namespace cart_test
