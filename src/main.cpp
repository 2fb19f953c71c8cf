#include "app_shell/process_entry.hpp"
#include "app_shell/program_startup.hpp"

int main(int argc, char** argv) { return dwg::app::main(argc, argv, dwg::app::production_setup()); }
