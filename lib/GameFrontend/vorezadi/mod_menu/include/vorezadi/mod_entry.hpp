#pragma once

// The rows of the mod menu's list and the gaps between them. A row (ModEntryButton) is the
// focusable, draggable element of one mod: it turns focus, hover and drag into calls of the menu's
// callbacks and owns one view. The view (ModEntryView) is what a row shows: thumbnail, display name
// and short description, with the checked, hover and focus looks; the menu also keeps a view of its
// own as the floating copy of a dragged row. A spacer (ModEntrySpacer) is an empty bar between rows
// whose height slides towards a target on the UI clock, so a gap opens where a dragged row would
// land; it can be highlighted as the drop target.
//
// All three are built in the context open on the calling thread and used only while it is open
// there (events and updates arrive on the thread that processes that context).

#include "vorezadi/element.hpp"
#include "vorezadi/event.hpp"
#include "vorezadi/image.hpp"
#include "vorezadi/label.hpp"
#include "vorezadi/style.hpp"

#include "recomp/mod_context.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vorezadi {

class ModEntryView : public Element {
public:
    ModEntryView(ResourceId resource_id, Element* parent);
    // While focused, each Update recolours the text with the pulse and asks for the next one; the
    // first Update after the focus is gone ends the loop.
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "ModEntryView"; }

    // The display name and the short description.
    void set_mod_details(const recomp::mods::ModDetails& details);
    // The source of the thumbnail: a queued image's name.
    void set_mod_thumbnail(const std::string& thumbnail);
    // Full opacity when enabled, half otherwise.
    void set_mod_enabled(bool enabled);
    // The states alone; nothing is queued.
    void set_selected(bool selected);
    void set_focused(bool focused);

    Image* get_thumbnail_image() const { return thumbnail_image; }
    Label* get_name_label() const { return name_label; }
    Label* get_description_label() const { return description_label; }

private:
    Image* thumbnail_image = nullptr;
    Element* body_container = nullptr;
    Label* name_label = nullptr;
    Label* description_label = nullptr;
    Style checked_style{no_resource};
    Style hover_style{no_resource};
    Style checked_hover_style{no_resource};
    Style focus_style{no_resource};
};

class ModEntryButton : public Element {
public:
    using SelectedCallback = std::function<void(uint32_t mod_index)>;
    using DragCallback = std::function<void(uint32_t mod_index, const EventDrag& drag)>;

    // `mod_index` is the row's place in the menu's list of mods.
    ModEntryButton(ResourceId resource_id, Element* parent, uint32_t mod_index);
    // Focus gained or lost: the selected callback with the row's index, then the view's focus look
    // (scrolled into view when gained). Hover: the view's hover look. Drag: the drag callback with
    // the event as it came, whatever its phase. The menu sets both callbacks before rows can hear
    // events; an empty one throws std::bad_function_call.
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "ModEntryButton"; }

    void set_mod_selected_callback(SelectedCallback callback);
    void set_mod_drag_callback(DragCallback callback);

    void set_mod_details(const recomp::mods::ModDetails& details);
    void set_mod_thumbnail(const std::string& thumbnail);
    void set_mod_enabled(bool enabled);
    // The view's checked look, and the entry navigation prefers in its container.
    void set_selected(bool selected);
    // The view's focus look (its pulse started); when focused, the row is scrolled into view at once.
    void set_focused(bool focused);

    uint32_t get_mod_index() const { return mod_index; }
    ModEntryView* get_view() const { return view; }

private:
    const uint32_t mod_index;
    ModEntryView* view = nullptr;
    SelectedCallback selected_callback;
    DragCallback drag_callback;
};

// The speed of a spacer's height in dp per second, and the distance under which it snaps.
inline constexpr float spacer_speed = 1000.0f;
inline constexpr float spacer_snap_distance = 0.01f;

class ModEntrySpacer : public Element {
public:
    ModEntrySpacer(ResourceId resource_id, Element* parent);
    // One animation step per Update: towards the target at `spacer_speed`, never past it; a clock
    // that went back moves nothing. The next step is queued until the height is within
    // `spacer_snap_distance` of the target, where it snaps.
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "ModEntrySpacer"; }

    // With `animate`, the height slides there from the next Update on; without, or when already
    // within the snap distance, it is there at once and nothing is queued.
    void set_target_height(float height, bool animate);
    // Snaps when within the snap distance of the target, otherwise queues a step.
    void check_height_distance();
    // The drop-target highlight.
    void set_active(bool active);

    float get_height() const { return height; }
    float get_target_height() const { return target_height; }
    bool is_active() const { return active; }

private:
    void show_height();

    float height = 0.0f;        // dp, shown now
    float target_height = 0.0f; // dp
    bool active = false;
    std::chrono::nanoseconds last_update_time{0}; // of the UI clock, at the last step
};

} // namespace vorezadi
