#include "lent_links.hpp"

#include "app_shell/links/native_hud_link.hpp"

namespace dwg::app {

DWG_APP_LENT_LINK(NativeHudLink)

} // namespace dwg::app
