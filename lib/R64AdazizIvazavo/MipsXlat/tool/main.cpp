// generators/MipsXlat: the offline recompiler of the local build, `MipsXlat <cpu.toml>`.
#include "MipsXlat/offline.hpp"

int main(int argc, char** argv) {
    // The guest-shaped entries of the host import list this build was made with.
    static const MipsXlat::HostImports imports = {
#include "host_import_names.inc"
    };
    return MipsXlat::offline_main(argc, argv, imports);
}
