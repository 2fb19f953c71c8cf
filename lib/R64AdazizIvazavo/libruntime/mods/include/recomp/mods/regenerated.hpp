#pragma once

// Game functions compiled again with hook calls in them. The game's compiled module has no hook
// calls, so when mods hook a function that no mod replaces, the function's MIPS code (from the
// ROM, or from the base game's patch image for a function a base patch replaced) goes through the
// live generator with the hook slots, and the existing host function is redirected to the result.
// Every redirection keeps the bytes it overwrote, and they are written back before the code they
// point into is freed. Runs on the game-start thread before game code runs.

#include "recomp/base_exports.hpp"
#include "recomp/mod_context.hpp"
#include "recomp/mods/function_patching.hpp"
#include "recomp/mods/mod_code_handle.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace recomp::mods {

struct HookDefinition {
    uint32_t section_rom = 0;    // ROM address of the code section holding the function
    uint32_t function_vram = 0;  // guest address of the function's first instruction
    bool at_return = false;      // true: before each return; false: at the entry
    friend bool operator==(const HookDefinition&, const HookDefinition&) = default;
};

struct HookDefinitionHash {
    size_t operator()(const HookDefinition& definition) const {
        return std::hash<uint64_t>{}((uint64_t{definition.section_rom} << 32) ^ definition.function_vram) ^
               (definition.at_return ? 0x9E3779B97F4A7C15ull : 0);
    }
};

// Hooked places with their slots, sorted by section ROM address, then function address.
using HookList = std::vector<std::pair<HookDefinition, size_t>>;
void sort_hook_list(HookList& hooks);

// The one error of a hooked place: FailedToLoadCode with the code's text, then
// "section: 0x<ROM address> func: 0x<eight hex digits>".
std::vector<ModLoadErrorDetails> hooked_place_error(CodeModLoadError error, const HookDefinition& definition);

struct RegeneratedSection {
    uint32_t rom_addr = 0;
    uint32_t ram_addr = 0;
    uint16_t section_index = 0;    // in the game's or the patch image's section table
    uint64_t functions_start = 0;  // first entry in RegeneratedList::functions
    uint64_t relocs_start = 0;     // first entry in RegeneratedList::relocs
    bool relocatable = false;
};

struct RegeneratedFunction {
    uint32_t section_offset = 0;
    uint32_t size = 0;
};

struct RegeneratedReloc {
    uint32_t section_offset = 0;
    uint32_t target_section = 0;
    uint32_t target_section_offset = 0;
    uint32_t type = 0; // RelocEntryType
    friend bool operator==(const RegeneratedReloc&, const RegeneratedReloc&) = default;
};

// A hook on a function that a base patch replaced, left for the pass over the patch image.
struct PatchedHook {
    overlays::BasePatchedFunction patched_function;
    HookDefinition definition;
    uint64_t slot = 0;
};

struct RegeneratedList {
    std::vector<RegeneratedSection> sections;
    std::vector<RegeneratedFunction> functions;
    std::vector<RegeneratedReloc> relocs;
    std::vector<recomp_func_t*> host_functions; // one per function: the host function that runs it now
    HookSlotMap entry_hooks;                    // function index -> slot
    HookSlotMap return_hooks;
    std::vector<PatchedHook> patched_hooks;
};

// One walk over the sorted hook list against the game's section tables. A function that a base
// patch replaced (a key of `base_patched`) is set aside with its hooks. The first place that
// starts no function, or whose size is unknown, ends the walk with one error.
std::vector<ModLoadErrorDetails> build_regen_list(const HookList& hooks,
                                                  const std::unordered_map<uint32_t, uint16_t>& section_map,
                                                  const std::unordered_map<recomp_func_t*, overlays::BasePatchedFunction>& base_patched,
                                                  RegeneratedList& list);
// The same walk against the patch image's tables; nothing is set aside.
std::vector<ModLoadErrorDetails> build_patch_regen_list(const HookList& hooks, RegeneratedList& list);

// The list as a recompiler context over `image`: "patch_section_<i>", "patch_function_<k>", every
// relocation a reference symbol (event relocations keep their event index). False when a function
// lies outside the image.
bool context_from_regenerated_list(const RegeneratedList& list, std::span<const uint8_t> image,
                                   MipsXlat::Context& context);

// A regenerated handle with the host functions redirected into it and the bytes each redirection
// overwrote. Destroying it writes those bytes back before the handle's code is freed.
class RegeneratedCode {
public:
    explicit RegeneratedCode(std::unique_ptr<LiveRecompilerCodeHandle> handle);
    ~RegeneratedCode();
    RegeneratedCode(const RegeneratedCode&) = delete;
    RegeneratedCode& operator=(const RegeneratedCode&) = delete;

    // Points `host` at the handle's function `function_index`, keeping the bytes it overwrites.
    void redirect(recomp_func_t* host, size_t function_index);
    LiveRecompilerCodeHandle& handle() { return *handle_; }
    size_t num_redirections() const { return redirections_.size(); }

private:
    std::unique_ptr<LiveRecompilerCodeHandle> handle_;
    std::vector<std::pair<recomp_func_t*, std::array<uint8_t, patch_saved_size>>> redirections_;
};

// Compiles the list's functions from `image` (its hook maps are moved out), binds their calls into
// the game and redirects each host function. Null when the code does not compile or a call finds
// no game function; nothing is redirected then.
std::unique_ptr<RegeneratedCode> apply_regenlist(RegeneratedList& list, std::span<const uint8_t> image);

} // namespace recomp::mods
