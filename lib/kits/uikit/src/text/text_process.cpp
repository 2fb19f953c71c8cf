// White-space processing and case transforms, before shaping.

#include "uikit/text.hpp"

#include "utf8.hpp"

#include <locale.h>
#include <wctype.h>

namespace uikit {

namespace {

bool is_collapsible_space(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Case mapping is Unicode's simple one, from the C library's built-in UTF-8 locale; the process
// locale (classic, set by the application) is never consulted or changed. Without that locale
// only ASCII maps.
locale_t case_locale() {
    static const locale_t held = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return held;
}

char32_t to_upper(char32_t c) {
    if (const locale_t l = case_locale(); l != static_cast<locale_t>(0)) {
        return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), l));
    }
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

char32_t to_lower(char32_t c) {
    if (const locale_t l = case_locale(); l != static_cast<locale_t>(0)) {
        return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), l));
    }
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

bool is_letter(char32_t c) {
    if (const locale_t l = case_locale(); l != static_cast<locale_t>(0)) {
        return iswalpha_l(static_cast<wint_t>(c), l) != 0;
    }
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char32_t to_title(char32_t c) {
    if (const locale_t l = case_locale(); l != static_cast<locale_t>(0)) {
        static const wctrans_t title = wctrans_l("totitle", l);
        if (title != 0) {
            return static_cast<char32_t>(towctrans_l(static_cast<wint_t>(c), title, l));
        }
    }
    return to_upper(c);
}

// A word goes on through letters, digits, apostrophes and underscores; any other character ends
// it (so "well-known" and "x.y" hold two words each, "don't" and "3rd" one).
bool continues_word(char32_t previous) {
    if (previous == '\'' || previous == 0x2019 || previous == '_') {
        return true;
    }
    if (const locale_t l = case_locale(); l != static_cast<locale_t>(0)) {
        return iswalnum_l(static_cast<wint_t>(previous), l) != 0;
    }
    return (previous >= '0' && previous <= '9') || is_letter(previous);
}

} // namespace

std::string process_white_space(std::string_view text, WhiteSpace mode, bool after_space) {
    const std::vector<detail::CodePoint> points = detail::decode_utf8(text);
    std::string out;
    out.reserve(text.size());
    if (mode == WhiteSpace::pre || mode == WhiteSpace::pre_wrap) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            const char32_t c = points[i].value;
            if (c == '\r') {
                // CR LF and a lone CR are one line feed.
                if (i + 1 < points.size() && points[i + 1].value == '\n') {
                    continue;
                }
                out.push_back('\n');
                continue;
            }
            detail::append_utf8(out, c);
        }
        return out;
    }
    const bool keep_line_feeds = mode == WhiteSpace::pre_line;
    bool pending_space = false;
    bool at_start = true;
    bool last_was_space = after_space;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const char32_t c = points[i].value;
        if (keep_line_feeds && (c == '\n' || (c == '\r' && !(i + 1 < points.size() && points[i + 1].value == '\n')))) {
            // Spaces around a kept line feed go.
            pending_space = false;
            out.push_back('\n');
            last_was_space = true;
            at_start = false;
            continue;
        }
        if (is_collapsible_space(c)) {
            pending_space = true;
            continue;
        }
        if (pending_space && !(at_start && last_was_space) && !(keep_line_feeds && !out.empty() && out.back() == '\n')) {
            out.push_back(' ');
        }
        pending_space = false;
        at_start = false;
        last_was_space = false;
        detail::append_utf8(out, c);
    }
    if (pending_space && !(at_start && last_was_space) && !(keep_line_feeds && !out.empty() && out.back() == '\n')) {
        out.push_back(' ');
    }
    return out;
}

std::string transform_text(std::string_view text, TextTransform transform) {
    if (transform == TextTransform::none) {
        return std::string(text);
    }
    const std::vector<detail::CodePoint> points = detail::decode_utf8(text);
    std::string out;
    out.reserve(text.size());
    char32_t previous = ' ';
    for (const detail::CodePoint& p : points) {
        char32_t c = p.value;
        switch (transform) {
        case TextTransform::uppercase: c = to_upper(c); break;
        case TextTransform::lowercase: c = to_lower(c); break;
        case TextTransform::capitalize:
            if (!continues_word(previous) && is_letter(c)) {
                c = to_title(c);
            }
            break;
        case TextTransform::none: break;
        }
        previous = p.value;
        detail::append_utf8(out, c);
    }
    return out;
}

} // namespace uikit
