#include "recomp/mods/mod_code_handle.hpp"
#include "recomp/mods/mod_hooks.hpp"
#include "recomp/overlays.hpp"

#include <MipsXlat/context.hpp>
#include <MipsXlat/live_generator.hpp>
#include <dazaredovir/threads.hpp>

#include <atomic>
#include <cstdio>
#include <sstream>

namespace recomp::mods {

namespace {

// Generated code knows entry points only as machine-code addresses; these two name the same
// address under the runtime's type and under the generator's.
recomp_func_t* as_runtime_func(MipsXlat::GuestFunc* func) {
    return reinterpret_cast<recomp_func_t*>(func);
}
MipsXlat::GuestFunc* as_guest_func(recomp_func_t* func) {
    return reinterpret_cast<MipsXlat::GuestFunc*>(func);
}

// The generator hands guest contexts around untyped, the runtime typed. Generated code calls these
// adapters, which call the runtime's functions. The process has one set of those, so the latest
// handle's inputs serve every live handle; written on the game-start thread before guest code runs.
struct RuntimeCalls {
    std::atomic<decltype(ModCodeHandleInputs::get_function)> get_function{nullptr};
    std::atomic<decltype(ModCodeHandleInputs::cop0_status_write)> cop0_status_write{nullptr};
    std::atomic<decltype(ModCodeHandleInputs::cop0_status_read)> cop0_status_read{nullptr};
    std::atomic<decltype(ModCodeHandleInputs::recomp_trigger_event)> trigger_event{nullptr};
};
RuntimeCalls runtime_calls;

recomp_context* typed(void* ctx) {
    return static_cast<recomp_context*>(ctx);
}

MipsXlat::GuestFunc* get_function_adapter(int32_t vram) {
    return as_guest_func(runtime_calls.get_function.load(std::memory_order_acquire)(vram));
}
void cop0_status_write_adapter(void* ctx, uint32_t value) {
    // The register's upper half is never set by a status write.
    runtime_calls.cop0_status_write.load(std::memory_order_acquire)(typed(ctx), value);
}
uint64_t cop0_status_read_adapter(void* ctx) {
    return runtime_calls.cop0_status_read.load(std::memory_order_acquire)(typed(ctx));
}
void trigger_event_adapter(uint8_t* rdram, void* ctx, uint32_t event_index) {
    runtime_calls.trigger_event.load(std::memory_order_acquire)(rdram, typed(ctx), event_index);
}
void run_hook_adapter(uint8_t* rdram, void* ctx, uint64_t slot) {
    run_hook(rdram, typed(ctx), slot);
}

template <typename Func, typename Adapter>
Adapter* adapter_for(std::atomic<Func>& slot, Func func, Adapter* adapter) {
    if (func == nullptr) {
        return nullptr;
    }
    slot.store(func, std::memory_order_release);
    return adapter;
}

} // namespace

LiveRecompilerCodeHandle::LiveRecompilerCodeHandle(const MipsXlat::Context& context, const ModCodeHandleInputs& inputs,
                                                   HookSlotMap&& entry_hooks, HookSlotMap&& return_hooks,
                                                   std::vector<size_t>&& game_section_indices, bool regenerated)
    : base_event_index(inputs.base_event_index) {
    if (!regenerated) {
        section_addresses_table = std::make_unique<int32_t[]>(context.sections.size());
    }

    MipsXlat::LiveGeneratorInputs generator_inputs;
    generator_inputs.base_event_index = inputs.base_event_index;
    generator_inputs.cop0_status_write =
        adapter_for(runtime_calls.cop0_status_write, inputs.cop0_status_write, &cop0_status_write_adapter);
    generator_inputs.cop0_status_read =
        adapter_for(runtime_calls.cop0_status_read, inputs.cop0_status_read, &cop0_status_read_adapter);
    generator_inputs.switch_error = inputs.switch_error;
    generator_inputs.do_break = inputs.do_break;
    generator_inputs.get_function =
        adapter_for(runtime_calls.get_function, inputs.get_function, &get_function_adapter);
    generator_inputs.pause_self = &pause_self;
    generator_inputs.trigger_event =
        adapter_for(runtime_calls.trigger_event, inputs.recomp_trigger_event, &trigger_event_adapter);
    generator_inputs.reference_section_addresses = inputs.reference_section_addresses;
    generator_inputs.local_section_addresses =
        regenerated ? inputs.reference_section_addresses : section_addresses_table.get();
    generator_inputs.run_hook = &run_hook_adapter;
    generator_inputs.entry_hooks.insert(entry_hooks.begin(), entry_hooks.end());
    generator_inputs.return_hooks.insert(return_hooks.begin(), return_hooks.end());
    generator_inputs.game_section_indices.assign(game_section_indices.begin(), game_section_indices.end());
    entry_hooks.clear();
    return_hooks.clear();
    game_section_indices.clear();

    bool all_compiled = true;
    {
        MipsXlat::LiveGenerator generator(context.functions.size(), generator_inputs);
        std::ostringstream discarded;
        for (size_t i = 0; i < context.functions.size(); ++i) {
            if (!MipsXlat::recompile_function_live(generator, context, i, discarded, {}, true)) {
                all_compiled = false;
                break;
            }
        }
        recompiler_output = std::make_unique<MipsXlat::LiveGeneratorOutput>(generator.finish());
    }
    is_good = all_compiled && recompiler_output->good;
}

LiveRecompilerCodeHandle::~LiveRecompilerCodeHandle() = default;

void LiveRecompilerCodeHandle::set_imported_function(size_t import_index, FunctionHandle func) {
    recompiler_output->populate_import_symbol_jumps(import_index, as_guest_func(std::get<recomp_func_t*>(func)));
}

CodeModLoadError LiveRecompilerCodeHandle::populate_reference_symbols(const MipsXlat::Context&,
                                                                      std::string& error_param) {
    for (uint64_t i = 0; i < recompiler_output->num_reference_symbol_jumps(); ++i) {
        const MipsXlat::ReferenceCallTarget target = recompiler_output->get_reference_symbol_jump_details(i);
        recomp_func_t* func =
            overlays::get_func_by_section_index_function_offset(target.section_index, target.section_offset);
        if (func == nullptr) {
            error_param = reference_symbol_error(target.section_index, target.section_offset);
            return CodeModLoadError::ReferenceSymbolNotFound;
        }
        recompiler_output->set_reference_symbol_jump(i, as_guest_func(func));
    }
    return CodeModLoadError::Good;
}

void LiveRecompilerCodeHandle::set_local_section_address(size_t section_index, int32_t address) {
    section_addresses_table[section_index] = address;
}

FunctionHandle LiveRecompilerCodeHandle::get_function_handle(size_t func_index) {
    return as_runtime_func(recompiler_output->function_entries[func_index]);
}

std::string reference_symbol_error(uint16_t section_index, uint32_t section_offset) {
    char text[64];
    std::snprintf(text, sizeof(text), "section: %x func offset: 0x%x", static_cast<unsigned>(section_index),
                  static_cast<unsigned>(section_offset));
    return text;
}

} // namespace recomp::mods
