#include "builtin_modules.hpp"

#include "uikit/controls.hpp"
#include "uikit/engine.hpp"
#include "uikit/style.hpp"
#include "input/inline_handlers.hpp"

namespace uikit::detail {

void install_builtin_modules(Engine& engine) {
    style_module(engine);
    install_input_module(engine);
    install_controls_module(engine);
}

} // namespace uikit::detail
