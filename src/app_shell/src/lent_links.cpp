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

LENT_INSTANTIATE(AimControlsLink)
LENT_INSTANTIATE(CameraSettingsLink)
LENT_INSTANTIATE(EnhancedViewLink)
LENT_INSTANTIATE(InputPromptsLink)
LENT_INSTANTIATE(ModernActionsLink)
LENT_INSTANTIATE(ModernizationLink)
LENT_INSTANTIATE(NativeHudLink)
LENT_INSTANTIATE(SaveStatesLink)
LENT_INSTANTIATE(SoundTabLink)
LENT_INSTANTIATE(TextureLauncherLink)

} // namespace dwg::app
