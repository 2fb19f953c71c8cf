#include "vorezadi/links/lent.hpp"
#include "vorezadi/links/mods_ui_link.hpp"

#include <atomic>

// The storage behind linked/lend/lend_null, one slot per interface. The pointer and the null are
// constant-initialised, so a call made before any lend, even during static initialisation, reaches
// the null.
namespace vorezadi {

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

template ModsUiLink& linked<ModsUiLink>();
template void lend<ModsUiLink>(ModsUiLink&);
template void lend_null<ModsUiLink>();

} // namespace vorezadi
