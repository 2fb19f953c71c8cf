#pragma once

// A document: the root element of one tree in a context, with its source, its header (title and
// style sheets named or written in its `head`) and its place in the context's z-order.

#include "uikit/element.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace uikit {

class Context;

struct DocumentHeader {
    struct StyleSheet {
        std::string href;   // a linked sheet, resolved against the document's source; empty for an inline one
        std::string text;   // an inline sheet's text
        std::string source; // where an inline sheet came from, for diagnostics
        int line = 0;       // the line its text starts on
    };
    std::string source; // the document's source URL (a file path or a folder)
    std::string title;
    std::vector<StyleSheet> style_sheets;
};

class Document : public Element {
public:
    // A document made on its own (the placeholder a context holds before it gets a real one may
    // have an empty tag) has no context until a context creates it.
    explicit Document(std::string tag = "body");
    ~Document() override;

    Context* context() const { return context_; }

    const std::string& source_url() const { return header_.source; }
    void set_source(std::string source_url) { header_.source = std::move(source_url); }
    // Where a `src` or `href` written in this document points: absolute paths and names starting
    // with "?" (named images) unchanged, anything else relative to the folder of the source.
    std::string resolve_path(std::string_view src) const;

    const std::string& title() const { return header_.title; }
    void set_title(std::string title) { header_.title = std::move(title); }

    const DocumentHeader& header() const { return header_; }
    // Takes the header's source and title when they are set, and appends its style sheets (their
    // links resolved against the resulting source).
    void process_header(const DocumentHeader& header);

    bool is_shown() const { return shown_; }
    void show();
    void hide();
    // Moves the document to the top (or bottom) of its context's z-order.
    void pull_to_front();
    void push_to_back();
    // Asks the context to unload this document; the document is destroyed at once.
    void close();

private:
    friend class Context;

    Context* context_ = nullptr;
    DocumentHeader header_;
    bool shown_ = false;
};

} // namespace uikit
