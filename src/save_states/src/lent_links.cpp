#include "save_states/links/lent.hpp"
#include "save_states/links/sidecar_links.hpp"

#include <lent/lent.hpp>

// The save states' linked/lend/lend_null over the shared storage, one instantiation per interface.
namespace dwg::state {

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

template EnhancementsSidecarLink& linked<EnhancementsSidecarLink>();
template void lend<EnhancementsSidecarLink>(EnhancementsSidecarLink&);
template void lend_null<EnhancementsSidecarLink>();
template ModernizationSidecarLink& linked<ModernizationSidecarLink>();
template void lend<ModernizationSidecarLink>(ModernizationSidecarLink&);
template void lend_null<ModernizationSidecarLink>();

} // namespace dwg::state
