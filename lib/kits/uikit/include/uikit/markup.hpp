#pragma once

// The markup reader: an XML-like syntax with the leniencies documents need. Tag and attribute
// names are case-insensitive (kept lower-case); an attribute without a value is present and empty
// (`<recomp-color primary>`); text takes the five named references (&quot; &amp; &lt; &gt; &apos;)
// and numeric ones; comments, declarations and processing instructions are dropped; CDATA is text;
// `style` and `script` hold raw text up to their end tag. Text keeps its bytes as written (a
// carriage return stays one); in attribute values white space characters become spaces.
//
// Faults never stop the reading: each is reported once with its line and column, and everything
// else is kept. Unclosed elements close at the end, stray end tags are dropped, a bare `<` or `&`
// or an unknown reference stays as text, unquoted values are read up to a space or `>`, and
// elements nested deeper than `max_markup_depth` are cut with their content. Bytes that are not
// valid UTF-8 pass through unchanged.

#include "uikit/types.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace uikit {

inline constexpr int max_markup_depth = 256;

struct MarkupNode {
    enum class Kind : uint8_t { element, text };
    Kind kind = Kind::element;
    std::string name;       // element: the lower-case tag
    Attributes attributes;  // element
    std::string text;       // text: decoded, adjacent runs merged
    std::vector<MarkupNode> children;
    int line = 0;
    int column = 0;
};

struct MarkupDiagnostic {
    int line = 0;
    int column = 0;
    std::string message;
};

struct MarkupFragment {
    std::vector<MarkupNode> nodes;
    std::vector<MarkupDiagnostic> diagnostics;
};

MarkupFragment parse_markup(std::string_view markup);

// Escapes for writing markup back: text gets &amp; &lt; &gt;; attribute values also &quot; and
// references for the white space characters that reading would turn into spaces.
std::string escape_markup_text(std::string_view text);
std::string escape_markup_attribute(std::string_view value);

} // namespace uikit
