#pragma once

// The game of the regeneration tests as the runtime would hold it: the code section of a
// cross-compiled fixture game in a fake ROM, its section table with the functions that mods hook
// (each a native function in a page of its own, so redirecting one touches nothing else) and
// a fake patch image. The native functions stand for the compiled game: each counts its calls and
// computes what the MIPS function computes.

#include "mipself/elf_file.hpp"
#include "recomp/base_exports.hpp"
#include "recomp/overlays.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace mods_test {

inline constexpr uint32_t kRegenTextRom = 0x1000;
inline constexpr uint32_t kRegenCounter = 0x80000690; // checked against the ELF by the fixture

inline std::map<std::string, int> native_calls;

inline int32_t& guest_word_at(uint8_t* rdram, uint32_t address) {
    return *reinterpret_cast<int32_t*>(rdram + (address - 0x80000000u));
}

inline void set_result(recomp_context* ctx, int32_t value) {
    ctx->r2 = static_cast<gpr>(static_cast<int64_t>(value));
}

inline void native_regen_add(uint8_t*, recomp_context* ctx) {
    ++native_calls["regen_add"];
    set_result(ctx, static_cast<int32_t>(ctx->r4 + ctx->r5));
}
inline void native_regen_scale(uint8_t*, recomp_context* ctx) {
    ++native_calls["regen_scale"];
    set_result(ctx, static_cast<int32_t>(ctx->r4 * 3));
}
inline void native_regen_step(uint8_t* rdram, recomp_context* ctx) {
    ++native_calls["regen_step"];
    int32_t& counter = guest_word_at(rdram, kRegenCounter);
    counter += static_cast<int32_t>(ctx->r4);
    set_result(ctx, (counter + 1) * 2);
}
inline void native_regen_notify(uint8_t*, recomp_context* ctx) {
    ++native_calls["regen_notify"];
    set_result(ctx, static_cast<int32_t>(ctx->r4 * 3 + 1));
}

// Native functions, one page each: "mov rax, <implementation>; jmp rax" and int3 padding to 16
// bytes. Pages stay mapped for the life of the program, since the runtime's tables point at them.
class PagedFunctions {
public:
    explicit PagedFunctions(const std::vector<recomp_func_t*>& implementations) {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* pages = mmap(nullptr, page_ * implementations.size(), PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) throw std::runtime_error("no pages for the native functions");
        for (size_t i = 0; i < implementations.size(); ++i) {
            uint8_t* code = static_cast<uint8_t*>(pages) + i * page_;
            std::array<uint8_t, 16> bytes{0x48, 0xB8};
            const uint64_t address = reinterpret_cast<uint64_t>(implementations[i]);
            for (int b = 0; b < 8; ++b) bytes[2 + b] = static_cast<uint8_t>(address >> (8 * b));
            bytes[10] = 0xFF;
            bytes[11] = 0xE0;
            std::fill(bytes.begin() + 12, bytes.end(), uint8_t{0xCC});
            std::memcpy(code, bytes.data(), bytes.size());
            originals_.push_back(bytes);
            functions_.push_back(reinterpret_cast<recomp_func_t*>(code));
        }
        mprotect(pages, page_ * implementations.size(), PROT_READ | PROT_EXEC);
    }

    recomp_func_t* operator[](size_t i) const { return functions_[i]; }
    size_t size() const { return functions_.size(); }
    bool unchanged(size_t i) const {
        return std::memcmp(reinterpret_cast<const void*>(functions_[i]), originals_[i].data(), 16) == 0;
    }

private:
    size_t page_ = 0;
    std::vector<recomp_func_t*> functions_;
    std::vector<std::array<uint8_t, 16>> originals_;
};

enum RegenFunction : size_t { kAdd, kScale, kStep, kNotify, kRegenFunctionCount };
inline constexpr const char* kRegenNames[] = {"regen_add", "regen_scale", "regen_step", "regen_notify"};

// The fixture game: the ELF's code, symbols and relocations, and the native functions.
struct RegenGameImage {
    RegenGameImage() : elf(mipself::ElfFile::load(DWG_REGEN_GAME_ELF)), natives({native_regen_add, native_regen_scale,
                                                                                 native_regen_step, native_regen_notify}) {
        const mipself::Section* text = elf.find_section(".text");
        text_ram = text->addr;
        const auto bytes = elf.section_bytes(*text);
        text_size = static_cast<uint32_t>(bytes.size());
        rom.assign(kRegenTextRom, 0);
        rom.insert(rom.end(), bytes.begin(), bytes.end());
        for (size_t i = 0; i < kRegenFunctionCount; ++i) {
            const mipself::Symbol* symbol = elf.find_symbol(kRegenNames[i]);
            vram[i] = symbol->value;
            size[i] = symbol->size;
        }
        if (elf.find_symbol("regen_counter")->value != kRegenCounter) {
            throw std::runtime_error("regen_counter moved");
        }
        // The ELF's relocations of the code, as the runtime's table holds them: ordered by offset,
        // targets as offsets from the code section.
        for (const auto& section : elf.relocation_sections()) {
            for (const auto& r : section.relocations) {
                if (r.offset < text_ram || r.offset >= text_ram + text_size) continue;
                const uint32_t target = elf.symbols().at(r.symbol).value;
                relocs.push_back({r.offset - text_ram, target - text_ram, 0, static_cast<RelocEntryType>(r.type)});
            }
        }
        std::stable_sort(relocs.begin(), relocs.end(), [](const RelocEntry& a, const RelocEntry& b) { return a.offset < b.offset; });
    }

    uint32_t offset(size_t function) const { return vram[function] - text_ram; }
    // The relocations of one function, from the table.
    std::vector<RelocEntry> relocs_of(size_t function) const {
        std::vector<RelocEntry> out;
        for (const RelocEntry& r : relocs) {
            if (r.offset >= offset(function) && r.offset < offset(function) + size[function]) out.push_back(r);
        }
        return out;
    }

    mipself::ElfFile elf;
    PagedFunctions natives;
    uint32_t text_ram = 0;
    uint32_t text_size = 0;
    std::vector<uint8_t> rom;
    std::array<uint32_t, kRegenFunctionCount> vram{};
    std::array<uint32_t, kRegenFunctionCount> size{};
    std::vector<RelocEntry> relocs;
};

inline RegenGameImage& regen_game_image() {
    static RegenGameImage image;
    return image;
}

// One registration of the game's section table and patch image, as a game start would make it.
// The tables live in this object; it registers empty ones again when it goes.
class RegenGame {
public:
    RegenGame() : image(regen_game_image()) {
        for (size_t i = 0; i < kRegenFunctionCount; ++i) {
            funcs.push_back({image.natives[i], image.offset(i), image.size[i]});
        }
        relocs = image.relocs;
        native_calls.clear();
    }
    ~RegenGame() {
        recomp::overlays::register_patches(nullptr, 0, nullptr, 0);
        recomp::overlays::register_overlays({nullptr, 0, 0}, {nullptr, 0});
        recomp::overlays::init_overlays();
    }
    RegenGame(const RegenGame&) = delete;
    RegenGame& operator=(const RegenGame&) = delete;

    // Registers the tables as they are now; call again after changing them.
    void install() {
        sections = {{kRegenTextRom, image.text_ram, image.text_size, funcs.data(), funcs.size(), relocs.data(),
                     relocs.size(), 0}};
        recomp::overlays::register_patches(reinterpret_cast<const char*>(patch_image.data()), patch_image.size(),
                                           patch_sections.empty() ? nullptr : patch_sections.data(),
                                           patch_sections.size());
        recomp::overlays::register_overlays({sections.data(), sections.size(), sections.size()}, {overlay_ids.data(), 0});
        recomp::overlays::init_overlays();
        recomp::overlays::prepare_state({}, 0x800000).commit();
    }

    const std::unordered_map<uint32_t, uint16_t>& section_map() const {
        return recomp::overlays::get_vrom_to_section_map();
    }
    recomp_func_t* native(size_t function) const { return image.natives[function]; }

    RegenGameImage& image;
    std::vector<FuncEntry> funcs;
    std::vector<RelocEntry> relocs;
    std::vector<SectionTableEntry> sections;
    std::vector<uint8_t> patch_image;
    std::vector<FuncEntry> patch_funcs;
    std::vector<SectionTableEntry> patch_sections;
    std::vector<int> overlay_ids{0};
};

} // namespace mods_test
