#pragma once
// Vector unit words (COP2 operations and moves, LWC2 and SWC2 forms) to statements over the
// operations of libruntime/rsp_vu_impl.hpp.
#include <cstdint>
#include <optional>
#include <string>

namespace rspxlat {

// The statement for a vector unit word (possibly empty, for the no-operations); nullopt for a word
// that is not one the vector unit runs.
std::optional<std::string> vector_statement(uint32_t word);

} // namespace rspxlat
