#include "app_shell/neighbours.hpp"

#include "native_hud/effects_capture.hpp"

namespace dwg::app::neighbours {

NativeHud native_hud_slots() {
    NativeHud slots;
    slots.install_framebuffer_effects = [] { dwg::framebuffer_effects::install_capture(); };
    return slots;
}

} // namespace dwg::app::neighbours
