#pragma once

// The calls of the UI interface that are built, by name, for the registration.

#include "recomp.h"

#include <span>
#include <string_view>

namespace vorezadi::mod_api {

struct BuiltExport {
    std::string_view name;
    recomp_func_t* function;
};

// The 70 style setters.
std::span<const BuiltExport> style_setter_exports();

} // namespace vorezadi::mod_api
