#include "MipsXlat/offline.hpp"

#include "MipsXlat/operations.hpp"
#include "messages.hpp"
#include "mipsdecode/instruction.hpp"

#include <unordered_map>

namespace MipsXlat {
namespace {

class ConfigApplier {
public:
    ConfigApplier(OfflineProgram& program, const std::filesystem::path& path) : program_(program), path_(path) {
        const auto& functions = program.context.functions;
        for (size_t i = 0; i < functions.size(); ++i) {
            by_name_.emplace(program.base_names[i], i);
            by_name_.emplace(functions[i].name, i);
        }
    }

    [[noreturn]] void fail(const std::string& record, const std::string& fault) const {
        throw ToolError(path_.string() + ": " + record + ": " + fault);
    }

    size_t find(const std::string& name, const std::string& record) const {
        const auto it = by_name_.find(name);
        if (it == by_name_.end()) {
            fail(record, "unknown function \"" + name + "\"");
        }
        return it->second;
    }

    // The function that receives a patch or hook: it must have a body.
    Function& body(const std::string& name, const std::string& record) {
        const size_t index = find(name, record);
        if (program_.host_provided[index]) {
            fail(record, "\"" + name + "\" is provided by the host and has no translated body");
        }
        return program_.context.functions[index];
    }

    int32_t word_index(const Function& function, uint32_t vram, const std::string& func, const std::string& record) const {
        const uint32_t end = function.vram + 4 * static_cast<uint32_t>(function.words.size());
        if (vram < function.vram || vram >= end) {
            fail(record, strformat("0x%08X lies outside %s (0x%08X to 0x%08X)", vram, func.c_str(), function.vram, end));
        }
        return static_cast<int32_t>((vram - function.vram) / 4);
    }

    static void add_text(std::map<int32_t, std::string>& hooks, int32_t index, const std::string& text) {
        auto [it, inserted] = hooks.emplace(index, text);
        if (!inserted) {
            it->second += "\n    " + text;
        }
    }

    void apply(const CpuConfig& config, const HostImports& imports) {
        for (const auto& name : config.separate_context) {
            body(name, "[patches] separate_context").restrict_pointers = true;
        }
        for (const auto& name : config.reimplemented) {
            const std::string record = "[patches] reimplemented";
            if (!imports.contains(name + "_recomp")) {
                fail(record, "\"" + name + "\" has no host entry " + name + "_recomp");
            }
            find(name, record);
        }
        for (const auto& name : config.renamed) {
            find(name, "[patches] renamed");
        }
        for (size_t i = 0; i < config.instruction_patches.size(); ++i) {
            const auto& patch = config.instruction_patches[i];
            const std::string record = "[[patches.instruction]] #" + std::to_string(i + 1);
            Function& function = body(patch.func, record);
            function.words[word_index(function, patch.vram, patch.func, record)] = __builtin_bswap32(patch.value);
        }
        for (size_t i = 0; i < config.fallthroughs.size(); ++i) {
            const auto& fall = config.fallthroughs[i];
            const std::string record = "[[patches.fallthrough]] #" + std::to_string(i + 1);
            Function& function = body(fall.func, record);
            const size_t target = find(fall.target, record);
            const uint32_t end = function.vram + 4 * static_cast<uint32_t>(function.words.size());
            if (program_.context.functions[target].vram != end) {
                fail(record, strformat("%s does not start where %s ends (0x%08X)", fall.target.c_str(),
                                       fall.func.c_str(), end));
            }
            function.end_call = target;
        }
        // After the instruction patches, so a store-completion hook sees the word that is translated.
        for (size_t i = 0; i < config.hooks.size(); ++i) {
            const auto& hook = config.hooks[i];
            const std::string record = "[[patches.hook]] #" + std::to_string(i + 1);
            Function& function = body(hook.func, record);
            switch (hook.position) {
            case HookPosition::Entry:
                add_text(function.instruction_hooks, -1, hook.text);
                break;
            case HookPosition::BeforeVram:
                add_text(function.instruction_hooks, word_index(function, hook.vram, hook.func, record), hook.text);
                break;
            case HookPosition::AfterStore: {
                const int32_t index = word_index(function, hook.vram, hook.func, record);
                const mipsdecode::Instruction instr(__builtin_bswap32(function.words[index]), hook.vram);
                if (!store_ops.contains(instr.id())) {
                    fail(record, strformat("after_store_vram 0x%08X in %s is not a store (%s)", hook.vram,
                                           hook.func.c_str(), instr.disassemble().c_str()));
                }
                add_text(function.store_completion_hooks, index, hook.text);
                break;
            }
            }
        }
    }

private:
    OfflineProgram& program_;
    std::filesystem::path path_;
    std::unordered_map<std::string, size_t> by_name_;
};

} // namespace

void apply_config(OfflineProgram& program, const CpuConfig& config, const HostImports& imports,
                  const std::filesystem::path& config_path) {
    ConfigApplier(program, config_path).apply(config, imports);
}

} // namespace MipsXlat
