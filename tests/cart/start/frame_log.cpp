#include "frame_log.hpp"

#include "cart_files.hpp"

#include "mipself/elf_file.hpp"
#include "test_support/run_program.hpp"

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

namespace cart_test {

uint32_t symbol_address(const char* name) {
    const mipself::ElfFile elf = mipself::ElfFile::load(cart_dir() / "game.elf");
    const mipself::Symbol* symbol = elf.find_symbol(name);
    if (symbol == nullptr) throw std::runtime_error(std::string("no symbol ") + name);
    return symbol->value;
}

std::vector<uint8_t> guest_memory_of(const std::filesystem::path& state, const std::filesystem::path& scratch,
                                     uint32_t* threads) {
    const std::filesystem::path extracted = scratch / (state.filename().string() + ".section1");
    const auto result = dwg::test::run_program({DWG_PYTHON3, STATE_READER_SCRIPT, state.string(), extracted.string()});
    if (result.status != 0) throw std::runtime_error("the reader refused " + state.string() + ": " + result.err);
    constexpr size_t memory_size = 0x800000;
    const auto size = std::filesystem::file_size(extracted);
    if (size < memory_size) throw std::runtime_error("section 1 is shorter than guest memory");
    std::ifstream in(extracted, std::ios::binary);
    if (threads != nullptr) {
        in.seekg(4);
        in.read(reinterpret_cast<char*>(threads), sizeof *threads);
    }
    in.seekg(static_cast<std::streamoff>(size - memory_size));
    std::vector<uint8_t> memory(memory_size);
    in.read(reinterpret_cast<char*>(memory.data()), memory_size);
    if (!in) throw std::runtime_error("section 1 could not be read");
    return memory;
}

SavedAudio saved_audio_of(const std::filesystem::path& state, const std::filesystem::path& scratch) {
    const std::filesystem::path extracted = scratch / (state.filename().string() + ".section6");
    const auto result =
        dwg::test::run_program({DWG_PYTHON3, STATE_READER_SCRIPT, state.string(), extracted.string(), "6"});
    if (result.status != 0) throw std::runtime_error("the reader refused " + state.string() + ": " + result.err);
    std::ifstream in(extracted, std::ios::binary);
    const auto u32 = [&in] {
        uint32_t value = 0;
        in.read(reinterpret_cast<char*>(&value), sizeof value);
        return value;
    };
    // Schema, the runtime's rate and its buffered offset, the resampler's two rates; then three sample
    // blocks: the resampler's history, its staging and the queued output.
    in.seekg(3 * 4);
    SavedAudio audio;
    audio.input_rate = u32();
    audio.output_rate = u32();
    in.seekg(std::streamoff{u32()} * 2, std::ios::cur);
    audio.staging_samples = u32();
    in.seekg(std::streamoff{audio.staging_samples} * 2, std::ios::cur);
    audio.queued.resize(u32());
    in.read(reinterpret_cast<char*>(audio.queued.data()), std::streamsize(audio.queued.size() * 2));
    if (!in) throw std::runtime_error("the audio section of " + state.string() + " is cut short");
    return audio;
}

uint32_t word_at(const std::vector<uint8_t>& memory, uint32_t address) {
    uint32_t value = 0;
    std::memcpy(&value, memory.data() + (address - 0x80000000u), sizeof value);
    return value;
}

std::map<uint32_t, FrameEntry> frame_log(const std::vector<uint8_t>& memory, uint32_t log_address, uint32_t next_frame) {
    std::map<uint32_t, FrameEntry> entries;
    for (uint32_t i = 0; i < kFrameLogEntries; ++i) {
        const uint32_t at = log_address + i * sizeof(FrameEntry);
        const FrameEntry entry{word_at(memory, at),      word_at(memory, at + 4),  word_at(memory, at + 8),
                               word_at(memory, at + 12), word_at(memory, at + 16), word_at(memory, at + 20),
                               word_at(memory, at + 24), word_at(memory, at + 28), word_at(memory, at + 32),
                               word_at(memory, at + 36), word_at(memory, at + 40)};
        if (entry.index < next_frame && entry.index % kFrameLogEntries == i && (entry.prng != 0 || entry.index != 0)) {
            entries[entry.index] = entry;
        }
    }
    return entries;
}

SavedFrames saved_frames(const std::filesystem::path& state, const std::filesystem::path& scratch) {
    const std::vector<uint8_t> memory = guest_memory_of(state, scratch);
    SavedFrames saved;
    saved.next_frame = word_at(memory, symbol_address("cart_frame_index"));
    saved.log = frame_log(memory, symbol_address("cart_frame_log"), saved.next_frame);
    return saved;
}

} // namespace cart_test
