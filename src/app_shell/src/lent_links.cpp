#include "lent_links.hpp"

#include "app_shell/links/aim_controls_link.hpp"
#include "app_shell/links/camera_settings_link.hpp"
#include "app_shell/links/enhanced_view_link.hpp"
#include "app_shell/links/input_prompts_link.hpp"
#include "app_shell/links/modern_actions_link.hpp"
#include "app_shell/links/modernization_link.hpp"
#include "app_shell/links/native_hud_link.hpp"
#include "app_shell/links/save_states_link.hpp"
#include "app_shell/links/sound_tab_link.hpp"
#include "app_shell/links/texture_launcher_link.hpp"

namespace dwg::app {

DWG_APP_LENT_LINK(AimControlsLink)
DWG_APP_LENT_LINK(CameraSettingsLink)
DWG_APP_LENT_LINK(EnhancedViewLink)
DWG_APP_LENT_LINK(InputPromptsLink)
DWG_APP_LENT_LINK(ModernActionsLink)
DWG_APP_LENT_LINK(ModernizationLink)
DWG_APP_LENT_LINK(NativeHudLink)
DWG_APP_LENT_LINK(SaveStatesLink)
DWG_APP_LENT_LINK(SoundTabLink)
DWG_APP_LENT_LINK(TextureLauncherLink)

} // namespace dwg::app
