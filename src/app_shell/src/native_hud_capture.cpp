#include "app_shell/links/native_hud_link.hpp"

#include "native_hud/effects_capture.hpp"

namespace dwg::app {

void NativeHudCapture::install_framebuffer_effects() { framebuffer_effects::install_capture(); }

} // namespace dwg::app
