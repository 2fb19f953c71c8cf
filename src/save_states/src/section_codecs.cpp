#include "save_states/section_codecs.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "section_framing.hpp"

namespace dwg::state {

namespace {

using dazaredovir::state::ExternalMessageState;
using dazaredovir::state::TimerState;
using dazaredovir::state::VideoState;
using dazaredovir::state::ViSetState;
using overlay_runtime::OverlayLocation;
using recomp::overlays::SectionBinding;
using recomp::state::SaveMediaState;

constexpr size_t binding_words = 3;
constexpr size_t location_words = 10;
constexpr size_t message_words = 4;
constexpr uint32_t highest_save_type = static_cast<uint32_t>(recomp::SaveType::AllowAll);

void write_set(Writer& writer, const ViSetState& set) {
    for (uint32_t word : {set.mode, set.framebuffer, set.event_queue, set.event_message, set.state, set.control,
                          set.retrace_count}) {
        writer.u32(word);
    }
}

ViSetState read_set(Reader& reader) {
    ViSetState set{};
    for (uint32_t* word : {&set.mode, &set.framebuffer, &set.event_queue, &set.event_message, &set.state,
                           &set.control, &set.retrace_count}) {
        *word = reader.u32();
    }
    return set;
}

} // namespace

std::vector<uint8_t> encode_overlays(const OverlaySection& section) {
    Writer writer = begin_section(4 + binding_words * 4 * section.bindings.size() + 4 +
                                  location_words * 4 * section.locations.size());
    writer.u32(static_cast<uint32_t>(section.bindings.size()));
    for (const SectionBinding& binding : section.bindings) {
        writer.u32(binding.rom_addr);
        writer.u32(binding.ram_addr);
        writer.u32(binding.size);
    }
    writer.u32(static_cast<uint32_t>(section.locations.size()));
    for (const OverlayLocation& l : section.locations) {
        for (uint32_t word : {l.module, l.rom, l.base, l.text, l.data, l.rodata, l.relocations, l.init, l.size,
                              l.resume}) {
            writer.u32(word);
        }
    }
    return writer.take();
}

OverlaySection decode_overlays(std::span<const uint8_t> payload) {
    Reader reader = open_section(payload);
    OverlaySection section;
    section.bindings.resize(read_count(reader, binding_words * 4));
    for (SectionBinding& binding : section.bindings) {
        binding.rom_addr = reader.u32();
        binding.ram_addr = reader.u32();
        binding.size = reader.u32();
    }
    section.locations.resize(read_count(reader, location_words * 4));
    for (OverlayLocation& l : section.locations) {
        for (uint32_t* word : {&l.module, &l.rom, &l.base, &l.text, &l.data, &l.rodata, &l.relocations, &l.init,
                               &l.size, &l.resume}) {
            *word = reader.u32();
        }
    }
    end_section(reader);
    return section;
}

std::vector<uint8_t> encode_timers(const TimerState& state) {
    Writer writer = begin_section(8 + 8 + 4 + 4 * state.timers.size());
    writer.u64(state.guest_ticks);
    writer.u64(state.os_time);
    writer.u32(static_cast<uint32_t>(state.timers.size()));
    for (uint32_t timer : state.timers) {
        writer.u32(timer);
    }
    return writer.take();
}

TimerState decode_timers(std::span<const uint8_t> payload) {
    Reader reader = open_section(payload);
    TimerState state{};
    state.guest_ticks = reader.u64();
    state.os_time = reader.u64();
    state.timers.resize(read_count(reader, 4));
    for (uint32_t& timer : state.timers) {
        timer = reader.u32();
    }
    end_section(reader);
    return state;
}

std::vector<uint8_t> encode_external_messages(const std::vector<ExternalMessageState>& messages) {
    Writer writer = begin_section(4 + message_words * 4 * messages.size());
    writer.u32(static_cast<uint32_t>(messages.size()));
    for (const ExternalMessageState& message : messages) {
        writer.u32(message.queue);
        writer.u32(message.message);
        writer.u32(message.jam ? 1 : 0);
        writer.u32(message.requeue_if_full ? 1 : 0);
    }
    return writer.take();
}

std::vector<ExternalMessageState> decode_external_messages(std::span<const uint8_t> payload) {
    Reader reader = open_section(payload);
    std::vector<ExternalMessageState> messages(read_count(reader, message_words * 4));
    for (ExternalMessageState& message : messages) {
        message.queue = reader.u32();
        message.message = reader.u32();
        message.jam = reader.scalar<bool>();
        message.requeue_if_full = reader.scalar<bool>();
    }
    end_section(reader);
    return messages;
}

std::vector<uint8_t> encode_video(const VideoState& state) {
    Writer writer = begin_section(4 * (3 + 2 * 7 + 2 * 14 + 8));
    writer.u32(static_cast<uint32_t>(state.current_set));
    writer.u32(static_cast<uint32_t>(state.field_index));
    writer.u32(static_cast<uint32_t>(state.retrace_countdown));
    write_set(writer, state.sets[0]);
    write_set(writer, state.sets[1]);
    for (uint32_t word : state.vi_registers) {
        writer.u32(word);
    }
    for (uint32_t word : state.presented_vi_registers) {
        writer.u32(word);
    }
    for (uint32_t word : {state.sp_queue, state.sp_message, state.dp_queue, state.dp_message, state.ai_queue,
                          state.ai_message, state.si_queue, state.si_message}) {
        writer.u32(word);
    }
    return writer.take();
}

VideoState decode_video(std::span<const uint8_t> payload) {
    Reader reader = open_section(payload);
    VideoState state{};
    state.current_set = static_cast<int32_t>(reader.u32());
    state.field_index = static_cast<int32_t>(reader.u32());
    state.retrace_countdown = static_cast<int32_t>(reader.u32());
    state.sets[0] = read_set(reader);
    state.sets[1] = read_set(reader);
    for (uint32_t& word : state.vi_registers) {
        word = reader.u32();
    }
    for (uint32_t& word : state.presented_vi_registers) {
        word = reader.u32();
    }
    for (uint32_t* word : {&state.sp_queue, &state.sp_message, &state.dp_queue, &state.dp_message, &state.ai_queue,
                           &state.ai_message, &state.si_queue, &state.si_message}) {
        *word = reader.u32();
    }
    end_section(reader);
    return state;
}

std::vector<uint8_t> encode_save_media(const SaveMediaState& state) {
    Writer writer = begin_section(4 + 4 + state.save_memory.size() + state.flash_write_buffer.size() +
                                  state.pi_handles.size());
    writer.u32(static_cast<uint32_t>(state.save_type));
    writer.u32(static_cast<uint32_t>(state.save_memory.size()));
    writer.bytes(state.save_memory);
    writer.bytes(state.flash_write_buffer);
    writer.bytes(state.pi_handles);
    return writer.take();
}

SaveMediaState decode_save_media(std::span<const uint8_t> payload) {
    Reader reader = open_section(payload);
    SaveMediaState state;
    const uint32_t save_type = reader.u32();
    if (save_type > highest_save_type) {
        throw std::runtime_error("Save-state save type is unknown");
    }
    state.save_type = static_cast<recomp::SaveType>(save_type);
    std::span<const uint8_t> memory = reader.bytes(read_count(reader, 1));
    state.save_memory.assign(memory.begin(), memory.end());
    std::span<const uint8_t> flash = reader.bytes(state.flash_write_buffer.size());
    std::copy(flash.begin(), flash.end(), state.flash_write_buffer.begin());
    std::span<const uint8_t> handles = reader.bytes(state.pi_handles.size());
    std::copy(handles.begin(), handles.end(), state.pi_handles.begin());
    end_section(reader);
    return state;
}

} // namespace dwg::state
