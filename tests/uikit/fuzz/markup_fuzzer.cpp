// libFuzzer target for the markup reader: any bytes give a tree without a fault; the tree keeps
// the reader's promises (lower-case names, no empty or neighbouring texts, depth within the
// limit, diagnostics placed inside the text); and the engine writes it back as markup that reads
// again, without a diagnostic, into the same tree. The same bytes also go through the style sheet
// reader, whose rules must hold only valid property ids and whose diagnostics lie inside the text.

#include "uikit/uikit.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

class SilentSystem final : public uikit::SystemInterface {
public:
    void log(const uikit::Diagnostic&) override { ++count; }
    int count = 0;
};

void check(const std::vector<uikit::MarkupNode>& nodes, int depth) {
    if (depth > uikit::max_markup_depth) {
        std::abort();
    }
    bool previous_text = false;
    for (const uikit::MarkupNode& node : nodes) {
        if (node.kind == uikit::MarkupNode::Kind::text) {
            if (node.text.empty() || previous_text || !node.children.empty()) {
                std::abort();
            }
            previous_text = true;
            continue;
        }
        previous_text = false;
        if (node.name.empty()) {
            std::abort();
        }
        for (char c : node.name) {
            if (c >= 'A' && c <= 'Z') {
                std::abort();
            }
        }
        check(node.children, depth + 1);
    }
}

bool same(const uikit::Element& a, const uikit::Element& b) {
    if (a.tag() != b.tag() || a.attributes() != b.attributes() || a.child_count() != b.child_count() ||
        a.is_text() != b.is_text()) {
        return false;
    }
    if (a.is_text() && static_cast<const uikit::TextElement&>(a).text() != static_cast<const uikit::TextElement&>(b).text()) {
        return false;
    }
    for (int i = 0; i < a.child_count(); ++i) {
        if (!same(*a.child(i), *b.child(i))) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view markup(reinterpret_cast<const char*>(data), size);
    const uikit::MarkupFragment fragment = uikit::parse_markup(markup);
    check(fragment.nodes, 1);
    int lines = 1;
    for (char c : markup) {
        lines += c == '\n' ? 1 : 0;
    }
    for (const uikit::MarkupDiagnostic& d : fragment.diagnostics) {
        if (d.line < 1 || d.line > lines || d.column < 1 || static_cast<size_t>(d.column) > size + 1) {
            std::abort();
        }
    }

    static SilentSystem system;
    static uikit::Engine engine;
    static uikit::Context* context = [] {
        engine.set_system_interface(&system);
        engine.initialise();
        return engine.create_context("fuzz", {640, 480});
    }();
    uikit::Document* document = context->create_document();
    uikit::Element* first = document->append_child(engine.instance_element(document, "div"));
    first->set_inner_markup(markup);
    const std::string written = first->inner_markup();
    uikit::Element* second = document->append_child(engine.instance_element(document, "div"));
    const int before = system.count;
    second->set_inner_markup(written);
    if (system.count != before || !same(*first, *second)) {
        std::abort();
    }
    context->unload_document(document);

    std::vector<uikit::Diagnostic> sheet_diagnostics;
    const uikit::StyleSheet sheet = uikit::parse_style_sheet(
        markup, "fuzz", uikit::style_module(engine).registry(), sheet_diagnostics);
    for (const uikit::StyleRule& rule : sheet.rules) {
        if (rule.selectors.empty()) {
            std::abort();
        }
        for (const auto& [id, value] : rule.declarations) {
            if (id == uikit::PropertyId::invalid || static_cast<size_t>(id) >= uikit::property_count) {
                std::abort();
            }
        }
    }
    for (const uikit::Diagnostic& d : sheet_diagnostics) {
        if (d.line < 1 || d.line > lines) {
            std::abort();
        }
    }
    return 0;
}
