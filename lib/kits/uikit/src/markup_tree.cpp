#include "markup_tree.hpp"

#include "uikit/document.hpp"
#include "uikit/engine.hpp"
#include "uikit/system_interface.hpp"

namespace uikit {
namespace detail {

void build_children(Element& parent, const std::vector<MarkupNode>& nodes) {
    Engine* engine = parent.engine();
    for (const MarkupNode& node : nodes) {
        if (node.kind == MarkupNode::Kind::text) {
            ElementPtr text = engine != nullptr ? engine->instance_text(node.text) : make_element<TextElement>(node.text);
            parent.append_child(std::move(text));
            continue;
        }
        ElementPtr made;
        if (engine != nullptr) {
            made = engine->instance_element(&parent, node.name, node.attributes);
        } else {
            made = make_element<Element>(node.name);
            made->set_attributes(node.attributes);
        }
        if (!made) {
            continue; // the engine has reported it
        }
        Element* element = parent.append_child(std::move(made));
        if (element != nullptr) {
            build_children(*element, node.children);
        }
    }
}

void report_markup_diagnostics(const Element& element, std::string_view source,
                               const std::vector<MarkupDiagnostic>& diagnostics) {
    for (const MarkupDiagnostic& d : diagnostics) {
        const Diagnostic diagnostic{LogLevel::error, std::string(source), d.line, d.column, d.message};
        if (element.engine() != nullptr) {
            element.engine()->log(diagnostic);
        } else {
            SystemInterface().log(diagnostic);
        }
    }
}

void write_markup(const Element& element, std::string& out) {
    if (element.is_text()) {
        out += escape_markup_text(static_cast<const TextElement&>(element).text());
        return;
    }
    out += '<';
    out += element.tag();
    for (const auto& [name, value] : element.attributes()) {
        out += ' ';
        out += name;
        out += "=\"";
        out += escape_markup_attribute(value);
        out += '"';
    }
    if (element.child_count() == 0) {
        out += "/>";
        return;
    }
    out += '>';
    // Raw-text elements are read without references, so their text goes back unescaped.
    const bool raw = element.tag() == "style" || element.tag() == "script";
    for (int i = 0; i < element.child_count(); ++i) {
        const Element& child = *element.child(i);
        if (raw && child.is_text()) {
            out += static_cast<const TextElement&>(child).text();
        } else {
            write_markup(child, out);
        }
    }
    out += "</";
    out += element.tag();
    out += '>';
}

} // namespace detail

void Element::set_inner_markup(std::string_view markup) {
    const MarkupFragment fragment = parse_markup(markup);
    std::string source = owner_document_ != nullptr ? owner_document_->source_url() : std::string();
    source += source.empty() ? "" : " ";
    source += "<" + tag_ + "> inner markup";
    detail::report_markup_diagnostics(*this, source, fragment.diagnostics);
    while (dom_child_count_ > 0) {
        remove_child(children_[dom_child_count_ - 1].get());
    }
    detail::build_children(*this, fragment.nodes);
}

std::string Element::inner_markup() const {
    std::string out;
    for (int i = 0; i < child_count(); ++i) {
        detail::write_markup(*child(i), out);
    }
    return out;
}

} // namespace uikit
