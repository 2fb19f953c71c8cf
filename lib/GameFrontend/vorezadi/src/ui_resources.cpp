#include "context_state.hpp"

#include <uikit/element.hpp>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vorezadi {

using detail::require_open;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr uint32_t tag_bits = slotmap::tag_mask;

bool is_element_id(ResourceId id) { return (id.id & tag_bits) == element_resource_tag; }

// The element an id names in the context, or null; plain styles are not elements.
Element* element_in(detail::Context& record, ResourceId id) {
    std::unique_ptr<Style>* slot = record.resources.find(id.id);
    if (slot == nullptr || !*slot || !(*slot)->is_element()) {
        return nullptr;
    }
    return static_cast<Element*>(slot->get());
}

// The element's parent when it is still alive in the context: the root Document, or the resource
// that still answers to the parent's id. A parent being destroyed has left the table already.
Element* live_parent(detail::Context& record, const Element& element) {
    Element* parent = element.get_parent();
    if (parent == nullptr) {
        return nullptr;
    }
    const ResourceId parent_id = element.get_parent_id();
    if (parent_id == record.root_id && parent == &*record.root) {
        return parent;
    }
    return element_in(record, parent_id) == parent ? parent : nullptr;
}

void forget_loose_element(detail::Context& record, Element* element) {
    auto& loose = record.loose_elements;
    loose.erase(std::remove(loose.begin(), loose.end(), element), loose.end());
}

} // namespace

Style* get_resource_from_current_context(ResourceId id) {
    const detail::OpenedContext& opened = detail::opened_context();
    if (opened.id == no_context) {
        context_error(no_context, ContextErrorType::GetResourceWithoutOpen);
    }
    std::unique_ptr<Style>* slot = opened.record->resources.find(id.id);
    if (slot == nullptr || !*slot) {
        context_error(opened.id, ContextErrorType::GetResourceFailed);
    }
    return slot->get();
}

Style& ResourceId::operator*() { return *get_resource_from_current_context(*this); }
const Style& ResourceId::operator*() const { return *get_resource_from_current_context(*this); }
Element* ResourceId::as_element() { return static_cast<Element*>(get_resource_from_current_context(*this)); }
const Element* ResourceId::as_element() const {
    return static_cast<const Element*>(get_resource_from_current_context(*this));
}

Element* ContextId::find_element(ResourceId id) const {
    detail::Context& record =
        require_open(*this, ContextErrorType::GetResourceWithoutOpen, ContextErrorType::GetResourceFailed);
    return element_in(record, id);
}

ResourceId ContextId::create_resource_impl(bool is_element) const {
    detail::Context& record = require_open(*this, ContextErrorType::CreateResourceWithoutOpen,
                                           ContextErrorType::CreateResourceWrongContext);
    const slotmap::Key key = record.resources.emplace(nullptr);
    return ResourceId{is_element ? key | element_resource_tag : key};
}

Style* ContextId::add_resource_impl(ResourceId id, std::unique_ptr<Style>&& resource) const {
    detail::Context& record = require_open(*this, ContextErrorType::CreateResourceWithoutOpen,
                                           ContextErrorType::CreateResourceWrongContext);
    const bool is_element = resource->is_element();
    std::unique_ptr<Style>* slot = record.resources.find(id.id);
    if (slot == nullptr) {
        // Only an id reserved in this context and still live can take a resource.
        throw std::logic_error("UI resource " + std::to_string(id.id) + " was not reserved in the open context");
    }
    *slot = std::move(resource);
    Style* stored = slot->get();
    if (is_element) {
        auto* element = static_cast<Element*>(stored);
        element->set_id(std::string(element->get_type_name()) + "-" + std::to_string(id.id));
        record.pending_updates.insert(id);
    }
    return stored;
}

Style* ContextId::create_style() const {
    const ResourceId id = create_resource_impl(false);
    return add_resource_impl(id, std::make_unique<Style>(id));
}

void ContextId::destroy_resource(ResourceId id) const {
    detail::Context& record = require_open(*this, ContextErrorType::DestroyResourceWithoutOpen,
                                           ContextErrorType::DestroyResourceWrongContext);
    std::unique_ptr<Style>* slot = record.resources.find(id.id);
    if (slot == nullptr) {
        context_error(*this, ContextErrorType::DestroyResourceNotInContext);
    }
    std::unique_ptr<Style> resource = std::move(*slot);
    if (resource && resource->is_element()) {
        auto* element = static_cast<Element*>(resource.get());
        // A parent that lives on must not keep the pointer: it would destroy the element again.
        if (Element* parent = live_parent(record, *element)) {
            parent->remove_child(id, false);
        }
    }
    record.resources.erase(id.id);
    if (resource && resource->is_element()) {
        // The loose list holds pointers: an element leaves it whichever path destroys it.
        forget_loose_element(record, static_cast<Element*>(resource.get()));
    }
    // Destroyed after its slot is free, so the destructor may destroy its children the same way.
    resource.reset();
}

void ContextId::destroy_resource(Element* element) const {
    Document* root;
    {
        Lock lock(detail::context_state().state_lock);
        detail::Context* record = detail::find_context(*this);
        if (record == nullptr) {
            context_error(*this, ContextErrorType::GetDocumentInvalid);
        }
        root = &*record->root;
    }
    root->report_removed_element(element);
    destroy_resource(element->get_resource_id());
}

void ContextId::destroy_resource(Style* style) const { destroy_resource(style->get_resource_id()); }

void ContextId::clear_children() const {
    detail::Context& record = require_open(*this, ContextErrorType::DestroyResourceWithoutOpen,
                                           ContextErrorType::DestroyResourceWrongContext);
    record.root->clear_children();
    // Each element leaves the list as it is destroyed, and so does any loose element it takes with it.
    while (!record.loose_elements.empty()) {
        Element* element = record.loose_elements.front();
        destroy_resource(element);
        forget_loose_element(record, element);
    }
}

void ContextId::add_loose_element(Element* element) const {
    detail::Context& record = require_open(*this, ContextErrorType::CreateResourceWithoutOpen,
                                           ContextErrorType::CreateResourceWrongContext);
    record.loose_elements.push_back(element);
}

void ContextId::queue_element_update(ResourceId id) const {
    detail::Context& record =
        require_open(*this, ContextErrorType::UpdateWithoutOpen, ContextErrorType::UpdateWrongContext);
    if (id != record.root_id && !record.resources.contains(id.id)) {
        context_error(*this, ContextErrorType::UpdateWrongContext);
    }
    record.pending_updates.insert(id);
}

void ContextId::queue_set_text(Element* element, std::string&& text) const {
    detail::Context& record =
        require_open(*this, ContextErrorType::SetTextWithoutOpen, ContextErrorType::SetTextWrongContext);
    record.pending_texts.emplace_back(std::move(text), element->get_resource_id());
}

bool ContextId::has_queued_updates() const {
    const detail::Context& record =
        require_open(*this, ContextErrorType::InternalError, ContextErrorType::InternalError);
    return !record.pending_updates.empty() || !record.pending_texts.empty();
}

void ContextId::process_updates() const {
    detail::Context& record =
        require_open(*this, ContextErrorType::InternalError, ContextErrorType::InternalError);
    // Swapped out, so handlers that queue more work fill fresh queues for the next drain.
    std::unordered_set<ResourceId> updates;
    updates.swap(record.pending_updates);
    const Event update = Event::update();
    for (ResourceId id : updates) {
        if (id == record.root_id) {
            record.root->handle_event(update);
        } else if (is_element_id(id)) {
            if (Element* element = element_in(record, id)) {
                element->handle_event(update);
            }
        }
    }
    std::vector<std::pair<std::string, ResourceId>> texts;
    texts.swap(record.pending_texts);
    for (const auto& [text, id] : texts) {
        Element* element = element_in(record, id);
        // An element whose engine element is gone has nothing to show the text in.
        if (uikit::Element* engine_element = element != nullptr ? element->get_base() : nullptr) {
            engine_element->set_inner_markup(text);
        }
    }
}

} // namespace vorezadi
