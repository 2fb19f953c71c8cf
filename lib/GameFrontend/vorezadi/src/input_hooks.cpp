#include "vorezadi/input_hooks.hpp"

#include "vorezadi/ui_context.hpp"
#include "vorezadi/ui_events.hpp"

namespace vorezadi {

bool InputHooks::is_context_capturing_input() { return vorezadi::is_context_capturing_input(); }

void InputHooks::queue_event(const SDL_Event& event) { vorezadi::queue_event(event); }

} // namespace vorezadi
