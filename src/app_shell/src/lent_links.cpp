#include "lent_links.hpp"

#include "app_shell/links/input_prompts_link.hpp"
#include "app_shell/links/native_hud_link.hpp"
#include "app_shell/links/sound_tab_link.hpp"

namespace dwg::app {

DWG_APP_LENT_LINK(InputPromptsLink)
DWG_APP_LENT_LINK(NativeHudLink)
DWG_APP_LENT_LINK(SoundTabLink)

} // namespace dwg::app
