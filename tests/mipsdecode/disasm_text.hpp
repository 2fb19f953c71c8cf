#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Brings the text of different disassemblers to one form for comparison: lower case, one mnemonic
// and a list of operands in which registers are numbered ("$29", "$f2", "$fcc1"), numbers are
// decimal and "offset(base)" keeps its shape.
namespace mipsdecode_test {

struct DisasmText {
    std::string mnemonic;
    std::vector<std::string> operands;

    std::string str() const;
    friend bool operator==(const DisasmText&, const DisasmText&) = default;
};

inline void PrintTo(const DisasmText& text, std::ostream* os) { *os << text.str(); }

DisasmText normalize(std::string_view text);

} // namespace mipsdecode_test
