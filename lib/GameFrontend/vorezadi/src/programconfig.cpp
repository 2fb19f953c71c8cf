#include "vorezadi/programconfig.hpp"

#include <stdexcept>

namespace vorezadi::programconfig {

namespace {

// Written during single-threaded start-up, read-only afterwards.
std::string program_name;
std::u8string program_id;
std::string build_label;
std::function<std::string()> build_details;

} // namespace

void set_program_name(const std::string& name) { program_name = name; }

void set_program_id(const std::u8string& id) { program_id = id; }

void set_build_label(const std::string& label) { build_label = label; }

void set_build_details(std::function<std::string()> details) { build_details = std::move(details); }

const std::string& get_program_name() {
    if (program_name.empty()) {
        throw std::runtime_error(
            "Program name has not been set. Run vorezadi::programconfig::set_program_name(...) first.");
    }
    return program_name;
}

const std::u8string& get_program_id() {
    if (program_id.empty()) {
        throw std::runtime_error("Program ID has not been set. Run vorezadi::programconfig::set_program_id(...) first.");
    }
    return program_id;
}

const std::string& get_build_label() { return build_label; }

std::string get_build_details() { return build_details ? build_details() : build_label; }

} // namespace vorezadi::programconfig
