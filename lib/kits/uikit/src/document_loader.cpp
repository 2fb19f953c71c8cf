// Loading a document: its `head` fills the header, its `body` becomes the document element.

#include "markup_tree.hpp"

#include "uikit/context.hpp"
#include "uikit/engine.hpp"

namespace uikit {
namespace {

const MarkupNode* find_child(const std::vector<MarkupNode>& nodes, std::string_view name) {
    for (const MarkupNode& node : nodes) {
        if (node.kind == MarkupNode::Kind::element && node.name == name) {
            return &node;
        }
    }
    return nullptr;
}

std::string text_of(const MarkupNode& node) {
    std::string text;
    for (const MarkupNode& child : node.children) {
        if (child.kind == MarkupNode::Kind::text) {
            text += child.text;
        }
    }
    return text;
}

bool is_style_sheet_link(const MarkupNode& link) {
    const auto type = link.attributes.find("type");
    const auto rel = link.attributes.find("rel");
    const bool css_type = type != link.attributes.end() && type->second.find("css") != std::string::npos;
    const bool stylesheet_rel = rel != link.attributes.end() && rel->second == "stylesheet";
    return css_type || stylesheet_rel;
}

DocumentHeader read_head(const MarkupNode* head, const std::string& source) {
    DocumentHeader header;
    header.source = source;
    if (head == nullptr) {
        return header;
    }
    for (const MarkupNode& node : head->children) {
        if (node.kind != MarkupNode::Kind::element) {
            continue;
        }
        if (node.name == "title") {
            header.title = text_of(node);
        } else if (node.name == "link" && is_style_sheet_link(node)) {
            const auto href = node.attributes.find("href");
            if (href != node.attributes.end() && !href->second.empty()) {
                header.style_sheets.push_back({href->second, {}, {}, 0});
            }
        } else if (node.name == "style") {
            const int line = node.children.empty() ? node.line : node.children.front().line;
            header.style_sheets.push_back({{}, text_of(node), source, line});
        }
    }
    return header;
}

} // namespace

Document* Context::load_document(const std::string& path) {
    std::string markup;
    if (!engine_.file_interface().load_file(path, markup)) {
        engine_.log(LogLevel::error, path, 0, 0, "the document cannot be read");
        return nullptr;
    }
    return load_document_from_memory(markup, path);
}

Document* Context::load_document_from_memory(std::string_view markup, std::string source_url) {
    const MarkupFragment fragment = parse_markup(markup);
    const std::string source = source_url.empty() ? "document in memory" : source_url;
    for (const MarkupDiagnostic& d : fragment.diagnostics) {
        engine_.log(Diagnostic{LogLevel::error, source, d.line, d.column, d.message});
    }

    // The body may stand at the top or inside one wrapping element (rml, html).
    const std::vector<MarkupNode>* level = &fragment.nodes;
    const MarkupNode* body = find_child(*level, "body");
    const MarkupNode* head = find_child(*level, "head");
    if (body == nullptr) {
        for (const MarkupNode& node : fragment.nodes) {
            if (node.kind == MarkupNode::Kind::element && find_child(node.children, "body") != nullptr) {
                level = &node.children;
                body = find_child(*level, "body");
                head = find_child(*level, "head");
                break;
            }
        }
    }
    if (body == nullptr) {
        engine_.log(LogLevel::error, source, 0, 0, "the document has no body; its top-level content is used instead");
    }

    Document* document = make_document("body");
    if (document == nullptr) {
        return nullptr;
    }
    DocumentHeader header = read_head(head, source_url);
    document->set_source(source_url);
    document->process_header(header);
    if (body != nullptr) {
        document->set_attributes(body->attributes);
        detail::build_children(*document, body->children);
    } else {
        detail::build_children(*document, fragment.nodes);
    }
    engine_.notify_document_load(document);
    return document;
}

} // namespace uikit
