#include "fake_kit.hpp"

#include "cart_files.hpp"

#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace cart_test {

namespace {

namespace fs = std::filesystem;

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// Appends the tool's name and arguments, separated by 0x1F, as one record line.
std::string recorder(const fs::path& control, const std::string& name) {
    return "#!/bin/sh\n"
           "record=\"" + control.string() + "/runs\"\n"
           "line=\"" + name + "\"\n"
           "for a in \"$@\"; do line=\"$line$(printf '\\037')$a\"; done\n"
           "printf '%s\\n' \"$line\" >> \"$record\"\n"
           "read failure < \"" + control.string() + "/failure\"\n";
}

} // namespace

FakeKit::FakeKit(const fs::path& folder) : control_(folder / "control") {
    const fs::path tree = folder / "tree";
    fs::create_directories(control_);
    set_sources({"funcs_0.c"});
    set_shader_size(64);
    set_failure("");
    write_text(control_ / "runs", "");

    write_text(tree / "shader/bin/dxc",
               recorder(control_, "dxc") +
                   "if [ \"$failure\" = dxc ]; then echo \"shader compiler failed on purpose\"; exit 4; fi\n"
                   "out=\nprev=\nfor a in \"$@\"; do [ \"$prev\" = -Fo ] && out=\"$a\"; prev=\"$a\"; done\n"
                   "read size < \"" + control_.string() + "/shader_size\"\n"
                   "/usr/bin/head -c \"$size\" /dev/zero > \"$out\"\n");
    write_text(tree / "generators/MipsXlat",
               recorder(control_, "MipsXlat") + "/bin/mkdir -p cpu\n: > cpu/recomp_overlays.inl\n"
                   "read names < \"" + control_.string() + "/sources\"\n"
                   "for n in $names; do : > \"cpu/$n\"; done\n");
    write_text(tree / "generators/RspXlat", recorder(control_, "RspXlat") + ": > rsp.cpp\n");
    write_text(tree / "compiler/zig",
               recorder(control_, "zig") +
                   "out=\nprev=\ncompile=\nfor a in \"$@\"; do [ \"$prev\" = -o ] && out=\"$a\"; [ \"$a\" = -c ] && compile=1; "
                   "prev=\"$a\"; done\n"
                   "if [ -n \"$compile\" ]; then\n"
                   "  case \"$out\" in *part-1.o) if [ \"$failure\" = compile ]; then "
                   "echo \"fake compiler: error in the second source\"; exit 3; fi;; esac\n"
                   "  : > \"$out\"\n"
                   "else\n"
                   "  /bin/cp \"" + (cart_dir() / "seed/game.so").string() + "\" \"$out\"\n"
                   "fi\n");
    write_text(tree / "shader/CpuFramebufferEffectsPS.hlsl", read_text(fs::path(DWG_SHADER_TEMPLATE_DIR) / "CpuFramebufferEffectsPS.hlsl"));
    for (const char* name : {"cpu.toml", "rsp.toml", "relocatable_sections.txt"}) {
        write_text(tree / name, read_text(cart_dir() / "config" / name));
    }
    write_text(tree / "imports.c", "/* glue */\n");
    write_text(tree / "module.cpp", "// glue\n");
    const auto recipe = read_bytes(cart_dir() / "image.recipe");
    write_text(tree / "image.recipe", std::string(recipe.begin(), recipe.end()));

    const auto packed = dwg::test::run_program(
        {DWG_KIT_PACK, (folder / "kit.zip").string(), (folder / "kit_identity.hpp").string(), tree.string()});
    if (packed.status != 0) throw std::runtime_error("dwg_kit_pack failed: " + packed.err);
    archive_ = read_bytes(folder / "kit.zip");
    std::smatch match;
    const std::string header = read_text(folder / "kit_identity.hpp");
    if (!std::regex_search(header, match, std::regex("\"([0-9a-f]{64})\""))) throw std::runtime_error("no kit identity");
    identity_ = match[1].str();
}

void FakeKit::set_sources(const std::vector<std::string>& names) {
    std::string line;
    for (const std::string& name : names) line += name + " ";
    write_text(control_ / "sources", line + "\n");
}

void FakeKit::set_shader_size(std::uint64_t size) { write_text(control_ / "shader_size", std::to_string(size) + "\n"); }

void FakeKit::set_failure(const std::string& which) { write_text(control_ / "failure", which + "\n"); }

std::vector<std::vector<std::string>> FakeKit::runs() const {
    std::vector<std::vector<std::string>> result;
    std::istringstream lines(read_text(control_ / "runs"));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> run;
        std::string field;
        std::istringstream fields(line);
        while (std::getline(fields, field, '\x1f')) run.push_back(field);
        result.push_back(run);
    }
    return result;
}

} // namespace cart_test
