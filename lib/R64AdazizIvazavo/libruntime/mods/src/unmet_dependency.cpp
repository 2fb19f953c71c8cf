#include "recomp/mods.hpp"
#include "recomp/mods/mod_code_handle.hpp"

#include <dazaredovir/error_handling.hpp>

#include <cstdio>
#include <string>

namespace recomp::mods {

void unmet_dependency_handler(uint8_t*, recomp_context*, uint64_t arg) {
    const size_t mod_index = static_cast<uint32_t>(arg);
    const size_t import_index = static_cast<uint32_t>(arg >> 32);
    const std::string mod_name = get_mod_display_name(mod_index);
    const auto [dependency_id, function_name] = get_mod_import_info(mod_index, import_index);
    const std::string message = "Fatal error in mod \"" + mod_name + "\": Called function \"" + function_name +
                                "\" in unmet optional dependency \"" + dependency_id + "\".\n";
    dazaredovir::error_handling::message_box(message.c_str());
    std::fflush(stdout); // the quick exit does not flush
    // A fixed place, so that reports of this fault read the same from every build.
    dazaredovir::error_handling::quick_exit("lib/R64AdazizIvazavo/libruntime/src/mods", 2670,
                                            "unmet_dependency_handler", 1);
}

} // namespace recomp::mods
