#include "uikit_sdl/system_interface.hpp"

#include <string>
#include <utility>

namespace uikit_sdl {

SystemInterface::SystemInterface() : start_(SDL_GetPerformanceCounter()) {}

SystemInterface::~SystemInterface() {
    for (auto& [shape, cursor] : cursors_) {
        SDL_FreeCursor(cursor);
    }
}

double SystemInterface::elapsed_time() {
    return static_cast<double>(SDL_GetPerformanceCounter() - start_) / static_cast<double>(SDL_GetPerformanceFrequency());
}

namespace {

SDL_SystemCursor shape_of(std::string_view name) {
    static const std::pair<std::string_view, SDL_SystemCursor> shapes[] = {
        {"pointer", SDL_SYSTEM_CURSOR_HAND},         {"move", SDL_SYSTEM_CURSOR_SIZEALL},
        {"text", SDL_SYSTEM_CURSOR_IBEAM},           {"wait", SDL_SYSTEM_CURSOR_WAIT},
        {"progress", SDL_SYSTEM_CURSOR_WAITARROW},   {"crosshair", SDL_SYSTEM_CURSOR_CROSSHAIR},
        {"not-allowed", SDL_SYSTEM_CURSOR_NO},       {"ew-resize", SDL_SYSTEM_CURSOR_SIZEWE},
        {"ns-resize", SDL_SYSTEM_CURSOR_SIZENS},     {"nwse-resize", SDL_SYSTEM_CURSOR_SIZENWSE},
        {"nesw-resize", SDL_SYSTEM_CURSOR_SIZENESW},
    };
    for (const auto& [known, shape] : shapes) {
        if (known == name) {
            return shape;
        }
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}

} // namespace

void SystemInterface::set_mouse_cursor(std::string_view name) {
    shape_ = shape_of(name);
    auto found = cursors_.find(shape_);
    if (found == cursors_.end()) {
        SDL_Cursor* made = SDL_CreateSystemCursor(shape_);
        if (made == nullptr) {
            return; // no mouse support here (a headless driver): the shape is still recorded
        }
        found = cursors_.emplace(shape_, made).first;
    }
    SDL_SetCursor(found->second);
}

void SystemInterface::set_clipboard_text(std::string_view text) {
    uikit::SystemInterface::set_clipboard_text(text);
    SDL_SetClipboardText(std::string(text).c_str());
}

std::string SystemInterface::clipboard_text() {
    if (SDL_HasClipboardText() == SDL_TRUE) {
        char* text = SDL_GetClipboardText();
        if (text != nullptr) {
            std::string out(text);
            SDL_free(text);
            return out;
        }
    }
    return uikit::SystemInterface::clipboard_text();
}

} // namespace uikit_sdl
