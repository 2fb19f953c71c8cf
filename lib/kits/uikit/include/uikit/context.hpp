#pragma once

// A context: a named surface of a pixel size holding documents in z-order (bottom first).

#include "uikit/document.hpp"
#include "uikit/element.hpp"
#include "uikit/input.hpp"
#include "uikit/types.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace uikit {

class Context;
class Engine;
namespace detail {
struct ContextInput;
const std::shared_ptr<ContextInput>& context_input(const Context& context);
} // namespace detail

class Context {
public:
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    const std::string& name() const { return name_; }
    Engine& engine() const { return engine_; }

    Vector2i dimensions() const { return dimensions_; }
    // Negative sizes count as 0.
    void set_dimensions(Vector2i dimensions);
    // Pixels per density-independent pixel; non-finite or non-positive values are ignored.
    float density_independent_pixel_ratio() const { return dp_ratio_; }
    void set_density_independent_pixel_ratio(float ratio);

    // A new empty, hidden document on top of the z-order, made by the instancer registered for the
    // tag when there is one (it must make a Document). Null, with a diagnostic, when it cannot.
    Document* create_document(std::string_view tag = "body");
    // Reads the file through the engine's file interface: its `head` (title, linked and inline
    // style sheets) goes to the header, its `body` becomes the document. Hidden; null with a
    // diagnostic when the file cannot be read.
    Document* load_document(const std::string& path);
    // The same from markup in memory; `source_url` names it in diagnostics and anchors relative paths.
    Document* load_document_from_memory(std::string_view markup, std::string source_url = {});

    // Destroys the document at once (plug-ins hear of it first). False when it is not in this context.
    bool unload_document(Document* document);
    void unload_all_documents();

    int document_count() const { return static_cast<int>(documents_.size()); }
    // By z-order, bottom first; null out of range.
    Document* document(int index) const;
    void pull_to_front(Document* document);
    void push_to_back(Document* document);

    // Restyles, then lays out every shown document at the context's size (see layout.hpp).
    void update();

    // ---- Input (see input.hpp); false when a listener stopped the event ----
    // Points in pixels from the context's top-left; points outside the context change nothing.
    bool process_mouse_move(int x, int y, int modifiers);
    // Buttons 0 left, 1 right, 2 middle; others change nothing.
    bool process_mouse_button_down(int button, int modifiers);
    bool process_mouse_button_up(int button, int modifiers);
    // Positive y scrolls down; units of `wheel_lines` lines.
    bool process_mouse_wheel(Vector2f delta, int modifiers);
    // The pointer left the surface: nothing is hovered any more.
    void process_mouse_leave();
    bool process_key_down(KeyIdentifier key, int modifiers);
    bool process_key_up(KeyIdentifier key, int modifiers);
    bool process_text_input(std::string_view text);
    Element* focus_element() const;
    Element* hover_element() const;

private:
    friend class Engine;
    friend const std::shared_ptr<detail::ContextInput>& detail::context_input(const Context& context);
    Context(Engine& engine, std::string name, Vector2i dimensions);
    Document* adopt_document(ElementPtr document);
    Document* make_document(std::string_view tag);

    Engine& engine_;
    std::string name_;
    Vector2i dimensions_;
    float dp_ratio_ = 1.0f;
    std::vector<ElementPtr> documents_; // each a Document, bottom first
    // Shared so that an input call outlives a handler removing the context.
    std::shared_ptr<detail::ContextInput> input_;
};

} // namespace uikit
