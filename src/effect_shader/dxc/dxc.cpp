// The kit's shader compiler, "shader/bin/dxc": takes the argument forms of the DirectX shader
// compiler that the module build uses and runs glslang's HLSL front end with their equivalents.
// The build runs tools with an empty PATH, so glslangValidator is looked up by absolute path:
// beside this program first, then in /usr/bin.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

int usage_error(const char* what, std::string_view detail) {
    std::fprintf(stderr, "dxc: %s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
    return 2;
}

// "ps_6_3" -> "frag"; nullptr for a profile glslang cannot take.
const char* stage_of(std::string_view profile) {
    if (profile.size() < 6 || profile[2] != '_' || profile[3] != '6' || profile[4] != '_') return nullptr;
    for (char c : profile.substr(5)) {
        if (c < '0' || c > '9') return nullptr;
    }
    static constexpr struct {
        std::string_view prefix;
        const char* stage;
    } kStages[] = {{"ps", "frag"}, {"vs", "vert"}, {"cs", "comp"}, {"gs", "geom"}, {"hs", "tesc"}, {"ds", "tese"}};
    for (const auto& s : kStages) {
        if (profile.substr(0, 2) == s.prefix) return s.stage;
    }
    return nullptr;
}

std::string glslang_path(const char* self) {
    std::string_view me(self);
    const std::size_t slash = me.rfind('/');
    if (slash != std::string_view::npos) {
        std::string beside = std::string(me.substr(0, slash + 1)) + "glslangValidator";
        if (access(beside.c_str(), X_OK) == 0) return beside;
    }
    return "/usr/bin/glslangValidator";
}

} // namespace

int main(int argc, char** argv) {
    std::string entry, stage, output, input, target_env;
    std::vector<std::string> passed; // includes, defines and flags, in the given order
    bool spirv = false;

    // "-X value" or "-Xvalue" for the options that take a value.
    auto value_of = [&](int& i, std::string_view option, std::string& out) {
        std::string_view arg(argv[i]);
        if (arg.size() > option.size()) {
            out = std::string(arg.substr(option.size()));
            return true;
        }
        if (i + 1 >= argc) return false;
        out = argv[++i];
        return true;
    };

    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        std::string value;
        if (arg.empty() || arg[0] != '-') {
            if (!input.empty()) return usage_error("more than one input file", arg);
            input = argv[i];
        } else if (arg.starts_with("-Fo")) {
            if (!value_of(i, "-Fo", output)) return usage_error("missing value", arg);
        } else if (arg.starts_with("-E")) {
            if (!value_of(i, "-E", entry)) return usage_error("missing value", arg);
        } else if (arg.starts_with("-T")) {
            if (!value_of(i, "-T", value)) return usage_error("missing value", arg);
            const char* s = stage_of(value);
            if (s == nullptr) return usage_error("unsupported profile", value);
            stage = s;
        } else if (arg.starts_with("-I")) {
            if (!value_of(i, "-I", value)) return usage_error("missing value", arg);
            passed.push_back("-I" + value);
        } else if (arg.starts_with("-D")) {
            if (!value_of(i, "-D", value)) return usage_error("missing value", arg);
            passed.push_back("-D" + value);
        } else if (arg == "-spirv") {
            spirv = true;
        } else if (arg.starts_with("-fspv-target-env=")) {
            target_env = std::string(arg.substr(std::strlen("-fspv-target-env=")));
            if (target_env != "vulkan1.0" && target_env != "vulkan1.1" && target_env != "vulkan1.2" &&
                target_env != "vulkan1.3")
                return usage_error("unsupported target environment", target_env);
        } else if (arg == "-fvk-use-dx-layout") {
            passed.emplace_back("--hlsl-offsets");
        } else if (arg == "-Zi") {
            passed.emplace_back("-g");
        } else if (arg == "-Od") {
            passed.emplace_back("-Od");
        } else if (arg == "-O0" || arg == "-O1" || arg == "-O2" || arg == "-O3" || arg == "-nologo") {
            // glslang has no optimisation levels; spirv-opt is not part of this road.
        } else if (arg == "-HV") {
            if (!value_of(i, "-HV", value)) return usage_error("missing value", arg);
        } else if (arg == "-enable-16bit-types") {
            passed.emplace_back("--hlsl-enable-16bit-types");
        } else {
            return usage_error("unsupported argument", arg);
        }
    }
    if (!spirv) return usage_error("only SPIR-V output is supported", "-spirv missing");
    if (input.empty()) return usage_error("no input file", "");
    if (entry.empty() || stage.empty() || output.empty()) return usage_error("-E, -T and -Fo are required", input);

    const std::string tool = glslang_path(argv[0]);
    std::vector<std::string> args = {tool, "-D", "-V", "-S", stage, "-e", entry};
    if (!target_env.empty()) args.insert(args.end(), {"--target-env", target_env});
    args.insert(args.end(), passed.begin(), passed.end());
    args.insert(args.end(), {"-o", output, input});

    std::vector<char*> argv_out;
    for (std::string& a : args) argv_out.push_back(a.data());
    argv_out.push_back(nullptr);
    execv(tool.c_str(), argv_out.data());
    std::fprintf(stderr, "dxc: cannot run %s: %s\n", tool.c_str(), std::strerror(errno));
    return 127;
}
