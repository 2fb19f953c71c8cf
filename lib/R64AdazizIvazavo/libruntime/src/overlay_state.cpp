#include "recomp/overlays.hpp"

#include "overlay_tables.hpp"

#include <cstring>
#include <exception>
#include <stdexcept>
#include <unordered_set>

namespace recomp::overlays {

struct PreparedState::Impl {
    std::vector<detail::LoadedSection> loaded_sections;
    FunctionMap func_map;
    std::vector<int32_t> section_addresses;
    bool committed = false;
};

PreparedState::PreparedState() = default;
PreparedState::PreparedState(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PreparedState::PreparedState(PreparedState&&) noexcept = default;
PreparedState& PreparedState::operator=(PreparedState&&) noexcept = default;
PreparedState::~PreparedState() = default;

void PreparedState::commit() {
    if (impl_ == nullptr || impl_->committed ||
        impl_->section_addresses.size() != detail::section_address_storage.size()) {
        std::terminate();
    }
    detail::func_map.swap(impl_->func_map);
    detail::loaded_sections.swap(impl_->loaded_sections);
    std::memcpy(section_addresses, impl_->section_addresses.data(), impl_->section_addresses.size() * sizeof(int32_t));
    impl_->committed = true;
}

namespace {

std::unique_ptr<PreparedState::Impl> prepare_tables(std::span<const SectionBinding> bindings, uint32_t rdram_size) {
    using detail::sections_info;
    if (section_addresses == nullptr || bindings.size() > sections_info.num_code_sections || rdram_size == 0 ||
        rdram_size > 0x20000000u) {
        throw std::runtime_error("Save-state overlay inventory is invalid or runtime not initialized");
    }

    auto state = std::make_unique<PreparedState::Impl>();
    state->loaded_sections.reserve(bindings.size());
    state->section_addresses.assign(sections_info.total_num_sections, 0);
    for (size_t i = 0; i < sections_info.num_code_sections; ++i) {
        const SectionTableEntry& section = sections_info.code_sections[i];
        if (section.index >= sections_info.total_num_sections) {
            throw std::runtime_error("Runtime overlay section index is invalid");
        }
        state->section_addresses[section.index] = static_cast<int32_t>(section.ram_addr);
    }
    detail::enter_patch_functions(state->func_map);

    const uint64_t ram_end = 0x80000000ull + rdram_size;
    std::unordered_set<size_t> seen;
    for (const SectionBinding& binding : bindings) {
        auto found = detail::code_sections_by_rom.find(binding.rom_addr);
        if (found == detail::code_sections_by_rom.end()) {
            throw std::runtime_error("Save state names an unknown compiled overlay");
        }
        size_t position = found->second;
        const SectionTableEntry& section = sections_info.code_sections[position];
        uint64_t start = binding.ram_addr;
        uint64_t end = start + binding.size;
        if (!seen.insert(position).second || binding.size != section.size || binding.size == 0 ||
            binding.ram_addr % 4 != 0 || start < 0x80000000ull || end > ram_end) {
            throw std::runtime_error("Save-state overlay extent or identity is incompatible");
        }
        for (const detail::LoadedSection& earlier : state->loaded_sections) {
            uint64_t earlier_start = static_cast<uint32_t>(earlier.loaded_ram_addr);
            uint64_t earlier_end = earlier_start + sections_info.code_sections[earlier.section_table_index].size;
            if (start < earlier_end && earlier_start < end) {
                throw std::runtime_error("Save state contains overlapping compiled overlays");
            }
        }
        for (size_t f = 0; f < section.num_funcs; ++f) {
            if (section.funcs[f].offset >= section.size) {
                throw std::runtime_error("Runtime overlay function lies outside its section");
            }
            state->func_map.insert_or_assign(static_cast<int32_t>(binding.ram_addr + section.funcs[f].offset),
                                             section.funcs[f].func);
        }
        state->loaded_sections.push_back({static_cast<int32_t>(binding.ram_addr), position});
        state->section_addresses[section.index] = static_cast<int32_t>(binding.ram_addr);
    }
    return state;
}

bool matches_live_tables(const PreparedState::Impl& state) {
    if (state.func_map.size() != detail::func_map.size() ||
        state.section_addresses.size() != detail::section_address_storage.size()) {
        return false;
    }
    bool same = true;
    state.func_map.for_each([&same](int32_t vram, recomp_func_t* func) {
        same = same && detail::func_map.find(vram) == func;
    });
    return same && std::memcmp(state.section_addresses.data(), section_addresses,
                               state.section_addresses.size() * sizeof(int32_t)) == 0;
}

} // namespace

PreparedState prepare_state(std::span<const SectionBinding> bindings, uint32_t rdram_size) {
    return PreparedState(prepare_tables(bindings, rdram_size));
}

std::vector<SectionBinding> capture_state(uint32_t rdram_size) {
    std::vector<SectionBinding> bindings;
    bindings.reserve(detail::loaded_sections.size());
    for (const detail::LoadedSection& loaded : detail::loaded_sections) {
        const SectionTableEntry& section = detail::sections_info.code_sections[loaded.section_table_index];
        bindings.push_back({section.rom_addr, static_cast<uint32_t>(loaded.loaded_ram_addr), section.size});
    }

    // Only what the bindings rebuild may be live: anything else (mod code, stale entries) would be
    // lost on restore, so the capture is refused.
    if (!matches_live_tables(*prepare_tables(bindings, rdram_size))) {
        throw std::runtime_error(
            "Save-state overlay inventory does not represent live dispatch (dynamic code or stale mapping)");
    }
    return bindings;
}

} // namespace recomp::overlays
