#include "vorezadi/links/lent_definitions.hpp"
#include "vorezadi/links/mods_ui_link.hpp"

// The core's links, one instantiation per interface.
namespace vorezadi {

VOREZADI_LENT_LINK(ModsUiLink)

} // namespace vorezadi
