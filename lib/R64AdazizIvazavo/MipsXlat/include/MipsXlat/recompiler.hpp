#pragma once

// Translation of one function of a Context through a Generator: decoding, branch labels, the
// function analysis and its jump tables, delay slots, calls and relocations. Messages go to
// standard error (errors, "[Warn]") and standard output ("[Info]", tail calls); nothing throws
// except allocation.

#include "MipsXlat/context.hpp"
#include "MipsXlat/generator.hpp"

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace MipsXlat {

enum class JalResolution {
    NotFound = 0,
    Found = 1,        // with a function index
    CreateStatic = 2, // no function starts there, but the target lies in the section
    Ambiguous = 3,    // resolve through the run-time lookup
    InternalError = 4,
};

// How a call from code in `section_index` to `target` is reached.
JalResolution resolve_jal(const Context& context, uint64_t section_index, uint32_t target,
                          uint64_t& matched_function_index);

// "ctx->r" for registers 1..31, empty for $zero (the constant).
std::string ctx_gpr_prefix(int reg);

// Translates function `function_index` through `generator`; true when the whole function was
// translated. `static_funcs_out` holds one vector per section index, receiving the addresses of
// static functions that calls create; `tag_reference_relocs` marks relocated immediates that name
// reference symbols.
bool recompile_function_custom(Generator& generator, const Context& context, uint64_t function_index,
                               std::ostream& output_file, std::span<std::vector<uint32_t>> static_funcs_out,
                               bool tag_reference_relocs);

} // namespace MipsXlat
