#pragma once

// The UI core's state calls served by the installed UI state.

#include "vorezadi/ui_state_calls.hpp"

namespace vorezadi::detail {

UiStateCalls shown_context_calls();

} // namespace vorezadi::detail
