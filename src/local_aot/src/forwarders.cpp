#include "local_aot/forwarders.hpp"

#include <cstdio>
#include <cstdlib>

extern "C" void dwg_local_aot_forwarder_unloaded() {
    std::abort();
}

namespace dwg::local_aot {

void unknown_guest_function(const char* name, const char* profile) {
    std::fprintf(stderr, "Guest function %s has no index: game profile '%s' does not carry the function list\n",
                 name, profile);
    std::fflush(stderr);
    std::abort();
}

} // namespace dwg::local_aot
