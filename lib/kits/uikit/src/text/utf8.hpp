#pragma once

// UTF-8 decoding that never fails (each invalid sequence becomes U+FFFD) and encoding.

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

} // namespace uikit::detail
