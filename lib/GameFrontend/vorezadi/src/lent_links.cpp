#include "vorezadi/links/general_options_link.hpp"
#include "vorezadi/links/graphics_settings_link.hpp"
#include "vorezadi/links/lent.hpp"
#include "vorezadi/links/mods_ui_link.hpp"
#include "vorezadi/links/settings_modal_link.hpp"
#include "vorezadi/links/settings_tabs_link.hpp"
#include "vorezadi/links/sound_options_link.hpp"

#include <lent/lent.hpp>

// The library's linked/lend/lend_null over the shared storage, one instantiation per interface.
namespace vorezadi {

template <typename Interface>
Interface& linked() {
    return ::lent::linked<Interface>();
}

template <typename Interface>
void lend(Interface& link) {
    ::lent::lend(link);
}

template <typename Interface>
void lend_null() {
    ::lent::lend_null<Interface>();
}

template ModsUiLink& linked<ModsUiLink>();
template void lend<ModsUiLink>(ModsUiLink&);
template void lend_null<ModsUiLink>();

template SettingsModalLink& linked<SettingsModalLink>();
template void lend<SettingsModalLink>(SettingsModalLink&);
template void lend_null<SettingsModalLink>();

template GeneralOptionsLink& linked<GeneralOptionsLink>();
template void lend<GeneralOptionsLink>(GeneralOptionsLink&);
template void lend_null<GeneralOptionsLink>();

template SoundOptionsLink& linked<SoundOptionsLink>();
template void lend<SoundOptionsLink>(SoundOptionsLink&);
template void lend_null<SoundOptionsLink>();

template GraphicsSettingsLink& linked<GraphicsSettingsLink>();
template void lend<GraphicsSettingsLink>(GraphicsSettingsLink&);
template void lend_null<GraphicsSettingsLink>();

template SettingsTabsLink& linked<SettingsTabsLink>();
template void lend<SettingsTabsLink>(SettingsTabsLink&);
template void lend_null<SettingsTabsLink>();

} // namespace vorezadi
