#include "local_aot/build.hpp"

#include "effect_shader/effect_shader.hpp"
#include "filebytes/read_file.hpp"
#include "local_aot/files.hpp"
#include "local_aot/image_recipe.hpp"
#include "local_aot/runner.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace dwg::local_aot {

namespace {

namespace fs = std::filesystem;

constexpr uintmax_t kTemplateLimit = 0x10000;
constexpr uintmax_t kShaderMinimum = 20;
constexpr uintmax_t kShaderLimit = 0x100000;
constexpr uintmax_t kRecipeLimit = 0x1400000;

// The whole file, or the message when it cannot be read.
std::string read_whole(const fs::path& path, const char* message) {
    const filebytes::FileRead read = filebytes::read_file_limited(path);
    if (read.status != filebytes::FileRead::Status::ok) {
        throw std::runtime_error(message);
    }
    return std::string(read.bytes.begin(), read.bytes.end());
}

void write_whole(const fs::path& path, std::span<const uint8_t> bytes, const char* message) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        throw std::runtime_error(message);
    }
}

// The size of a file that must be regular and no larger than `limit`, else `message`.
uintmax_t bounded_size(const fs::path& path, uintmax_t minimum, uintmax_t limit, const char* message) {
    regular(path);
    std::error_code error;
    const auto status = fs::status(path, error);
    if (error || !fs::is_regular_file(status)) {
        throw std::runtime_error(message);
    }
    const uintmax_t size = fs::file_size(path, error);
    if (error || size < minimum || size > limit) {
        throw std::runtime_error(message);
    }
    return size;
}

void compile_shader(const fs::path& tools, const fs::path& build, Progress& progress) {
    std::ofstream header(build / "local_shader.h", std::ios::binary | std::ios::trunc);
    // DXIL is a format of another platform; only SPIR-V is produced here.
    for (const std::string format : {"spirv"}) {
        const fs::path output = build / ("effects." + format);
        execute({utf8(tools / "shader/bin/dxc"), "-E", "PSMain", "-T", "ps_6_3", "-I", utf8(tools / "shader"), "-Fo",
                 utf8(output), utf8(build / "effects.hlsl"), "-spirv", "-fspv-target-env=vulkan1.0",
                 "-fvk-use-dx-layout"},
                build, progress, tools);
        bounded_size(output, kShaderMinimum, kShaderLimit, "Invalid local shader output size");
        const std::string bytes = read_whole(output, "Cannot read local shader output");
        std::string text = "alignas(4) static const unsigned char effect_" + format + "[]={";
        text.reserve(text.size() + bytes.size() * 4 + 4);
        for (char byte : bytes) {
            text += std::to_string(static_cast<unsigned char>(byte));
            text += ',';
        }
        text += "};\n";
        header << text;
    }
    header.close();
    if (!header) {
        throw std::runtime_error("Cannot stage local shader module data");
    }
}

// The generated "funcs_" sources in byte order of their names, then the glue sources.
std::vector<fs::path> sources_of(const fs::path& build) {
    std::vector<fs::path> sources;
    for (const auto& entry : fs::directory_iterator(build / "cpu")) {
        const fs::path& path = entry.path();
        if (path.filename().string().starts_with("funcs_") && path.extension() == ".c") {
            sources.push_back(path);
        }
    }
    if (sources.empty()) {
        throw std::runtime_error("Recompiler produced no local game code");
    }
    std::sort(sources.begin(), sources.end());
    for (const char* name : {"imports.c", "rsp.cpp", "module.cpp"}) {
        sources.push_back(build / name);
    }
    return sources;
}

} // namespace

void compile(const fs::path& tools, const fs::path& build, std::span<const uint8_t> rom, Progress& progress) {
    for (const char* name : {"cpu.toml", "rsp.toml", "relocatable_sections.txt", "imports.c", "module.cpp"}) {
        fs::copy_file(tools / name, build / name, fs::copy_options::overwrite_existing);
    }

    progress.report("Preparing local framebuffer shaders", 0, 0, true);
    const fs::path shader_template = tools / "shader/CpuFramebufferEffectsPS.hlsl";
    bounded_size(shader_template, 0, kTemplateLimit, "Invalid shader template size");
    const std::string source =
        shader::cpu_effect_source(rom, read_whole(shader_template, "Invalid shader template size"));
    write_whole(build / "effects.hlsl", {reinterpret_cast<const uint8_t*>(source.data()), source.size()},
                "Cannot stage local framebuffer shader");
    compile_shader(tools, build, progress);

    if (rom.empty()) {
        throw std::runtime_error("Validated game image is unavailable");
    }
    write_whole(build / "input.z64", rom, "Cannot stage validated input for local compilation");

    progress.report("Preparing local overlay metadata", 0, 0, true);
    const fs::path recipe_file = tools / "image.recipe";
    bounded_size(recipe_file, 0, kRecipeLimit, "Invalid local image recipe size");
    const std::string recipe_bytes = read_whole(recipe_file, "Cannot read local overlay metadata");
    const std::vector<uint8_t> image = reconstruct_image(
        {reinterpret_cast<const uint8_t*>(recipe_bytes.data()), recipe_bytes.size()}, rom);
    write_whole(build / "smr.us.elf", image, "Cannot stage local analysis image");

    progress.report("Generating local game code", 0, 0, true);
    execute({utf8(tools / "generators/MipsXlat"), "./cpu.toml"}, build, progress, tools);
    execute({utf8(tools / "generators/RspXlat"), "./rsp.toml"}, build, progress, tools);
    fs::remove(build / "input.z64");
    fs::remove(build / "smr.us.elf");

    const std::vector<fs::path> sources = sources_of(build);
    const auto total = static_cast<uint32_t>(sources.size());
    std::vector<std::string> objects;
    for (uint32_t i = 0; i < total; ++i) {
        progress.report("Compiling native game code", i, total, true);
        const bool c = sources[i].extension() == ".c";
        const fs::path object = build / ("part-" + std::to_string(i) + ".o");
        std::vector<std::string> arguments = {utf8(tools / "compiler/zig"),
                                              c ? "cc" : "c++",
                                              "-target",
                                              std::string(recipe::target),
                                              "-I",
                                              utf8(tools / "include"),
                                              "-I",
                                              utf8(build / "cpu"),
                                              std::string(c ? recipe::c_standard : recipe::cpp_standard),
                                              "-c",
                                              utf8(sources[i]),
                                              "-o",
                                              utf8(object)};
        arguments.insert(arguments.end(), recipe::compile_flags.begin(), recipe::compile_flags.end());
        execute(std::move(arguments), build, progress, tools);
        objects.push_back(utf8(object));
    }

    progress.report("Linking native game code", 0, 0, true);
    std::vector<std::string> link = {utf8(tools / "compiler/zig"), "c++", "-target", std::string(recipe::target), "-o",
                                     utf8(build / "game.so")};
    link.insert(link.end(), recipe::link_flags.begin(), recipe::link_flags.end());
    link.emplace_back(recipe::no_undefined);
    link.insert(link.end(), objects.begin(), objects.end());
    execute(std::move(link), build, progress, tools);
}

} // namespace dwg::local_aot
