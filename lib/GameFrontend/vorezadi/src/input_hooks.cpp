#include "vorezadi/input_hooks.hpp"

#include "vorezadi/ui_context.hpp"
#include "vorezadi/ui_events.hpp"

#include <cstdio>
#include <mutex>
#include <utility>

namespace vorezadi {

bool InputHooks::is_context_capturing_input() { return vorezadi::is_context_capturing_input(); }

void InputHooks::queue_event(const SDL_Event& event) { vorezadi::queue_event(event); }

namespace {
std::mutex quit_opener_mutex; // a leaf: held only to copy the opener
std::function<void()> quit_opener; // guarded by quit_opener_mutex
} // namespace

void set_quit_prompt_opener(std::function<void()> opener) {
    std::lock_guard lock(quit_opener_mutex);
    quit_opener = std::move(opener);
}

void InputHooks::open_quit_game_prompt() {
    std::function<void()> opener;
    {
        std::lock_guard lock(quit_opener_mutex);
        opener = quit_opener;
    }
    if (!opener) {
        std::fprintf(stderr, "[ERROR] A quit was requested before the UI's prompt was built\n");
        return;
    }
    opener();
}

namespace {
std::mutex modal_closer_mutex;     // a leaf: held only to copy the closer
std::function<void()> modal_closer; // guarded by modal_closer_mutex
} // namespace

void set_assign_players_modal_closer(std::function<void()> closer) {
    std::lock_guard lock(modal_closer_mutex);
    modal_closer = std::move(closer);
}

void InputHooks::close_assign_players_modal() {
    std::function<void()> closer;
    {
        std::lock_guard lock(modal_closer_mutex);
        closer = modal_closer;
    }
    if (closer) {
        closer();
    }
}

} // namespace vorezadi
