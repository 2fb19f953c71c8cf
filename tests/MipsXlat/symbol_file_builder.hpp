#pragma once

// Composes version-1 symbol files byte by byte for tests, independently of the writer under test.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mipsxlat_test {

struct SectionSpec {
    uint32_t flags = 0;
    uint32_t rom_addr = 0;
    uint32_t ram_addr = 0x80000000;
    uint32_t size = 0;
    uint32_t bss_size = 0;
    std::vector<std::pair<uint32_t, uint32_t>> funcs;          // section offset, size
    std::vector<std::array<uint32_t, 4>> relocs;               // offset, type, target, target_section_vrom
    // When set, these replace the counts the record states (to describe records that are not there).
    std::optional<uint32_t> stated_funcs, stated_relocs;
};

class SymbolFileBuilder {
public:
    std::string strings;
    std::vector<SectionSpec> sections;
    std::vector<std::array<uint32_t, 3>> dependencies; // reserved, start, size
    std::vector<std::array<uint32_t, 3>> imports;      // start, size, dependency
    std::vector<std::array<uint32_t, 3>> dependency_events;
    std::vector<std::array<uint32_t, 4>> replacements;
    std::vector<std::array<uint32_t, 3>> exports;      // function, start, size
    std::vector<std::array<uint32_t, 2>> callbacks;    // dependency event, function
    std::vector<std::array<uint32_t, 2>> events;       // start, size
    std::vector<std::array<uint32_t, 4>> hooks;
    // Overrides of header fields by position (0 magic, 1 version, 2.. counts, 11 string size).
    std::optional<uint32_t> version, stated_string_size;
    std::array<std::optional<uint32_t>, 9> stated_counts; // sections .. hooks

    // The start of a name in `strings`, appending it when needed.
    std::array<uint32_t, 2> name(const std::string& text) {
        const auto at = strings.find(text);
        if (at != std::string::npos && !text.empty()) {
            return {static_cast<uint32_t>(at), static_cast<uint32_t>(text.size())};
        }
        strings += text;
        return {static_cast<uint32_t>(strings.size() - text.size()), static_cast<uint32_t>(text.size())};
    }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out;
        auto u32 = [&](uint32_t v) {
            for (int k = 0; k < 4; ++k) {
                out.push_back(static_cast<uint8_t>(v >> (8 * k)));
            }
        };
        std::string padded = strings;
        while (padded.size() % 4 != 0) {
            padded.push_back('\0');
        }
        const char magic[] = "N64RSYMS";
        out.insert(out.end(), magic, magic + 8);
        u32(version.value_or(1));
        const uint32_t counts[9] = {
            static_cast<uint32_t>(sections.size()),          static_cast<uint32_t>(dependencies.size()),
            static_cast<uint32_t>(imports.size()),           static_cast<uint32_t>(dependency_events.size()),
            static_cast<uint32_t>(replacements.size()),      static_cast<uint32_t>(exports.size()),
            static_cast<uint32_t>(callbacks.size()),         static_cast<uint32_t>(events.size()),
            static_cast<uint32_t>(hooks.size())};
        for (int i = 0; i < 9; ++i) {
            u32(stated_counts[i].value_or(counts[i]));
        }
        u32(stated_string_size.value_or(static_cast<uint32_t>(padded.size())));
        out.insert(out.end(), padded.begin(), padded.end());
        for (const auto& s : sections) {
            for (uint32_t v : {s.flags, s.rom_addr, s.ram_addr, s.size, s.bss_size}) {
                u32(v);
            }
            u32(s.stated_funcs.value_or(static_cast<uint32_t>(s.funcs.size())));
            u32(s.stated_relocs.value_or(static_cast<uint32_t>(s.relocs.size())));
            for (const auto& f : s.funcs) {
                u32(f.first);
                u32(f.second);
            }
            for (const auto& r : s.relocs) {
                for (uint32_t v : r) {
                    u32(v);
                }
            }
        }
        auto records = [&](const auto& list) {
            for (const auto& rec : list) {
                for (uint32_t v : rec) {
                    u32(v);
                }
            }
        };
        records(dependencies);
        records(imports);
        records(dependency_events);
        records(replacements);
        records(exports);
        records(callbacks);
        records(events);
        records(hooks);
        return out;
    }
};

} // namespace mipsxlat_test
