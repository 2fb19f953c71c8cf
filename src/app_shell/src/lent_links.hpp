#pragma once

#include "app_shell/links/lent.hpp"

#include <atomic>

// The storage behind linked/lend/lend_null, instantiated once per interface in lent_links.cpp. The
// pointer and the null are constant-initialised, so a call made before any lend, even during static
// initialisation, reaches the null. Lending publishes with release, callers read with acquire.
namespace dwg::app {

namespace lent_storage {

template <typename Interface>
struct Slot {
    static inline typename Interface::Null null{};
    static inline std::atomic<Interface*> current{&null};
};

} // namespace lent_storage

template <typename Interface>
Interface& linked() {
    return *lent_storage::Slot<Interface>::current.load(std::memory_order_acquire);
}

template <typename Interface>
void lend(Interface& link) {
    lent_storage::Slot<Interface>::current.store(&link, std::memory_order_release);
}

template <typename Interface>
void lend_null() {
    lent_storage::Slot<Interface>::current.store(&lent_storage::Slot<Interface>::null, std::memory_order_release);
}

} // namespace dwg::app

// The three functions of one interface, instantiated where the program's storage lives.
#define DWG_APP_LENT_LINK(Interface)                        \
    template Interface& linked<Interface>();                \
    template void lend<Interface>(Interface&);              \
    template void lend_null<Interface>();
