#pragma once

#include "vorezadi/ui_context.hpp"
#include "vorezadi/ui_state.hpp"

namespace vorezadi::config {

// The modal's context open on this thread for the scope, under the UI state's lock: the modal's
// operations focus and show, which touch the engine that the frame drives. A context the caller had
// open is set aside first (a thread with a context open must not wait for that lock) and opened
// again afterwards, also when the scope ends by an exception; whatever the modal's callbacks left
// open is closed first.
class ModalScope {
public:
    explicit ModalScope(ContextId modal) { modal.open(); }
    ~ModalScope() { try_close_current_context(); }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    // Made in this order and released in the reverse: aside, locked, then the modal opened.
    OpenContextSetAside aside_;
    UiStateLock lock_;
};

} // namespace vorezadi::config
