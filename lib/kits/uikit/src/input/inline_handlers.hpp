#pragma once

namespace uikit {
class Engine;
}

namespace uikit::detail {

// Installs the module that turns inline handler attributes into listeners.
void install_input_module(Engine& engine);

} // namespace uikit::detail
