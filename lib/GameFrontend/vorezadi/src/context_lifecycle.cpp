#include "context_state.hpp"

#include "vorezadi/paths.hpp"
#include "vorezadi/ui_state_calls.hpp"

#include <uikit/document.hpp>

#include <memory>
#include <stdexcept>
#include <vector>

namespace vorezadi {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// What a context wraps until it gets a real document; never owned by a context, never shown.
uikit::Document* dummy_document() {
    static uikit::Document placeholder("");
    return &placeholder;
}

// The record, its root Document and the root's table entry all move to `document`.
void wrap_document(detail::Context& record, uikit::Document* document) {
    record.document = document;
    record.root->rewrap(document);
    static_cast<Element&>(**record.resources.find(record.root_id.id)).rewrap(document);
}

} // namespace

ContextId create_context_impl(uikit::Document* document) {
    dummy_document();
    detail::ContextState& state = detail::context_state();
    Lock lock(state.state_lock);
    if (document != nullptr && state.document_owners.contains(document)) {
        throw std::invalid_argument("Document already belongs to a UI context");
    }
    uikit::Document* wrapped = document != nullptr ? document : dummy_document();
    ContextId id{state.contexts.emplace()};
    detail::Context& record = *detail::find_context(id);
    record.document = wrapped;
    // The root's table entry comes first, untagged; its id is also the root Document's.
    record.root_id = ResourceId{record.resources.emplace(nullptr)};
    record.root.emplace(record.root_id, wrapped);
    *record.resources.find(record.root_id.id) = std::make_unique<Element>(record.root_id, wrapped);
    if (document != nullptr) {
        state.document_owners.emplace(document, id);
    }
    return id;
}

ContextId create_context() {
    uikit::Document* document = create_empty_document();
    ContextId id = create_context_impl(document);
    id.open();
    uikit::DocumentHeader header;
    header.source = file::get_asset_path("").string();
    document->process_header(header);
    id.close();
    document->hide();
    return id;
}

ContextId create_context(uikit::Document* document) {
    if (document == nullptr) {
        throw std::invalid_argument("A UI context needs a document to wrap");
    }
    return create_context_impl(document);
}

ContextId create_context(const std::filesystem::path& path) {
    ContextId id = create_context_impl(nullptr);
    id.open();
    uikit::Document* loaded = load_document(path);
    if (loaded != nullptr) {
        wrap_document(*detail::opened_context().record, loaded);
    }
    id.close();
    if (loaded != nullptr) {
        detail::ContextState& state = detail::context_state();
        Lock lock(state.state_lock);
        state.document_owners.try_emplace(loaded, id);
    }
    return id;
}

void destroy_context(ContextId id) {
    detail::ContextState& state = detail::context_state();
    {
        Lock lock(state.state_lock);
        if (detail::find_context(id) == nullptr) {
            context_error(id, ContextErrorType::DestroyInvalid);
        }
    }
    if (is_context_shown(id)) {
        hide_context(id);
    }
    id.open();
    detail::Context& record = *detail::opened_context().record;
    record.document->hide();
    id.clear_children();
    id.close();
    Lock lock(state.state_lock);
    id.set_shown(false);
    state.document_owners.erase(record.document);
    state.contexts.erase(id.slot_id);
}

void destroy_all_contexts() {
    detail::OpenedContext& opened = detail::opened_context();
    if (opened.id != no_context) {
        // Its mutex is held by this thread: taking it again below would never return.
        context_error(opened.id, ContextErrorType::OpenWithOtherOpen);
    }
    hide_all_contexts();
    detail::ContextState& state = detail::context_state();
    Lock lock(state.state_lock);
    std::vector<ContextId> ids;
    state.contexts.for_each([&](slotmap::Key key, detail::Context&) { ids.push_back(ContextId{key}); });
    for (ContextId id : ids) {
        detail::Context& record = *detail::find_context(id);
        // Context mutexes are taken under the state lock only here, against the usual order; this
        // runs when no other thread has a context open, so the mutex is free and trying is enough.
        // Only when some thread breaks that rule does this wait for it.
        if (!record.lock.try_lock()) {
            record.lock.lock();
        }
        opened.record = &record;
        opened.id = id;
        id.clear_children();
        detail::close_opened_context();
    }
    // Generations stay, so no earlier ContextId names a later context.
    state.contexts.clear();
    state.document_owners.clear();
}

} // namespace vorezadi
