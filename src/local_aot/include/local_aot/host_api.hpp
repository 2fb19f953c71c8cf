#pragma once

// The host side of the boundary: the host table lent to the game module, the host import table
// it points at, and the float helpers the module calls for the guest's float control register and
// its out-of-range conversions (get_cop1_cs, set_cop1_cs and do_cvt_*, declared in recomp.h).

#include "recomp/rsp.hpp"
#include "local_aot_abi.h"

#include <cstddef>
#include <cstdint>

namespace dwg::local_aot {

// One host function per import name, in strcmp order of the names (generated from the import list).
extern const DwgAotCallback callbacks[];
extern const char* const callback_names[];
extern const std::size_t callback_count;

// The host table: version 2, the record sizes of this build, the import table, the RSP memory and
// tables, the owner of section_addresses and the float helpers. Built once; the same address for
// the whole process.
const DwgAotHost& host_api();

// The definition of a host import whose provider is not part of this build: prints
// "Host import <name> has no provider in this build (<provider>)" and aborts.
[[noreturn]] void missing_host_import(const char* name, const char* provider);

} // namespace dwg::local_aot
