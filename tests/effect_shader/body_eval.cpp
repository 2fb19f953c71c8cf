#include "body_eval.hpp"

#include <cctype>
#include <stdexcept>

namespace dwg::shader::test {
namespace {

class Expression {
public:
    Expression(std::string_view text, const std::map<std::string, std::uint32_t>& variables)
        : text_(text), variables_(variables) {}

    std::uint32_t evaluate() {
        const std::uint32_t v = binary(0);
        skip_space();
        if (at_ != text_.size()) fail("trailing text");
        return v;
    }

private:
    // Levels from loosest to tightest: | ^ & (<< >>) (+ -).
    static int level_of(std::string_view op) {
        if (op == "|") return 0;
        if (op == "^") return 1;
        if (op == "&") return 2;
        if (op == "<<" || op == ">>") return 3;
        if (op == "+" || op == "-") return 4;
        return -1;
    }

    std::uint32_t binary(int level) {
        if (level > 4) return primary();
        std::uint32_t left = binary(level + 1);
        for (;;) {
            skip_space();
            std::string_view op = peek_operator();
            if (op.empty() || level_of(op) != level) return left;
            at_ += op.size();
            const std::uint32_t right = binary(level + 1);
            if (op == "|") left |= right;
            else if (op == "^") left ^= right;
            else if (op == "&") left &= right;
            else if (op == "<<") left = right >= 32 ? fail("shift of 32 or more") : left << right;
            else if (op == ">>") left = right >= 32 ? fail("shift of 32 or more") : left >> right;
            else if (op == "+") left += right;
            else left -= right;
        }
    }

    std::uint32_t primary() {
        skip_space();
        if (at_ >= text_.size()) fail("missing operand");
        if (text_[at_] == '(') {
            ++at_;
            const std::uint32_t v = binary(0);
            skip_space();
            if (at_ >= text_.size() || text_[at_] != ')') fail("missing )");
            ++at_;
            return v;
        }
        if (std::isdigit(static_cast<unsigned char>(text_[at_]))) {
            std::uint64_t v = 0;
            while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])))
                v = v * 10 + static_cast<std::uint64_t>(text_[at_++] - '0');
            if (at_ >= text_.size() || text_[at_] != 'u' || v > 0xFFFFFFFFu) fail("bad literal");
            ++at_;
            return static_cast<std::uint32_t>(v);
        }
        const std::size_t start = at_;
        while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_')) ++at_;
        const auto found = variables_.find(std::string(text_.substr(start, at_ - start)));
        if (start == at_ || found == variables_.end()) fail("unknown name");
        return found->second;
    }

    std::string_view peek_operator() const {
        if (at_ >= text_.size()) return {};
        const std::string_view rest = text_.substr(at_);
        for (std::string_view op : {"<<", ">>", "|", "^", "&", "+", "-"}) {
            if (rest.starts_with(op)) return op;
        }
        return {};
    }

    void skip_space() {
        while (at_ < text_.size() && text_[at_] == ' ') ++at_;
    }

    [[noreturn]] std::uint32_t fail(const char* what) const {
        throw std::runtime_error(std::string("cannot evaluate '") + std::string(text_) + "': " + what);
    }

    std::string_view text_;
    const std::map<std::string, std::uint32_t>& variables_;
    std::size_t at_ = 0;
};

} // namespace

std::uint32_t evaluate_body(std::string_view body, const std::map<std::string, std::uint32_t>& inputs) {
    std::map<std::string, std::uint32_t> variables = inputs;
    constexpr std::string_view kDeclaration = "    uint ";
    constexpr std::string_view kReturn = "    return ";
    while (!body.empty()) {
        const std::size_t end = body.find('\n');
        if (end == std::string_view::npos) throw std::runtime_error("body does not end in a newline");
        std::string_view line = body.substr(0, end);
        body.remove_prefix(end + 1);
        if (!line.ends_with(';')) throw std::runtime_error("line without ';': " + std::string(line));
        line.remove_suffix(1);
        if (line.starts_with(kReturn)) {
            if (!body.empty()) throw std::runtime_error("text after the return line");
            return Expression(line.substr(kReturn.size()), variables).evaluate();
        }
        if (!line.starts_with(kDeclaration)) throw std::runtime_error("unexpected line: " + std::string(line));
        line.remove_prefix(kDeclaration.size());
        const std::size_t equals = line.find(" = ");
        if (equals == std::string_view::npos) throw std::runtime_error("declaration without ' = '");
        const std::string name(line.substr(0, equals));
        if (variables.count(name) != 0) throw std::runtime_error("redeclared " + name);
        variables[name] = Expression(line.substr(equals + 3), variables).evaluate();
    }
    throw std::runtime_error("body without return line");
}

} // namespace dwg::shader::test
