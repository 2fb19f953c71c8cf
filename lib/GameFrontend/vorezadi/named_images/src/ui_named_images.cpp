#include "vorezadi/ui_named_images.hpp"

#include "uikit/render.hpp"

#include <cstdio>
#include <stdexcept>

namespace vorezadi {

void NamedImages::check_rgba32(uint64_t byte_count, uint32_t width, uint32_t height) {
    const auto side_fits = [](uint32_t side) { return side >= 1 && side <= uint32_t(uikit::max_image_side); };
    if (!side_fits(height) || !side_fits(width)) {
        throw std::invalid_argument("UI image dimensions must be between 1 and 16384");
    }
    if (byte_count != uint64_t(width) * height * 4) {
        throw std::invalid_argument("UI RGBA image byte count disagrees with its dimensions");
    }
}

void NamedImages::enqueue(ImageFromBytes&& image) {
    const std::string name = image.name;
    if (!queue.enqueue(std::move(image))) {
        // Only an exhausted allocator refuses a record.
        std::fprintf(stderr, "UI image queue is out of memory; a record of \"%s\" is lost\n", name.c_str());
    }
}

void NamedImages::queue_rgba32(const std::string& name, const std::vector<uint8_t>& bytes, uint32_t width,
                               uint32_t height) {
    check_rgba32(bytes.size(), width, height);
    enqueue({ImageFromBytes::rgba32, width, height, name, bytes});
}

void NamedImages::queue_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    enqueue({ImageFromBytes::file, 0, 0, name, bytes});
}

void NamedImages::queue_release(const std::string& name) {
    enqueue({ImageFromBytes::release, 0, 0, name, {}});
}

void NamedImages::flush() {
    ImageFromBytes image;
    while (queue.try_dequeue(image)) {
        if (image.kind == ImageFromBytes::release) {
            images.erase(image.name);
            continue;
        }
        // The first image of a name stays until the name is released.
        images.try_emplace(image.name, std::move(image));
    }
}

const ImageFromBytes* NamedImages::find(const std::string& name) const {
    const auto found = images.find(name);
    return found == images.end() ? nullptr : &found->second;
}

} // namespace vorezadi
