#pragma once

// The settings UI as the rest of the program reaches it: the UI core's settings slots filled with
// the program registry's functions, for the application to install at start-up.

#include "vorezadi/neighbours.hpp"

namespace vorezadi::config {

class ConfigRegistry;

// Every slot the settings UI serves, on `registry` (the program's by default), which must outlive
// the slots. The input layer's questions about options the general tab does not offer answer as
// the layer expects of a missing option (the has-questions false, gyro 0).
neighbours::SettingsUi settings_slots(ConfigRegistry& registry);
neighbours::SettingsUi settings_slots();

} // namespace vorezadi::config
