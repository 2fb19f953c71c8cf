#pragma once

// UTF-8 decoding that never fails (each invalid sequence becomes U+FFFD) and encoding.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace uikit::detail {

inline constexpr char32_t replacement_character = 0xFFFD;

struct CodePoint {
    char32_t value;
    uint32_t offset; // of its first byte in the decoded text
};

// Decodes the character at `pos` and moves `pos` past it (past one byte for an invalid sequence).
char32_t decode_utf8(std::string_view text, std::size_t& pos);
std::vector<CodePoint> decode_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t c);

// Character boundaries of UTF-8 text, by its bytes: the start of the character before `at`, the
// start of the next one, and `at` moved back to the start of the character it falls in.
inline std::size_t previous_boundary(std::string_view text, std::size_t at) {
    at = std::min(at, text.size());
    if (at == 0) {
        return 0;
    }
    --at;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
        --at;
    }
    return at;
}

inline std::size_t next_boundary(std::string_view text, std::size_t at) {
    if (at >= text.size()) {
        return text.size();
    }
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
        ++at;
    }
    return at;
}

inline std::size_t snap_to_boundary(std::string_view text, std::size_t at) {
    at = std::min(at, text.size());
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
        --at;
    }
    return at;
}

} // namespace uikit::detail
