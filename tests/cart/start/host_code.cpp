#include "host_code.hpp"

#include "recomp/overlays.hpp"

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace cart_test {

namespace {

// Bytes compared per function: as many as a redirection replaces and restores.
constexpr size_t kCompared = 16;

// A loaded library's file, read once, with its loadable segments.
class LibraryFile {
public:
    explicit LibraryFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        Elf64_Ehdr header;
        if (bytes_.size() < sizeof header) throw std::runtime_error("not an ELF file: " + path);
        std::memcpy(&header, bytes_.data(), sizeof header);
        if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
            header.e_phoff + static_cast<uint64_t>(header.e_phnum) * sizeof(Elf64_Phdr) > bytes_.size()) {
            throw std::runtime_error("not a 64-bit ELF file: " + path);
        }
        for (uint16_t i = 0; i < header.e_phnum; ++i) {
            Elf64_Phdr segment;
            std::memcpy(&segment, bytes_.data() + header.e_phoff + i * sizeof segment, sizeof segment);
            if (segment.p_type == PT_LOAD) segments_.push_back(segment);
        }
    }

    // The file's bytes loaded at `address` (relative to the library's base).
    const char* at(uint64_t address, size_t size) const {
        for (const Elf64_Phdr& segment : segments_) {
            if (address >= segment.p_vaddr && address + size <= segment.p_vaddr + segment.p_filesz &&
                segment.p_offset + (address - segment.p_vaddr) + size <= bytes_.size()) {
                return bytes_.data() + segment.p_offset + (address - segment.p_vaddr);
            }
        }
        throw std::runtime_error("no file bytes are loaded at the compiled function");
    }

private:
    std::vector<char> bytes_;
    std::vector<Elf64_Phdr> segments_;
};

// "mov rax, imm64; jmp rax": where the bytes jump, or "no jump".
std::string jump_of(const uint8_t* code) {
    if (code[0] != 0x48 || code[1] != 0xB8 || code[10] != 0xFF || code[11] != 0xE0) return "no jump";
    uint64_t target = 0;
    for (int b = 7; b >= 0; --b) target = (target << 8) | code[2 + b];
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(target), &info) == 0 || info.dli_fname == nullptr) return "unmapped";
    std::string where = std::filesystem::path(info.dli_fname).filename().string() + ":";
    where += info.dli_sname != nullptr && reinterpret_cast<uint64_t>(info.dli_saddr) == target ? info.dli_sname : "?";
    return where;
}

} // namespace

std::vector<ChangedFunction> changed_host_functions(const mipself::ElfFile& game) {
    // Each compiled function once, under its first name in name order, typed functions first.
    std::map<recomp_func_t*, std::pair<bool, std::string>> functions;
    for (uint16_t section = 0; recomp::overlays::get_section_ram_addr(section) != 0xFFFFFFFFu; ++section) {
        const uint32_t ram = recomp::overlays::get_section_ram_addr(section);
        for (const mipself::Symbol& symbol : game.symbols()) {
            // Assembly routines may carry no type.
            if ((symbol.type != STT_FUNC && symbol.type != STT_NOTYPE) || symbol.section_index == SHN_UNDEF ||
                symbol.value < ram) {
                continue;
            }
            FuncEntry entry{};
            if (!recomp::overlays::get_func_entry_by_section_index_function_offset(section, symbol.value - ram, entry)) {
                continue;
            }
            std::pair<bool, std::string> name{symbol.type != STT_FUNC, symbol.name};
            auto [slot, added] = functions.emplace(entry.func, name);
            if (!added && name < slot->second) slot->second = std::move(name);
        }
    }
    // A start refused before the module was loaded leaves no section to look at.
    const bool sections_registered = recomp::overlays::get_section_ram_addr(0) != 0xFFFFFFFFu;
    if (sections_registered && functions.empty()) {
        throw std::runtime_error("the runtime holds no compiled function of the game");
    }

    std::map<std::string, LibraryFile> files;
    std::map<std::string, ChangedFunction> changed;
    for (const auto& [function, ranked_name] : functions) {
        const std::string& name = ranked_name.second;
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(function), &info) == 0 || info.dli_fname == nullptr) {
            throw std::runtime_error("the compiled function of " + name + " lies in no loaded file");
        }
        const LibraryFile& file = files.try_emplace(info.dli_fname, info.dli_fname).first->second;
        const auto* code = reinterpret_cast<const uint8_t*>(function);
        const uint64_t address = reinterpret_cast<uint64_t>(code) - reinterpret_cast<uint64_t>(info.dli_fbase);
        if (std::memcmp(code, file.at(address, kCompared), kCompared) != 0) changed[name] = {name, jump_of(code)};
    }
    std::vector<ChangedFunction> list;
    for (auto& [name, function] : changed) list.push_back(std::move(function));
    return list;
}

} // namespace cart_test
