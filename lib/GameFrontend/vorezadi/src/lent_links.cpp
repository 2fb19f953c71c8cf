#include "vorezadi/links/lent.hpp"
#include "vorezadi/links/mods_ui_link.hpp"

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

} // namespace vorezadi
