#pragma once

#include "uikit/engine.hpp"
#include "uikit/system_interface.hpp"

#include <string>
#include <vector>

namespace uikit_test {

// Keeps every diagnostic instead of printing it.
class RecordingSystem final : public uikit::SystemInterface {
public:
    void log(const uikit::Diagnostic& diagnostic) override { diagnostics.push_back(diagnostic); }
    std::string all() const {
        std::string out;
        for (const auto& d : diagnostics) {
            out += uikit::format_diagnostic(d) + "\n";
        }
        return out;
    }
    std::vector<uikit::Diagnostic> diagnostics;
};

// An initialised engine logging into a RecordingSystem, with one context and one document.
struct EngineFixture {
    EngineFixture() {
        engine.set_system_interface(&system);
        engine.initialise();
        context = engine.create_context("main", {1280, 720});
        document = context->create_document();
    }
    RecordingSystem system;
    uikit::Engine engine;
    uikit::Context* context = nullptr;
    uikit::Document* document = nullptr;
};

} // namespace uikit_test
