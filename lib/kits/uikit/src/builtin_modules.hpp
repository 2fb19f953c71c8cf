#pragma once

namespace uikit {
class Engine;
}

namespace uikit::detail {

// Installs the engine's own parts in their module slots; every engine starts with them.
void install_builtin_modules(Engine& engine);

} // namespace uikit::detail
