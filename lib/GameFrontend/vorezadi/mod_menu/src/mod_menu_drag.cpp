// Reordering by dragging a row: the row is hidden and a floating copy follows the pointer, the gap
// at the nearest drop position opens while the previous one closes, and the release moves the mod
// there in the load order.

#include "vorezadi/mod_menu.hpp"

#include "recomp/mods.hpp"

#include <cmath>

namespace vorezadi {

uint32_t nearest_drop_slot(std::span<const float> offsets, float pos) {
    uint32_t slot = 0;
    for (uint32_t k = 1; k < offsets.size(); ++k) {
        if (std::fabs(pos - offsets[k]) >= std::fabs(pos - offsets[slot])) {
            break;
        }
        slot = k;
    }
    return slot;
}

ModEntrySpacer* ModMenu::drag_gap(uint32_t dragged, uint32_t slot) const {
    return mod_entry_spacers.at(slot + (dragged < slot ? 1u : 0u));
}

void ModMenu::mod_dragged(uint32_t index, const EventDrag& drag) {
    if (index >= mod_entry_buttons.size() || index >= mod_details.size()) {
        return;
    }
    switch (drag.phase) {
    case DragPhase::Start: drag_start(index, drag); return;
    case DragPhase::Move: drag_move(index, drag); return;
    case DragPhase::End: drag_end(index); return;
    default: return;
    }
}

void ModMenu::drag_start(uint32_t index, const EventDrag& drag) {
    const float menu_top = get_absolute_top();
    // Measured before anything moves.
    for (size_t k = 0; k < mod_entry_buttons.size(); ++k) {
        mod_entry_offsets[k] = mod_entry_buttons[k]->get_offset_top();
    }
    ModEntryButton* row = mod_entry_buttons[index];
    const float width = row->get_client_width();
    const float height = row->get_client_height();
    const float top = row->get_absolute_top();
    row->set_display(Display::None);
    row->get_view()->set_focused(false);
    row->get_view()->queue_update();

    const recomp::mods::ModDetails& details = mod_details[index];
    mod_entry_floating_view->set_display(Display::Flex);
    mod_entry_floating_view->set_mod_details(details);
    mod_entry_floating_view->set_mod_thumbnail(generate_thumbnail_src_for_mod(details.mod_id));
    mod_entry_floating_view->set_mod_enabled(mod_shown_enabled(details.mod_id));
    mod_entry_floating_view->set_left(0.0f, Unit::Px);
    mod_entry_floating_view->set_top(top - menu_top, Unit::Px);
    mod_entry_floating_view->set_width(width, Unit::Px);
    mod_entry_floating_view->set_height(height, Unit::Px);

    mod_drag_start_pointer_y = drag.y;
    mod_drag_start_entry_top = top;
    mod_drag_target_index = index;

    ModEntrySpacer* gap = mod_entry_spacers[index];
    gap->set_target_height(drag_gap_height, false);
    gap->set_active(true);
    // Room below the last row, so the list can scroll the lowest gap into view.
    mod_entry_spacers.back()->set_target_height(drag_gap_height, false);
}

void ModMenu::drag_move(uint32_t index, const EventDrag& drag) {
    const float menu_top = get_absolute_top();
    const float scroll_top = list_scroll_container->get_scroll_top();
    const float dy = drag.y - mod_drag_start_pointer_y;
    mod_entry_floating_view->set_left(0.0f, Unit::Px);
    mod_entry_floating_view->set_top(dy + mod_drag_start_entry_top - menu_top, Unit::Px);

    // The top the dragged row would have in the list's own coordinates.
    const float pos = dy + mod_drag_start_entry_top + scroll_top - menu_top;
    const uint32_t slot = nearest_drop_slot(mod_entry_offsets, pos);
    if (slot == mod_drag_target_index) {
        return;
    }
    ModEntrySpacer* old_gap = drag_gap(index, mod_drag_target_index);
    old_gap->set_target_height(0.0f, true);
    old_gap->set_active(false);
    mod_drag_target_index = slot;
    ModEntrySpacer* gap = drag_gap(index, slot);
    gap->set_target_height(drag_gap_height, true);
    gap->scroll_into_view(true);
    gap->set_active(true);
}

void ModMenu::drag_end(uint32_t index) {
    ModEntryButton* row = mod_entry_buttons[index];
    row->set_display(Display::Block);
    row->set_selected(false);

    ModEntrySpacer* gap = drag_gap(index, mod_drag_target_index);
    gap->set_target_height(0.0f, false);
    gap->set_active(false);
    mod_entry_floating_view->set_display(Display::None);

    const uint32_t target = mod_drag_target_index;
    recomp::mods::set_mod_index(game_mod_id, mod_details[index].mod_id, target);
    mod_details = recomp::mods::get_all_mod_details(game_mod_id);

    // The rows stay; each shows the mod now at its place.
    for (size_t k = 0; k < mod_entry_buttons.size() && k < mod_details.size(); ++k) {
        ModEntryButton* relabelled = mod_entry_buttons[k];
        relabelled->set_mod_details(mod_details[k]);
        relabelled->set_mod_thumbnail(generate_thumbnail_src_for_mod(mod_details[k].mod_id));
        relabelled->set_mod_enabled(mod_shown_enabled(mod_details[k].mod_id));
    }

    mod_selected(target);
    if (target + 1 < mod_entry_buttons.size()) {
        mod_entry_buttons[target]->scroll_into_view(true);
    } else {
        mod_entry_spacers.back()->scroll_into_view(true);
    }
    mod_entry_spacers.back()->set_target_height(0.0f, false);
}

} // namespace vorezadi
