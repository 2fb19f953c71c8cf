#pragma once

// A warning about one display-list command that the renderer could still draw. Collected per
// workload in developer mode and listed by the debugger.

#include <cstdint>
#include <string>

namespace RE64 {

struct CommandWarning {
    enum Kind : int32_t {
        LoadOperation = 0,
        TextureTile = 1,
        DrawCall = 2,
    };

    int32_t kind = LoadOperation;
    std::string message;
    // Kind 0: the load operation's index; kind 1: the tile's index; kind 2: framebuffer pair,
    // projection within it, draw call within that.
    uint32_t indices[3] = {};

    // A warning whose message is the whole text that printf would make of the format and arguments.
    static CommandWarning format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
};

} // namespace RE64
