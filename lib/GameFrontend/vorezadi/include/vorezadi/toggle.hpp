#pragma once

// The on/off switch: a pill track with a round floater that slides at a constant speed between
// its ends on the UI clock, and the icon toggle, a two-way selector with an icon near each end.

#include "vorezadi/callback_list.hpp"
#include "vorezadi/element.hpp"
#include "vorezadi/image.hpp"
#include "vorezadi/pseudo_border.hpp"
#include "vorezadi/style.hpp"
#include "vorezadi/theme.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vorezadi {

// Sizes in dp.
struct ToggleSizing {
    float track_width;
    float track_height;
    float floater_width;
    float floater_height;
    float inset; // of the floater from the track's ends
};
extern const ToggleSizing medium_toggle_sizing;
extern const ToggleSizing large_toggle_sizing;

// 0 medium, anything else large.
enum class ToggleSize : uint32_t { Medium = 0, Large = 1 };
const ToggleSizing& toggle_sizing(ToggleSize size);

struct ToggleColorTheme {
    theme::color main;
    theme::color hover_focus_background;
    theme::color floater;
    theme::color disabled_floater; // drawn at alpha 128
};

struct ToggleStyleGroup {
    Style base{no_resource};
    Style hover{no_resource};
    Style focus{no_resource};
    Style disabled{no_resource};
};

// The floater's speed in dp per second.
inline constexpr float toggle_floater_speed = 740.0f;

class Toggle : public Element {
public:
    Toggle(ResourceId resource_id, Element* parent, ToggleSize size);
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "Toggle"; }
    virtual const ToggleColorTheme& get_toggle_color_theme_unchecked() const;
    virtual const ToggleColorTheme& get_toggle_color_theme_checked() const;
    // Changes the state; with `animate` the floater slides there on Update events, otherwise it
    // jumps. Nothing happens when the state is already that, unless `unconditional`.
    virtual void set_checked_internal(bool checked, bool animate, bool unconditional, bool run_callbacks);

    // Silent, and the floater jumps.
    void set_checked(bool checked) { set_checked_internal(checked, false, false, false); }
    bool is_checked() const { return checked; }
    // Refuses an empty function with std::invalid_argument.
    void add_checked_callback(std::function<void(bool)> callback);
    // The floater's resting left for the state, in dp.
    float floater_left_target() const;
    float get_floater_left() const { return floater_left; }
    Element* get_floater() const { return floater; }
    PseudoBorder* get_inner_border() const { return inner_border; }
    void set_all_style_enabled(std::string_view state, bool enable);
    void set_toggle_colors(bool checked_state);

private:
    struct StyleGroups {
        ToggleStyleGroup track, floater, inner_border;
    };
    void place_floater();
    void animate_step();

    Element* floater = nullptr;
    PseudoBorder* inner_border = nullptr;
    FocusBorder* focus_border = nullptr;
    float floater_left = 0.0f;
    std::chrono::nanoseconds last_update_time{0};
    CallbackList<bool> checked_callbacks;
    StyleGroups unchecked_styles;
    StyleGroups checked_styles;
    bool checked = false;
    ToggleSize size;
};

class IconToggle : public Toggle {
public:
    IconToggle(ResourceId resource_id, Element* parent, const std::string& unchecked_icon_path,
               const std::string& checked_icon_path, ToggleSize size);
    std::string_view get_type_name() const override { return "IconToggle"; }
    const ToggleColorTheme& get_toggle_color_theme_unchecked() const override;
    void set_checked_internal(bool checked, bool animate, bool unconditional, bool run_callbacks) override;
    Svg* get_unchecked_icon() const { return unchecked_icon; }
    Svg* get_checked_icon() const { return checked_icon; }

private:
    void apply_icon_opacities();
    Svg* unchecked_icon = nullptr;
    Svg* checked_icon = nullptr;
};

// Places an icon toggle's icon near the left or right end of the track.
void style_icon(Svg* svg, const ToggleSizing& sizing, bool at_left);

} // namespace vorezadi
