#pragma once

#include "app_shell/links/lent.hpp"

#include <lent/lent.hpp>

// The shell's linked/lend/lend_null over the shared storage, instantiated once per interface in
// lent_links.cpp.
namespace dwg::app {

LENT_FORWARDERS

} // namespace dwg::app
