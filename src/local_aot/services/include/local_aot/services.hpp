#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

// What the local build needs from the rest of the program: the UI's action queue and prompts, and
// the host's shutdown token. The build thread never touches the UI itself; it queues actions that
// the UI runs in order on its own thread. The program installs the real UI and console OS layer
// behind this; tests install a double that keeps prompts in memory.
namespace dwg::local_aot {

// Colour scheme of a prompt button, numbered as the UI numbers them.
enum class ButtonStyle : uint32_t {
    Secondary = 1,
    Danger = 5,
};

class Services {
public:
    virtual ~Services() = default;

    // Appends an action to the UI queue; callable from any thread. Throws std::runtime_error
    // "Cannot queue UI action" when the queue cannot grow.
    virtual void queue_ui_action(std::function<void()> action) = 0;

    // The rest run on the UI thread only (inside queued actions).
    // Replaces any shown prompt and shows this one, with one button running `on_press`.
    virtual void open_info_prompt(const std::string& header, const std::string& body, const std::string& button,
                                  std::function<void()> on_press, ButtonStyle style) = 0;
    // Replaces any shown prompt by one without buttons.
    virtual void open_notification(const std::string& header, const std::string& body) = 0;
    // The generation of the prompt shown now, 0 when none; every opened prompt gets a new one.
    virtual uint64_t get_prompt_generation() = 0;
    // Replaces the shown prompt's body only when `generation` is still the shown prompt's.
    virtual void update_prompt_text(const std::string& body, uint64_t generation) = 0;
    // Closes the shown prompt when `generation` is 0 or the shown prompt's.
    virtual void close_prompt(uint64_t generation) = 0;

    // A stop is requested once the program has begun to quit. Any thread.
    virtual std::stop_token shutdown_token() = 0;
};

} // namespace dwg::local_aot
