#include "vorezadi/mod_entry.hpp"

#include "vorezadi/ui_clock.hpp"

#include <algorithm>
#include <cmath>

namespace vorezadi {

ModEntrySpacer::ModEntrySpacer(ResourceId resource_id, Element* parent)
    : Element(resource_id, parent, 0u, "div", false) {
    set_border_width(theme::border::width, Unit::Dp);
    set_border_color(theme::color::Transparent);
}

void ModEntrySpacer::show_height() { set_height(height, Unit::Dp); }

void ModEntrySpacer::set_active(bool is_active) {
    active = is_active;
    if (active) {
        set_border_color(theme::color::PrimaryL);
        set_background_color(theme::color::PrimaryL, 63);
    } else {
        set_border_color(theme::color::Transparent);
        set_background_color(theme::color::Transparent);
    }
}

void ModEntrySpacer::set_target_height(float new_target, bool animate) {
    target_height = new_target;
    if (animate) {
        last_update_time = clock::time_since_start();
        if (std::fabs(new_target - height) >= spacer_snap_distance) {
            queue_update();
            return;
        }
    }
    height = new_target;
    show_height();
}

void ModEntrySpacer::check_height_distance() {
    if (std::fabs(target_height - height) < spacer_snap_distance) {
        height = target_height;
        show_height();
    } else {
        queue_update();
    }
}

void ModEntrySpacer::process_event(const Event& event) {
    if (event.type != EventType::Update) {
        return;
    }
    const std::chrono::nanoseconds now = clock::time_since_start();
    const float dt = std::max(0.0f, static_cast<float>(static_cast<double>((now - last_update_time).count()) / 1e9));
    last_update_time = now;
    const float diff = target_height - height;
    const float reach = spacer_speed * dt;
    height += target_height < height ? std::max(diff, -reach) : std::min(diff, reach);
    show_height();
    if (std::fabs(target_height - height) < spacer_snap_distance) {
        height = target_height;
        show_height();
    } else {
        queue_update();
    }
}

} // namespace vorezadi
