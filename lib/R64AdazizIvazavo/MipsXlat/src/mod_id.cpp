#include "MipsXlat/mod_id.hpp"

namespace MipsXlat {

namespace {

// ASCII only: a locale must not widen what counts as a letter.
bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

bool validate_mod_id(std::string_view id) {
    if (id.empty()) {
        return false;
    }
    if (id == "." || id == "*") {
        return true;
    }
    if (!is_ascii_letter(id.front()) && id.front() != '_') {
        return false;
    }
    for (char c : id.substr(1)) {
        if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '_') {
            return false;
        }
    }
    return true;
}

} // namespace MipsXlat
