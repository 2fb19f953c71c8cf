// Start-up load, persist and exit flush of "modernization.sav", over the process-wide writer.

#include "modernization/metadata_file.hpp"
#include "modernization/tribal_rescues.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

#include "filebytes/descriptor.hpp"
#include "filebytes/read_file.hpp"
#include "filebytes/replace_file.hpp"
#include "game_hooks/fatal_exit.hpp"
#include "modernization/metadata_writer.hpp"

namespace dwg::modernization {

namespace {

namespace fs = std::filesystem;

std::filesystem::path metadata_path; // guarded by metadata_mutex; empty: persistence is off

// Set once at start-up from the main thread, read on the writer thread.
std::atomic<void (*)(const char*)> metadata_error_reporter{nullptr};

// How long a fatal exit waits for the image being written and the one pending.
constexpr std::chrono::milliseconds last_flush_bound{2000};

void forward_report(const char* text) {
    if (auto reporter = metadata_error_reporter.load()) {
        reporter(text);
    }
}

void flush_before_fatal_exit();

// The process-wide writer: created on first use, destroyed at static destruction (which writes a
// pending image). While it lives, a fatal exit from a guest thread first lets it finish its images.
struct ProcessWriter {
    MetadataWriter writer{&filebytes::replace_file, &forward_report};
    ProcessWriter() { game_hooks::set_fatal_exit_flush(&flush_before_fatal_exit, last_flush_bound); }
    ~ProcessWriter() { game_hooks::set_fatal_exit_flush(nullptr, std::chrono::milliseconds(0)); }
};

MetadataWriter& metadata_writer() {
    static ProcessWriter process_writer;
    return process_writer.writer;
}

void flush_before_fatal_exit() {
    try {
        metadata_writer().flush();
    } catch (...) {
        // A failed write has been reported on the writer thread already.
    }
}

std::string error_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// Makes a copy's data and its name in the folder durable.
bool sync_copy(const fs::path& copy, std::error_code& error) {
    filebytes::Descriptor file(::open(copy.c_str(), O_RDONLY | O_CLOEXEC));
    fs::path folder = copy.parent_path();
    filebytes::Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!file.valid() || ::fsync(file.get()) != 0 || !dir.valid() || ::fsync(dir.get()) != 0) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    return true;
}

// Copies a rejected file beside it under the first free name of "<file>.rejected",
// "<file>.rejected.2", ..., so that the next persist cannot take it from the user. Empty on failure.
fs::path keep_rejected(const fs::path& path, std::error_code& error) {
    constexpr int most_copies = 100;
    for (int copy = 1; copy <= most_copies; ++copy) {
        fs::path candidate = path;
        candidate += copy == 1 ? std::string(".rejected") : ".rejected." + std::to_string(copy);
        error.clear();
        if (fs::copy_file(path, candidate, fs::copy_options::none, error)) {
            if (sync_copy(candidate, error)) {
                return candidate;
            }
            return {};
        }
        if (error != std::errc::file_exists) {
            return {};
        }
    }
    error = std::make_error_code(std::errc::file_exists);
    return {};
}

bool known_file_size(uintmax_t size) {
    for (size_t known : metadata_file_sizes) {
        if (size == known) return true;
    }
    return false;
}

// Steps of the start-up load after the state was reset; metadata_mutex is held.
bool load_metadata_file_locked(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "Failed to create QoL save directory: %s\n", error.message().c_str());
        metadata_path.clear();
        return false;
    }
    const fs::file_status status = fs::status(metadata_path, error);
    if (status.type() == fs::file_type::not_found) {
        return true; // the slots stay empty until the first persist creates the file
    }
    if (error) {
        std::fprintf(stderr, "Cannot look at QoL save metadata %s: %s\n", metadata_path.c_str(),
                     error.message().c_str());
        return false;
    }
    // A size or read that fails says nothing about the file's content: start-up ends rather than
    // letting the first persist replace a file that may be fine.
    const uintmax_t size = fs::file_size(metadata_path, error);
    if (error) {
        std::fprintf(stderr, "Cannot read QoL save metadata %s: %s\n", metadata_path.c_str(),
                     error.message().c_str());
        return false;
    }
    bool accepted = false;
    if (known_file_size(size)) {
        errno = 0;
        filebytes::FileRead read = filebytes::read_file_limited(metadata_path, metadata_file_sizes.back());
        const int read_error = errno;
        if (read.status == filebytes::FileRead::Status::unopenable ||
            read.status == filebytes::FileRead::Status::read_error) {
            std::fprintf(stderr, "Cannot read QoL save metadata %s: %s\n", metadata_path.c_str(),
                         read_error != 0 ? error_text(read_error).c_str() : "the file changed while being read");
            return false;
        }
        accepted = read.status == filebytes::FileRead::Status::ok && deserialize_metadata(read.bytes);
    }
    if (accepted) {
        return true;
    }
    // A damaged file, or one of a newer schema, is kept aside before anything can replace it.
    const fs::path kept = keep_rejected(metadata_path, error);
    if (kept.empty()) {
        std::fprintf(stderr, "Cannot keep rejected QoL save metadata %s: %s\n", metadata_path.c_str(),
                     error.message().c_str());
        return false;
    }
    std::fprintf(stderr, "Ignoring malformed or unsupported QoL save metadata: %s (kept as %s)\n",
                 metadata_path.c_str(), kept.c_str());
    save_metadata.slots = {};
    return true;
}

} // namespace

bool persist_locked() {
    save_metadata.metadata_revision++;
    if (metadata_path.empty()) {
        return false;
    }
    // Rescue bits are never lost: the per-region words of every live binding of a slot are merged
    // into the slot (the first 64 words are not), then every such binding takes the slot's record.
    for (const GameBinding& binding : save_metadata.bindings) {
        if (binding.owner == 0 || binding.slot < 0 || binding.slot >= save_slot_count) continue;
        SlotMetadata& slot = save_metadata.slots[binding.slot];
        for (int i = legacy_rescue_word_count; i < rescue_word_count; ++i) {
            slot.rescue_words[i] |= binding.metadata.rescue_words[i];
        }
    }
    for (GameBinding& binding : save_metadata.bindings) {
        if (binding.owner == 0 || binding.slot < 0 || binding.slot >= save_slot_count) continue;
        binding.metadata = save_metadata.slots[binding.slot];
    }
    try {
        MetadataWriter& writer = metadata_writer();
        writer.submit(metadata_path, encode_metadata(save_metadata.slots));
        return true;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Failed to queue QoL save metadata: %s\n", error.what());
        return false;
    }
}

void set_save_metadata_error_reporter(void (*reporter)(const char* text)) { metadata_error_reporter.store(reporter); }

bool initialize_save_metadata(const std::filesystem::path& folder) {
    try {
        metadata_writer().flush();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Cannot reload QoL metadata: %s\n", error.what());
        return false;
    }
    std::lock_guard lock(metadata_mutex);
    reset_save_metadata_locked();
    clear_tribal_reconciliation_locked();
    save_metadata.metadata_revision++;
    metadata_path = folder / metadata_file_name;
    return load_metadata_file_locked(folder);
}

void flush_save_metadata() { metadata_writer().flush(); }

void forget_save_metadata_failure_for_testing() { metadata_writer().forget_failure_for_testing(); }

const std::filesystem::path& metadata_path_locked() { return metadata_path; }

} // namespace dwg::modernization
