#include "vorezadi/prompt_services.hpp"

#include "vorezadi/prompt.hpp"
#include "vorezadi/ui_actions.hpp"

#include "recomp/game_status.hpp"

#include <stdexcept>
#include <string>
#include <utility>

namespace vorezadi {

namespace {

ButtonStyle ui_button_style(dwg::local_aot::ButtonStyle style) {
    switch (style) {
    case dwg::local_aot::ButtonStyle::Secondary: return ButtonStyle::Secondary;
    case dwg::local_aot::ButtonStyle::Danger: return ButtonStyle::Danger;
    }
    throw std::invalid_argument("Unknown prompt button style " + std::to_string(static_cast<uint32_t>(style)));
}

} // namespace

void PromptServices::queue_ui_action(std::function<void()> action) { vorezadi::queue_ui_action(std::move(action)); }

void PromptServices::open_info_prompt(const std::string& header, const std::string& body, const std::string& button,
                                      std::function<void()> on_press, dwg::local_aot::ButtonStyle style) {
    vorezadi::open_info_prompt(header, body, button, std::move(on_press), ui_button_style(style));
}

void PromptServices::open_notification(const std::string& header, const std::string& body) {
    vorezadi::open_notification(header, body);
}

uint64_t PromptServices::get_prompt_generation() { return vorezadi::get_prompt_generation(); }

void PromptServices::update_prompt_text(const std::string& body, uint64_t generation) {
    vorezadi::update_prompt_text(body, generation);
}

void PromptServices::close_prompt(uint64_t generation) { vorezadi::close_prompt(generation); }

std::stop_token PromptServices::shutdown_token() { return dazaredovir::shutdown_token(); }

} // namespace vorezadi
