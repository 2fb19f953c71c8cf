#pragma once

#include "vorezadi/links/lent.hpp"

#include <lent/lent.hpp>

// The library's linked/lend/lend_null over the shared storage. Included only by the files that
// instantiate a link (the core's and the drop flow's), so that every instantiation comes from this
// one definition and users never see the storage.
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

} // namespace vorezadi

// The three functions of one interface, instantiated where the library's storage lives.
#define VOREZADI_LENT_LINK(Interface)                       \
    template Interface& linked<Interface>();                \
    template void lend<Interface>(Interface&);              \
    template void lend_null<Interface>();
