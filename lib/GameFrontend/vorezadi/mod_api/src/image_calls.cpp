// The texture and image-view calls. A texture is a picture copied out of guest memory and queued to
// the UI core under the name "?/mod_api/<id>"; image views show it by that name. Ids count up from 0
// and are never reused. Nothing here throws into guest code: bad arguments and refusals of the UI
// core take the fatal misuse path, and a refused creation takes no id.

#include "guest_call.hpp"

#include <vorezadi/image.hpp>
#include <vorezadi/ui_api.hpp>
#include <vorezadi/ui_state_calls.hpp>

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using vorezadi::ContextId;
using vorezadi::Element;
using vorezadi::ResourceId;
using vorezadi::mod_api::GuestCall;

namespace vorezadi::mod_api {

namespace {

// The cached window onto guest memory that image data must lie in: its first 512 MiB.
constexpr uint32_t window_start = 0x80000000u;
constexpr uint64_t window_size = 0x20000000u;
constexpr uint32_t max_image_side = 16384;

struct TextureState {
    std::mutex mutex;
    std::set<uint32_t> live_ids; // guarded by mutex
    uint32_t next_id = 0;        // guarded by mutex
};

TextureState& texture_state() {
    static TextureState state;
    return state;
}

uint32_t get_new_texture_id() {
    TextureState& state = texture_state();
    std::lock_guard lock(state.mutex);
    const uint32_t id = state.next_id++;
    state.live_ids.insert(id);
    return id;
}

// The guest bytes [address, address + count) in guest order, in this thread's reused buffer; the UI
// core takes its own copy. Data outside the window is misuse.
std::vector<char>& copy_guest_bytes(const GuestCall& call, uint32_t address, uint64_t count) {
    const bool inside = call.rdram != nullptr && (address & window_start) != 0 && count <= window_size &&
                        address - window_start <= window_size - count;
    if (!inside) call.misuse("UI image data is outside mapped RDRAM");
    thread_local std::vector<char> swapped_image_bytes;
    swapped_image_bytes.resize(count);
    uint64_t k = 0;
    // Guest memory holds words in host order: from a word boundary on, each word byte-swapped is
    // four guest bytes in guest order. The rest goes byte by byte through the byte rule.
    for (; k < count && ((address + k) & 3u) != 0; ++k) {
        swapped_image_bytes[k] = static_cast<char>(call.read_byte(address + static_cast<uint32_t>(k)));
    }
    const uint8_t* words = call.rdram + ((address + k) & 0x1FFFFFFFu);
    for (; k + 4 <= count; k += 4, words += 4) {
        uint32_t word;
        std::memcpy(&word, words, sizeof word);
        word = __builtin_bswap32(word);
        std::memcpy(swapped_image_bytes.data() + k, &word, sizeof word);
    }
    for (; k < count; ++k) {
        swapped_image_bytes[k] = static_cast<char>(call.read_byte(address + static_cast<uint32_t>(k)));
    }
    return swapped_image_bytes;
}

// Runs a hand-over to the UI core; its refusal is the mod's misuse, never an exception into guest
// code.
template <class Hand>
void hand_over(const GuestCall& call, Hand&& hand) {
    try {
        hand();
    } catch (const std::exception& e) {
        call.misuse(e.what());
    }
}

} // namespace

std::string get_texture_name(uint32_t id) { return mod_texture_prefix + std::to_string(id); }

} // namespace vorezadi::mod_api

void vorezadi::reset_ui_textures_for_tests() {
    mod_api::TextureState& state = mod_api::texture_state();
    std::lock_guard lock(state.mutex);
    state.live_ids.clear();
    state.next_id = 0;
}

using vorezadi::mod_api::get_texture_name;

void vorezadi_create_texture_rgba32(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_create_texture_rgba32", vorezadi::mod_api::ui_api_images_file);
    const uint32_t address = call.arg_u32(0);
    const uint32_t width = call.arg_u32(1);
    const uint32_t height = call.arg_u32(2);
    if (width - 1u >= vorezadi::mod_api::max_image_side || height - 1u >= vorezadi::mod_api::max_image_side) {
        call.misuse("UI image dimensions must be between 1 and 16384");
    }
    std::vector<char>& pixels = vorezadi::mod_api::copy_guest_bytes(call, address, uint64_t{width} * height * 4);
    const uint32_t id = vorezadi::mod_api::get_new_texture_id();
    vorezadi::mod_api::hand_over(
        call, [&] { vorezadi::queue_image_from_bytes_rgba32(get_texture_name(id), pixels, width, height); });
    call.return_u32(id);
}

void vorezadi_create_texture_image_bytes(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_create_texture_image_bytes", vorezadi::mod_api::ui_api_images_file);
    std::vector<char>& bytes = vorezadi::mod_api::copy_guest_bytes(call, call.arg_u32(0), call.arg_u32(1));
    const uint32_t id = vorezadi::mod_api::get_new_texture_id();
    vorezadi::mod_api::hand_over(call, [&] { vorezadi::queue_image_from_bytes_file(get_texture_name(id), bytes); });
    call.return_u32(id);
}

void vorezadi_destroy_texture(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "release_texture", vorezadi::mod_api::ui_api_images_file);
    const uint32_t id = call.arg_u32(0);
    const std::string name = get_texture_name(id);
    vorezadi::mod_api::TextureState& state = vorezadi::mod_api::texture_state();
    std::lock_guard lock(state.mutex);
    if (state.live_ids.erase(id) == 0) call.misuse("attempted to destroy texture that doesn't exist!");
    vorezadi::mod_api::hand_over(call, [&] { vorezadi::release_image(name); });
}

void vorezadi_create_imageview(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_create_imageview", vorezadi::mod_api::ui_api_images_file);
    const ContextId context = call.arg_context(0);
    Element* parent = call.resolve_parent(context, call.arg_u32(1));
    const std::string source = get_texture_name(call.arg_u32(2));
    const ResourceId id = context.create_resource_impl(true);
    context.add_resource_impl(id, std::make_unique<vorezadi::Image>(id, parent, source));
    call.return_u32(id.id);
}

void vorezadi_set_imageview_texture(uint8_t* rdram, recomp_context* ctx) {
    const GuestCall call(rdram, ctx, "vorezadi_set_imageview_texture", vorezadi::mod_api::ui_api_images_file);
    Element* element = call.require_element(call.arg_u32(0), "attempted to set texture of non-element");
    element->set_src(get_texture_name(call.arg_u32(1)));
}
