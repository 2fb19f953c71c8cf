#include "save_states/links/audio_activity_link.hpp"
#include "save_states/links/lent.hpp"
#include "save_states/links/sidecar_links.hpp"

#include <lent/lent.hpp>

// The save states' linked/lend/lend_null over the shared storage, one instantiation per interface.
namespace dwg::state {

LENT_FORWARDERS

LENT_INSTANTIATE(EnhancementsSidecarLink)
LENT_INSTANTIATE(ModernizationSidecarLink)
LENT_INSTANTIATE(AudioActivityLink)

} // namespace dwg::state
