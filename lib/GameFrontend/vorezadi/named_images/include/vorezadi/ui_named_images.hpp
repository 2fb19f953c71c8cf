#pragma once

// The UI's named images: any thread registers an image under a name (raw RGBA8 pixels or the bytes
// of an image file) or releases a name; the present thread applies those records in order when it
// flushes, and looks names up. Registrations and releases share one lock-free queue, so a thread
// that releases a name and registers it again (a rebuilt thumbnail list) gets the new image, not a
// removal of it. While a name is registered, later images of that name are dropped.

#include <concurrentqueue/concurrentqueue.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorezadi {

// One record of the queue.
struct ImageFromBytes {
    static constexpr int32_t file = 0;    // encoded image file (PNG or DDS)
    static constexpr int32_t rgba32 = 1;  // raw RGBA8 pixels, width x height x 4 bytes, no padding
    static constexpr int32_t release = 2; // forget the name
    int32_t kind = file;
    uint32_t width = 0;  // 0 for files and releases
    uint32_t height = 0;
    std::string name;
    std::vector<uint8_t> bytes;
};

class NamedImages {
public:
    // Any thread; nothing blocks. Throws std::invalid_argument "UI image dimensions must be between
    // 1 and 16384" (height checked first, then width) or "UI RGBA image byte count disagrees with its
    // dimensions", queueing nothing.
    void queue_rgba32(const std::string& name, const std::vector<uint8_t>& bytes, uint32_t width, uint32_t height);
    void queue_file(const std::string& name, const std::vector<uint8_t>& bytes);
    void queue_release(const std::string& name);

    // Present thread only: applies every queued record, in each producer's order.
    void flush();
    // Present thread only: the registered image of the name, or null.
    const ImageFromBytes* find(const std::string& name) const;
    size_t registered() const { return images.size(); }

    // The RGBA form's checks.
    static void check_rgba32(uint64_t byte_count, uint32_t width, uint32_t height);

private:
    void enqueue(ImageFromBytes&& image);

    moodycamel::ConcurrentQueue<ImageFromBytes> queue;            // lock-free, multi-producer
    std::unordered_map<std::string, ImageFromBytes> images;       // present thread only
};

} // namespace vorezadi
