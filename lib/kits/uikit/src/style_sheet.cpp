#include "uikit/style_sheet.hpp"

#include "text_util.hpp"

#include "uikit/style.hpp"

namespace uikit {
namespace {

using detail::is_space;
using detail::lowered;
using detail::trim;


bool is_ident_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           u >= 0x80;
}

// Splits at a separator outside parentheses, brackets and quotes.
std::vector<std::string_view> split_top_level(std::string_view s, char separator) {
    std::vector<std::string_view> out;
    int depth = 0;
    char quote = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(' || c == '[') {
            ++depth;
        } else if ((c == ')' || c == ']') && depth > 0) {
            --depth;
        } else if (c == separator && depth == 0) {
            out.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(s.substr(start));
    return out;
}

class SelectorReader {
public:
    explicit SelectorReader(std::string_view text) : s_(text) {}

    // Reads a compound at the position; false when nothing valid is there.
    bool compound(CompoundSelector& out, int& ids, int& classes, int& types) {
        bool any = false;
        if (pos_ < s_.size() && s_[pos_] == '*') {
            ++pos_;
            any = true;
        } else if (pos_ < s_.size() && is_ident_char(s_[pos_])) {
            out.tag = lowered(ident());
            ++types;
            any = true;
        }
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == '#') {
                ++pos_;
                out.id = ident();
                if (out.id.empty()) {
                    return false;
                }
                ++ids;
            } else if (c == '.') {
                ++pos_;
                std::string name = ident();
                if (name.empty()) {
                    return false;
                }
                out.classes.push_back(std::move(name));
                ++classes;
            } else if (c == '[') {
                if (!attribute(out)) {
                    return false;
                }
                ++classes;
            } else if (c == ':') {
                if (!pseudo(out, ids, classes, types)) {
                    return false;
                }
            } else {
                break;
            }
            any = true;
        }
        return any;
    }

    bool complex(ComplexSelector& out) {
        std::vector<CompoundSelector> parts;
        std::vector<ComplexSelector::Combinator> combinators;
        int ids = 0;
        int classes = 0;
        int types = 0;
        skip_spaces();
        while (true) {
            CompoundSelector part;
            if (!compound(part, ids, classes, types)) {
                return false;
            }
            parts.push_back(std::move(part));
            const bool spaced = skip_spaces();
            if (pos_ >= s_.size()) {
                break;
            }
            if (s_[pos_] == '>') {
                ++pos_;
                skip_spaces();
                combinators.push_back(ComplexSelector::Combinator::child);
            } else if (spaced) {
                combinators.push_back(ComplexSelector::Combinator::descendant);
            } else {
                return false;
            }
        }
        // Stored rightmost first.
        out.parts.assign(parts.rbegin(), parts.rend());
        out.combinators.assign(combinators.rbegin(), combinators.rend());
        out.specificity = static_cast<uint32_t>(ids) << 16 | static_cast<uint32_t>(classes) << 8 |
                          static_cast<uint32_t>(types);
        return true;
    }

    bool pseudo_element_seen() const { return pseudo_element_; }

private:
    std::string ident() {
        const std::size_t start = pos_;
        while (pos_ < s_.size() && is_ident_char(s_[pos_])) {
            ++pos_;
        }
        return std::string(s_.substr(start, pos_ - start));
    }

    bool skip_spaces() {
        const std::size_t start = pos_;
        while (pos_ < s_.size() && is_space(s_[pos_])) {
            ++pos_;
        }
        return pos_ != start;
    }

    bool attribute(CompoundSelector& out) {
        ++pos_; // [
        skip_spaces();
        CompoundSelector::AttributeTest test;
        test.name = lowered(ident());
        skip_spaces();
        if (test.name.empty() || pos_ >= s_.size()) {
            return false;
        }
        if (s_[pos_] == '=') {
            ++pos_;
            skip_spaces();
            test.has_value = true;
            if (pos_ < s_.size() && (s_[pos_] == '"' || s_[pos_] == '\'')) {
                const char quote = s_[pos_++];
                const std::size_t end = s_.find(quote, pos_);
                if (end == std::string_view::npos) {
                    return false;
                }
                test.value = std::string(s_.substr(pos_, end - pos_));
                pos_ = end + 1;
            } else {
                test.value = ident();
                if (test.value.empty()) {
                    return false;
                }
            }
            skip_spaces();
        }
        if (pos_ >= s_.size() || s_[pos_] != ']') {
            return false;
        }
        ++pos_;
        out.attributes.push_back(std::move(test));
        return true;
    }

    bool pseudo(CompoundSelector& out, int& ids, int& classes, int& types) {
        ++pos_; // :
        const bool element_form = pos_ < s_.size() && s_[pos_] == ':';
        if (element_form) {
            ++pos_;
        }
        const std::string name = lowered(ident());
        if (name == "before" || name == "after" || element_form) {
            pseudo_element_ = true;
            return false;
        }
        PseudoClass state;
        if (pseudo_class_from_name(name, state)) {
            out.pseudo_classes |= static_cast<uint8_t>(state);
            ++classes;
            return true;
        }
        if (name == "not" && pos_ < s_.size() && s_[pos_] == '(') {
            ++pos_;
            skip_spaces();
            CompoundSelector inner;
            if (!compound(inner, ids, classes, types)) {
                return false;
            }
            skip_spaces();
            if (pos_ >= s_.size() || s_[pos_] != ')') {
                return false;
            }
            ++pos_;
            out.negations.push_back(std::move(inner));
            return true;
        }
        return false;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    bool pseudo_element_ = false;
};

// Comments become spaces of the same length, keeping line feeds, so that lines still count.
std::string without_comments(std::string_view text) {
    std::string out(text);
    std::size_t pos = 0;
    while ((pos = out.find("/*", pos)) != std::string::npos) {
        std::size_t end = out.find("*/", pos + 2);
        end = end == std::string::npos ? out.size() : end + 2;
        for (std::size_t i = pos; i < end; ++i) {
            if (out[i] != '\n') {
                out[i] = ' ';
            }
        }
        pos = end;
    }
    return out;
}

class SheetReader {
public:
    SheetReader(std::string_view text, std::string source, const PropertyRegistry& registry,
                std::vector<Diagnostic>& diagnostics, int first_line)
        : text_(without_comments(text)), source_(std::move(source)), registry_(registry),
          diagnostics_(diagnostics), first_line_(first_line) {}

    StyleSheet run() {
        StyleSheet sheet;
        sheet.source = source_;
        const std::string_view s = text_;
        std::size_t pos = 0;
        while (true) {
            while (pos < s.size() && is_space(s[pos])) {
                ++pos;
            }
            if (pos >= s.size()) {
                break;
            }
            if (s[pos] == '}') {
                report(pos, "unbalanced '}' ignored");
                ++pos;
                continue;
            }
            if (s[pos] == '@') {
                report(pos, "@-rule dropped");
                pos = skip_statement(pos);
                continue;
            }
            const std::size_t open = s.find_first_of("{};", pos);
            if (open == std::string_view::npos) {
                report(pos, "selector without a block dropped");
                break;
            }
            if (s[open] != '{') {
                report(pos, "selector without a block dropped");
                pos = open + 1;
                continue;
            }
            const std::size_t close = matching_brace(open);
            if (close == std::string_view::npos) {
                report(open, "unclosed block; it runs to the end of the sheet");
            }
            const std::size_t body_end = close == std::string_view::npos ? s.size() : close;
            read_rule(pos, s.substr(pos, open - pos), open + 1, s.substr(open + 1, body_end - open - 1), sheet);
            pos = close == std::string_view::npos ? s.size() : close + 1;
        }
        return sheet;
    }

private:
    int line_at(std::size_t position) const {
        int line = first_line_;
        for (std::size_t i = 0; i < position && i < text_.size(); ++i) {
            line += text_[i] == '\n' ? 1 : 0;
        }
        return line;
    }

    void report(std::size_t position, std::string message) {
        diagnostics_.push_back({LogLevel::warning, source_, line_at(position), 0, std::move(message)});
    }

    std::size_t matching_brace(std::size_t open) const {
        int depth = 0;
        for (std::size_t i = open; i < text_.size(); ++i) {
            if (text_[i] == '{') {
                ++depth;
            } else if (text_[i] == '}' && --depth == 0) {
                return i;
            }
        }
        return std::string_view::npos;
    }

    // An @-rule ends at its ';' or with its block.
    std::size_t skip_statement(std::size_t pos) const {
        const std::size_t stop = text_.find_first_of(";{", pos);
        if (stop == std::string::npos) {
            return text_.size();
        }
        if (text_[stop] == ';') {
            return stop + 1;
        }
        const std::size_t close = matching_brace(stop);
        return close == std::string_view::npos ? text_.size() : close + 1;
    }

    void read_rule(std::size_t prelude_at, std::string_view prelude, std::size_t body_at, std::string_view body,
                   StyleSheet& sheet) {
        StyleRule rule;
        rule.source = source_;
        rule.line = line_at(prelude_at);
        bool bad_selector = false;
        for (std::string_view text : split_top_level(prelude, ',')) {
            ComplexSelector selector;
            bool quiet = false;
            if (parse_selector(text, selector, quiet)) {
                rule.selectors.push_back(std::move(selector));
            } else if (!quiet) {
                bad_selector = true;
            }
        }
        if (bad_selector) {
            report(prelude_at, "rule with an unreadable selector '" + std::string(trim(prelude)) + "' dropped");
            return;
        }
        std::size_t offset = 0;
        for (std::string_view declaration : split_top_level(body, ';')) {
            const std::size_t at = body_at + offset;
            offset += declaration.size() + 1;
            const std::string_view trimmed = trim(declaration);
            if (trimmed.empty()) {
                continue;
            }
            const std::size_t at_text = at + static_cast<std::size_t>(trimmed.data() - declaration.data());
            const std::size_t colon = trimmed.find(':');
            if (colon == std::string_view::npos) {
                report(at_text, "declaration without ':' dropped");
                continue;
            }
            const std::string_view name = trim(trimmed.substr(0, colon));
            const std::string_view value = trim(trimmed.substr(colon + 1));
            if (value.find('!') != std::string_view::npos) {
                report(at_text, "!important is not supported; '" + std::string(name) + "' dropped");
                continue;
            }
            bool known = true;
            if (!registry_.parse_declaration(name, value, rule.declarations, known)) {
                report(at_text, known ? "bad value '" + std::string(value) + "' for '" + std::string(name) + "' dropped"
                                      : "unknown property '" + std::string(name) + "' dropped");
            }
        }
        if (!rule.selectors.empty()) {
            sheet.rules.push_back(std::move(rule));
        }
    }

    std::string text_;
    std::string source_;
    const PropertyRegistry& registry_;
    std::vector<Diagnostic>& diagnostics_;
    int first_line_;
};

} // namespace

bool parse_selector(std::string_view text, ComplexSelector& out, bool& dropped_quietly) {
    SelectorReader reader(trim(text));
    const bool ok = reader.complex(out);
    dropped_quietly = !ok && reader.pseudo_element_seen();
    return ok;
}

StyleSheet parse_style_sheet(std::string_view text, std::string source, const PropertyRegistry& registry,
                             std::vector<Diagnostic>& diagnostics, int first_line) {
    return SheetReader(text, std::move(source), registry, diagnostics, first_line).run();
}

std::size_t StyleSheetContainer::rule_count() const {
    std::size_t count = 0;
    for (const auto& sheet : sheets) {
        count += sheet->rules.size();
    }
    return count;
}

void StyleSheetContainer::merge(const StyleSheetContainer& other) {
    sheets.insert(sheets.end(), other.sheets.begin(), other.sheets.end());
}

std::shared_ptr<StyleSheetContainer> StyleSheetContainer::combine(const StyleSheetContainer& other) const {
    auto combined = std::make_shared<StyleSheetContainer>(*this);
    combined->merge(other);
    return combined;
}

} // namespace uikit
