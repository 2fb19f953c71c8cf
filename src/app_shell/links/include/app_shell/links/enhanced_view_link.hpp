#pragma once

#include "app_shell/links/lent.hpp"
#include "dazaredovir/renderer.hpp"

#include <cstdint>

namespace dwg::app {

class NoEnhancedView;

// The enhancements' view of the output: its shape, the renderer's capture request, and the
// graphics-task queries the console OS layer asks through the shell's event table. Threads:
// set_diagnostic_capture_request on the start-up's, before the game starts; set_output_aspect_ratio
// on the main loop's, every pass; the graphics-task queries on the game's threads that submit
// graphics tasks, while the main loop runs. No lock: an implementation keeps what it is given
// atomic and answers the queries from guest memory alone.
class EnhancedViewLink {
public:
    using Null = NoEnhancedView;
    virtual ~EnhancedViewLink() = default;
    // The output's width over its height; the callee takes 4:3 for a value that is not finite and
    // positive.
    virtual void set_output_aspect_ratio(float ratio) = 0;
    // The renderer's one-shot request to capture the next presented frame, for the enhancements'
    // diagnostic captures; null removes it.
    virtual void set_diagnostic_capture_request(void (*request)()) = 0;
    virtual bool graphics_task_is_frame(std::uint8_t* rdram, std::uint32_t task_address) = 0;
    virtual std::uint32_t graphics_task_framebuffer(std::uint8_t* rdram, std::uint32_t task_address) = 0;
    virtual dazaredovir::renderer::GraphicsTaskMetadata graphics_task_metadata(std::uint8_t* rdram,
                                                                               std::uint32_t task_address) = 0;
};

// Keeps nothing, and answers the queries as the console OS layer does without them: every task is a
// frame, of no known framebuffer, with the default metadata.
class NoEnhancedView final : public EnhancedViewLink {
public:
    void set_output_aspect_ratio(float) override {}
    void set_diagnostic_capture_request(void (*)()) override {}
    bool graphics_task_is_frame(std::uint8_t*, std::uint32_t) override { return true; }
    std::uint32_t graphics_task_framebuffer(std::uint8_t*, std::uint32_t) override { return 0xFFFFFFFF; }
    dazaredovir::renderer::GraphicsTaskMetadata graphics_task_metadata(std::uint8_t*, std::uint32_t) override {
        return {};
    }
};

} // namespace dwg::app
