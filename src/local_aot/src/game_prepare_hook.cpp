// Kept apart from the shader installation: only a program that runs the real preparation links the
// module build and a forwarder family.
#include "local_aot/prepare.hpp"
#include "local_aot/prepare_hook.hpp"

namespace dwg::local_aot {

bool prepare() {
    return prepare_and_install_shader(static_cast<PrepareRom>(&prepare));
}

} // namespace dwg::local_aot
