#include "uikit/document.hpp"

#include "uikit/context.hpp"
#include "input/context_input.hpp"

namespace uikit {

Document::Document(std::string tag) : Element(std::move(tag)) {
    owner_document_ = this;
}

Document::~Document() = default;

std::string Document::resolve_path(std::string_view src) const {
    if (src.empty() || src.front() == '?' || src.front() == '/') {
        return std::string(src);
    }
    const std::string& source = header_.source;
    const std::size_t slash = source.rfind('/');
    std::string resolved = slash == std::string::npos ? std::string() : source.substr(0, slash + 1);
    resolved += src;
    return resolved;
}

void Document::process_header(const DocumentHeader& header) {
    if (!header.source.empty()) {
        header_.source = header.source;
    }
    if (!header.title.empty()) {
        header_.title = header.title;
    }
    for (DocumentHeader::StyleSheet sheet : header.style_sheets) {
        if (!sheet.href.empty()) {
            sheet.href = resolve_path(sheet.href);
        }
        header_.style_sheets.push_back(std::move(sheet));
    }
}

void Document::show() {
    shown_ = true;
    if (context_ != nullptr) {
        const auto input = detail::context_input(*context_);
        input->document_shown(*this);
    }
}

void Document::hide() {
    const bool was_shown = shown_;
    shown_ = false;
    if (was_shown && context_ != nullptr) {
        const auto input = detail::context_input(*context_);
        input->document_hidden(*this);
    }
}

void Document::pull_to_front() {
    if (context_ != nullptr) {
        context_->pull_to_front(this);
    }
}

void Document::push_to_back() {
    if (context_ != nullptr) {
        context_->push_to_back(this);
    }
}

void Document::close() {
    if (context_ != nullptr) {
        context_->unload_document(this);
    }
}

} // namespace uikit
