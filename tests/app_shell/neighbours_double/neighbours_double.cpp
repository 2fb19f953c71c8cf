#include "neighbours_double.hpp"

#include "app_shell/neighbours.hpp"

#include <sstream>
#include <utility>

namespace dwg::test {

namespace {

template <typename... Values>
std::string entry(const char* name, const Values&... values) {
    std::ostringstream text;
    text << name;
    ((text << ' ' << values), ...);
    return text.str();
}

} // namespace

void NeighboursDouble::install() {
    namespace slots = dwg::app::neighbours;
    slots::Enhancements enhancements;
    enhancements.modern_controls_enabled = [this] {
        log.push_back("enhancements.modern_controls_enabled");
        return modern_controls;
    };
    enhancements.sample_aim = [this](int player, float sx, float sy, float mx, float my) {
        log.push_back(entry("enhancements.sample_aim", player, sx, sy, mx, my));
    };
    enhancements.sample_direct_actions = [this](int player, bool jump, bool crouch) {
        log.push_back(entry("enhancements.sample_direct_actions", player, jump, crouch));
    };
    enhancements.clear_mouse_aim = [this] { log.push_back("enhancements.clear_mouse_aim"); };
    slots::install(std::move(enhancements));

    slots::Modernization modernization;
    modernization.sample_weapon_actions = [this](std::uint16_t mask) {
        log.push_back(entry("modernization.sample_weapon_actions", mask));
    };
    modernization.sample_actions = [this](bool sprint, bool quick_switch) {
        log.push_back(entry("modernization.sample_actions", sprint, quick_switch));
    };
    slots::install(std::move(modernization));

    slots::InputPrompts prompts;
    prompts.refresh_bindings = [this](bool connected) { log.push_back(entry("input_prompts.refresh_bindings", connected)); };
    slots::install(std::move(prompts));
}

void NeighboursDouble::uninstall() {
    dwg::app::neighbours::install(dwg::app::neighbours::Enhancements{});
    dwg::app::neighbours::install(dwg::app::neighbours::Modernization{});
    dwg::app::neighbours::install(dwg::app::neighbours::InputPrompts{});
}

std::vector<std::string> NeighboursDouble::take() { return std::exchange(log, {}); }

} // namespace dwg::test
