#include "cartridge/relocation_list.hpp"

#include "cartridge/cartridge.hpp"

#include <set>
#include <string>

namespace cartridge {

namespace {

bool inside(const mipself::Section& section, const mipself::Symbol& symbol) {
    return symbol.section_index == section.index;
}

} // namespace

std::vector<ListedRelocation> overlay_relocations(const mipself::ElfFile& program, std::string_view name) {
    const mipself::Section* overlay = program.find_section(name);
    if (overlay == nullptr) {
        throw CartridgeError("the program has no overlay section " + std::string(name));
    }
    const mipself::RelocationSection* own = nullptr;
    for (const auto& rs : program.relocation_sections()) {
        if (rs.target_section == overlay->index) {
            own = &rs;
            continue;
        }
        const mipself::Section& target = program.sections().at(rs.target_section);
        if (!target.is_alloc()) continue;
        for (const auto& r : rs.relocations) {
            if (r.type != mipself::kRelocNone && inside(*overlay, program.symbols().at(r.symbol))) {
                throw CartridgeError("section " + target.name + " refers to the overlay " + std::string(name) +
                                     ", which its loader cannot fix");
            }
        }
    }
    if (own == nullptr) {
        throw CartridgeError("the overlay " + std::string(name) + " has no relocations (link it with --emit-relocs)");
    }

    std::vector<ListedRelocation> list;
    std::set<size_t> listed_low_halves;
    const auto& relocations = own->relocations;
    for (size_t i = 0; i < relocations.size(); ++i) {
        const mipself::Relocation& r = relocations[i];
        if (r.type == mipself::kRelocNone || !inside(*overlay, program.symbols().at(r.symbol))) continue;
        if (r.type != mipself::kReloc32 && r.type != mipself::kReloc26 && r.type != mipself::kRelocHi16 &&
            r.type != mipself::kRelocLo16) {
            throw CartridgeError("the overlay " + std::string(name) + " has a relocation of type " +
                                 std::to_string(r.type) + ", which its loader does not handle");
        }
        if (r.type == mipself::kRelocLo16 && listed_low_halves.contains(i)) continue;
        auto add = [&](const mipself::Relocation& entry) {
            const uint32_t offset = entry.offset - overlay->addr;
            if (entry.offset < overlay->addr || offset > 0xFFFFFF || offset % 4 != 0) {
                throw CartridgeError("a relocation of the overlay " + std::string(name) + " lies outside it");
            }
            list.push_back({entry.type, offset});
        };
        add(r);
        if (r.type == mipself::kRelocHi16) {
            if (!r.pair || listed_low_halves.contains(*r.pair)) {
                throw CartridgeError("a high-half relocation of the overlay " + std::string(name) +
                                     " has no low half of its own");
            }
            add(relocations.at(*r.pair));
            listed_low_halves.insert(*r.pair);
        }
    }
    return list;
}

std::vector<uint8_t> encode_relocation_list(std::span<const ListedRelocation> relocations) {
    std::vector<uint8_t> bytes;
    auto put = [&](uint32_t word) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(word >> shift));
    };
    put(kRelocationListMagic);
    put(static_cast<uint32_t>(relocations.size()));
    for (const ListedRelocation& r : relocations) {
        if (r.type > 0xFF || r.offset > 0xFFFFFF) {
            throw CartridgeError("a relocation entry does not fit the list format");
        }
        put((r.type << 24) | r.offset);
    }
    return bytes;
}

std::vector<ListedRelocation> decode_relocation_list(std::span<const uint8_t> bytes) {
    if (bytes.size() < kRelocationListHeader || mipself::read_be32(bytes, 0) != kRelocationListMagic) {
        throw CartridgeError("not a relocation list");
    }
    const uint32_t count = mipself::read_be32(bytes, 4);
    if (count > (bytes.size() - kRelocationListHeader) / 4) {
        throw CartridgeError("the relocation list is shorter than its count");
    }
    std::vector<ListedRelocation> list;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t word = mipself::read_be32(bytes, kRelocationListHeader + 4 * i);
        list.push_back({word >> 24, word & 0xFFFFFF});
    }
    return list;
}

} // namespace cartridge
