#pragma once

// Save media: the cartridge's save memory (EEPROM, SRAM or FlashRAM) is one byte buffer in host memory,
// sized by the game's save type and persisted to "saves/<game id>.bin" under the configuration folder.
// Game accesses touch only the buffer and raise a write signal; the save writer thread folds a burst
// of signals into one write of the whole buffer through the temp-and-backup protocol.

#include "recomp/game.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace recomp {

// Buffer size of a save type in bytes; 0 for None and for values that name no type.
uint32_t get_save_size(SaveType type);

// Buffer accesses. Guest addresses use the guest byte mapping (byte at A lives at host offset
// (A & 0x1FFFFFFF) ^ 3), so the buffer holds the save memory in the console's byte order. A range
// outside the buffer or outside guest memory ends the process with a message.
void save_write(uint8_t* rdram, int32_t guest_address, uint32_t offset, uint32_t count);
void save_write_ptr(const void* source, uint32_t offset, uint32_t count);
void save_read(uint8_t* rdram, int32_t guest_address, uint32_t offset, uint32_t count);
// Fills count bytes; raises a write signal even for count 0.
void save_clear(uint32_t offset, uint32_t count, uint8_t fill);

// The save file path becomes <configuration folder>/saves/[subfolder/]name.bin. The subfolder (may be
// empty) and the name (may not) must each be one plain path component; anything else throws
// std::invalid_argument and changes nothing.
void set_save_file_path(const std::u8string& subfolder, const std::u8string& name);
// Reads the save file into the buffer: the file, or its backup when the file is missing or shorter
// than the buffer; bytes no complete file covers are zero.
void read_save_file();
// Writes the whole buffer to the save file; false (after a message box) when the write failed.
bool update_save_file();

namespace state {

inline constexpr uint32_t flash_write_buffer_size = 128;
// The three PI handles (cartridge, drive, flash) from guest 0x80800000.
inline constexpr uint32_t pi_handle_block_address = 0x80800000u;
inline constexpr uint32_t pi_handle_block_size = 276;

// The save media as a save state holds them.
struct SaveMediaState {
    SaveType save_type = SaveType::None;
    std::vector<uint8_t> save_memory;
    std::array<uint8_t, flash_write_buffer_size> flash_write_buffer{};
    std::array<uint8_t, pi_handle_block_size> pi_handles{}; // raw guest memory, host word order

    friend bool operator==(const SaveMediaState&, const SaveMediaState&) = default;
};

// Parks the save writer for the length of a save-state transaction. Construction throws
// std::logic_error when another swap or pause is active, when the writer does not run, when it stops
// meanwhile, or when its last write failed. Guest threads must be stopped while one exists.
class SaveMediaPause {
public:
    explicit SaveMediaPause(uint8_t* rdram);
    ~SaveMediaPause();
    SaveMediaPause(const SaveMediaPause&) = delete;
    SaveMediaPause& operator=(const SaveMediaPause&) = delete;

    SaveMediaState capture() const;
    // Validates and keeps a copy; throws std::runtime_error when the state does not fit this game.
    void prepare(const SaveMediaState& state);
    // Installs the prepared state without a write signal: the file keeps its contents until the game
    // writes again. Without a prepared state the process ends.
    void commit();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace state

} // namespace recomp

// Named in the console OS layer's namespace, but the runtime core's own: the layer never calls them.
namespace dazaredovir {

// Sets up the buffer and the file for the current game and starts the save writer. Once per process
// (a second writer while one runs ends the process).
void init_saving(uint8_t* rdram);
// Switches to another save file: pending changes go to the old file first, then the new one is read.
// Throws std::invalid_argument for names that are not plain path components (see set_save_file_path).
void change_save_file(const std::u8string& subfolder, const std::u8string& name);
std::filesystem::path get_save_file_path();
// Joins the writer once the exit flag is set; the writer writes pending changes before it ends.
void join_saving_thread();

} // namespace dazaredovir
