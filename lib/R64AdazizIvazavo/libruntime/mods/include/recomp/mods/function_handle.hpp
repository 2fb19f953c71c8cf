#pragma once

#include "recomp.h"

#include <variant>

namespace recomp::mods {

// A callable piece of guest code: for now only a host function of the guest calling convention.
using FunctionHandle = std::variant<recomp_func_t*>;

inline void call_function_handle(const FunctionHandle& handle, uint8_t* rdram, recomp_context* ctx) {
    std::get<recomp_func_t*>(handle)(rdram, ctx);
}

} // namespace recomp::mods
