#include "hook_listing_lint.hpp"

#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

namespace hook_listing {

namespace {

std::string trim(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + separator.size()) {
        fields.push_back(trim(text.substr(start, at - start)));
    }
    fields.push_back(trim(text.substr(start)));
    return fields;
}

Place parse_place(const std::string& text) {
    std::smatch match;
    static const std::regex before(R"((\w+) before 0x([0-9A-F]{8}))");
    static const std::regex after(R"((\w+) after store 0x([0-9A-F]{8}))");
    static const std::regex entry(R"((\w+) at entry)");
    if (std::regex_match(text, match, before)) {
        return {match[1], MipsXlat::HookPosition::BeforeVram, static_cast<uint32_t>(std::stoul(match[2], nullptr, 16))};
    }
    if (std::regex_match(text, match, after)) {
        return {match[1], MipsXlat::HookPosition::AfterStore, static_cast<uint32_t>(std::stoul(match[2], nullptr, 16))};
    }
    if (std::regex_match(text, match, entry)) {
        return {match[1], MipsXlat::HookPosition::Entry, 0};
    }
    throw std::runtime_error("not a place: '" + text + "'");
}

ListedHook parse_line(const std::string& line) {
    const auto fields = split(line, " | ");
    if (fields.size() != 7) {
        throw std::runtime_error("expected 7 fields");
    }
    ListedHook hook{fields[0], fields[1], fields[2], fields[3], std::stoi(fields[4]), {}, {}};
    int total = 0;
    for (const std::string& routine : split(fields[5], ",")) {
        std::smatch match;
        static const std::regex counted(R"((\w+)(?: x(\d+))?)");
        if (!std::regex_match(routine, match, counted)) {
            throw std::runtime_error("not a routine: '" + routine + "'");
        }
        const int texts = match[2].matched ? std::stoi(match[2]) : 1;
        hook.routines[match[1]] += texts;
        total += texts;
    }
    if (total != hook.texts) {
        throw std::runtime_error("the routines hold " + std::to_string(total) + " texts, the count says " + fields[4]);
    }
    if (fields[6] != "-") {
        for (const std::string& place : split(fields[6], ";")) {
            hook.places.push_back(parse_place(place));
            if (!hook.routines.contains(hook.places.back().routine)) {
                throw std::runtime_error("a place in a routine that is not listed: '" + place + "'");
            }
        }
    }
    return hook;
}

std::string signature_of(const dwg::glue_gen::Import& import) {
    // Written "()" in both lists where the C declaration says "(void)".
    return import.result + "(" + (import.parameters.empty() ? "" : dwg::glue_gen::parameter_list(import, true)) + ")";
}

// Parameters of a listed signature: 0 for "()".
size_t parameter_count(const std::string& signature) {
    const size_t open = signature.find('(');
    const std::string inside = signature.substr(open + 1, signature.size() - open - 2);
    if (trim(inside).empty()) {
        return 0;
    }
    return static_cast<size_t>(std::count(inside.begin(), inside.end(), ',')) + 1;
}

struct Call {
    std::string name;
    size_t arguments = 0;
};

// The calls of host imports in a text: a dwg_ name or an _recomp name followed by its arguments,
// counted at the call's own nesting level.
std::vector<Call> calls_in(const std::string& text) {
    std::vector<Call> calls;
    static const std::regex callee(R"(\b(dwg_\w+|\w+_recomp)\s*\()");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), callee); it != std::sregex_iterator(); ++it) {
        size_t at = static_cast<size_t>(it->position(0) + it->length(0));
        int depth = 1;
        size_t commas = 0;
        bool any = false;
        for (; at < text.size() && depth > 0; ++at) {
            const char c = text[at];
            if (c == '(') {
                ++depth;
            } else if (c == ')') {
                --depth;
            } else if (c == ',' && depth == 1) {
                ++commas;
            }
            if (depth > 0 && c != ' ') {
                any = true;
            }
        }
        calls.push_back({(*it)[1], any ? commas + 1 : 0});
    }
    return calls;
}

std::string describe(const MipsXlat::HookInsertion& record) {
    std::ostringstream out;
    out << record.func;
    if (record.position == MipsXlat::HookPosition::BeforeVram) {
        out << " before 0x" << std::hex << std::uppercase << record.vram;
    } else if (record.position == MipsXlat::HookPosition::AfterStore) {
        out << " after store 0x" << std::hex << std::uppercase << record.vram;
    } else {
        out << " at entry";
    }
    return out.str();
}

} // namespace

std::vector<ListedHook> read_listing(const std::filesystem::path& path) {
    std::ifstream file(path);
    if (!file) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::vector<ListedHook> listing;
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        try {
            listing.push_back(parse_line(line));
        } catch (const std::exception& error) {
            throw std::runtime_error(path.string() + ":" + std::to_string(number) + ": " + error.what());
        }
        if (listing.size() > 1 && std::strcmp(listing[listing.size() - 2].name.c_str(), listing.back().name.c_str()) >= 0) {
            throw std::runtime_error(path.string() + ":" + std::to_string(number) + ": " + listing.back().name +
                                     " is out of strcmp order");
        }
    }
    return listing;
}

std::vector<std::string> check_imports(const std::vector<ListedHook>& listing,
                                       const std::vector<dwg::glue_gen::Import>& imports) {
    std::map<std::string, const dwg::glue_gen::Import*> by_name;
    for (const auto& import : imports) {
        by_name[import.name] = &import;
    }
    std::vector<std::string> findings;
    for (const ListedHook& hook : listing) {
        const auto found = by_name.find(hook.name);
        if (found == by_name.end()) {
            findings.push_back(hook.name + ": listed, but not in the host import list");
            continue;
        }
        if (found->second->provider != hook.provider) {
            findings.push_back(hook.name + ": provider " + found->second->provider + " in the import list, " +
                               hook.provider + " in the listing");
        }
        if (signature_of(*found->second) != hook.signature) {
            findings.push_back(hook.name + ": signature " + signature_of(*found->second) + " in the import list, " +
                               hook.signature + " in the listing");
        }
    }
    return findings;
}

std::vector<std::string> check_configuration(const std::vector<ListedHook>& listing, const MipsXlat::CpuConfig& config,
                                             Configuration kind) {
    std::map<std::string, const ListedHook*> by_name;
    for (const ListedHook& hook : listing) {
        by_name[hook.name] = &hook;
    }
    std::vector<std::string> findings;
    std::map<std::pair<std::string, std::string>, int> texts; // (hook, routine) -> texts seen
    for (const MipsXlat::HookInsertion& record : config.hooks) {
        const std::string where = describe(record);
        std::set<std::string> named;
        for (const Call& call : calls_in(record.text)) {
            const auto found = by_name.find(call.name);
            if (found == by_name.end()) {
                findings.push_back(where + ": calls " + call.name + ", which the listing does not have");
                continue;
            }
            const ListedHook& hook = *found->second;
            if (call.arguments != parameter_count(hook.signature)) {
                findings.push_back(where + ": calls " + call.name + " with " + std::to_string(call.arguments) +
                                   " arguments, its signature " + hook.signature + " takes " +
                                   std::to_string(parameter_count(hook.signature)));
            }
            if (kind == Configuration::cartridge || !named.insert(call.name).second) {
                continue;
            }
            if (!hook.routines.contains(record.func)) {
                findings.push_back(where + ": " + call.name + " is not listed in " + record.func);
                continue;
            }
            if (++texts[{call.name, record.func}] > hook.routines.at(record.func)) {
                findings.push_back(where + ": more texts calling " + call.name + " in " + record.func + " than the " +
                                   std::to_string(hook.routines.at(record.func)) + " listed");
            }
            if (!hook.places.empty()) {
                bool listed = false;
                for (const Place& place : hook.places) {
                    listed |= place.routine == record.func && place.position == record.position &&
                              (place.position == MipsXlat::HookPosition::Entry || place.vram == record.vram);
                }
                if (!listed) {
                    findings.push_back(where + ": " + call.name + " is not listed at this place");
                }
            }
        }
    }
    return findings;
}

MipsXlat::CpuConfig read_configuration_template(const std::filesystem::path& path, const std::filesystem::path& scratch) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    static const std::regex placeholder(R"(@[A-Za-z_]\w*(\+0x[0-9A-Fa-f]+)?@)");
    const std::filesystem::path filled = scratch / path.filename().replace_extension("");
    std::ofstream(filled) << std::regex_replace(text.str(), placeholder, "0x80000400");
    return MipsXlat::read_cpu_config(filled);
}

std::vector<std::string> check_missing_count(std::string_view last_missing_group, const MipsXlat::CpuConfig& production) {
    static const std::regex count(R"(\((\d+) of the (\d+) records are missing in all\)$)");
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_search(last_missing_group.begin(), last_missing_group.end(), match, count)) {
        return {"the profile's last missing group does not end with the missing count"};
    }
    const size_t missing = std::stoul(match[1]);
    const size_t total = std::stoul(match[2]);
    if (missing + production.hooks.size() != total) {
        return {"the profile counts " + std::to_string(missing) + " of " + std::to_string(total) +
                " records missing, the configuration carries " + std::to_string(production.hooks.size())};
    }
    return {};
}

} // namespace hook_listing
