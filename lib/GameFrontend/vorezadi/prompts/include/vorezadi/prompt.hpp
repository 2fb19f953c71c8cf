#pragma once

// The one prompt: a modal box in a UI context of its own, over everything else, with a header, a
// body and a footer of up to two buttons. Three shapes: a notification (no buttons), an info prompt
// (one button) and a choice prompt (confirm and cancel). Opening a prompt replaces the shown one,
// whose cancel action then runs.
//
// Every showing gets a new 64-bit generation; a caller that wants to update or close its own prompt
// passes the generation it read after opening it, and nothing happens once a newer prompt is shown.
//
// Any thread. Actions run once at most, with no lock of the prompt held, so an action may open
// another prompt: a button's action on the present thread after the prompt is hidden, a cancel
// action of a closed or replaced prompt on the thread that closed or replaced it.
//
// Locks, in this order: no UI context open on the calling thread (an open one is set aside for the
// call and opened again afterwards), `ui_state_mutex`, the prompt lock, the prompt context's own.
// A worker that opens or updates a prompt therefore waits for the current frame to end.

#include "vorezadi/button_style.hpp"
#include "vorezadi/ui_context.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace vorezadi {

// Creates the hidden prompt context and builds its tree (its parts carry the ids "prompt-frame",
// "prompt-overlay", "prompt-centring", "prompt-box", "prompt-header", "prompt-body", "prompt-footer", "prompt-confirm" and
// "prompt-cancel"); the init hook calls it once, with the UI
// state installed and no context open. Also makes the input layer's quit request open the quit
// prompt (open_quit_game_prompt).
void init_prompt_context();
// Forgets the prompt's context and drops its actions without running them; the deinit hook calls it
// before it destroys the contexts. Until the next init_prompt_context no prompt is open, updating and
// closing do nothing and opening throws std::logic_error "The prompt is not built: the UI has not
// started".
void forget_prompt_context();
// The prompt's context; no_context before init_prompt_context.
ContextId get_prompt_context();

// Each open throws std::overflow_error "Prompt generation exhausted" when the generation would wrap
// to 0; the prompt shown before then stays as it was, actions included.
void open_notification(const std::string& header, const std::string& body);
// One button with the label and style; its press runs `action`.
void open_info_prompt(const std::string& header, const std::string& body, const std::string& button,
                      std::function<void()> action, ButtonStyle style);
// Confirm and cancel buttons; with `focus_cancel` the cancel button takes focus (outside mouse mode),
// else the confirm button.
void open_choice_prompt(const std::string& header, const std::string& body, const std::string& confirm_label,
                        const std::string& cancel_label, std::function<void()> confirm_action,
                        std::function<void()> cancel_action, ButtonStyle confirm_style, ButtonStyle cancel_style,
                        bool focus_cancel);

// Replaces the shown prompt's body when `generation` is not 0 and is the shown prompt's.
void update_prompt_text(const std::string& body, uint64_t generation);
// Closes the shown prompt, whatever its generation; its cancel action runs afterwards.
void close_prompt();
// Closes the shown prompt when `generation` is 0 or the shown prompt's.
void close_prompt(uint64_t generation);
// The shown prompt's generation; 0 while no prompt is shown.
uint64_t get_prompt_generation();
bool is_prompt_open();

// "Are you sure you want to quit?": Quit (Danger) ends the program through the console OS layer's
// quit, Cancel (Elevated) does nothing and has the focus. Asked again while that prompt is still
// shown, it closes it and quits at once: nobody may be there to answer. Writes "DWG_QUIT asked" or
// "DWG_QUIT second request: quitting" to standard error.
void open_quit_game_prompt();

namespace detail {
// Test seam: sets the generation counter (the next showing takes the value after it).
void set_prompt_generation(uint64_t generation);
} // namespace detail

} // namespace vorezadi
