#include "vorezadi/links/general_options_link.hpp"
#include "vorezadi/links/graphics_settings_link.hpp"
#include "vorezadi/links/lent_definitions.hpp"
#include "vorezadi/links/mods_ui_link.hpp"
#include "vorezadi/links/settings_modal_link.hpp"
#include "vorezadi/links/settings_tabs_link.hpp"
#include "vorezadi/links/sound_options_link.hpp"

// The core's links, one instantiation per interface.
namespace vorezadi {

VOREZADI_LENT_LINK(ModsUiLink)
VOREZADI_LENT_LINK(SettingsModalLink)
VOREZADI_LENT_LINK(GeneralOptionsLink)
VOREZADI_LENT_LINK(SoundOptionsLink)
VOREZADI_LENT_LINK(GraphicsSettingsLink)
VOREZADI_LENT_LINK(SettingsTabsLink)

} // namespace vorezadi
