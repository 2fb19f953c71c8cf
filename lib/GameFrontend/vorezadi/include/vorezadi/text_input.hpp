#pragma once

// A single-line text field on the engine's input control (editing, caret and password masks are
// the control's), and a box that fills its parent and scrolls its content along one axis.

#include "vorezadi/callback_list.hpp"
#include "vorezadi/element.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vorezadi {

class TextInput : public Element {
public:
    // Without `plain_text` the field is a password field.
    TextInput(ResourceId resource_id, Element* parent, bool plain_text);
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "TextInput"; }

    const std::string& get_text() const { return text; }
    // Stores the text and shows it in the control; no callback runs.
    void set_text(std::string_view new_text) override;
    // Run with the whole text on every change the control reports, even an unchanged one.
    void add_text_changed_callback(std::function<void(const std::string&)> callback);
    // Replaces the single focus callback; an empty one is skipped.
    void set_focus_callback(std::function<void(bool)> callback) { focus_callback = std::move(callback); }

private:
    std::string text;
    CallbackList<const std::string&> text_changed_callbacks;
    std::function<void(bool)> focus_callback;
    Style focus_style{no_resource};
};

enum class ScrollDirection : uint32_t { Horizontal = 0, Vertical = 1 };

class ScrollContainer : public Element {
public:
    // Any direction other than the two scrolls nothing.
    ScrollContainer(ResourceId resource_id, Element* parent, ScrollDirection direction);
    std::string_view get_type_name() const override { return "ScrollContainer"; }
};

} // namespace vorezadi
