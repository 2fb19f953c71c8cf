#include "uikit/element.hpp"

#include "uikit/context.hpp"
#include "uikit/document.hpp"
#include "uikit/engine.hpp"
#include "uikit/factory.hpp"

#include <algorithm>

namespace uikit {

void ElementDeleter::operator()(Element* element) const noexcept {
    if (element == nullptr) {
        return;
    }
    if (ElementInstancer* instancer = element->instancer()) {
        instancer->release_element(element);
    } else {
        delete element;
    }
}

ElementHandle::ElementHandle(const Element* element) {
    if (element != nullptr) {
        *this = element->handle();
    }
}

Element* ElementHandle::get() const {
    const std::shared_ptr<Anchor> anchor = anchor_.lock();
    return anchor ? anchor->element : nullptr;
}

Element::Element(std::string tag) : tag_(std::move(tag)) {}

Element::~Element() {
    if (anchor_) {
        // Handles read null from here on, whoever is built at this address next.
        anchor_->element = nullptr;
        anchor_.reset();
    }
    // Children go first, deepest first, while this element is still whole. The subtree is taken
    // down leaf by leaf from here, so that no destructor recurses however deep the tree is.
    std::vector<Element*> path{this};
    while (!path.empty()) {
        Element* at = path.back();
        if (!at->children_.empty()) {
            path.push_back(at->children_.back().get());
            continue;
        }
        path.pop_back();
        if (path.empty()) {
            break;
        }
        Element* parent = path.back();
        ElementPtr leaf = std::move(parent->children_.back());
        parent->children_.pop_back();
        parent->dom_child_count_ = std::min(parent->dom_child_count_, parent->children_.size());
        leaf->parent_ = nullptr;
    }
    dom_child_count_ = 0;
    std::vector<ListenerEntry> listeners = std::move(listeners_);
    for (const ListenerEntry& entry : listeners) {
        entry.listener->OnDetach(this);
    }
}

ElementHandle Element::handle() const {
    if (!anchor_) {
        anchor_ = std::make_shared<Anchor>(Anchor{const_cast<Element*>(this)});
    }
    ElementHandle handle;
    handle.anchor_ = anchor_;
    return handle;
}

Context* Element::context() const {
    return owner_document_ != nullptr ? owner_document_->context() : nullptr;
}

// ---- Attributes ----

std::string_view Element::id() const {
    const std::string* value = attribute("id");
    return value != nullptr ? std::string_view(*value) : std::string_view();
}

void Element::set_id(std::string_view id) {
    set_attribute("id", id);
}

const std::string* Element::attribute(std::string_view name) const {
    const auto found = attributes_.find(name);
    return found == attributes_.end() ? nullptr : &found->second;
}

std::string Element::attribute_or(std::string_view name, std::string_view fallback) const {
    const std::string* value = attribute(name);
    return value != nullptr ? *value : std::string(fallback);
}

void Element::set_attribute(std::string_view name, std::string_view value) {
    const auto found = attributes_.find(name);
    if (found != attributes_.end()) {
        if (found->second == value) {
            return;
        }
        found->second.assign(value);
    } else {
        attributes_.emplace(std::string(name), std::string(value));
    }
    report_attribute_change({std::string(name)});
}

bool Element::remove_attribute(std::string_view name) {
    const auto found = attributes_.find(name);
    if (found == attributes_.end()) {
        return false;
    }
    attributes_.erase(found);
    report_attribute_change({std::string(name)});
    return true;
}

void Element::set_attributes(const Attributes& attributes) {
    AttributeNameList changed;
    for (const auto& [name, value] : attributes) {
        const auto found = attributes_.find(name);
        if (found == attributes_.end()) {
            attributes_.emplace(name, value);
        } else if (found->second != value) {
            found->second = value;
        } else {
            continue;
        }
        changed.push_back(name); // the map's order is ascending already
    }
    if (!changed.empty()) {
        report_attribute_change(changed);
    }
}

void Element::OnAttributeChange(const AttributeNameList&) {}

void Element::report_attribute_change(const AttributeNameList& changed) {
    OnAttributeChange(changed);
    if (engine_ != nullptr) {
        engine_->notify_attribute_change(*this, changed);
    }
}

// ---- Tree ----

std::size_t Element::index_of(const Element* child) const {
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (children_[i].get() == child) {
            return i;
        }
    }
    return children_.size();
}

void Element::adopt(Element* root, Document* document, Engine* engine) {
    std::vector<Element*> pending{root};
    while (!pending.empty()) {
        Element* at = pending.back();
        pending.pop_back();
        at->owner_document_ = document;
        if (engine != nullptr) {
            at->engine_ = engine;
        }
        for (const ElementPtr& child : at->children_) {
            pending.push_back(child.get());
        }
    }
}

namespace {

// The levels of the subtree under `root`, itself included.
int subtree_depth(const Element& root) {
    int deepest = 0;
    std::vector<std::pair<const Element*, int>> pending{{&root, 1}};
    while (!pending.empty()) {
        const auto [at, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (int i = 0; i < at->child_count(true); ++i) {
            pending.push_back({at->child(i), depth + 1});
        }
    }
    return deepest;
}

} // namespace

Element* Element::attach_at(ElementPtr&& child, std::size_t position, bool dom) {
    if (!child || child->parent_ != nullptr || is_text()) {
        return nullptr;
    }
    // An element cannot go inside its own subtree.
    int depth = 0;
    for (const Element* a = this; a != nullptr; a = a->parent_) {
        if (a == child.get()) {
            return nullptr;
        }
        ++depth;
    }
    if (depth + subtree_depth(*child) > max_tree_depth) {
        if (Engine* engine = engine_ != nullptr ? engine_ : child->engine_) {
            engine->log(LogLevel::error, "element", 0, 0,
                        "<" + std::string(child->tag()) + "> not attached: the tree would be deeper than " +
                            std::to_string(max_tree_depth) + " elements");
        }
        return nullptr;
    }
    // A document is a root; it cannot go under another element.
    if (dynamic_cast<Document*>(child.get()) != nullptr) {
        return nullptr;
    }
    Element* attached = child.get();
    attached->parent_ = this;
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(position), std::move(child));
    if (dom) {
        ++dom_child_count_;
    }
    adopt(attached, owner_document_, engine_);
    report_tree_change();
    return attached;
}

Element* Element::append_child(ElementPtr&& child, bool dom) {
    return attach_at(std::move(child), dom ? dom_child_count_ : children_.size(), dom);
}

Element* Element::insert_before(ElementPtr&& child, Element* adjacent) {
    std::size_t position = index_of(adjacent);
    if (position >= dom_child_count_) {
        position = dom_child_count_;
    }
    return attach_at(std::move(child), position, true);
}

ElementPtr Element::remove_child(Element* child) {
    const std::size_t position = index_of(child);
    if (child == nullptr || position == children_.size()) {
        return nullptr;
    }
    ElementPtr removed = std::move(children_[position]);
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(position));
    if (position < dom_child_count_) {
        --dom_child_count_;
    }
    removed->parent_ = nullptr;
    adopt(removed.get(), nullptr, nullptr);
    report_tree_change();
    return removed;
}

int Element::child_count(bool include_non_dom) const {
    return static_cast<int>(include_non_dom ? children_.size() : dom_child_count_);
}

Element* Element::child(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= children_.size()) {
        return nullptr;
    }
    return children_[static_cast<std::size_t>(index)].get();
}

bool Element::is_dom_child(const Element* child) const {
    return index_of(child) < dom_child_count_;
}

Element* Element::last_child() const {
    return dom_child_count_ == 0 ? nullptr : children_[dom_child_count_ - 1].get();
}

Element* Element::next_sibling() const {
    if (parent_ == nullptr) {
        return nullptr;
    }
    const std::size_t position = parent_->index_of(this);
    return position + 1 < parent_->dom_child_count_ ? parent_->children_[position + 1].get() : nullptr;
}

Element* Element::previous_sibling() const {
    if (parent_ == nullptr) {
        return nullptr;
    }
    const std::size_t position = parent_->index_of(this);
    return position > 0 && position < parent_->dom_child_count_ ? parent_->children_[position - 1].get() : nullptr;
}

namespace {

Element* find_by_id(Element* element, std::string_view id) {
    if (element->id() == id) {
        return element;
    }
    for (int i = 0; i < element->child_count(true); ++i) {
        if (Element* found = find_by_id(element->child(i), id)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

Element* Element::element_by_id(std::string_view id) {
    if (id.empty()) {
        return nullptr;
    }
    Element* root = owner_document_;
    if (root == nullptr) {
        root = this;
        while (root->parent_ != nullptr) {
            root = root->parent_;
        }
    }
    return find_by_id(root, id);
}

void Element::report_tree_change() {
    if (engine_ != nullptr) {
        engine_->notify_tree_change(*this);
    }
}

// ---- Listeners and aspects ----

void Element::add_event_listener(std::string_view event, EventListener* listener, bool in_capture_phase) {
    if (listener == nullptr) {
        return;
    }
    listeners_.push_back({std::string(event), listener, in_capture_phase});
    listener->OnAttach(this);
}

bool Element::remove_event_listener(std::string_view event, EventListener* listener, bool in_capture_phase) {
    const auto found = std::find_if(listeners_.begin(), listeners_.end(), [&](const ListenerEntry& entry) {
        return entry.event == event && entry.listener == listener && entry.in_capture_phase == in_capture_phase;
    });
    if (found == listeners_.end()) {
        return false;
    }
    listeners_.erase(found);
    listener->OnDetach(this);
    return true;
}

void Element::set_aspect(AspectSlot slot, std::unique_ptr<ElementAspect> aspect) {
    aspects_[static_cast<std::size_t>(slot)] = std::move(aspect);
}

// ---- Text ----

TextElement::TextElement(std::string text) : Element("#text"), text_(std::move(text)) {}

void TextElement::set_text(std::string text) {
    text_ = std::move(text);
    if (parent_node() != nullptr && engine() != nullptr) {
        engine()->notify_tree_change(*parent_node());
    }
}

} // namespace uikit
