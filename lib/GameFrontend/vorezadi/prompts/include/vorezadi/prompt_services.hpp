#pragma once

// The local native-code build's view of the UI and the host, served by the prompt, the UI-action
// queue and the console OS layer's shutdown token. One object serves both the build's preparation
// (PreparationSetup::services) and the game start's services (install_start_services); the
// application installs it and keeps it for the program's life.

#include <local_aot/services.hpp>

namespace vorezadi {

class PromptServices final : public dwg::local_aot::Services {
public:
    // Into the UI-action queue (ui_actions.hpp).
    void queue_ui_action(std::function<void()> action) override;
    // The prompt's operations (prompt.hpp); they work from any thread, the UI's own included.
    // A style other than Secondary (1) and Danger (5) throws std::invalid_argument naming its value.
    void open_info_prompt(const std::string& header, const std::string& body, const std::string& button,
                          std::function<void()> on_press, dwg::local_aot::ButtonStyle style) override;
    void open_notification(const std::string& header, const std::string& body) override;
    uint64_t get_prompt_generation() override;
    void update_prompt_text(const std::string& body, uint64_t generation) override;
    void close_prompt(uint64_t generation) override;
    // Stopped by the console OS layer's quit.
    std::stop_token shutdown_token() override;
};

} // namespace vorezadi
