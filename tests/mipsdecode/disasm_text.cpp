#include "disasm_text.hpp"

#include <cctype>
#include <cstdlib>
#include <map>

namespace mipsdecode_test {
namespace {

const std::map<std::string, int, std::less<>>& gpr_numbers() {
    static const std::map<std::string, int, std::less<>> names = [] {
        const char* abi[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                               "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                               "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};
        std::map<std::string, int, std::less<>> m;
        for (int i = 0; i < 32; ++i) {
            m[abi[i]] = i;
        }
        m["s8"] = 30;
        return m;
    }();
    return names;
}

std::string trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
        s.remove_suffix(1);
    }
    return std::string(s);
}

bool parse_number(const std::string& s, long long& value) {
    if (s.empty()) {
        return false;
    }
    const char* begin = s.c_str();
    char* end = nullptr;
    const bool negative = begin[0] == '-';
    const char* digits = negative ? begin + 1 : begin;
    if (!std::isdigit(static_cast<unsigned char>(digits[0]))) {
        return false;
    }
    const unsigned long long magnitude = std::strtoull(digits, &end, 0);
    if (*end != '\0') {
        return false;
    }
    value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return true;
}

std::string register_text(const std::string& s) {
    std::string name = s[0] == '$' ? s.substr(1) : s;
    if (auto it = gpr_numbers().find(name); it != gpr_numbers().end()) {
        return "$" + std::to_string(it->second);
    }
    long long n = 0;
    if (parse_number(name, n)) {
        return "$" + std::to_string(n);
    }
    return "$" + name; // $f2, $fcc1
}

std::string operand_text(std::string op) {
    for (auto& c : op) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (op.empty()) {
        return op;
    }
    if (const auto open = op.find('('); open != std::string::npos && op.back() == ')') {
        const std::string outer = operand_text(op.substr(0, open));
        const std::string inner = op.substr(open + 1, op.size() - open - 2);
        return outer + "(" + register_text(inner) + ")";
    }
    long long value = 0;
    if (parse_number(op, value)) {
        return std::to_string(value);
    }
    if (op[0] == '$' || gpr_numbers().count(op) != 0 || (op[0] == 'f' && op.size() > 1 && std::isdigit(op[1]))) {
        return register_text(op);
    }
    return op;
}

} // namespace

std::string DisasmText::str() const {
    std::string s = mnemonic;
    for (size_t i = 0; i < operands.size(); ++i) {
        s += i == 0 ? " " : ", ";
        s += operands[i];
    }
    return s;
}

DisasmText normalize(std::string_view text) {
    const std::string line = trim(text);
    DisasmText result;
    size_t split = 0;
    while (split < line.size() && !std::isspace(static_cast<unsigned char>(line[split]))) {
        ++split;
    }
    result.mnemonic = line.substr(0, split);
    for (auto& c : result.mnemonic) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::string rest = trim(std::string_view(line).substr(split));
    size_t start = 0;
    while (!rest.empty() && start <= rest.size()) {
        size_t comma = rest.find(',', start);
        if (comma == std::string::npos) {
            comma = rest.size();
        }
        result.operands.push_back(operand_text(trim(std::string_view(rest).substr(start, comma - start))));
        start = comma + 1;
    }
    return result;
}

} // namespace mipsdecode_test
