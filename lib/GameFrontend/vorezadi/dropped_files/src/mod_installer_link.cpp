#include "vorezadi/links/lent_definitions.hpp"
#include "vorezadi/links/mod_installer_link.hpp"

// The drop flow's link to the mod installer, kept with the flow that calls it.
namespace vorezadi {

LENT_INSTANTIATE(ModInstallerLink)

} // namespace vorezadi
