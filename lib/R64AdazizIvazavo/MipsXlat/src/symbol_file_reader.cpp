#include "MipsXlat/symbol_file.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace MipsXlat {

namespace {

constexpr size_t kHeaderSize = 52;
constexpr size_t kSectionRecordSize = 28;
constexpr size_t kFunctionRecordSize = 8;
constexpr size_t kRelocRecordSize = 16;
// Section indices are 16-bit and the top values are the special sections.
constexpr size_t kMaxSections = SectionEvent;

// Little-endian reads at offsets the caller has checked.
class Bytes {
public:
    explicit Bytes(std::span<const uint8_t> data) : data_(data) {}

    uint32_t u32(size_t at) const {
        return uint32_t{data_[at]} | (uint32_t{data_[at + 1]} << 8) | (uint32_t{data_[at + 2]} << 16) |
               (uint32_t{data_[at + 3]} << 24);
    }
    // Whether `count` records of `record_size` bytes start at `at` inside the data.
    bool fits(size_t at, uint64_t count, size_t record_size) const {
        return at <= data_.size() && count <= (data_.size() - at) / record_size;
    }
    size_t size() const { return data_.size(); }
    const uint8_t* data() const { return data_.data(); }

private:
    std::span<const uint8_t> data_;
};

FileHeader read_header(const Bytes& b) {
    FileHeader h;
    std::memcpy(h.magic, b.data(), sizeof h.magic);
    uint32_t* fields[] = {&h.version,          &h.num_sections,     &h.num_dependencies,
                          &h.num_imports,      &h.num_dependency_events, &h.num_replacements,
                          &h.num_exports,      &h.num_callbacks,    &h.num_provided_events,
                          &h.num_hooks,        &h.string_data_size};
    size_t at = 8;
    for (uint32_t* field : fields) {
        *field = b.u32(at);
        at += 4;
    }
    return h;
}

// Reads version-1 files. Function words are not allocated here: their sizes come back in
// `function_sizes`, so that nothing is sized from a function record before the code file has been
// checked to hold it.
class V1Reader {
public:
    V1Reader(std::span<const uint8_t> data, const std::unordered_map<uint32_t, uint16_t>& sections_by_vrom,
             Context& context, std::vector<uint32_t>& function_sizes)
        : b_(data), sections_by_vrom_(sections_by_vrom), ctx_(context), function_sizes_(function_sizes) {}

    bool run() {
        if (b_.size() < kHeaderSize) {
            return false;
        }
        h_ = read_header(b_);
        if (h_.string_data_size % 4 != 0) {
            std::printf("String data size of %zu is not a multiple of 4\n", size_t{h_.string_data_size});
            return false;
        }
        if (b_.size() - kHeaderSize < h_.string_data_size) {
            return false;
        }
        if (h_.num_sections > kMaxSections) {
            std::printf("Symbol file has %zu sections, more than a section index can name\n",
                        size_t{h_.num_sections});
            return false;
        }
        at_ = kHeaderSize + h_.string_data_size;
        // Never more sections than records the file could hold.
        ctx_.sections.resize(std::min<size_t>(h_.num_sections, (b_.size() - at_) / kSectionRecordSize));
        return sections() && dependencies() && imports() && dependency_events() && replacements() && exports() &&
               callbacks() && provided_events() && hooks() && at_ == b_.size();
    }

private:
    bool name_inside(uint32_t start, uint32_t size) const {
        return uint64_t{start} + size <= h_.string_data_size;
    }
    std::string name(uint32_t start, uint32_t size) const {
        return std::string(reinterpret_cast<const char*>(b_.data()) + kHeaderSize + start, size);
    }
    // Starts an array of `count` records; false when they do not fit.
    bool take(uint64_t count, size_t record_size, size_t& first) {
        if (!b_.fits(at_, count, record_size)) {
            return false;
        }
        first = at_;
        at_ += static_cast<size_t>(count) * record_size;
        return true;
    }

    bool sections() {
        for (size_t i = 0; i < h_.num_sections; ++i) {
            size_t rec = 0;
            if (!take(1, kSectionRecordSize, rec)) {
                return false;
            }
            const uint32_t flags = b_.u32(rec);
            Section& s = ctx_.sections[i];
            s.rom_addr = b_.u32(rec + 4);
            s.ram_addr = b_.u32(rec + 8);
            s.size = b_.u32(rec + 12);
            s.bss_size = b_.u32(rec + 16);
            const uint32_t num_funcs = b_.u32(rec + 20);
            const uint32_t num_relocs = b_.u32(rec + 24);
            s.name = "mod_section_" + std::to_string(i);
            s.relocatable = true;
            s.fixed_address = (flags & 1) != 0;
            s.globally_loaded = (flags & 2) != 0;
            if (s.fixed_address && !s.globally_loaded) {
                std::printf("Fixed address sections that aren't globally loaded aren't currently supported\n");
                return false;
            }
            if (s.globally_loaded && !s.fixed_address) {
                std::printf("A globally loaded section must have a fixed address\n");
                return false;
            }
            size_t funcs = 0, relocs = 0;
            if (!take(num_funcs, kFunctionRecordSize, funcs)) {
                std::printf("Failed to read funcs (count: %d)\n", static_cast<int>(num_funcs));
                return false;
            }
            if (!take(num_relocs, kRelocRecordSize, relocs)) {
                std::printf("Failed to read relocs (count: %d)\n", static_cast<int>(num_relocs));
                return false;
            }
            const size_t first_function = ctx_.functions.size();
            ctx_.functions.resize(first_function + num_funcs);
            function_sizes_.resize(first_function + num_funcs);
            s.relocs.resize(num_relocs);
            for (size_t j = 0; j < num_funcs; ++j) {
                const size_t r = funcs + j * kFunctionRecordSize;
                const uint32_t section_offset = b_.u32(r);
                const uint32_t size = b_.u32(r + 4);
                if ((s.rom_addr + section_offset) % 4 != 0) {
                    std::printf("Function %zu in section %zu file offset is not a multiple of 4\n", j, i);
                    return false;
                }
                if (size % 4 != 0) {
                    std::printf("Function %zu in section %zu size is not a multiple of 4\n", j, i);
                    return false;
                }
                Function& f = ctx_.functions[first_function + j];
                f.vram = s.ram_addr + section_offset;
                f.rom = s.rom_addr + section_offset;
                f.section_index = static_cast<uint16_t>(i);
                function_sizes_[first_function + j] = size;
                ctx_.functions_by_vram[f.vram].push_back(first_function + j);
            }
            for (size_t k = 0; k < num_relocs; ++k) {
                const size_t r = relocs + k * kRelocRecordSize;
                Reloc& reloc = s.relocs[k];
                reloc.address = s.ram_addr + b_.u32(r);
                reloc.type = static_cast<RelocType>(b_.u32(r + 4) & 0xFF);
                const uint32_t target = b_.u32(r + 8);
                const uint32_t code = b_.u32(r + 12);
                if (code == SymbolFileImportTarget || code == SymbolFileEventTarget) {
                    reloc.target_section = code == SymbolFileImportTarget ? SectionImport : SectionEvent;
                    reloc.symbol_index = target;
                    reloc.target_section_offset = 0;
                    reloc.reference_symbol = true;
                } else if ((code & 0x80000000u) == 0) {
                    const auto found = sections_by_vrom_.find(code);
                    if (found == sections_by_vrom_.end()) {
                        std::printf("Reloc %zu in section %zu has a target section vrom (%08X) that doesn't match "
                                    "any original section\n",
                                    k, i, code);
                        return false;
                    }
                    reloc.target_section = found->second;
                    reloc.target_section_offset = target;
                    reloc.reference_symbol = true;
                } else {
                    const unsigned local = code & 0xFFFF;
                    if (local >= h_.num_sections) {
                        std::printf("Reloc %zu in section %zu references local section %u, but only %zu exist\n", k,
                                    i, local, size_t{h_.num_sections});
                        return false;
                    }
                    reloc.target_section = static_cast<uint16_t>(local);
                    reloc.target_section_offset = target;
                    reloc.reference_symbol = false;
                }
            }
        }
        return true;
    }

    bool dependencies() {
        size_t first = 0;
        if (!take(h_.num_dependencies, 12, first)) {
            std::printf("Failed to read dependencies (count: %zu)\n", size_t{h_.num_dependencies});
            return false;
        }
        for (size_t d = 0; d < h_.num_dependencies; ++d) {
            const uint32_t start = b_.u32(first + d * 12 + 4);
            const uint32_t size = b_.u32(first + d * 12 + 8);
            if (!name_inside(start, size)) {
                std::printf("Dependency %zu has a name start of %u and size of %u, which extend beyond the string "
                            "data's total size of %zu\n",
                            d, start, size, size_t{h_.string_data_size});
                return false;
            }
            std::string dependency = name(start, size);
            if (ctx_.dependencies_by_name.count(dependency) != 0) {
                continue;
            }
            ctx_.dependencies_by_name.emplace(dependency, ctx_.dependencies.size());
            ctx_.dependencies.push_back(std::move(dependency));
            ctx_.dependency_events_by_name.resize(ctx_.dependencies.size());
            ctx_.dependency_imports_by_name.resize(ctx_.dependencies.size());
        }
        return true;
    }

    bool imports() {
        size_t first = 0;
        if (!take(h_.num_imports, 12, first)) {
            std::printf("Failed to read imports (count: %zu)\n", size_t{h_.num_imports});
            return false;
        }
        ctx_.import_symbols.reserve(h_.num_imports);
        for (size_t n = 0; n < h_.num_imports; ++n) {
            const size_t r = first + n * 12;
            const uint32_t start = b_.u32(r), size = b_.u32(r + 4), dependency = b_.u32(r + 8);
            if (!name_inside(start, size)) {
                std::printf("Import %zu has a name start of %u and size of %u, which extend beyond the string data's "
                            "total size of %zu\n",
                            n, start, size, size_t{h_.string_data_size});
                return false;
            }
            if (dependency >= ctx_.dependencies.size()) {
                std::printf("Import %zu belongs to dependency %u, but only %zu dependencies were specified\n", n,
                            dependency, ctx_.dependencies.size());
                return false;
            }
            std::string import = name(start, size);
            ctx_.dependency_imports_by_name[dependency][import] = ctx_.import_symbols.size();
            ctx_.import_symbols.push_back(ImportSymbol{std::move(import), SectionImport, 0, true, dependency});
        }
        return true;
    }

    bool dependency_events() {
        size_t first = 0;
        if (!take(h_.num_dependency_events, 12, first)) {
            std::printf("Failed to read dependency events (count: %zu)\n", size_t{h_.num_dependency_events});
            return false;
        }
        for (size_t n = 0; n < h_.num_dependency_events; ++n) {
            const size_t r = first + n * 12;
            const uint32_t start = b_.u32(r), size = b_.u32(r + 4), dependency = b_.u32(r + 8);
            if (!name_inside(start, size)) {
                std::printf("Dependency event %zu has a name start of %u and size of %u, which extend beyond the "
                            "string data's total size of %zu\n",
                            n, start, size, size_t{h_.string_data_size});
                return false;
            }
            if (dependency >= ctx_.dependencies.size()) {
                continue;
            }
            std::string event = name(start, size);
            auto& events = ctx_.dependency_events_by_name[dependency];
            if (events.count(event) != 0) {
                continue;
            }
            events.emplace(event, ctx_.dependency_events.size());
            ctx_.dependency_events.push_back(DependencyEvent{dependency, std::move(event)});
        }
        return true;
    }

    bool replacements() {
        size_t first = 0;
        if (!take(h_.num_replacements, 16, first)) {
            std::printf("Failed to read replacements (count: %zu)\n", size_t{h_.num_replacements});
            return false;
        }
        ctx_.replacements.reserve(h_.num_replacements);
        for (size_t n = 0; n < h_.num_replacements; ++n) {
            const size_t r = first + n * 16;
            ctx_.replacements.push_back({b_.u32(r), b_.u32(r + 4), b_.u32(r + 8), b_.u32(r + 12)});
        }
        return true;
    }

    bool exports() {
        size_t first = 0;
        if (!take(h_.num_exports, 12, first)) {
            std::printf("Failed to read exports (count: %zu)\n", size_t{h_.num_exports});
            return false;
        }
        ctx_.exported_funcs.reserve(h_.num_exports);
        for (size_t n = 0; n < h_.num_exports; ++n) {
            const size_t r = first + n * 12;
            const uint32_t func = b_.u32(r), start = b_.u32(r + 4), size = b_.u32(r + 8);
            if (func >= ctx_.functions.size()) {
                std::printf("Export %zu has a function index of %u, but the symbol file only has %zu functions\n", n,
                            func, ctx_.functions.size());
                return false;
            }
            if (!name_inside(start, size)) {
                std::printf("Export %zu has a name start of %u and size of %u, which extend beyond the string data's "
                            "total size of %zu\n",
                            n, start, size, size_t{h_.string_data_size});
                return false;
            }
            std::string export_name = name(start, size);
            Function& f = ctx_.functions[func];
            if (!f.name.empty()) {
                std::printf("Function %u is exported twice (%s and %s)\n", func, f.name.c_str(), export_name.c_str());
                return false;
            }
            ctx_.exported_funcs.push_back(func);
            f.name = std::move(export_name);
        }
        return true;
    }

    bool callbacks() {
        size_t first = 0;
        if (!take(h_.num_callbacks, 8, first)) {
            std::printf("Failed to read callbacks (count: %zu)\n", size_t{h_.num_callbacks});
            return false;
        }
        ctx_.callbacks.reserve(h_.num_callbacks);
        for (size_t n = 0; n < h_.num_callbacks; ++n) {
            const size_t r = first + n * 8;
            const uint32_t event = b_.u32(r), func = b_.u32(r + 4);
            if (event >= ctx_.dependency_events.size()) {
                std::printf("Callback %zu is connected to dependency event %u, but only %zu dependency events were "
                            "specified\n",
                            n, event, ctx_.dependency_events.size());
                return false;
            }
            if (func >= ctx_.functions.size()) {
                std::printf("Callback %zu uses function %u, but only %zu functions were specified\n", n, func,
                            ctx_.functions.size());
                return false;
            }
            ctx_.callbacks.push_back(Callback{func, event});
        }
        return true;
    }

    bool provided_events() {
        size_t first = 0;
        if (!take(h_.num_provided_events, 8, first)) {
            std::printf("Failed to read events (count: %zu)\n", size_t{h_.num_provided_events});
            return false;
        }
        for (size_t n = 0; n < h_.num_provided_events; ++n) {
            const size_t r = first + n * 8;
            const uint32_t start = b_.u32(r), size = b_.u32(r + 4);
            if (!name_inside(start, size)) {
                std::printf("Event %zu has a name start of %u and size of %u, which extend beyond the string data's "
                            "total size of %zu\n",
                            n, start, size, size_t{h_.string_data_size});
                return false;
            }
            ctx_.add_event_symbol(name(start, size));
        }
        return true;
    }

    bool hooks() {
        size_t first = 0;
        if (!take(h_.num_hooks, 16, first)) {
            std::printf("Failed to read hooks (count: %zu)\n", size_t{h_.num_hooks});
            return false;
        }
        ctx_.hooks.reserve(h_.num_hooks);
        for (size_t n = 0; n < h_.num_hooks; ++n) {
            const size_t r = first + n * 16;
            ctx_.hooks.push_back({b_.u32(r), b_.u32(r + 4), b_.u32(r + 8), b_.u32(r + 12)});
        }
        return true;
    }

    Bytes b_;
    const std::unordered_map<uint32_t, uint16_t>& sections_by_vrom_;
    Context& ctx_;
    std::vector<uint32_t>& function_sizes_;
    FileHeader h_{};
    size_t at_ = 0;
};

} // namespace

bool check_magic(const FileHeader& header) {
    return std::memcmp(header.magic, "N64RSYMS", 8) == 0;
}

ModSymbolsError parse_mod_symbols(std::span<const uint8_t> symbol_data, std::span<const uint8_t> code_data,
                                  const std::unordered_map<uint32_t, uint16_t>& sections_by_vrom, Context& context) {
    context = Context{};
    if (symbol_data.data() == nullptr || symbol_data.size() < 12) {
        return ModSymbolsError::NotASymbolFile;
    }
    FileHeader header{};
    std::memcpy(header.magic, symbol_data.data(), sizeof header.magic);
    if (!check_magic(header)) {
        return ModSymbolsError::NotASymbolFile;
    }
    if (Bytes(symbol_data).u32(8) != 1) {
        return ModSymbolsError::UnsupportedSymbolFileVersion;
    }
    std::vector<uint32_t> function_sizes;
    if (!V1Reader(symbol_data, sections_by_vrom, context, function_sizes).run()) {
        context = Context{};
        return ModSymbolsError::CorruptSymbolFile;
    }
    for (size_t i = 0; i < context.functions.size(); ++i) {
        Function& f = context.functions[i];
        if (uint64_t{f.rom} + function_sizes[i] > code_data.size()) {
            context = Context{};
            return ModSymbolsError::FunctionOutOfBounds;
        }
        f.words.resize(function_sizes[i] / 4);
        if (!f.words.empty()) {
            std::memcpy(f.words.data(), code_data.data() + f.rom, function_sizes[i]);
        }
    }
    return ModSymbolsError::Good;
}

} // namespace MipsXlat
