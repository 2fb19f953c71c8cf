#include "vorezadi/prompt.hpp"

#include "recomp/start.hpp"

#include <atomic>
#include <cstdint>
#include <cstdio>

namespace vorezadi {

namespace {

// The generation of the quit prompt last opened; 0 before the first.
std::atomic<uint64_t> quit_prompt_generation{0};

} // namespace

void open_quit_game_prompt() {
    const uint64_t asked = quit_prompt_generation.load();
    if (asked != 0 && get_prompt_generation() == asked) {
        // Asked again while the question is still open (a second Ctrl+C or SIGTERM, the window's close
        // button pressed twice): the request stands, and nobody may be there to answer it.
        std::fprintf(stderr, "DWG_QUIT second request: quitting\n");
        std::fflush(stderr);
        close_prompt(asked);
        dazaredovir::quit();
        return;
    }
    open_choice_prompt("Are you sure you want to quit?", "Any progress since your last save will be lost.", "Quit",
                       "Cancel", [] { dazaredovir::quit(); }, {}, ButtonStyle::Danger, ButtonStyle::Tertiary, true);
    quit_prompt_generation.store(get_prompt_generation());
    std::fprintf(stderr, "DWG_QUIT asked\n");
    std::fflush(stderr);
}

} // namespace vorezadi
