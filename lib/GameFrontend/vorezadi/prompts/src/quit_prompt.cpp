#include "vorezadi/prompt.hpp"

#include "recomp/start.hpp"

namespace vorezadi {

void open_quit_game_prompt() {
    open_choice_prompt("Are you sure you want to quit?", "Any progress since your last save will be lost.", "Quit",
                       "Cancel", [] { dazaredovir::quit(); }, {}, ButtonStyle::Danger, ButtonStyle::Tertiary, true);
}

} // namespace vorezadi
