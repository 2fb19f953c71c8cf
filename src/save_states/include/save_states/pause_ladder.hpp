#pragma once

// The pauses a save state is taken under, in their one order: the VI, the timers, audio, then the
// save writer. Each step is noted as its pause begins ("video paused", "timers paused", "audio
// paused", "save media paused") and again once it has ended, in reverse order ("save media
// released", "audio released", "timers released", "video released"); a pause that never began (its
// constructor threw) notes neither. Runs on the thread that holds the rendezvous.

#include <utility>

#include "audio/save_state.hpp"
#include "dazaredovir/time.hpp"
#include "dazaredovir/vi.hpp"
#include "recomp/save.hpp"

namespace dwg::state {

namespace pause_ladder {

// Declared right before a pause: notes its end once the pause has been destroyed.
template <typename Note>
struct ReleaseNote {
    const Note& note;
    const char* name;
    bool armed = false;
    ~ReleaseNote() {
        if (armed) {
            note(name);
        }
    }
};

} // namespace pause_ladder

// Runs `with_audio(audio)` once audio is paused and before the save writer is, then
// `inside(timers, audio, media)` with every pause held; every pause has ended when this returns, on
// every road. `note(name)` is told of each step.
template <typename Note, typename WithAudio, typename Inside>
void under_save_pauses(uint8_t* rdram, const Note& note, WithAudio&& with_audio, Inside&& inside) {
    using pause_ladder::ReleaseNote;
    ReleaseNote<Note> video_released{note, "video released"};
    dazaredovir::state::VideoPause video(false);
    video_released.armed = true;
    note("video paused");
    ReleaseNote<Note> timers_released{note, "timers released"};
    dazaredovir::state::TimerPause timers;
    timers_released.armed = true;
    note("timers paused");
    ReleaseNote<Note> audio_released{note, "audio released"};
    AudioPause audio;
    audio_released.armed = true;
    note("audio paused");
    std::forward<WithAudio>(with_audio)(audio);
    ReleaseNote<Note> media_released{note, "save media released"};
    recomp::state::SaveMediaPause media(rdram);
    media_released.armed = true;
    note("save media paused");
    std::forward<Inside>(inside)(timers, audio, media);
}

} // namespace dwg::state
