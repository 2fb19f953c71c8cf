#pragma once

#include "app_shell/links/lent.hpp"

#include <lent/lent.hpp>

// The shell's linked/lend/lend_null over the shared storage, instantiated once per interface in
// lent_links.cpp.
namespace dwg::app {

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

} // namespace dwg::app

// The three functions of one interface, instantiated where the program's storage lives.
#define DWG_APP_LENT_LINK(Interface)                        \
    template Interface& linked<Interface>();                \
    template void lend<Interface>(Interface&);              \
    template void lend_null<Interface>();
