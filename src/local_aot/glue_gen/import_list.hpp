#pragma once

// The host import list: parsing and checking the list files that the host table, the module's
// import glue and the hook declarations are all generated from.

#include <filesystem>
#include <string>
#include <vector>

namespace dwg::glue_gen {

struct Parameter {
    std::string type;
    std::string name;
};

struct Import {
    std::string name;
    std::string provider;
    bool throws = false;
    bool stub = false; // the provider is not part of this build
    std::string result; // "void" for the guest shape
    std::vector<Parameter> parameters;
};

// Reads every list, checks that each is in strcmp order and that no name repeats across them,
// and returns the union in strcmp order. Throws std::runtime_error naming the file and line.
std::vector<Import> read_import_lists(const std::vector<std::filesystem::path>& files);

// "type name, type name" as written in a declaration.
std::string parameter_list(const Import& import, bool with_names);
// "a, b": the names alone, for forwarding a call.
std::string argument_list(const Import& import);

} // namespace dwg::glue_gen
