#include "import_list.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace dwg::glue_gen {

namespace {

std::string trim(std::string_view text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) {
        return {};
    }
    size_t end = text.find_last_not_of(" \t");
    return std::string(text.substr(begin, end - begin + 1));
}

bool is_identifier(std::string_view text) {
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0]))) {
        return false;
    }
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// "uint8_t* rdram" -> {"uint8_t*", "rdram"}: the name is the trailing identifier.
Parameter split_parameter(const std::string& text) {
    size_t cut = text.find_last_of(" *");
    if (cut == std::string::npos) {
        throw std::runtime_error("parameter without a name: '" + text + "'");
    }
    Parameter parameter{trim(text.substr(0, cut + 1)), trim(text.substr(cut + 1))};
    if (parameter.type.empty() || !is_identifier(parameter.name)) {
        throw std::runtime_error("parameter without a name: '" + text + "'");
    }
    return parameter;
}

void parse_signature(const std::string& text, Import& import) {
    if (text.empty()) {
        import.result = "void";
        import.parameters = {{"uint8_t*", "rdram"}, {"recomp_context*", "ctx"}};
        return;
    }
    size_t open = text.find('(');
    if (open == std::string::npos || text.back() != ')') {
        throw std::runtime_error("signature is not result(parameters): '" + text + "'");
    }
    import.result = trim(text.substr(0, open));
    if (import.result.empty()) {
        throw std::runtime_error("signature without a result type: '" + text + "'");
    }
    std::string inner = text.substr(open + 1, text.size() - open - 2);
    std::stringstream parts(inner);
    std::string part;
    while (std::getline(parts, part, ',')) {
        import.parameters.push_back(split_parameter(trim(part)));
    }
}

Import parse_line(const std::string& line) {
    std::istringstream fields(line);
    Import import;
    std::string flags;
    if (!(fields >> import.name >> import.provider >> flags)) {
        throw std::runtime_error("expected: name provider flags [signature]");
    }
    if (!is_identifier(import.name)) {
        throw std::runtime_error("'" + import.name + "' is not a C identifier");
    }
    if (flags != "-") {
        std::stringstream flag_list(flags);
        std::string flag;
        while (std::getline(flag_list, flag, ',')) {
            if (flag == "throws") {
                import.throws = true;
            } else if (flag == "stub") {
                import.stub = true;
            } else {
                throw std::runtime_error("unknown flag '" + flag + "'");
            }
        }
    }
    std::string rest;
    std::getline(fields, rest);
    parse_signature(trim(rest), import);
    return import;
}

bool name_less(const Import& a, const Import& b) {
    return std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
}

} // namespace

std::vector<Import> read_import_lists(const std::vector<std::filesystem::path>& files) {
    std::vector<Import> all;
    std::set<std::string> seen;
    for (const auto& file : files) {
        std::ifstream in(file);
        if (!in) {
            throw std::runtime_error("cannot read " + file.string());
        }
        std::string line;
        std::string previous;
        for (int number = 1; std::getline(in, line); ++number) {
            std::string content = trim(line);
            if (content.empty() || content[0] == '#') {
                continue;
            }
            try {
                Import import = parse_line(content);
                if (!previous.empty() && std::strcmp(previous.c_str(), import.name.c_str()) >= 0) {
                    throw std::runtime_error("'" + import.name + "' is out of strcmp order");
                }
                if (!seen.insert(import.name).second) {
                    throw std::runtime_error("'" + import.name + "' is listed twice");
                }
                previous = import.name;
                all.push_back(std::move(import));
            } catch (const std::runtime_error& error) {
                throw std::runtime_error(file.string() + ":" + std::to_string(number) + ": " + error.what());
            }
        }
    }
    std::sort(all.begin(), all.end(), name_less);
    return all;
}

std::string parameter_list(const Import& import, bool with_names) {
    if (import.parameters.empty()) {
        return "void";
    }
    std::string text;
    for (const Parameter& parameter : import.parameters) {
        if (!text.empty()) {
            text += ", ";
        }
        text += parameter.type;
        if (with_names) {
            text += " " + parameter.name;
        }
    }
    return text;
}

std::string argument_list(const Import& import) {
    std::string text;
    for (const Parameter& parameter : import.parameters) {
        if (!text.empty()) {
            text += ", ";
        }
        text += parameter.name;
    }
    return text;
}

} // namespace dwg::glue_gen
