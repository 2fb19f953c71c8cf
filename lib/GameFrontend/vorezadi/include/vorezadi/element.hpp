#pragma once

// The node of every UI tree: a style whose properties are applied at once to one engine element,
// with its place in a tree of Elements. An element is a resource of one UI context: it is created,
// changed and destroyed only while that context is open on the calling thread, and the context
// owns it.
//
// Two kinds: an owning element creates its engine element from a tag and attaches it under its
// parent's; a wrapper is built around an engine element that exists already and neither creates
// nor, by itself, removes engine elements.

#include "vorezadi/event.hpp"
#include "vorezadi/style.hpp"
#include "vorezadi/ui_callback.hpp"

#include <uikit/element.hpp>
#include <uikit/factory.hpp>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace vorezadi {

// The names under which widgets register their state styles. A state is only a name: enabling one
// activates the styles that require it and nothing else.
inline constexpr std::string_view hover_state = "hover";
inline constexpr std::string_view focus_state = "focus";
inline constexpr std::string_view disabled_state = "disabled";
inline constexpr std::string_view checked_state = "checked";

// The value a value widget holds; the monostate when it holds none.
using ElementValue = std::variant<uint32_t, float, double, std::monostate>;

// The text as markup that shows it unchanged: a line feed becomes a line break, and the double
// quote, ampersand, less-than and greater-than signs become entities; every other byte (UTF-8
// included) is copied as it is.
std::string escape_rml(std::string_view text);

// The engine's mouse buttons 0 (left), 1 (right) and 2 (middle) as they are; 3 (no button of
// interest) for any other.
uint32_t convert_rml_mouse_button(int button);
inline constexpr uint32_t no_mouse_button = 3;

enum class NavigationType : uint32_t {
    Spatial = 1,
    VerticalList = 2,
    HorizontalList = 3,
    GridColumn = 4,
    GridRow = 5,
};

// An element hears the engine's events as a listener on its engine element (target and bubble
// phases), turns them into the UI's events and delivers them: mod callbacks are queued first, then
// the element's own process_event runs.
class Element : public Style, public uikit::EventListener {
public:
    // An owning element: creates its engine element of `tag` in the open context's document and,
    // with a parent, attaches it as the parent's last child.
    Element(ResourceId resource_id, Element* parent, uint32_t events_enabled, std::string tag, bool can_set_text);
    // A wrapper around an existing engine element.
    Element(ResourceId resource_id, uikit::Element* base);
    // An owning element destroys its children through the open context and removes its engine
    // element from its engine parent (when it has one); a wrapper touches neither.
    ~Element() override;

    void set_property(uikit::PropertyId id, const uikit::Property& value) override;
    void remove_property(uikit::PropertyId id) override;
    bool is_element() const override { return true; }
    // Asked before arrow keys become Navigate events; true keeps them from becoming any event.
    virtual bool handle_navigation_event(uikit::Event& event);
    // The engine's entry point. Runs with the event's context open (the thread's own context is
    // closed meanwhile and open again afterwards, whatever happens); an exception of a handler
    // ends with one diagnostic line, and the engine's dispatch goes on.
    void ProcessEvent(uikit::Event& event) override;
    // Derived classes react to events here.
    virtual void process_event(const Event& event);
    // Value widgets report and take their value here; the monostate and nothing in Element.
    virtual ElementValue get_element_value() const;
    virtual void set_input_value(const ElementValue& value);
    virtual std::string_view get_type_name() const { return "Element"; }
    // For an element whose content is text, queues the escaped text as its content in the open
    // context; nothing for any other element.
    virtual void set_text(std::string_view text);

    // Delivers one event to the element: queues it for every bound mod callback, in binding order,
    // then runs process_event.
    void handle_event(const Event& event);
    // Stores the mask and subscribes to the engine events behind its bits.
    void register_event_listeners(uint32_t events);
    // Binds a mod callback; it hears the events that reach the element anyway.
    void register_callback(ContextId context, uint32_t callback, uint32_t userdata);

    // Enabled state: the element's own flag and whether an ancestor is disabled. A disabled
    // element carries the engine attribute "disabled" (its form controls then refuse focus).
    void set_enabled(bool enable);
    bool is_enabled() const;
    // Applies a change of the ancestors' state, sends Enable to an element whose state changed and
    // that takes Enable, and walks on to its children; stops where nothing changes.
    void propagate_disabled(bool disabled_by_parent);

    // Focus without a focus ring; false when the engine refuses it.
    bool focus();
    void blur();
    // Focusable with tab index auto and automatic navigation in the four directions.
    void enable_focus();
    // Scrolls every clipping ancestor so the element comes into view, nearest on both axes.
    void scroll_into_view(bool smooth);
    // 2 when neither it nor its descendants can take focus (not visible by itself, its own flag
    // disabled, or focus none); 1 when it can (tab index auto); 0 otherwise.
    int is_focusable() const;

    // Directional navigation. A navigation container holds, in order, the focusable elements and
    // containers below it (`nav_children`, rebuilt by the Document at every arrow key).
    // Marks the element as a container of that kind and seeds its nearest ancestor container's list
    // with it.
    void set_as_navigation_container(NavigationType type);
    // A list container that wraps goes from its last entry to its first and back.
    void set_nav_wrapping(bool wrap) { nav_wrapping = wrap; }
    // The entry preferred when navigation enters its container across the container's axis.
    void set_as_primary_focus(bool primary) { is_primary_focus = primary; }
    // The nearest ancestor that is a navigation container; null when there is none.
    Element* get_nav_parent() const;
    // Appends the focusable descendants of this element to the receiver's list, not looking inside
    // a focusable one; hidden and disabled subtrees and those with focus none are skipped.
    void get_all_focusable_children(Element* receiver) const;
    // Fills the container's list from this element's subtree: visible, enabled focusable elements
    // and containers that hold something, with `focused` always kept where it stands.
    void build_navigation(Element* container, Element* focused);
    bool get_is_nav_container() const { return is_nav_container; }
    NavigationType get_nav_type() const { return nav_type; }
    bool get_nav_wrapping() const { return nav_wrapping; }
    bool get_is_primary_focus() const { return is_primary_focus; }
    const std::vector<Element*>& get_nav_children() const { return nav_children; }

    // Tree. A text element keeps no child list; a wrapper hands its children to the context as
    // loose elements, since nothing else would destroy them.
    void add_child(Element* child);
    // False when no child has that id; with `destroy`, the child is destroyed through the context.
    bool remove_child(ResourceId child, bool destroy);
    void clear_children();
    // Moves the element under another parent; nothing happens for an element without a parent.
    void set_parent(Element* new_parent);

    // Also the engine element's id.
    void set_id(std::string new_id);
    const std::string& get_id() const { return id; }

    // State styles: a style added under a list of state names is active while every one of them is
    // enabled. The names are kept as views: they must outlive the element (string literals or
    // the constants above). The style must outlive the element too.
    void add_style(Style* style, std::initializer_list<std::string_view> states);
    void add_style(Style* style, std::string_view state);
    bool is_style_enabled(std::string_view state) const;
    // Re-applies the styles when the state changes; enabling an enabled state or disabling a
    // disabled one does nothing.
    void set_style_enabled(std::string_view state, bool enable);
    // The element's own properties, then every active style in the order of adding: later ones win.
    void apply_styles();
    // Sets on the engine element each property of the style that differs from the element's own
    // inline one; removes nothing, so a property only a deactivated style set keeps its value.
    void apply_style(Style* style);

    // Like set_text, the text taken as markup.
    void set_text_unsafe(std::string_view text);

    // Attributes and input values.
    void set_attribute(const std::string& name, const std::string& value);
    void set_src(std::string_view src);
    void set_input_text(std::string_view text);
    // The attribute "value"; empty when absent.
    std::string get_input_text() const;
    // The element's value converted: floating values truncated toward zero (NaN gives 0, values
    // beyond the 64-bit range are clamped to it), then cut to 32 bits; 0 for the monostate.
    uint32_t get_input_value_u32() const;
    float get_input_value_float() const;
    double get_input_value_double() const;

    // Select controls. Nothing (null) for an element that is not a "select".
    // Chooses the option with that value.
    void select_set_selection(std::string_view value);
    // An option element with the text and value, a child of this element in the open context.
    Element* select_add_option(std::string_view text, std::string_view value);
    // A wrapper (ResourceId 0) around the first engine child, generated ones included, with the
    // tag; std::runtime_error when there is none.
    Element get_element_with_tag_name(std::string_view tag);

    // Geometry of the last update, in pixels; 0 (the ratio 1) once the engine element is gone.
    float get_absolute_left() const;
    float get_absolute_top() const;
    float get_offset_left() const;
    float get_offset_top() const;
    float get_scroll_left() const;
    float get_scroll_top() const;
    float get_client_left() const;
    float get_client_top() const;
    float get_client_width() const;
    float get_client_height() const;
    float get_dp_to_pixel_ratio() const;

    // The engine's state of that name ("hover", "active", "focus", "checked", "disabled"); false for
    // any other name.
    bool is_pseudo_class_set(const std::string& name) const;
    // An Update event for the element at the open context's next processing of its updates.
    void queue_update();
    // A name for tests and diagnostics only.
    void set_debug_name(std::string name) { debug_name = std::move(name); }
    const std::string& get_debug_name() const { return debug_name; }

    // The engine element; null once the engine has destroyed it (a child left under an element
    // whose text content replaced it), after which every operation on the engine side does nothing.
    uikit::Element* get_base() const { return base_handle.get(); }
    // Points a wrapper (or the root Document) at another engine element, as when a context's
    // placeholder document gives way to a loaded one.
    void rewrap(uikit::Element* element);
    Element* get_parent() const { return parent; }
    // The parent's id when the element was put under it; the context checks with it that the parent
    // still lives before it takes a destroyed child out of the parent's list.
    ResourceId get_parent_id() const { return parent_id; }
    const std::vector<Element*>& get_children() const { return children; }
    bool is_shim() const { return shim; }

protected:
    uikit::Element* base = nullptr;
    uikit::ElementPtr base_owning; // the engine element until it is attached under a parent
    uikit::ElementHandle base_handle; // null once the engine has destroyed `base`
    uint32_t events_enabled = 0;
    std::vector<Style*> styles;            // not owned
    std::vector<uint32_t> styles_counter;  // per style, its required states not enabled now
    std::unordered_set<std::string_view> style_active_set;
    std::unordered_multimap<std::string_view, uint32_t> style_name_index_map;
    std::vector<UICallback> ui_callbacks;
    Element* parent = nullptr;
    ResourceId parent_id = no_resource;
    std::vector<Element*> children;
    std::string id;
    std::string debug_name;
    bool shim = false;
    bool enabled = true;
    bool disabled_attribute = false; // set by this element on its engine element
    bool disabled_from_parent = false;
    bool can_set_text = false;
    bool is_nav_container = false;
    NavigationType nav_type = NavigationType::Spatial;
    bool nav_wrapping = false;
    bool is_primary_focus = false;
    std::vector<Element*> nav_children; // not owned; valid after the last rebuild that reached it
};

} // namespace vorezadi
