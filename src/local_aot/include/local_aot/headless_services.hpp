#pragma once

#include "local_aot/services.hpp"

#include <stop_token>

// The UI services of a run without a window (the self-checks): actions run at once on the queuing
// thread, prompts are printed on standard error, and no stop is ever requested.
namespace dwg::local_aot {

class HeadlessServices final : public Services {
public:
    void queue_ui_action(std::function<void()> action) override;
    void open_info_prompt(const std::string& header, const std::string& body, const std::string& button,
                          std::function<void()> on_press, ButtonStyle style) override;
    void open_notification(const std::string& header, const std::string& body) override;
    uint64_t get_prompt_generation() override;
    void update_prompt_text(const std::string& body, uint64_t generation) override;
    void close_prompt(uint64_t generation) override;
    std::stop_token shutdown_token() override;

private:
    uint64_t shown_ = 0;      // the prompt shown now; only the queuing thread touches it
    uint64_t generation_ = 0; // the last generation handed out
    std::stop_source stop_;
};

} // namespace dwg::local_aot
