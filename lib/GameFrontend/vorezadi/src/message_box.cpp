#include "vorezadi/message_box.hpp"

#include "vorezadi/file.hpp"
#include "vorezadi/programconfig.hpp"

#include <SDL.h>

#include <atomic>
#include <cstdio>

namespace vorezadi {

namespace {

void show_sdl_box(const char* title, const char* text) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
}

std::atomic<MessageBoxSink> sink{nullptr};

void show(const char* title, const char* text) {
    const MessageBoxSink installed = sink.load();
    (installed ? installed : show_sdl_box)(title, text);
}

} // namespace

void set_message_box_sink(MessageBoxSink replacement) { sink.store(replacement); }

void message_box(const char* text) {
    show(programconfig::get_program_name().c_str(), text);
    std::printf("[ERROR] %s\n", text);
    std::fflush(stdout);
}

void file::show_error_message_box(const char* title, const char* message) { show(title, message); }

} // namespace vorezadi
