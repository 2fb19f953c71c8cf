#pragma once

#include <atomic>

// The implementation lent for an interface, or the interface's own `Interface::Null`. The pointer
// and the null are constant-initialised, so a call made before any lend, even during static
// initialisation, reaches the null. Lending publishes with release, readers take with acquire, so
// any thread may ask at any time. A library keeps its own linked/lend/lend_null declarations and
// instantiates these in one file, so its users never see the storage.
namespace lent {

template <typename Interface>
struct Slot {
    static inline typename Interface::Null null{};
    static inline std::atomic<Interface*> current{&null};
};

template <typename Interface>
Interface& linked() {
    return *Slot<Interface>::current.load(std::memory_order_acquire);
}

template <typename Interface>
void lend(Interface& link) {
    Slot<Interface>::current.store(&link, std::memory_order_release);
}

template <typename Interface>
void lend_null() {
    Slot<Interface>::current.store(&Slot<Interface>::null, std::memory_order_release);
}

} // namespace lent

// A library's own linked/lend/lend_null, forwarding to the storage above; written inside the
// library's namespace, in the one header its instantiating files include.
#define LENT_FORWARDERS                                     \
    template <typename Interface>                           \
    Interface& linked() {                                   \
        return ::lent::linked<Interface>();                 \
    }                                                       \
    template <typename Interface>                           \
    void lend(Interface& link) {                            \
        ::lent::lend(link);                                 \
    }                                                       \
    template <typename Interface>                           \
    void lend_null() {                                      \
        ::lent::lend_null<Interface>();                     \
    }

// The three functions of one interface, instantiated in the library's namespace where its storage
// lives.
#define LENT_INSTANTIATE(Interface)                         \
    template Interface& linked<Interface>();                \
    template void lend<Interface>(Interface&);              \
    template void lend_null<Interface>();
