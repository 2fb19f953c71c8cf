#pragma once

// One player of the input layer's player list as a card. A profile card (the controls page) shows
// "Player N", the device icon, a drop-down of the profiles this player may use and "Edit Profile".
// An assignment card (the player-assignment dialog) is a small tile "PN" whose icon and colours
// follow the assignment in progress. Built in the context open on the calling thread.

#include "vorezadi/button.hpp"
#include "vorezadi/element.hpp"
#include "vorezadi/image.hpp"
#include "vorezadi/pill_button.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

namespace vorezadi {

enum class PlayerCardIcon : int32_t { None = 0, Keyboard = 1, Controller = 2, Waiting = 3, Assigning = 4 };

// The press pulse, from the time since a joined player's last press: scale 1 + 0.15h and alpha
// 200 + floor(55h) with h = 1 - 4t while 0 < t < 0.25 s, else scale 1 and alpha 200.
struct PressPulse {
    float scale;
    int alpha;
};
PressPulse press_pulse(std::chrono::nanoseconds since_press);
// The spinner turns half a turn per second of the UI clock; the angle in [0, 360).
float spinner_degrees(std::chrono::nanoseconds since_start);

class PlayerCard : public Element {
public:
    PlayerCard(ResourceId resource_id, Element* parent, int player_index, bool is_assignment_card);
    ~PlayerCard() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "PlayerCard"; }

    void update_player_card_icon();
    // One animation and state step; the dialog runs it for every card at every update.
    void update_assignment_player_card();
    void create_add_multiplayer_pill();
    void on_select_player_profile(int profile);
    void on_edit_profile();
    // The owner's request: "Edit Profile" takes the focus at the card's next update.
    void request_edit_focus();

    Element* get_frame() const { return frame; }
    Svg* get_icon() const { return icon; }
    PillButton* get_add_keyboard_pill() const { return add_keyboard_pill; }
    Button* get_edit_profile_button() const { return edit_profile_button; }
    Element* get_profile_select() const { return profile_select; }
    PlayerCardIcon get_icon_state() const { return static_cast<PlayerCardIcon>(icon_state); }

    std::function<void(int player, int profile)> profile_selected_callback;
    std::function<void(int player)> edit_profile_callback;
    bool focus_edit_pending = false;

private:
    bool pending_set() const;

    Element* frame = nullptr;
    Svg* icon = nullptr;
    PillButton* add_keyboard_pill = nullptr;
    Button* edit_profile_button = nullptr;
    Element* profile_select = nullptr;
    int32_t player_index;
    bool is_assignment_card;
    int32_t icon_state = 0;
    bool was_assigning = false;
    bool focus_from_card = false;
};

} // namespace vorezadi
