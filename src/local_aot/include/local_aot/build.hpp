#pragma once

#include "local_aot/progress.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

// The module build: the extracted kit and the confirmed ROM in, "game.so" in the build folder out.
namespace dwg::local_aot {

// Compiler settings every module is built with.
namespace recipe {
inline constexpr std::string_view target = "x86_64-linux-gnu.2.28";
inline constexpr std::string_view c_standard = "-std=c17";
inline constexpr std::string_view cpp_standard = "-std=c++20";
inline constexpr std::string_view no_undefined = "-Wl,--no-undefined";
inline constexpr std::array<std::string_view, 10> compile_flags = {
    "-O2",      "-DNDEBUG",        "-fno-strict-aliasing", "-fexceptions",        "-funwind-tables",
    "-msse4.1", "-frounding-math", "-ffp-contract=off",    "-fvisibility=hidden", "-fPIC"};
inline constexpr std::array<std::string_view, 2> link_flags = {"-shared", "-O2"};
} // namespace recipe

// Stages the kit's inputs in `build`, compiles the effects shader into "local_shader.h", rebuilds
// the game image, runs both generators, compiles every generated source and the module glue one
// after another and links "game.so". Every tool runs in `build`. Leaves whatever it made behind on
// failure; the caller removes the build folder. Throws std::runtime_error,
// std::filesystem::filesystem_error or Cancelled.
void compile(const std::filesystem::path& tools, const std::filesystem::path& build, std::span<const uint8_t> rom,
             Progress& progress);

} // namespace dwg::local_aot
