#pragma once

#include "app_shell/links/lent.hpp"
#include "save_states/sidecar_slots.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>

// The save-state sidecars as the rendezvous probe checks them: each parses and checks a payload
// into a handle that could be committed, touching no live state (the probe destroys it
// uncommitted), and throws on malformed data. Threads: the guest thread that runs the probe's
// transaction, under the pauses, one call at a time; no lock.
namespace dwg::app {

class NoEnhancementsSidecar;
class NoModernizationSidecar;

class EnhancementsSidecarLink {
public:
    using Null = NoEnhancementsSidecar;
    virtual ~EnhancementsSidecarLink() = default;
    virtual std::unique_ptr<state::PreparedSidecar> prepare_enhancements(std::span<const std::uint8_t> payload) = 0;
};

class ModernizationSidecarLink {
public:
    using Null = NoModernizationSidecar;
    virtual ~ModernizationSidecarLink() = default;
    virtual std::unique_ptr<state::PreparedSidecar> prepare_modernization(std::span<const std::uint8_t> payload) = 0;
};

// Refuse every payload: no sidecar is installed.
class NoEnhancementsSidecar final : public EnhancementsSidecarLink {
public:
    std::unique_ptr<state::PreparedSidecar> prepare_enhancements(std::span<const std::uint8_t>) override {
        throw std::runtime_error(state::missing_enhancements_message);
    }
};

class NoModernizationSidecar final : public ModernizationSidecarLink {
public:
    std::unique_ptr<state::PreparedSidecar> prepare_modernization(std::span<const std::uint8_t>) override {
        throw std::runtime_error(state::missing_modernization_message);
    }
};

} // namespace dwg::app
