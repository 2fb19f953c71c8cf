#include "text_output.hpp"

#include <charconv>
#include <system_error>

namespace RE64::ProfilerDetail {

void appendJsonEscape(std::string& out, std::string_view text) {
    static constexpr char hexDigits[] = "0123456789abcdef";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case 0x08: out += "\\b"; break;
        case 0x09: out += "\\t"; break;
        case 0x0A: out += "\\n"; break;
        case 0x0C: out += "\\f"; break;
        case 0x0D: out += "\\r"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hexDigits[byte >> 4];
                out += hexDigits[byte & 0xF];
            } else {
                out += c;
            }
        }
    }
}

std::string jsonEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendJsonEscape(out, text);
    return out;
}

void appendTraceInteger(std::string& out, uint64_t value) {
    char digits[20];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof(digits), value);
    out.append(digits, written.ptr);
}

std::string traceInteger(uint64_t value) {
    std::string text;
    appendTraceInteger(text, value);
    return text;
}

void appendFixed(std::string& out, double value, int decimals) {
    // to_chars never consults the locale, unlike printf, whose decimal point follows LC_NUMERIC.
    char text[400];
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, decimals);
    if (written.ec == std::errc()) {
        out.append(text, written.ptr);
    }
}

void ensureParentDirectory(const std::filesystem::path& path) {
    const std::filesystem::path parent = path.parent_path();
    if (!parent.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(parent, ignored);
    }
}

} // namespace RE64::ProfilerDetail

namespace RE64 {

bool validUTF8(std::string_view bytes, bool allowNul) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    const auto continuation = [](unsigned char c) { return c >= 0x80 && c <= 0xBF; };
    while (p < end) {
        const unsigned char lead = *p;
        if (lead < 0x80) {
            if (lead == 0 && !allowNul) {
                return false;
            }
            p++;
            continue;
        }
        // The first continuation byte's range depends on the lead: it rules out overlong forms,
        // surrogates and values above U+10FFFF.
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead == 0xE0) {
            length = 3, low = 0xA0;
        } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
            length = 3;
        } else if (lead == 0xED) {
            length = 3, high = 0x9F;
        } else if (lead == 0xF0) {
            length = 4, low = 0x90;
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            length = 4;
        } else if (lead == 0xF4) {
            length = 4, high = 0x8F;
        } else {
            return false;
        }
        if (size_t(end - p) < length || p[1] < low || p[1] > high) {
            return false;
        }
        for (size_t i = 2; i < length; i++) {
            if (!continuation(p[i])) {
                return false;
            }
        }
        p += length;
    }
    return true;
}

bool validEventName(std::string_view name) {
    return !name.empty() && name.size() < kNameBytes && validUTF8(name, false);
}

} // namespace RE64
