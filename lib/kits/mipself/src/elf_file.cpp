#include "mipself/elf_file.hpp"

#include "filebytes/read_file.hpp"

#include <cstdio>

namespace mipself {

namespace {

constexpr size_t kHeaderSize = 52;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kProgramHeaderSize = 32;
constexpr size_t kSymbolSize = 16;
constexpr uint16_t kMachineMips = 8;
constexpr uint16_t kReservedSectionsStart = 0xFF00;

std::string hex(uint64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%llX", static_cast<unsigned long long>(value));
    return buffer;
}

// True when [offset, offset + size) lies inside a buffer of `total` bytes, without wrap-around.
bool fits(uint64_t offset, uint64_t size, uint64_t total) {
    return offset <= total && size <= total - offset;
}

} // namespace

uint32_t read_be32(std::span<const uint8_t> b, size_t o) {
    return (uint32_t{b[o]} << 24) | (uint32_t{b[o + 1]} << 16) | (uint32_t{b[o + 2]} << 8) | b[o + 3];
}

uint16_t read_be16(std::span<const uint8_t> b, size_t o) {
    return static_cast<uint16_t>((b[o] << 8) | b[o + 1]);
}

class Parser {
public:
    explicit Parser(ElfFile& elf) : elf_(elf), b_(elf.bytes_) {}

    void run() {
        header();
        section_headers();
        section_names();
        program_headers();
        rom_offsets();
        symbols();
        relocations();
    }

private:
    [[noreturn]] static void fail(const std::string& what) { throw ElfError(what); }

    void header() {
        if (b_.size() < kHeaderSize) {
            fail("not an ELF file: " + std::to_string(b_.size()) + " bytes are fewer than an ELF header");
        }
        if (b_[0] != 0x7F || b_[1] != 'E' || b_[2] != 'L' || b_[3] != 'F') {
            fail("not an ELF file: the magic bytes are wrong");
        }
        if (b_[4] != 1) {
            fail("not a 32-bit ELF file (class " + std::to_string(b_[4]) + ")");
        }
        if (b_[5] != 2) {
            fail("not a big-endian ELF file (data encoding " + std::to_string(b_[5]) + ")");
        }
        if (b_[6] != 1) {
            fail("unknown ELF version " + std::to_string(b_[6]));
        }
        elf_.type_ = read_be16(b_, 16);
        const uint16_t machine = read_be16(b_, 18);
        if (machine != kMachineMips) {
            fail("not a MIPS ELF file (machine " + std::to_string(machine) + ")");
        }
        elf_.entry_ = read_be32(b_, 24);
        phoff_ = read_be32(b_, 28);
        shoff_ = read_be32(b_, 32);
        elf_.flags_ = read_be32(b_, 36);
        phentsize_ = read_be16(b_, 42);
        phnum_ = read_be16(b_, 44);
        shentsize_ = read_be16(b_, 46);
        shnum_ = read_be16(b_, 48);
        shstrndx_ = read_be16(b_, 50);
    }

    void section_headers() {
        if (shnum_ == 0) {
            return;
        }
        if (shentsize_ != kSectionHeaderSize) {
            fail("section header size " + std::to_string(shentsize_) + " is not 40");
        }
        if (!fits(shoff_, uint64_t{shnum_} * kSectionHeaderSize, b_.size())) {
            fail("the section header table (" + std::to_string(shnum_) + " entries at " + hex(shoff_) +
                 ") extends past the end of the file");
        }
        elf_.sections_.resize(shnum_);
        for (uint32_t i = 0; i < shnum_; ++i) {
            const size_t at = shoff_ + i * kSectionHeaderSize;
            Section& s = elf_.sections_[i];
            s.index = i;
            name_offsets_.push_back(read_be32(b_, at));
            s.type = read_be32(b_, at + 4);
            s.flags = read_be32(b_, at + 8);
            s.addr = read_be32(b_, at + 12);
            s.offset = read_be32(b_, at + 16);
            s.size = read_be32(b_, at + 20);
            s.link = read_be32(b_, at + 24);
            s.info = read_be32(b_, at + 28);
            s.addralign = read_be32(b_, at + 32);
            s.entsize = read_be32(b_, at + 36);
            if (i != 0 && s.has_file_bytes() && !fits(s.offset, s.size, b_.size())) {
                fail("section " + std::to_string(i) + " (" + hex(s.size) + " bytes at " + hex(s.offset) +
                     ") extends past the end of the file");
            }
        }
    }

    // A NUL-terminated name inside a string table section.
    std::string string_at(const Section& table, uint32_t offset, const char* what) {
        if (table.type != 3 /* SHT_STRTAB */) {
            fail(std::string(what) + " names a string table (section " + std::to_string(table.index) +
                 ") that is not one");
        }
        if (offset >= table.size) {
            fail(std::string(what) + " has a name offset " + hex(offset) + " outside its string table");
        }
        const auto* begin = b_.data() + table.offset + offset;
        const auto* end = b_.data() + table.offset + table.size;
        const auto* nul = begin;
        while (nul != end && *nul != 0) {
            ++nul;
        }
        if (nul == end) {
            fail(std::string(what) + " has a name that is not terminated inside its string table");
        }
        return std::string(begin, nul);
    }

    void section_names() {
        if (shnum_ == 0) {
            return;
        }
        if (shstrndx_ >= shnum_) {
            fail("the section name table index " + std::to_string(shstrndx_) + " is not below the " +
                 std::to_string(shnum_) + " sections");
        }
        const Section& names = elf_.sections_[shstrndx_];
        for (auto& s : elf_.sections_) {
            s.name = string_at(names, name_offsets_[s.index], ("section " + std::to_string(s.index)).c_str());
        }
    }

    void program_headers() {
        if (phnum_ == 0) {
            return;
        }
        if (phentsize_ != kProgramHeaderSize) {
            fail("program header size " + std::to_string(phentsize_) + " is not 32");
        }
        if (!fits(phoff_, uint64_t{phnum_} * kProgramHeaderSize, b_.size())) {
            fail("the program header table (" + std::to_string(phnum_) + " entries at " + hex(phoff_) +
                 ") extends past the end of the file");
        }
        for (uint32_t i = 0; i < phnum_; ++i) {
            const size_t at = phoff_ + i * kProgramHeaderSize;
            Segment p;
            p.type = read_be32(b_, at);
            p.offset = read_be32(b_, at + 4);
            p.vaddr = read_be32(b_, at + 8);
            p.paddr = read_be32(b_, at + 12);
            p.filesz = read_be32(b_, at + 16);
            p.memsz = read_be32(b_, at + 20);
            p.flags = read_be32(b_, at + 24);
            p.align = read_be32(b_, at + 28);
            if (p.type == kSegmentLoad && !fits(p.offset, p.filesz, b_.size())) {
                fail("segment " + std::to_string(i) + " (" + hex(p.filesz) + " bytes at " + hex(p.offset) +
                     ") extends past the end of the file");
            }
            elf_.segments_.push_back(p);
        }
    }

    void rom_offsets() {
        for (auto& s : elf_.sections_) {
            if (!s.is_alloc() || !s.has_file_bytes() || s.index == 0) {
                continue;
            }
            // Overlays may share addresses; the file offset tells their segments apart.
            for (const auto& p : elf_.segments_) {
                if (p.type == kSegmentLoad && s.addr >= p.vaddr && uint64_t{s.addr} + s.size <= uint64_t{p.vaddr} + p.filesz &&
                    s.offset - p.offset == s.addr - p.vaddr) {
                    s.rom_offset = p.paddr + (s.addr - p.vaddr);
                    break;
                }
            }
        }
    }

    void symbols() {
        for (const auto& s : elf_.sections_) {
            if (s.type != kSectionSymTab) {
                continue;
            }
            if (symtab_ != 0) {
                fail("more than one symbol table");
            }
            symtab_ = s.index;
            if (s.entsize != kSymbolSize || s.size % kSymbolSize != 0) {
                fail("the symbol table's entry size " + std::to_string(s.entsize) + " or size " + hex(s.size) +
                     " does not fit 16-byte symbols");
            }
            if (s.link >= elf_.sections_.size()) {
                fail("the symbol table's string table index " + std::to_string(s.link) + " is out of range");
            }
            const Section& strings = elf_.sections_[s.link];
            const size_t count = s.size / kSymbolSize;
            elf_.symbols_.reserve(count);
            for (size_t i = 0; i < count; ++i) {
                const size_t at = s.offset + i * kSymbolSize;
                Symbol sym;
                const uint32_t name = read_be32(b_, at);
                sym.value = read_be32(b_, at + 4);
                sym.size = read_be32(b_, at + 8);
                sym.type = b_[at + 12] & 15;
                sym.binding = b_[at + 12] >> 4;
                sym.other = b_[at + 13];
                sym.section_index = read_be16(b_, at + 14);
                if (sym.section_index != 0 && sym.section_index < kReservedSectionsStart &&
                    sym.section_index >= elf_.sections_.size()) {
                    fail("symbol " + std::to_string(i) + " names section " + std::to_string(sym.section_index) +
                         ", which does not exist");
                }
                sym.name = string_at(strings, name, ("symbol " + std::to_string(i)).c_str());
                elf_.symbols_.push_back(std::move(sym));
            }
        }
    }

    void relocations() {
        for (const auto& s : elf_.sections_) {
            if (s.type != kSectionRel && s.type != kSectionRela) {
                continue;
            }
            const bool rela = s.type == kSectionRela;
            const uint32_t entry = rela ? 12 : 8;
            const std::string what = "relocation section " + s.name;
            if (s.entsize != entry || s.size % entry != 0) {
                fail(what + " has entry size " + std::to_string(s.entsize) + " and size " + hex(s.size) +
                     ", not a whole number of " + std::to_string(entry) + "-byte entries");
            }
            if (symtab_ == 0 || s.link != symtab_) {
                fail(what + " does not link to the symbol table");
            }
            if (s.info == 0 || s.info >= elf_.sections_.size()) {
                fail(what + " applies to section " + std::to_string(s.info) + ", which does not exist");
            }
            const Section& target = elf_.sections_[s.info];
            RelocationSection out;
            out.section_index = s.index;
            out.target_section = s.info;
            out.explicit_addends = rela;
            const size_t count = s.size / entry;
            out.relocations.reserve(count);
            for (size_t i = 0; i < count; ++i) {
                const size_t at = s.offset + i * entry;
                Relocation r;
                r.offset = read_be32(b_, at);
                const uint32_t info = read_be32(b_, at + 4);
                r.symbol = info >> 8;
                r.type = info & 0xFF;
                if (r.symbol >= elf_.symbols_.size()) {
                    fail(what + " entry " + std::to_string(i) + " names symbol " + std::to_string(r.symbol) +
                         ", but there are " + std::to_string(elf_.symbols_.size()));
                }
                if (rela) {
                    r.addend = static_cast<int32_t>(read_be32(b_, at + 8));
                } else {
                    r.addend = field_addend(target, r, what, i);
                }
                out.relocations.push_back(r);
            }
            pair_hi16(out, target, what);
            elf_.relocation_sections_.push_back(std::move(out));
        }
    }

    // The 4-byte field that a relocation applies to, read from its section.
    uint32_t field(const Section& target, const Relocation& r, const std::string& what, size_t i) {
        const uint32_t base = elf_.type_ == kTypeRelocatable ? 0 : target.addr;
        const uint64_t position = uint64_t{r.offset} - base;
        if (r.offset < base || !target.has_file_bytes() || !fits(position, 4, target.size)) {
            fail(what + " entry " + std::to_string(i) + " at " + hex(r.offset) + " lies outside section " +
                 target.name);
        }
        return read_be32(b_, target.offset + position);
    }

    int32_t field_addend(const Section& target, const Relocation& r, const std::string& what, size_t i) {
        switch (r.type) {
        case kReloc32: return static_cast<int32_t>(field(target, r, what, i));
        case kReloc26: return static_cast<int32_t>((field(target, r, what, i) & 0x03FFFFFF) << 2);
        case kRelocHi16: return static_cast<int32_t>((field(target, r, what, i) & 0xFFFF) << 16);
        case kRelocLo16: return static_cast<int16_t>(field(target, r, what, i) & 0xFFFF);
        default: return 0;
        }
    }

    // Each HI16 pairs with the next LO16 of the same symbol; with REL, the pair's addend is
    // (hi << 16) + (int16)lo, which both need to compute the high half.
    void pair_hi16(RelocationSection& rs, const Section& target, const std::string& what) {
        auto& relocs = rs.relocations;
        for (size_t i = 0; i < relocs.size(); ++i) {
            if (relocs[i].type != kRelocHi16) {
                continue;
            }
            for (size_t j = i + 1; j < relocs.size(); ++j) {
                if (relocs[j].type == kRelocLo16 && relocs[j].symbol == relocs[i].symbol) {
                    relocs[i].pair = j;
                    break;
                }
            }
            if (rs.explicit_addends) {
                continue;
            }
            if (!relocs[i].pair) {
                fail(what + ": the HI16 relocation at " + hex(relocs[i].offset) + " (symbol " +
                     elf_.symbols_[relocs[i].symbol].name + ") has no matching LO16");
            }
            const uint32_t lo = field(target, relocs[*relocs[i].pair], what, *relocs[i].pair) & 0xFFFF;
            relocs[i].addend = static_cast<int32_t>(static_cast<uint32_t>(relocs[i].addend) +
                                                    static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(lo))));
        }
    }

    ElfFile& elf_;
    std::span<const uint8_t> b_;
    uint32_t phoff_ = 0, shoff_ = 0;
    uint16_t phentsize_ = 0, phnum_ = 0, shentsize_ = 0, shnum_ = 0, shstrndx_ = 0;
    uint32_t symtab_ = 0;
    std::vector<uint32_t> name_offsets_;
};

ElfFile ElfFile::parse(std::vector<uint8_t> bytes) {
    ElfFile elf;
    elf.bytes_ = std::move(bytes);
    Parser(elf).run();
    return elf;
}

ElfFile ElfFile::load(const std::filesystem::path& path) {
    filebytes::FileRead read = filebytes::read_file_limited(path);
    if (read.status == filebytes::FileRead::Status::unopenable) {
        throw ElfError(path.string() + ": cannot open the file");
    }
    if (read.status != filebytes::FileRead::Status::ok) {
        throw ElfError(path.string() + ": cannot read the file");
    }
    try {
        return parse(std::move(read.bytes));
    } catch (const ElfError& e) {
        throw ElfError(path.string() + ": " + e.what());
    }
}

const Section* ElfFile::find_section(std::string_view name) const {
    for (const auto& s : sections_) {
        if (s.name == name) {
            return &s;
        }
    }
    return nullptr;
}

const Symbol* ElfFile::find_symbol(std::string_view name) const {
    for (const auto& s : symbols_) {
        if (s.name == name) {
            return &s;
        }
    }
    return nullptr;
}

std::span<const uint8_t> ElfFile::section_bytes(const Section& section) const {
    if (!section.has_file_bytes() || section.index == 0) {
        return {};
    }
    return std::span<const uint8_t>(bytes_).subspan(section.offset, section.size);
}

} // namespace mipself
