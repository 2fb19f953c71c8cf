// The kit's "compiler/zig": takes the command forms of the Zig toolchain that the module build uses
// ("zig cc ..." and "zig c++ ...") and runs the system's clang with their equivalents. The build
// runs its tools with an empty PATH, so the compiler and linker are named by the absolute paths
// found when this wrapper was built (DWG_ZIG_CLANG, DWG_ZIG_CLANGXX, DWG_ZIG_LLD).
//   -target <arch>-<os>-<abi>.<glibc version>  the version suffix is dropped: clang links against the
//                                              system's C library
//   a link (no -c, -S or -E)                   uses lld
// Every other argument passes through unchanged.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

int usage() {
    std::fprintf(stderr, "zig: usage: zig cc|c++ <arguments>\n");
    return 2;
}

// "x86_64-linux-gnu.2.28" -> "x86_64-linux-gnu"
std::string clang_target(std::string_view zig_target) {
    const std::size_t last_dash = zig_target.rfind('-');
    const std::size_t dot = zig_target.find('.', last_dash == std::string_view::npos ? 0 : last_dash);
    return std::string(zig_target.substr(0, dot));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string_view mode = argv[1];
    const char* compiler = nullptr;
    if (mode == "cc") {
        compiler = DWG_ZIG_CLANG;
    } else if (mode == "c++") {
        compiler = DWG_ZIG_CLANGXX;
    } else {
        return usage();
    }

    std::vector<std::string> arguments = {compiler};
    bool links = true;
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-target") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "zig: -target needs a value\n");
                return 2;
            }
            arguments.emplace_back("-target");
            arguments.push_back(clang_target(argv[++i]));
            continue;
        }
        if (arg == "-c" || arg == "-S" || arg == "-E") links = false;
        arguments.emplace_back(arg);
    }
    if (links) arguments.emplace_back("--ld-path=" DWG_ZIG_LLD);

    std::vector<char*> pointers;
    for (std::string& a : arguments) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    ::execv(compiler, pointers.data());
    std::fprintf(stderr, "zig: cannot run %s: %s\n", compiler, std::strerror(errno));
    return 127;
}
