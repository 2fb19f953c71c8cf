#pragma once

// The generated files. Each writer returns the whole file text; main writes it.

#include "import_list.hpp"

#include "game_profile/game_profile.hpp"

#include <string>
#include <vector>

namespace dwg::glue_gen {

// Module side: the hook declarations every module and host provider compile against.
std::string host_imports_header(const std::vector<Import>& imports);
// Module side: the import glue, one trampoline per import plus dwg_aot_host and the count.
std::string import_glue(const std::vector<Import>& imports);
// Host side: dwg::local_aot::callbacks and its names.
std::string host_table(const std::vector<Import>& imports);
// Host side: a definition for every import whose provider is not built yet.
std::string host_stubs(const std::vector<Import>& imports);

// Host side: the forwarder family of a game profile, one forwarder per guest function, each named
// with the profile's prefix (forwarder_prefix), and the table of its host-called forwarders; the
// header declares them. Families of several profiles link into one program.
std::string forwarders(const profile::GameProfile& profile);
std::string forwarders_header(const profile::GameProfile& profile);
// "dwg_fwd_<profile id>_"; std::runtime_error for an id that is not a C identifier.
std::string forwarder_prefix(std::string_view profile_id);
// Module side: the guest function table as DWG_GUEST_FUNCTION(name) lines.
std::string guest_function_list(const profile::GameProfile& profile);

} // namespace dwg::glue_gen
