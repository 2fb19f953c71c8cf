#pragma once

// The dialog in which the players of a multiplayer game take their seats: one assignment card per
// possible player and a footer ("Keep players", "Retry"/"Reassign", "Confirm"). While too few
// players have joined, the focus is parked on an invisible holder so that the players' presses
// cannot trigger a button. Lives in a UI context of its own, built once by `init`.

#include "vorezadi/button.hpp"
#include "vorezadi/document.hpp"
#include "vorezadi/element.hpp"
#include "vorezadi/player_card.hpp"
#include "vorezadi/ui_context.hpp"

#include <string_view>
#include <vector>

namespace vorezadi {

class AssignPlayersModal;

extern ContextId assign_players_modal_context;
extern AssignPlayersModal* assign_players_modal_instance;

class AssignPlayersModal : public Element {
public:
    AssignPlayersModal(ResourceId resource_id, Document* parent);
    ~AssignPlayersModal() override;

    // Builds the dialog's context and the dialog; the UI's init hook calls it once.
    static void init();
    // Both do nothing before `init`. `open` leaves the caller's open context as it found it.
    static void open();
    static void close();
    // The input layer's close hook: queued as a UI action, so the caller never waits for the
    // dialog's context and the dialog is hidden before the frame's updates run.
    static void queue_close();

    void create_player_elements();
    void init_pending_state();
    void lock_focus(bool lock);
    void set_fake_focus_enabled(bool enabled);
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "AssignPlayersModal"; }

    bool get_is_open() const { return is_open; }
    Element* get_body() const { return body; }
    Element* get_fake_focus() const { return fake_focus; }
    const std::vector<PlayerCard*>& get_player_cards() const { return player_cards; }
    Button* get_keep_players_button() const { return keep_players_button; }
    Button* get_retry_button() const { return retry_button; }
    Button* get_confirm_button() const { return confirm_button; }

private:
    bool is_open = false;
    Element* body = nullptr;
    Element* fake_focus = nullptr;
    std::vector<PlayerCard*> player_cards;
    Button* keep_players_button = nullptr;
    Button* retry_button = nullptr;
    Button* confirm_button = nullptr;
};

} // namespace vorezadi
