#include "vorezadi/links/general_options_link.hpp"
#include "vorezadi/links/graphics_settings_link.hpp"
#include "vorezadi/links/lent_definitions.hpp"
#include "vorezadi/links/mods_ui_link.hpp"
#include "vorezadi/links/settings_modal_link.hpp"
#include "vorezadi/links/settings_tabs_link.hpp"
#include "vorezadi/links/sound_options_link.hpp"

// The core's links, one instantiation per interface.
namespace vorezadi {

LENT_INSTANTIATE(ModsUiLink)
LENT_INSTANTIATE(SettingsModalLink)
LENT_INSTANTIATE(GeneralOptionsLink)
LENT_INSTANTIATE(SoundOptionsLink)
LENT_INSTANTIATE(GraphicsSettingsLink)
LENT_INSTANTIATE(SettingsTabsLink)

} // namespace vorezadi
