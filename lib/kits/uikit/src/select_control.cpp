// The select control: its generated value, arrow and list, the options moved into the list, the
// choice, and the list opened by clicks and driven by keys while open.

#include "select_control.hpp"

#include "uikit/document.hpp"
#include "uikit/engine.hpp"
#include "uikit/event.hpp"
#include "uikit/input.hpp"
#include "uikit/property_registry.hpp"
#include "uikit/style.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace uikit::detail {

namespace {

void set_keyword(Element& element, PropertyId id, std::string_view value) {
    Engine* engine = element.engine();
    Property p;
    if (engine != nullptr && style_module(*engine).registry().parse(id, value, p)) {
        set_property(element, id, p);
    }
}

std::string text_content(const Element& element) {
    if (element.is_text()) {
        return static_cast<const TextElement&>(element).text();
    }
    std::string out;
    for (int i = 0; i < element.child_count(); ++i) {
        out += text_content(*element.child(i));
    }
    return out;
}

bool inside(const Element* element, const Element* ancestor) {
    for (const Element* walk = element; walk != nullptr; walk = walk->parent_node()) {
        if (walk == ancestor) {
            return true;
        }
    }
    return false;
}

} // namespace

SelectState::SelectState(Element& select) : select_(select) {
    select.add_event_listener("click", this);
    select.add_event_listener("keydown", this);
}

void SelectState::build() {
    Element& select = select_;
    Engine* engine = select.engine();
    if (engine == nullptr || box_) {
        return;
    }
    if (engine == nullptr) {
        return;
    }
    Element* value = select.append_child(engine->instance_element(&select, "selectvalue"), false);
    select.append_child(engine->instance_element(&select, "selectarrow"), false);
    Element* box = select.append_child(engine->instance_element(&select, "selectbox"), false);
    value_ = ElementHandle(value);
    box_ = ElementHandle(box);
    if (value != nullptr) {
        value_text_ = ElementHandle(value->append_child(engine->instance_text("")));
    }
    if (box != nullptr) {
        // The list floats over what follows and shows only while open.
        set_keyword(*box, PropertyId::position, "absolute");
        set_keyword(*box, PropertyId::display, "none");
    }
}

SelectState::~SelectState() {
    listen_on_document(false);
    if (Element* box = box_.get()) {
        note_open_list(*box, false);
    }
}

std::vector<Element*> SelectState::options() const {
    std::vector<Element*> out;
    if (Element* box = box_.get()) {
        for (int i = 0; i < box->child_count(); ++i) {
            if (box->child(i)->tag() == "option") {
                out.push_back(box->child(i));
            }
        }
    }
    return out;
}

void SelectState::adopt_options() {
    Element* box = box_.get();
    if (box == nullptr || adopting_) {
        return;
    }
    adopting_ = true;
    for (int i = 0; i < select_.child_count();) {
        Element* child = select_.child(i);
        if (child->tag() == "option") {
            box->append_child(select_.remove_child(child));
        } else {
            ++i;
        }
    }
    adopting_ = false;
    refresh();
}

void SelectState::refresh() {
    const std::vector<Element*> all = options();
    Element* chosen_option = chosen_.get();
    if (chosen_option == nullptr || chosen_option->parent_node() != box_.get()) {
        chosen_option = nullptr;
        const std::string wanted = select_.attribute_or("value", "");
        for (Element* option : all) {
            if (select_.has_attribute("value") && option->attribute_or("value", "") == wanted) {
                chosen_option = option;
                break;
            }
        }
        if (chosen_option == nullptr && !all.empty()) {
            chosen_option = all.front();
        }
        chosen_ = ElementHandle(chosen_option);
    }
    const std::string value = chosen_option != nullptr ? chosen_option->attribute_or("value", "") : std::string();
    if (chosen_option != nullptr && select_.attribute_or("value", "") != value) {
        write_value(value);
    }
    auto* text = static_cast<TextElement*>(value_text_.get());
    const std::string shown = chosen_option != nullptr ? text_content(*chosen_option) : std::string();
    if (text != nullptr && text->text() != shown) {
        text->set_text(shown);
    }
}

void SelectState::write_value(const std::string& value) {
    known_value_ = value;
    writing_ = true;
    select_.set_attribute("value", value);
    writing_ = false;
}

void SelectState::value_set_from_code() {
    if (writing_) {
        return;
    }
    const std::string old_value = known_value_;
    const std::string wanted = select_.attribute_or("value", "");
    for (Element* option : options()) {
        if (option->attribute_or("value", "") == wanted) {
            chosen_ = option->handle();
            known_value_ = wanted;
            refresh();
            if (wanted != old_value) {
                change_pending_ = true;
            }
            return;
        }
    }
    // An unknown value changes nothing.
    if (chosen_) {
        write_value(old_value);
    } else {
        known_value_ = wanted;
    }
}

void SelectState::choose(Element& option) {
    chosen_ = option.handle();
    refresh();
    set_open(false);
    const std::string value = option.attribute_or("value", "");
    // A listener may destroy the select: nothing touches this state after the dispatch.
    dispatch_event(select_, "change", {{"value", value}});
}

bool SelectState::take_pending_change() {
    return std::exchange(change_pending_, false);
}

void SelectState::set_open(bool open) {
    if (open_ == open) {
        return;
    }
    open_ = open;
    if (Element* box = box_.get()) {
        set_keyword(*box, PropertyId::display, open ? "block" : "none");
        note_open_list(*box, open);
    }
    if (Element* value = value_.get()) {
        set_pseudo_class(*value, PseudoClass::checked, open);
    }
    listen_on_document(open);
}

void SelectState::listen_on_document(bool on) {
    if (!on && listened_document_ != nullptr) {
        Element* document = std::exchange(listened_document_, nullptr);
        document->remove_event_listener("click", this, true);
    } else if (on && listened_document_ == nullptr && select_.owner_document() != nullptr) {
        listened_document_ = select_.owner_document();
        listened_document_->add_event_listener("click", this, true);
    }
}

void SelectState::OnDetach(Element* element) {
    // The document let go of this listener (it is being destroyed, perhaps after the select left
    // it): it must not be reached again.
    if (element == listened_document_) {
        listened_document_ = nullptr;
    }
}

void SelectState::ProcessEvent(Event& event) {
    Element* target = event.target_element();
    if (select_.has_attribute("disabled") || target == nullptr) {
        return;
    }
    if (event.current_element() != &select_) {
        // The document's capture listener: a click anywhere outside closes the list.
        if (event.name() == "click" && !inside(target, &select_)) {
            set_open(false);
        }
        return;
    }
    if (event.name() == "click") {
        for (Element* walk = target; walk != nullptr && walk != &select_; walk = walk->parent_node()) {
            if (walk->tag() == "option" && walk->parent_node() == box_.get()) {
                if (open_) {
                    choose(*walk);
                }
                return;
            }
        }
        set_open(!open_);
        return;
    }
    if (event.name() != "keydown" || !open_) {
        return;
    }
    const int key = event.parameter_int("key_identifier", 0);
    const std::vector<Element*> all = options();
    if (key == key_escape) {
        event.stop_propagation();
        set_open(false);
    } else if (key == key_up || key == key_down) {
        event.stop_propagation();
        if (all.empty()) {
            return;
        }
        Element* at = target->parent_node() == box_.get() ? target : chosen_.get();
        std::ptrdiff_t index = 0;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i] == at) {
                index = static_cast<std::ptrdiff_t>(i) + (key == key_down ? 1 : -1);
            }
        }
        index = std::clamp<std::ptrdiff_t>(index, 0, static_cast<std::ptrdiff_t>(all.size()) - 1);
        focus(*all[static_cast<std::size_t>(index)]);
    } else if (key == key_return) {
        event.stop_propagation();
        if (target->parent_node() == box_.get() && target->tag() == "option") {
            choose(*target);
        } else {
            set_open(false);
        }
    }
}

} // namespace uikit::detail
