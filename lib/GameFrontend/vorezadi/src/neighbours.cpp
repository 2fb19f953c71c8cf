#include "vorezadi/neighbours.hpp"

namespace vorezadi::neighbours {

namespace {

// Installed during start-up, before any UI thread reads them.
SettingsUi settings;
ModsUi mods;

} // namespace

SettingsUi& settings_ui() { return settings; }

ModsUi& mods_ui() { return mods; }

void install(SettingsUi replacement) { settings = std::move(replacement); }

void install(ModsUi replacement) { mods = std::move(replacement); }

} // namespace vorezadi::neighbours

namespace vorezadi {

void queue_ui_callback(ResourceId element, const Event& event, const UICallback& callback) {
    neighbours::mods_ui().queue_ui_callback(element, event, callback);
}

} // namespace vorezadi
