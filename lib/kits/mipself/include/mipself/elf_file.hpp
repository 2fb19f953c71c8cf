#pragma once

// A reader of big-endian 32-bit MIPS ELF files (o32 and n32 objects and programs): sections,
// symbols with their sizes, REL and RELA relocations with HI16/LO16 pairing, program headers, and
// the ROM offset of each loaded section. Malformed files are refused with an ElfError that says
// what is wrong; nothing is read outside the file's bytes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mipself {

class ElfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Values of the ELF and MIPS psABI specifications that callers test.
inline constexpr uint16_t kTypeRelocatable = 1;
inline constexpr uint16_t kTypeExecutable = 2;
inline constexpr uint32_t kSectionProgBits = 1;
inline constexpr uint32_t kSectionSymTab = 2;
inline constexpr uint32_t kSectionRela = 4;
inline constexpr uint32_t kSectionNoBits = 8;
inline constexpr uint32_t kSectionRel = 9;
inline constexpr uint32_t kFlagWrite = 1;
inline constexpr uint32_t kFlagAlloc = 2;
inline constexpr uint32_t kFlagExec = 4;
inline constexpr uint32_t kSegmentLoad = 1;
inline constexpr uint32_t kRelocNone = 0;
inline constexpr uint32_t kReloc32 = 2;
inline constexpr uint32_t kReloc26 = 4;
inline constexpr uint32_t kRelocHi16 = 5;
inline constexpr uint32_t kRelocLo16 = 6;

struct Section {
    uint32_t index = 0;
    std::string name;
    uint32_t type = 0;
    uint32_t flags = 0;
    uint32_t addr = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t link = 0;
    uint32_t info = 0;
    uint32_t addralign = 0;
    uint32_t entsize = 0;
    // Where the section's bytes lie in a cartridge image: the load address (p_paddr) that the
    // linker script gives its segment. Present for allocated sections with bytes in a program.
    std::optional<uint32_t> rom_offset;

    bool is_alloc() const { return (flags & kFlagAlloc) != 0; }
    bool has_file_bytes() const { return type != kSectionNoBits; }
};

struct Segment {
    uint32_t type = 0;
    uint32_t offset = 0;
    uint32_t vaddr = 0;
    uint32_t paddr = 0;
    uint32_t filesz = 0;
    uint32_t memsz = 0;
    uint32_t flags = 0;
    uint32_t align = 0;
};

struct Symbol {
    std::string name;
    uint32_t value = 0;
    uint32_t size = 0;
    uint8_t type = 0;    // STT_*
    uint8_t binding = 0; // STB_*
    uint8_t other = 0;
    uint16_t section_index = 0; // SHN_UNDEF, a section index, or SHN_ABS and the other reserved values
};

struct Relocation {
    uint32_t offset = 0; // r_offset: section offset in an object, address in a program
    uint32_t type = 0;
    uint32_t symbol = 0; // index into symbols()
    // REL: taken from the relocated field (a HI16 with its paired LO16 gives (hi << 16) + (int16)lo,
    // so in a linked program it is the full target address); RELA: the entry's addend.
    int32_t addend = 0;
    // For a HI16: the index of its LO16 in the same relocation section.
    std::optional<size_t> pair;
};

struct RelocationSection {
    uint32_t section_index = 0; // the .rel/.rela section itself
    uint32_t target_section = 0;
    bool explicit_addends = false;
    std::vector<Relocation> relocations;
};

class ElfFile {
public:
    // Throws ElfError for anything that is not a well-formed big-endian MIPS ELF32 file.
    static ElfFile parse(std::vector<uint8_t> bytes);
    // Also throws ElfError when the file cannot be read; the message names the path.
    static ElfFile load(const std::filesystem::path& path);

    uint16_t type() const { return type_; }
    uint32_t entry() const { return entry_; }
    uint32_t flags() const { return flags_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    const std::vector<Section>& sections() const { return sections_; }
    const std::vector<Segment>& segments() const { return segments_; }
    const std::vector<Symbol>& symbols() const { return symbols_; }
    const std::vector<RelocationSection>& relocation_sections() const { return relocation_sections_; }

    const Section* find_section(std::string_view name) const;
    const Symbol* find_symbol(std::string_view name) const;
    // The bytes of a section in the file (empty for NOBITS).
    std::span<const uint8_t> section_bytes(const Section& section) const;

private:
    ElfFile() = default;

    std::vector<uint8_t> bytes_;
    uint16_t type_ = 0;
    uint32_t entry_ = 0;
    uint32_t flags_ = 0;
    std::vector<Section> sections_;
    std::vector<Segment> segments_;
    std::vector<Symbol> symbols_;
    std::vector<RelocationSection> relocation_sections_;

    friend class Parser;
};

// Reads a big-endian u32 / u16 at an offset the caller has checked.
uint32_t read_be32(std::span<const uint8_t> bytes, size_t offset);
uint16_t read_be16(std::span<const uint8_t> bytes, size_t offset);

} // namespace mipself
