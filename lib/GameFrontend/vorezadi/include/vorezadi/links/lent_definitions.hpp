#pragma once

#include "vorezadi/links/lent.hpp"

#include <lent/lent.hpp>

// The library's linked/lend/lend_null over the shared storage. Included only by the files that
// instantiate a link (the core's and the drop flow's), so that every instantiation comes from this
// one definition and users never see the storage.
namespace vorezadi {

LENT_FORWARDERS

} // namespace vorezadi
