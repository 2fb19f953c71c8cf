// Form controls: text and password inputs, checkboxes and radios. Each control keeps its state in
// the element's control slot; that state also listens on the element for the input that edits it.

#include "uikit/controls.hpp"

#include "uikit/document.hpp"
#include "uikit/engine.hpp"
#include "uikit/event.hpp"
#include "uikit/input.hpp"
#include "uikit/font.hpp"
#include "uikit/layout.hpp"
#include "uikit/property_registry.hpp"
#include "uikit/style.hpp"
#include "uikit/text.hpp"
#include "select_control.hpp"
#include "shown_text.hpp"
#include "text/utf8.hpp"
#include "layout/layout_box.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>
#include <string_view>

namespace uikit {

namespace {

bool is_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// True when the text is well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        uint32_t value = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            value = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            value = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            value = c & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if (!is_continuation(d)) {
                return false;
            }
            value = (value << 6) | (d & 0x3F);
        }
        if ((length == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
            (length == 4 && (value < 0x10000 || value > 0x10FFFF))) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string input_type(const Element& element) {
    std::string type = element.attribute_or("type", "text");
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return type;
}

bool is_check_input(const Element& element) {
    if (element.tag() != "input") {
        return false;
    }
    const std::string type = input_type(element);
    return type == "checkbox" || type == "radio";
}

using detail::next_boundary;
using detail::previous_boundary;
using detail::snap_to_boundary;

// Key identifiers of the letters the editing shortcuts use.
constexpr int letter_key(char letter) {
    return key_a + (letter - 'a');
}

// The state of one control; it listens on its element for the input that edits it.
class ControlState final : public ElementAspect, public EventListener {
public:
    explicit ControlState(Element& element) : element_(element), text_(element) {
        for (const char* name : {"keydown", "textinput", "click", "mousedown"}) {
            element.add_event_listener(name, this);
        }
    }
    ~ControlState() override { listen_on_document(false); }

    void OnDetach(Element* element) override {
        // The document let go of this listener (it is being destroyed): it must not be reached again.
        if (element == listened_document_) {
            listened_document_ = nullptr;
        }
    }

    void ProcessEvent(Event& event) override {
        if (listened_document_ != nullptr && event.current_element() == listened_document_) {
            drag(event);
            return;
        }
        if (event.current_element() != &element_ || element_.has_attribute("disabled")) {
            return;
        }
        const std::string& name = event.name();
        if (name == "keydown" || name == "mousedown") {
            place_parts(); // the style may have changed since the caret last moved
        }
        if (is_check_input(element_)) {
            if (name == "click") {
                toggle_check();
            }
            return;
        }
        if (!is_text_input(element_)) {
            return;
        }
        if (name == "textinput") {
            type_text(event.parameter_string("text", ""));
        } else if (name == "keydown") {
            key_down(event);
        } else if (name == "mousedown") {
            set_caret(offset_at_pointer(event));
            // A left press selects by dragging until its release, wherever the pointer goes.
            if (event.parameter_int("button", 0) == 0) {
                listen_on_document(true);
            }
        }
    }

    // After "value" changed: from an edit, the caret is already right; from code, it is clamped.
    void value_changed() {
        if (!editing_) {
            const std::string v = value();
            caret = snap_to_boundary(v, caret);
            anchor = snap_to_boundary(v, anchor);
        }
        refresh_shown();
    }

    void checked_changed() { set_pseudo_class(element_, PseudoClass::checked, element_.has_attribute("checked")); }

    std::string value() const { return element_.attribute_or("value", ""); }

    std::string shown() const {
        const std::string v = value();
        if (input_type(element_) != "password") {
            return v;
        }
        std::string stars;
        for (std::size_t i = 0; i < v.size(); i = next_boundary(v, i)) {
            stars += '*';
        }
        return stars;
    }

    // Keeps the generated text in step with the value. The text is shown in pieces of at most
    // `piece_characters` characters, so that an edit reshapes and redraws only the piece it falls in.
    void refresh_shown() {
        if (!is_text_input(element_)) {
            return;
        }
        Engine* engine = element_.engine();
        if (engine == nullptr) {
            return;
        }
        if (caret_.get() == nullptr) {
            // The selection under the text, the caret over it; the text on one line, spaces kept.
            selection_ = ElementHandle(element_.append_child(engine->instance_element(&element_, "selection"), false));
            caret_ = ElementHandle(element_.append_child(engine->instance_element(&element_, "caret"), false));
            for (Element* part : {selection_.get(), caret_.get()}) {
                if (part != nullptr) {
                    set_keyword(*part, PropertyId::position, "absolute");
                    set_length(*part, PropertyId::top, 0.0f);
                }
            }
            set_keyword(element_, PropertyId::white_space, "pre");
        }
        text_.update(shown(), *engine, caret_);
        place_parts();
    }

    void set_caret(std::size_t at) {
        caret = snap_to_boundary(value(), at);
        anchor = caret;
        place_parts();
    }

    // The pen position of a byte offset of the value, from the start of the text, as laid out.
    float width_to(std::size_t offset) { return text_.x_of(to_shown(offset)); }

    // The character boundary of the value nearest to `x` pixels from the start of the text.
    std::size_t offset_at(float x) { return from_shown(text_.offset_at(x)); }

    // Where a pointer event falls in the text, its scroll included.
    std::size_t offset_at_pointer(const Event& event) {
        const float scroll = find_box_scroll();
        return offset_at(event.parameter_float("mouse_x", 0.0f) - absolute_offset(element_, BoxArea::content).x + scroll);
    }

    // Draws the selection out to where a held left press moved; its release ends the drag.
    void drag(const Event& event) {
        if (event.name() == "mouseup") {
            listen_on_document(false);
            return;
        }
        if (event.name() != "mousemove" || !is_text_input(element_)) {
            return;
        }
        const std::size_t at = offset_at_pointer(event);
        if (at != caret) {
            caret = at; // the anchor stays where the press was
            place_parts();
        }
    }

    // Places the caret again when the font it was measured with changed.
    bool refresh_if_font_changed() {
        if (!is_text_input(element_) || (placed_ && placed_style_ == text_style_of(element_))) {
            return false;
        }
        place_parts();
        return placed_;
    }

    // The caret and the selection are generated boxes over the text, drawn as the sheet styles
    // "caret" and "selection".
    void place_parts() {
        Element* caret_box = caret_.get();
        Element* selection_box = selection_.get();
        // Measured with the element's computed font: not before its first style update.
        const ElementStyle* style = find_element_style(element_);
        if (caret_box == nullptr || selection_box == nullptr || style == nullptr || style->restyled_in == 0) {
            return;
        }
        placed_style_ = text_style_of(element_);
        placed_ = true;
        const float at = width_to(caret);
        set_length(*caret_box, PropertyId::left, at);
        keep_in_view(at);
        set_keyword(*selection_box, PropertyId::display, caret == anchor ? "none" : "block");
        if (caret == anchor) {
            return; // the hidden selection keeps its last place: no second measure per keystroke
        }
        const float from = selection_start() == caret ? at : width_to(selection_start());
        const float to = selection_end() == caret ? at : width_to(selection_end());
        set_length(*selection_box, PropertyId::left, from);
        set_length(*selection_box, PropertyId::width, to - from);
    }

    void set_keyword(Element& e, PropertyId id, std::string_view text) {
        Property p;
        if (Engine* engine = element_.engine(); engine != nullptr && style_module(*engine).registry().parse(id, text, p)) {
            set_property(e, id, p);
        }
    }

    static void set_length(Element& e, PropertyId id, float px) { set_property(e, id, Property::px(px)); }

    Element* caret_box() const { return caret_.get(); }
    Element* selection_box() const { return selection_.get(); }

    std::size_t caret = 0;
    std::size_t anchor = 0; // the other end of the selection

private:
    std::size_t selection_start() const { return std::min(caret, anchor); }
    std::size_t selection_end() const { return std::max(caret, anchor); }

    // Replaces the selection with the text, then tells listeners.
    void replace_selection(std::string_view text) {
        std::string v = value();
        const std::size_t from = selection_start();
        v.replace(from, selection_end() - from, text);
        caret = anchor = from + text.size();
        commit(std::move(v));
    }

    void commit(std::string v) {
        editing_ = true;
        element_.set_attribute("value", v);
        editing_ = false;
        // A listener may destroy the element: nothing touches this state after the dispatch.
        dispatch_event(element_, "change", {{"value", std::move(v)}});
    }

    void type_text(std::string text) {
        if (text.empty()) {
            return;
        }
        if (!valid_utf8(text)) {
            if (Engine* engine = element_.engine()) {
                engine->log(LogLevel::warning, "input", 0, 0, "text input that is not UTF-8 was dropped");
            }
            return;
        }
        // A single-line field keeps no line breaks or other control characters.
        text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
                   text.end());
        if (!text.empty()) {
            replace_selection(text);
        }
    }

    void move(std::size_t to, bool extend) {
        caret = to;
        if (!extend) {
            anchor = to;
        }
    }

    void key_down(Event& event) {
        const int key = event.parameter_int("key_identifier", 0);
        const bool shift = event.parameter_int("shift_key", 0) != 0;
        const bool ctrl = event.parameter_int("ctrl_key", 0) != 0;
        const std::string v = value();
        bool handled = true;
        switch (key) {
        case key_left:
            if (!shift && caret != anchor) {
                move(selection_start(), false);
            } else {
                move(previous_boundary(v, caret), shift);
            }
            break;
        case key_right:
            if (!shift && caret != anchor) {
                move(selection_end(), false);
            } else {
                move(next_boundary(v, caret), shift);
            }
            break;
        case key_home: move(0, shift); break;
        case key_end: move(v.size(), shift); break;
        case key_backspace:
            if (caret == anchor) {
                anchor = previous_boundary(v, caret);
            }
            if (caret != anchor) {
                event.stop_propagation();
                replace_selection("");
                return;
            }
            break;
        case key_delete:
            if (caret == anchor) {
                anchor = next_boundary(v, caret);
            }
            if (caret != anchor) {
                event.stop_propagation();
                replace_selection("");
                return;
            }
            break;
        default: handled = false; break;
        }
        if (handled) {
            event.stop_propagation();
            place_parts();
            return;
        }
        if (!ctrl) {
            return;
        }
        SystemInterface& system = element_.engine() != nullptr ? element_.engine()->system_interface() : default_system();
        if (key == letter_key('a')) {
            anchor = 0;
            caret = v.size();
            place_parts();
        } else if (key == letter_key('c') || key == letter_key('x')) {
            if (caret == anchor) {
                return;
            }
            // A password is not handed out through the clipboard.
            if (input_type(element_) != "password") {
                system.set_clipboard_text(v.substr(selection_start(), selection_end() - selection_start()));
            }
            event.stop_propagation();
            if (key == letter_key('x')) {
                replace_selection("");
            }
            return;
        } else if (key == letter_key('v')) {
            event.stop_propagation();
            type_text(system.clipboard_text());
            return;
        } else {
            return;
        }
        event.stop_propagation();
    }

    static SystemInterface& default_system() {
        static SystemInterface fallback;
        return fallback;
    }

    void toggle_check() {
        const bool radio = input_type(element_) == "radio";
        if (radio && element_.has_attribute("checked")) {
            return; // a checked radio stays checked until another of its name is chosen
        }
        if (radio) {
            uncheck_other_radios();
        }
        if (element_.has_attribute("checked")) {
            element_.remove_attribute("checked");
        } else {
            element_.set_attribute("checked", "");
        }
        dispatch_event(element_, "change", {{"value", element_.attribute_or("value", "on")}});
    }

    void uncheck_other_radios() {
        const std::string name = element_.attribute_or("name", "");
        Element* root = element_.owner_document();
        if (root == nullptr || name.empty()) {
            return;
        }
        std::vector<Element*> stack{root};
        while (!stack.empty()) {
            Element* e = stack.back();
            stack.pop_back();
            if (e != &element_ && e->tag() == "input" && input_type(*e) == "radio" && e->attribute_or("name", "") == name) {
                e->remove_attribute("checked");
            }
            for (int i = 0; i < e->child_count(); ++i) {
                stack.push_back(e->child(i));
            }
        }
    }

    // A value offset as an offset into the shown text ('*' per character for a password), and back.
    std::size_t to_shown(std::size_t offset) const {
        if (input_type(element_) != "password") {
            return offset;
        }
        const std::string v = value();
        std::size_t characters = 0;
        for (std::size_t i = 0; i < v.size() && i < offset; i = next_boundary(v, i)) {
            ++characters;
        }
        return characters;
    }

    std::size_t from_shown(std::size_t offset) const {
        const std::string v = value();
        if (input_type(element_) != "password") {
            return snap_to_boundary(v, offset);
        }
        std::size_t at = 0;
        for (std::size_t k = 0; k < offset && at < v.size(); ++k) {
            at = next_boundary(v, at);
        }
        return at;
    }

    // Scrolls the text sideways so that the caret at `at` shows whole in the content box.
    void keep_in_view(float at) {
        layout_detail::LayoutBox* box = layout_detail::find_box(element_);
        if (box == nullptr || !box->laid_out) {
            return; // the first layout shows the text from its start
        }
        const float content = std::max(0.0f, box->width - box->border.horizontal() - box->padding.horizontal());
        const layout_detail::LayoutBox* caret_box = caret_.get() != nullptr ? layout_detail::find_box(*caret_.get()) : nullptr;
        const float caret_width = caret_box != nullptr && caret_box->laid_out ? caret_box->width : 0.0f;
        float scroll = box->scroll_x;
        if (at + caret_width - scroll > content) {
            scroll = at + caret_width - content;
        }
        if (at < scroll) {
            scroll = at;
        }
        const float end = std::max(text_.x_of(std::string::npos), at + caret_width);
        box->scroll_x = std::clamp(scroll, 0.0f, std::max(0.0f, end - content));
    }

    float find_box_scroll() const {
        const layout_detail::LayoutBox* box = layout_detail::find_box(element_);
        return box != nullptr && box->laid_out ? box->scroll_x : 0.0f;
    }

    void listen_on_document(bool on) {
        if (!on && listened_document_ != nullptr) {
            Element* document = std::exchange(listened_document_, nullptr);
            document->remove_event_listener("mousemove", this);
            document->remove_event_listener("mouseup", this);
        } else if (on && listened_document_ == nullptr && element_.owner_document() != nullptr) {
            listened_document_ = element_.owner_document();
            listened_document_->add_event_listener("mousemove", this);
            listened_document_->add_event_listener("mouseup", this);
        }
    }

    Element& element_;
    detail::ShownText text_;
    ElementHandle caret_;
    ElementHandle selection_;
    Element* listened_document_ = nullptr; // while a left press drags a selection
    TextStyle placed_style_;                // the font the caret was placed with
    bool placed_ = false;
    bool editing_ = false;
};

ControlState* state_of(const Element& element) {
    return dynamic_cast<ControlState*>(element.aspect(AspectSlot::control));
}

void note_control(Element& element);

ControlState& ensure_state(Element& element) {
    if (ControlState* state = state_of(element)) {
        return *state;
    }
    auto made = std::make_unique<ControlState>(element);
    ControlState& state = *made;
    element.set_aspect(AspectSlot::control, std::move(made));
    note_control(element);
    state.value_changed();
    state.checked_changed();
    return state;
}

detail::SelectState& ensure_select(Element& element) {
    if (auto* state = dynamic_cast<detail::SelectState*>(element.aspect(AspectSlot::control))) {
        return *state;
    }
    auto made = std::make_unique<detail::SelectState>(element);
    detail::SelectState& state = *made;
    element.set_aspect(AspectSlot::control, std::move(made));
    state.build();
    state.adopt_options();
    return state;
}

// The select whose list holds this option, with its state.
detail::SelectState* select_of_option(const Element& option) {
    const Element* box = option.parent_node();
    if (option.tag() != "option" || box == nullptr || box->tag() != "selectbox" || box->parent_node() == nullptr) {
        return nullptr;
    }
    return dynamic_cast<detail::SelectState*>(box->parent_node()->aspect(AspectSlot::control));
}

// The select whose list holds the option that is this element or one of its ancestors.
detail::SelectState* select_of_option_content(const Element& element) {
    for (const Element* walk = &element; walk != nullptr; walk = walk->parent_node()) {
        if (walk->tag() == "option") {
            return select_of_option(*walk);
        }
    }
    return nullptr;
}

class ControlsModule final : public Plugin {
public:
    void OnDocumentLoad(Document* document) override {
        if (document != nullptr) {
            visit(*document);
        }
    }
    void on_attribute_change(Element& element, const AttributeNameList& changed) override {
        if (element.tag() == "select") {
            detail::SelectState& state = ensure_select(element);
            if (std::find(changed.begin(), changed.end(), "value") != changed.end()) {
                state.value_set_from_code();
                if (state.take_pending_change()) {
                    pending_.push_back(element.handle());
                }
            }
            return;
        }
        if (detail::SelectState* state = select_of_option(element)) {
            state->refresh();
            return;
        }
        if (element.tag() != "input") {
            return;
        }
        ControlState& state = ensure_state(element);
        for (const std::string& name : changed) {
            if (name == "value" || name == "type") {
                state.value_changed();
            } else if (name == "checked") {
                state.checked_changed();
            }
        }
    }
    void on_tree_change(Element& parent) override {
        if (parent.tag() == "select") {
            ensure_select(parent).adopt_options();
        } else if (parent.tag() == "selectbox" && parent.parent_node() != nullptr) {
            if (auto* state = dynamic_cast<detail::SelectState*>(parent.parent_node()->aspect(AspectSlot::control))) {
                state->refresh();
            }
        } else if (detail::SelectState* state = select_of_option_content(parent)) {
            state->refresh(); // the option's text changed, maybe deep inside it
        }
        for (int i = 0; i < parent.child_count(); ++i) {
            Element* child = parent.child(i);
            if (child->tag() == "input") {
                ensure_state(*child);
            } else if (child->tag() == "select") {
                ensure_select(*child);
            }
        }
    }

public:
    void send_pending_changes() {
        std::vector<ElementHandle> pending = std::exchange(pending_, {});
        for (const ElementHandle& handle : pending) {
            if (Element* select = handle.get()) {
                dispatch_event(*select, "change", {{"value", select->attribute_or("value", "")}});
            }
        }
    }

private:
    static void visit(Element& root) {
        std::vector<Element*> stack{&root};
        while (!stack.empty()) {
            Element* e = stack.back();
            stack.pop_back();
            if (e->tag() == "input") {
                ensure_state(*e);
            } else if (e->tag() == "select") {
                ensure_select(*e);
            }
            for (int i = 0; i < e->child_count(); ++i) {
                stack.push_back(e->child(i));
            }
        }
    }

public:
    void note_open_list(Element& list, bool open) {
        std::erase_if(open_lists_, [&](const ElementHandle& h) { return !h || h.get() == &list; });
        if (open) {
            open_lists_.push_back(list.handle());
        }
    }

    std::vector<Element*> open_lists(const Document& document) const {
        std::vector<Element*> out;
        for (const ElementHandle& handle : open_lists_) {
            if (Element* list = handle.get(); list != nullptr && list->owner_document() == &document) {
                out.push_back(list);
            }
        }
        return out;
    }

    void note_control(Element& input) { controls_.push_back(input.handle()); }

    bool refresh_text_inputs(const Document& document) {
        std::erase_if(controls_, [](const ElementHandle& h) { return !h; });
        bool moved = false;
        for (const ElementHandle& handle : controls_) {
            Element* input = handle.get();
            if (input->owner_document() == &document) {
                if (ControlState* state = state_of(*input)) {
                    moved = state->refresh_if_font_changed() || moved;
                }
            }
        }
        return moved;
    }

private:
    std::vector<ElementHandle> controls_;   // inputs with a control state
    std::vector<ElementHandle> pending_;    // selects whose value code changed, told at the next update
    std::vector<ElementHandle> open_lists_; // lists of open selects, in the order they opened
};

ControlsModule* controls_module(const Engine* engine) {
    return engine != nullptr ? dynamic_cast<ControlsModule*>(engine->module(ModuleSlot::controls)) : nullptr;
}

void note_control(Element& element) {
    if (ControlsModule* module = controls_module(element.engine())) {
        module->note_control(element);
    }
}

} // namespace

bool refresh_text_inputs(Document& document) {
    ControlsModule* module = controls_module(document.engine());
    return module != nullptr && module->refresh_text_inputs(document);
}

bool is_text_input(const Element& element) {
    if (element.tag() != "input") {
        return false;
    }
    const std::string type = input_type(element);
    return type == "text" || type == "password";
}

void detail::note_open_list(Element& list, bool open) {
    if (ControlsModule* module = controls_module(list.engine())) {
        module->note_open_list(list, open);
    }
}

std::vector<Element*> open_select_lists(const Document& document) {
    const Context* context = document.context();
    const ControlsModule* module = controls_module(context != nullptr ? &context->engine() : document.engine());
    return module != nullptr ? module->open_lists(document) : std::vector<Element*>{};
}

void send_pending_control_changes(Engine& engine) {
    if (auto* module = dynamic_cast<ControlsModule*>(engine.module(ModuleSlot::controls))) {
        module->send_pending_changes();
    }
}

void install_controls_module(Engine& engine) {
    engine.install_module(ModuleSlot::controls, std::make_unique<ControlsModule>());
}

bool is_select_open(const Element& select) {
    const auto* state = dynamic_cast<const detail::SelectState*>(select.aspect(AspectSlot::control));
    return state != nullptr && state->is_open();
}

TextSelection text_selection(const Element& element) {
    const ControlState* state = state_of(element);
    if (state == nullptr || !is_text_input(element)) {
        return {};
    }
    return {state->caret, std::min(state->caret, state->anchor), std::max(state->caret, state->anchor)};
}

void set_caret(Element& element, std::size_t caret) {
    if (ControlState* state = state_of(element); state != nullptr && is_text_input(element)) {
        state->set_caret(caret);
    }
}

std::string shown_text(const Element& element) {
    const ControlState* state = state_of(element);
    return state != nullptr && is_text_input(element) ? state->shown() : std::string();
}

} // namespace uikit
