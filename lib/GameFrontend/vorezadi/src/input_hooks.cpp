#include "vorezadi/input_hooks.hpp"

#include "vorezadi/ui_context.hpp"

namespace vorezadi {

bool InputHooks::is_context_capturing_input() { return vorezadi::is_context_capturing_input(); }

} // namespace vorezadi
