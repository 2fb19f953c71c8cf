#include "uikit/context.hpp"

#include "uikit/engine.hpp"
#include "input/context_input.hpp"

#include <algorithm>
#include <cmath>

namespace uikit {

Context::Context(Engine& engine, std::string name, Vector2i dimensions)
    : engine_(engine), name_(std::move(name)), input_(std::make_shared<detail::ContextInput>(*this)) {
    set_dimensions(dimensions);
}

Context::~Context() {
    input_->context = nullptr; // an input call still running on this context returns
    unload_all_documents();
}

void Context::set_dimensions(Vector2i dimensions) {
    dimensions_ = {std::max(dimensions.x, 0), std::max(dimensions.y, 0)};
}

void Context::set_density_independent_pixel_ratio(float ratio) {
    if (std::isfinite(ratio) && ratio > 0.0f) {
        dp_ratio_ = ratio;
    }
}

Document* Context::make_document(std::string_view tag) {
    ElementPtr made = engine_.instance_document(tag);
    return made ? adopt_document(std::move(made)) : nullptr;
}

Document* Context::adopt_document(ElementPtr made) {
    auto* document = static_cast<Document*>(made.get());
    document->context_ = this;
    Element::adopt(document, document, &engine_);
    documents_.push_back(std::move(made));
    return document;
}

Document* Context::create_document(std::string_view tag) {
    Document* document = make_document(tag);
    if (document != nullptr) {
        engine_.notify_document_load(document);
    }
    return document;
}

bool Context::unload_document(Document* document) {
    const auto found = std::find_if(documents_.begin(), documents_.end(),
                                    [&](const ElementPtr& held) { return held.get() == document; });
    if (document == nullptr || found == documents_.end()) {
        return false;
    }
    engine_.notify_document_unload(document);
    // Plug-ins may have changed the list; find it again before taking it out.
    const auto again = std::find_if(documents_.begin(), documents_.end(),
                                    [&](const ElementPtr& held) { return held.get() == document; });
    if (again == documents_.end()) {
        return true;
    }
    ElementPtr doomed = std::move(*again);
    documents_.erase(again);
    static_cast<Document*>(doomed.get())->context_ = nullptr;
    doomed.reset();
    return true;
}

void Context::unload_all_documents() {
    while (!documents_.empty()) {
        unload_document(static_cast<Document*>(documents_.back().get()));
    }
}

Document* Context::document(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= documents_.size()) {
        return nullptr;
    }
    return static_cast<Document*>(documents_[static_cast<std::size_t>(index)].get());
}

void Context::pull_to_front(Document* document) {
    const auto found = std::find_if(documents_.begin(), documents_.end(),
                                    [&](const ElementPtr& held) { return held.get() == document; });
    if (found != documents_.end()) {
        std::rotate(found, found + 1, documents_.end());
    }
}

void Context::push_to_back(Document* document) {
    const auto found = std::find_if(documents_.begin(), documents_.end(),
                                    [&](const ElementPtr& held) { return held.get() == document; });
    if (found != documents_.end()) {
        std::rotate(documents_.begin(), found, found + 1);
    }
}

} // namespace uikit
