#include "MipsXlat/offline.hpp"

#include <cstdio>
#include <exception>

namespace MipsXlat {

int offline_main(int argc, char** argv, const HostImports& imports) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MipsXlat <cpu.toml>\n");
        return 2;
    }
    try {
        const std::filesystem::path config_path = argv[1];
        const CpuConfig config = read_cpu_config(config_path);
        std::vector<std::string> relocatable;
        if (config.relocatable_sections_path) {
            relocatable = read_section_list(*config.relocatable_sections_path);
        }
        OfflineProgram program = load_program(config, relocatable, imports);
        apply_config(program, config, imports, config_path);
        const OutputFiles files = translate_program(program, config);
        write_output(config.output_func_path, files);
        std::printf("MipsXlat: %zu functions in %zu sections written to %s\n", program.context.functions.size(),
                    program.code_sections.size(), config.output_func_path.string().c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "MipsXlat: %s\n", error.what());
        return 1;
    }
}

} // namespace MipsXlat
