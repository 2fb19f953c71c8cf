#include "local_aot/overlay_runtime.hpp"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "dazaredovir/error_handling.hpp"
#include "recomp/overlays.hpp"

namespace dwg::overlay_runtime {

std::unordered_map<uint32_t, OverlayLocation> loaded_overlays;

namespace {

constexpr uint32_t guest_memory_size = 0x800000u;
constexpr uint32_t max_module_span = 0x2000000u;

uint32_t read_word(uint8_t* rdram, uint32_t address) {
    return static_cast<uint32_t>(MEM_WU(0, address));
}

void write_word(uint8_t* rdram, uint32_t address, uint32_t value) {
    MEM_WU(0, address) = value;
}

bool in_kseg(uint32_t address) {
    return (address & 0xC0000000u) == 0x80000000u;
}

struct RunlinkTable {
    uint32_t address = 0;
    uint32_t count = 0;
};

RunlinkTable read_table(uint8_t* rdram) {
    return {read_word(rdram, runlink_table_pointer), read_word(rdram, runlink_count_pointer)};
}

bool usable(const RunlinkTable& table) {
    return table.count >= 2 && table.count <= max_runlink_modules && in_kseg(table.address) &&
           (table.address & 0x1FFFFFFFu) <= guest_memory_size - runlink_header_size * table.count;
}

struct Header {
    uint32_t base, rom, text, data, rodata, relocations, init, resume;
};

uint32_t header_address(const RunlinkTable& table, uint32_t module) {
    return table.address + runlink_header_size * module;
}

Header read_header(uint8_t* rdram, const RunlinkTable& table, uint32_t module) {
    const uint32_t at = header_address(table, module);
    return {read_word(rdram, at),      read_word(rdram, at + 4),  read_word(rdram, at + 8),
            read_word(rdram, at + 12), read_word(rdram, at + 16), read_word(rdram, at + 20),
            read_word(rdram, at + 24), read_word(rdram, at + 28)};
}

bool valid_for_mapping(const Header& h, uint32_t base) {
    return metadata_valid_for_mapping(h.rom, h.text, h.data, base);
}

// A guest thread meets a header the game's loader could not have written: nothing later can be
// trusted, and ending the process here must not race the other threads' static destructors.
[[noreturn]] void fail(const std::string& text) {
    dazaredovir::error_handling::message_box(text.c_str());
    dazaredovir::error_handling::quick_exit(__FILE__, __LINE__, __func__, 1);
}

[[noreturn]] void invalid_metadata(uint32_t module) {
    fail("Invalid SMR overlay " + std::to_string(module) + " metadata");
}

// The first module in 1 .. count - 1 whose header base is `base`, or 0.
uint32_t module_at(uint8_t* rdram, const RunlinkTable& table, uint32_t base) {
    for (uint32_t i = 1; i < table.count; ++i) {
        if (read_header(rdram, table, i).base == base) {
            return i;
        }
    }
    return 0;
}

OverlayLocation location_of(uint32_t module, const Header& h, uint32_t base) {
    return {module, h.rom, base, h.text, h.data, h.rodata, h.relocations, h.init, h.text + h.data, h.resume};
}

const OverlayLocation* mapping_of(uint32_t module) {
    for (const auto& [base, location] : loaded_overlays) {
        if (location.module == module) {
            return &location;
        }
    }
    return nullptr;
}

} // namespace

bool metadata_valid_for_mapping(uint32_t rom, uint32_t text, uint32_t data, uint32_t base) {
    return text >= 1 && text <= max_module_span && data <= max_module_span - text && rom <= 0x1FFFFFFu &&
           text + data <= max_module_span - rom && in_kseg(base) && text + data <= guest_memory_size &&
           (base & 0x1FFFFFFFu) <= guest_memory_size - (text + data);
}


void register_overlay(const OverlayLocation& location) {
    const uint64_t begin = location.base;
    const uint64_t end = begin + location.size;
    for (auto it = loaded_overlays.begin(); it != loaded_overlays.end();) {
        const OverlayLocation& other = it->second;
        const uint64_t other_begin = other.base;
        const uint64_t other_end = other_begin + other.size;
        if (other.module == location.module || (other_begin < end && begin < other_end)) {
            unload_overlays(other.base, other.size);
            it = loaded_overlays.erase(it);
        } else {
            ++it;
        }
    }
    load_overlays(location.rom, location.base, location.size);
    loaded_overlays[location.base] = location;
}

} // namespace dwg::overlay_runtime

using namespace dwg::overlay_runtime;

extern "C" {

void osInvalICache_recomp(uint8_t* rdram, recomp_context* ctx) {
    const RunlinkTable table = read_table(rdram);
    if (!usable(table)) {
        return;
    }
    const auto address = static_cast<uint32_t>(ctx->r4);
    const auto length = static_cast<uint32_t>(ctx->r5);
    const uint32_t module = module_at(rdram, table, address);
    if (module == 0) {
        return;
    }
    const Header header = read_header(rdram, table, module);
    if (!valid_for_mapping(header, address)) {
        invalid_metadata(module);
    }
    if (header.text == length) {
        register_overlay(location_of(module, header, address));
    }
}

void dwg_unregister_overlay(uint8_t* rdram, recomp_context*) {
    const RunlinkTable table = read_table(rdram);
    if (!usable(table)) {
        return;
    }
    for (auto it = loaded_overlays.begin(); it != loaded_overlays.end();) {
        const OverlayLocation& location = it->second;
        if (location.module < table.count && read_header(rdram, table, location.module).base == 0) {
            unload_overlays(location.base, location.size);
            it = loaded_overlays.erase(it);
        } else {
            ++it;
        }
    }
}

void dwg_register_resumed_overlay(uint8_t* rdram, recomp_context* ctx) {
    const RunlinkTable table = read_table(rdram);
    const auto module = static_cast<uint32_t>(ctx->r23);
    if (module == 0 || !usable(table) || module >= table.count) {
        return;
    }
    const uint32_t base = read_header(rdram, table, module).base;
    if (base == 0) {
        return;
    }
    const uint32_t first = module_at(rdram, table, base);
    if (first == 0) {
        return;
    }
    const Header header = read_header(rdram, table, first);
    if (!valid_for_mapping(header, base)) {
        invalid_metadata(first);
    }
    if (first == module) {
        register_overlay(location_of(module, header, base));
    }
}

uint32_t dwg_restore_registered_runlink_header(uint8_t* rdram, recomp_context* ctx) {
    const RunlinkTable table = read_table(rdram);
    const auto module = static_cast<uint32_t>(ctx->r4);
    if (!usable(table) || module == 0 || module >= table.count) {
        char line[128];
        std::snprintf(line, sizeof(line), "DWG_RUNLINK_HEADER_UNOWNED module=%u count=%u table=0x%08X", module,
                      table.count, table.address);
        fail(line);
    }
    const OverlayLocation* mapping = mapping_of(module);
    if (mapping == nullptr) {
        return 0;
    }
    const uint32_t at = header_address(table, module);
    const Header found = read_header(rdram, table, module);
    const uint32_t found_fields[8] = {found.base, found.rom,         found.text, found.data,
                                      found.rodata, found.relocations, found.init, found.resume};
    const uint32_t expected[8] = {mapping->base,   mapping->rom,         mapping->text, mapping->data,
                                  mapping->rodata, mapping->relocations, mapping->init, mapping->resume};
    uint32_t changed = 0;
    for (uint32_t field = 0; field < 8; ++field) {
        // A header whose module is not loaded keeps its base of 0.
        if (found_fields[field] == expected[field] || (field == 0 && found.base == 0)) {
            continue;
        }
        write_word(rdram, at + 4 * field, expected[field]);
        changed |= 1u << field;
    }
    if (changed == 0) {
        return 1;
    }
    std::fprintf(stderr,
                 "DWG_RUNLINK_HEADER_RESTORED module=%u header=0x%08X changed=0x%02X base=0x%08X expected_base=0x%08X "
                 "rom=0x%08X expected_rom=0x%08X text=0x%08X expected_text=0x%08X data=0x%08X expected_data=0x%08X "
                 "rodata=0x%08X expected_rodata=0x%08X relocations=0x%08X expected_relocations=0x%08X init=0x%08X "
                 "expected_init=0x%08X resume=0x%08X expected_resume=0x%08X\n",
                 module, at, changed, found.base, mapping->base, found.rom, mapping->rom, found.text, mapping->text,
                 found.data, mapping->data, found.rodata, mapping->rodata, found.relocations, mapping->relocations,
                 found.init, mapping->init, found.resume, mapping->resume);
    std::fflush(stderr);
    return 1;
}

uint32_t dwg_validate_runlink_resume_target(uint8_t* rdram, recomp_context* ctx) {
    const RunlinkTable table = read_table(rdram);
    const auto module = static_cast<uint32_t>(ctx->r5);
    const auto base = static_cast<uint32_t>(ctx->r6);
    const auto header_at = static_cast<uint32_t>(ctx->r7);
    const auto resume = static_cast<uint32_t>(ctx->r8);
    const auto target = static_cast<uint32_t>(ctx->r25);
    const auto caller = static_cast<uint32_t>(ctx->r31);

    const bool owned = usable(table) && module > 0 && module < table.count;
    Header header{0, 0, 0, 0, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t expected_header = 0;
    if (owned) {
        header = read_header(rdram, table, module);
        expected_header = header_address(table, module);
    }
    const OverlayLocation* mapping = mapping_of(module);
    const bool consistent =
        owned && header_at == expected_header && static_cast<int32_t>(header.resume) >= 0 &&
        header.resume < header.text && header.resume % 4 == 0 && valid_for_mapping(header, base) &&
        header.rodata <= max_module_span - (header.text + header.data) && resume == header.resume &&
        base + header.resume == target && mapping != nullptr && mapping->base == base &&
        mapping->text == header.text && mapping->resume == header.resume;
    if (consistent) {
        return 1;
    }
    std::fprintf(stderr,
                 "DWG_RUNLINK_RESUME_INVALID module=%u count=%u table=0x%08X header=0x%08X expected_header=0x%08X "
                 "base=0x%08X resume=0x%08X target=0x%08X caller=0x%08X rom=0x%08X text=0x%08X data=0x%08X "
                 "rodata=0x%08X init=0x%08X registered=%u registered_base=0x%08X registered_text=0x%08X "
                 "registered_resume=0x%08X\n",
                 module, table.count, table.address, header_at, expected_header, base, resume, target, caller,
                 header.rom, header.text, header.data, header.rodata, header.init, mapping != nullptr ? 1u : 0u,
                 mapping != nullptr ? mapping->base : 0u, mapping != nullptr ? mapping->text : 0u,
                 mapping != nullptr ? mapping->resume : 0xFFFFFFFFu);
    std::fflush(stderr);
    return 0;
}

} // extern "C"
