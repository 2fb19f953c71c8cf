#pragma once

#include "save_states/links/lent.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

namespace dwg::state {

// A parsed sidecar that could be installed: committed at most once, destroyed committed or not.
class PreparedSidecar {
public:
    virtual ~PreparedSidecar() = default;
    // Installs everything in one step; cannot fail.
    virtual void commit() noexcept = 0;
};

inline constexpr const char* missing_enhancements_message = "The enhancements save-state sidecar is not installed";
inline constexpr const char* missing_modernization_message = "The modernization save-state sidecar is not installed";

// One section of a save state that a subsystem above the save states keeps outside guest memory.
// Threads: capture on root 0's guest thread before it parks, enhancements first; prepare on the
// guest thread that runs a restore transaction (through stage_restore_game) or the shell's
// rendezvous probe, while the roots are parked; the prepared handle is committed on root 0's thread,
// enhancements first, once the restore has succeeded. The guest threads run one at a time, so the
// calls come one at a time; the save states hold no lock around them.
class SidecarLink {
public:
    virtual ~SidecarLink() = default;
    // The section payload; changes nothing and throws a std::exception on a broken invariant.
    virtual std::vector<std::uint8_t> capture() = 0;
    // Parses and checks a payload without touching live state; throws a std::exception on a defect.
    virtual std::unique_ptr<PreparedSidecar> prepare(std::span<const std::uint8_t> payload) = 0;
};

class NoEnhancementsSidecar;
class NoModernizationSidecar;

// Section 8: the enhancements' state.
class EnhancementsSidecarLink : public SidecarLink {
public:
    using Null = NoEnhancementsSidecar;
};

// Section 9: the modernization's state.
class ModernizationSidecarLink : public SidecarLink {
public:
    using Null = NoModernizationSidecar;
};

// No sidecar is installed: every capture and preparation throws, so a save or restore that needs
// it fails.
class NoEnhancementsSidecar final : public EnhancementsSidecarLink {
public:
    std::vector<std::uint8_t> capture() override { throw std::runtime_error(missing_enhancements_message); }
    std::unique_ptr<PreparedSidecar> prepare(std::span<const std::uint8_t>) override {
        throw std::runtime_error(missing_enhancements_message);
    }
};

class NoModernizationSidecar final : public ModernizationSidecarLink {
public:
    std::vector<std::uint8_t> capture() override { throw std::runtime_error(missing_modernization_message); }
    std::unique_ptr<PreparedSidecar> prepare(std::span<const std::uint8_t>) override {
        throw std::runtime_error(missing_modernization_message);
    }
};

} // namespace dwg::state
