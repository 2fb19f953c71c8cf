#include "uikit/markup.hpp"

#include "text_util.hpp"

#include <cstdint>
#include <optional>

namespace uikit {
namespace {

using detail::is_space;
using detail::lower;


bool is_name_start(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || u >= 0x80;
}

bool is_name_char(char c) {
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

void append_utf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

class Parser {
public:
    explicit Parser(std::string_view markup) : s_(markup) {}

    MarkupFragment run() {
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == '<') {
                read_markup();
            } else if (c == '&') {
                if (pending_.empty()) {
                    pending_line_ = line_;
                    pending_column_ = column_at(pos_);
                }
                read_reference(pending_);
            } else {
                const std::size_t end = s_.find_first_of("<&", pos_);
                const std::size_t stop = end == std::string_view::npos ? s_.size() : end;
                add_text(s_.substr(pos_, stop - pos_));
                advance_to(stop);
            }
        }
        flush_text();
        for (const Open& open : stack_) {
            if (open.node != nullptr) {
                report(open.line, open.column, "unclosed tag '" + open.name + "'");
            }
        }
        stack_.clear();
        return std::move(out_);
    }

private:
    struct Open {
        MarkupNode* node; // null for an element cut for depth
        std::string name;
        int line;
        int column;
    };

    // ---- Positions ----
    int column_at(std::size_t position) const { return static_cast<int>(position - line_start_) + 1; }

    void advance_to(std::size_t position) {
        for (; pos_ < position; ++pos_) {
            if (s_[pos_] == '\n') {
                ++line_;
                line_start_ = pos_ + 1;
            }
        }
    }

    bool starts_with(std::string_view prefix) const { return s_.substr(pos_, prefix.size()) == prefix; }

    void report(int line, int column, std::string message) {
        out_.diagnostics.push_back({line, column, std::move(message)});
    }
    void report_here(std::string message) { report(line_, column_at(pos_), std::move(message)); }

    // ---- Building ----
    std::vector<MarkupNode>& current_children() {
        return stack_.empty() ? out_.nodes : stack_.back().node->children;
    }
    bool in_cut_element() const { return !stack_.empty() && stack_.back().node == nullptr; }

    void add_text(std::string_view text) {
        if (text.empty() || in_cut_element()) {
            return;
        }
        if (pending_.empty()) {
            pending_line_ = line_;
            pending_column_ = column_at(pos_);
        }
        pending_ += text;
    }

    void flush_text() {
        if (pending_.empty()) {
            return;
        }
        if (!in_cut_element()) {
            std::vector<MarkupNode>& children = current_children();
            // Text on both sides of a dropped comment is one run.
            if (!children.empty() && children.back().kind == MarkupNode::Kind::text) {
                children.back().text += pending_;
            } else {
                MarkupNode node;
                node.kind = MarkupNode::Kind::text;
                node.text = std::move(pending_);
                node.line = pending_line_;
                node.column = pending_column_;
                children.push_back(std::move(node));
            }
        }
        pending_.clear();
    }

    // ---- Markup ----
    void read_markup() {
        if (starts_with("<!--")) {
            skip_past("-->", 4, "unclosed comment");
        } else if (starts_with("<![CDATA[")) {
            const std::size_t start = pos_ + 9;
            const std::size_t end = s_.find("]]>", start);
            if (end == std::string_view::npos) {
                report_here("unclosed CDATA section");
                advance_to(start);
                add_text(s_.substr(start));
                advance_to(s_.size());
            } else {
                advance_to(start);
                add_text(s_.substr(start, end - start));
                advance_to(end + 3);
            }
        } else if (starts_with("<!")) {
            skip_past(">", 2, "unclosed declaration");
        } else if (starts_with("<?")) {
            skip_past("?>", 2, "unclosed processing instruction");
        } else if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '/' && pos_ + 2 < s_.size() && is_name_start(s_[pos_ + 2])) {
            read_end_tag();
        } else if (pos_ + 1 < s_.size() && is_name_start(s_[pos_ + 1])) {
            read_start_tag();
        } else {
            report_here("bare '<' taken as text");
            add_text("<");
            advance_to(pos_ + 1);
        }
    }

    // Skips a construct that is dropped; an unterminated one swallows the rest.
    void skip_past(std::string_view terminator, std::size_t opener, const char* unclosed) {
        const std::size_t end = s_.find(terminator, pos_ + opener);
        if (end == std::string_view::npos) {
            report_here(unclosed);
            advance_to(s_.size());
        } else {
            advance_to(end + terminator.size());
        }
    }

    std::string read_name() {
        std::string name;
        while (pos_ < s_.size() && is_name_char(s_[pos_])) {
            name += lower(s_[pos_]);
            ++pos_; // names hold no line feeds
        }
        return name;
    }

    void skip_spaces() {
        std::size_t p = pos_;
        while (p < s_.size() && is_space(s_[p])) {
            ++p;
        }
        advance_to(p);
    }

    void read_start_tag() {
        const int line = line_;
        const int column = column_at(pos_);
        advance_to(pos_ + 1);
        const std::string name = read_name();
        MarkupNode node;
        node.kind = MarkupNode::Kind::element;
        node.name = name;
        node.line = line;
        node.column = column;
        bool self_closed = false;
        while (true) {
            skip_spaces();
            if (pos_ >= s_.size()) {
                report(line, column, "unterminated tag '" + name + "'");
                break;
            }
            const char c = s_[pos_];
            if (c == '>') {
                advance_to(pos_ + 1);
                break;
            }
            if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '>') {
                self_closed = true;
                advance_to(pos_ + 2);
                break;
            }
            if (c == '<') {
                // A tag left open: end it here and read the `<` as the next markup.
                report(line, column, "unterminated tag '" + name + "'");
                break;
            }
            if (is_name_start(c)) {
                read_attribute(node);
                continue;
            }
            report_here(std::string("unexpected character '") + c + "' in tag '" + name + "'");
            advance_to(pos_ + 1);
        }
        flush_text();
        open_element(std::move(node), self_closed);
    }

    void read_attribute(MarkupNode& node) {
        const int line = line_;
        const int column = column_at(pos_);
        const std::string name = read_name();
        std::string value;
        skip_spaces();
        if (pos_ < s_.size() && s_[pos_] == '=') {
            advance_to(pos_ + 1);
            skip_spaces();
            value = read_attribute_value();
        }
        if (!node.attributes.emplace(name, std::move(value)).second) {
            report(line, column, "repeated attribute '" + name + "' ignored");
        }
    }

    std::string read_attribute_value() {
        std::string value;
        if (pos_ >= s_.size()) {
            report_here("missing attribute value");
            return value;
        }
        const char quote = s_[pos_];
        if (quote == '"' || quote == '\'') {
            const int line = line_;
            const int column = column_at(pos_);
            advance_to(pos_ + 1);
            while (pos_ < s_.size() && s_[pos_] != quote) {
                if (s_[pos_] == '&') {
                    read_reference(value);
                } else {
                    // Attribute-value normalisation: white space characters become spaces.
                    value += is_space(s_[pos_]) ? ' ' : s_[pos_];
                    advance_to(pos_ + 1);
                }
            }
            if (pos_ >= s_.size()) {
                report(line, column, "unclosed attribute value");
            } else {
                advance_to(pos_ + 1);
            }
            return value;
        }
        if (s_[pos_] == '>' || (s_[pos_] == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '>')) {
            report_here("missing attribute value");
            return value;
        }
        report_here("unquoted attribute value");
        while (pos_ < s_.size() && !is_space(s_[pos_]) && s_[pos_] != '>' && s_[pos_] != '<' &&
               !(s_[pos_] == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '>')) {
            if (s_[pos_] == '&') {
                read_reference(value);
            } else {
                value += s_[pos_];
                advance_to(pos_ + 1);
            }
        }
        return value;
    }

    void open_element(MarkupNode node, bool self_closed) {
        const bool cut = static_cast<int>(stack_.size()) >= max_markup_depth || in_cut_element();
        if (cut) {
            if (!depth_reported_) {
                depth_reported_ = true;
                report(node.line, node.column,
                       "elements nested deeper than " + std::to_string(max_markup_depth) + " are dropped");
            }
            if (!self_closed) {
                stack_.push_back({nullptr, node.name, node.line, node.column});
            }
            return;
        }
        std::vector<MarkupNode>& siblings = current_children();
        siblings.push_back(std::move(node));
        MarkupNode* placed = &siblings.back();
        if (self_closed) {
            return;
        }
        stack_.push_back({placed, placed->name, placed->line, placed->column});
        if (placed->name == "style" || placed->name == "script") {
            read_raw_text(placed->name);
        }
    }

    // The content of a raw-text element, up to its end tag (any letter case).
    void read_raw_text(const std::string& name) {
        std::size_t end = pos_;
        while (true) {
            end = s_.find("</", end);
            if (end == std::string_view::npos) {
                break;
            }
            std::size_t p = end + 2;
            std::size_t k = 0;
            while (k < name.size() && p < s_.size() && lower(s_[p]) == name[k]) {
                ++p;
                ++k;
            }
            if (k == name.size() && (p >= s_.size() || !is_name_char(s_[p]))) {
                break;
            }
            end += 2;
        }
        const std::size_t stop = end == std::string_view::npos ? s_.size() : end;
        add_text(s_.substr(pos_, stop - pos_));
        advance_to(stop);
    }

    void read_end_tag() {
        const int line = line_;
        const int column = column_at(pos_);
        advance_to(pos_ + 2);
        const std::string name = read_name();
        skip_spaces();
        if (pos_ < s_.size() && s_[pos_] == '>') {
            advance_to(pos_ + 1);
        } else {
            report(line, column, "malformed end tag '" + name + "'");
            // Resume at the next tag boundary.
            const std::size_t next = s_.find_first_of("<>", pos_);
            if (next == std::string_view::npos) {
                advance_to(s_.size());
            } else {
                advance_to(s_[next] == '>' ? next + 1 : next);
            }
        }
        flush_text();
        std::size_t match = stack_.size();
        while (match > 0 && stack_[match - 1].name != name) {
            --match;
        }
        if (match == 0) {
            report(line, column, "stray end tag '" + name + "' ignored");
            return;
        }
        for (std::size_t i = stack_.size(); i > match; --i) {
            const Open& open = stack_[i - 1];
            if (open.node != nullptr) {
                report(open.line, open.column, "unclosed tag '" + open.name + "'");
            }
        }
        stack_.resize(match - 1);
    }

    // A character reference at `&`; decoded into `out`, or the `&` kept as text with a diagnostic.
    void read_reference(std::string& out) {
        const int line = line_;
        const int column = column_at(pos_);
        std::size_t p = pos_ + 1;
        if (p < s_.size() && s_[p] == '#') {
            ++p;
            const bool hex = p < s_.size() && (s_[p] == 'x' || s_[p] == 'X');
            if (hex) {
                ++p;
            }
            uint64_t code = 0;
            std::size_t digits = 0;
            while (p < s_.size()) {
                const char c = s_[p];
                int value = -1;
                if (c >= '0' && c <= '9') {
                    value = c - '0';
                } else if (hex && c >= 'a' && c <= 'f') {
                    value = c - 'a' + 10;
                } else if (hex && c >= 'A' && c <= 'F') {
                    value = c - 'A' + 10;
                }
                if (value < 0) {
                    break;
                }
                code = code * (hex ? 16 : 10) + static_cast<uint64_t>(value);
                if (code > 0x10FFFF) {
                    code = 0x110000; // stays out of range whatever follows
                }
                ++digits;
                ++p;
            }
            const bool valid = digits > 0 && p < s_.size() && s_[p] == ';' && code != 0 && code <= 0x10FFFF &&
                               !(code >= 0xD800 && code <= 0xDFFF);
            if (valid) {
                append_utf8(out, static_cast<uint32_t>(code));
                advance_to(p + 1);
                return;
            }
            report(line, column, "invalid character reference kept as text");
            out += '&';
            advance_to(pos_ + 1);
            return;
        }
        std::size_t q = p;
        while (q < s_.size() && q - p < 32 && ((s_[q] >= 'a' && s_[q] <= 'z') || (s_[q] >= 'A' && s_[q] <= 'Z') ||
                                               (s_[q] >= '0' && s_[q] <= '9'))) {
            ++q;
        }
        if (q > p && q < s_.size() && s_[q] == ';') {
            const std::string_view name = s_.substr(p, q - p);
            static constexpr std::pair<std::string_view, char> named[] = {
                {"quot", '"'}, {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"apos", '\''}};
            for (const auto& [entity, character] : named) {
                if (name == entity) {
                    out += character;
                    advance_to(q + 1);
                    return;
                }
            }
            report(line, column, "unknown entity '&" + std::string(name) + ";' kept as text");
        } else {
            report(line, column, "bare '&' taken as text");
        }
        out += '&';
        advance_to(pos_ + 1);
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    int line_ = 1;
    std::size_t line_start_ = 0;

    MarkupFragment out_;
    std::vector<Open> stack_;
    std::string pending_;
    int pending_line_ = 0;
    int pending_column_ = 0;
    bool depth_reported_ = false;
};

} // namespace

MarkupFragment parse_markup(std::string_view markup) {
    return Parser(markup).run();
}

namespace {

std::string escape_markup(std::string_view text, bool attribute) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        // In values, written as references, so that reading does not turn them into spaces.
        case '\t': out += attribute ? "&#9;" : "\t"; break;
        case '\n': out += attribute ? "&#10;" : "\n"; break;
        case '\r': out += attribute ? "&#13;" : "\r"; break;
        case '\f': out += attribute ? "&#12;" : "\f"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

std::string escape_markup_text(std::string_view text) {
    return escape_markup(text, false);
}

std::string escape_markup_attribute(std::string_view value) {
    return escape_markup(value, true);
}

} // namespace uikit
