#include "tree_dump.hpp"

#include <cstdio>

namespace uikit_test {

std::string quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (u < 0x20 || u == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

namespace {

void dump_element(const uikit::Element& element, int depth, std::string& out) {
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    if (element.is_text()) {
        out += indent + quote(static_cast<const uikit::TextElement&>(element).text()) + "\n";
        return;
    }
    out += indent + "<" + element.tag() + ">\n";
    for (const auto& [name, value] : element.attributes()) {
        out += indent + "  @" + name + "=" + quote(value) + "\n";
    }
    for (int i = 0; i < element.child_count(); ++i) {
        dump_element(*element.child(i), depth + 1, out);
    }
}

void dump_node(const uikit::MarkupNode& node, int depth, std::string& out) {
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    if (node.kind == uikit::MarkupNode::Kind::text) {
        out += indent + quote(node.text) + "\n";
        return;
    }
    out += indent + "<" + node.name + ">\n";
    for (const auto& [name, value] : node.attributes) {
        out += indent + "  @" + name + "=" + quote(value) + "\n";
    }
    for (const uikit::MarkupNode& child : node.children) {
        dump_node(child, depth + 1, out);
    }
}

void collect_text(const uikit::Element& element, std::string& out) {
    for (int i = 0; i < element.child_count(); ++i) {
        const uikit::Element& child = *element.child(i);
        if (child.is_text()) {
            out += static_cast<const uikit::TextElement&>(child).text();
        } else if (child.tag() == "br") {
            out += '\n';
        } else {
            collect_text(child, out);
        }
    }
}

} // namespace

std::string dump_children(const uikit::Element& element) {
    std::string out;
    for (int i = 0; i < element.child_count(); ++i) {
        dump_element(*element.child(i), 0, out);
    }
    return out;
}

std::string dump_nodes(const std::vector<uikit::MarkupNode>& nodes) {
    std::string out;
    for (const uikit::MarkupNode& node : nodes) {
        dump_node(node, 0, out);
    }
    return out;
}

std::string visible_text(const uikit::Element& element) {
    std::string out;
    collect_text(element, out);
    return out;
}

} // namespace uikit_test
