#pragma once

// The overlay's frame-time graph: one line per ring of millisecond samples, oldest sample first,
// drawn with the overlay's own draw lists at full width. A legend inside the graph shows and hides
// each line; the y axis, labelled "ms", shows 0 to 20 on the graph's first appearance and then fits
// the shown lines every frame. The graph keeps its legend choices for as long as the overlay's
// context lives and starts over with a new one.

#include "re64/common/math.hpp"

#include <cstddef>
#include <span>
#include <vector>

struct ImGuiContext;

namespace RE64 {

class ProfilingTimer;

struct FrameTimeSeries {
    const char* label = ""; // in the legend; "##" hides the rest, as for any overlay label
    const ProfilingTimer* timer = nullptr; // none draws as an empty ring
    bool startsHidden = false; // hidden on the first appearance; the legend can show it
};

class FrameTimePlot {
public:
    static constexpr float DefaultHeight = 300.0f;
    static constexpr double FirstMinimum = 0.0;
    static constexpr double FirstMaximum = 20.0;

    // Inside an overlay window: the graph titled `title` at full width. Returns false when it is
    // scrolled or clipped out of view, and then draws nothing.
    bool draw(const char* title, std::span<const FrameTimeSeries> series);

    // What the last shown frame drew. Hidden lines have no points.
    bool hidden(size_t series) const { return series < lines.size() && lines[series].hidden; }
    const std::vector<float2>& points(size_t series) const { return lines.at(series).points; }
    double yMinimum() const { return yRange[0]; }
    double yMaximum() const { return yRange[1]; }
    // The screen position of sample `index` with value `milliseconds` in the last shown frame.
    float2 toScreen(double index, double milliseconds) const;

private:
    struct Line {
        bool hidden = false;
        std::vector<float2> points;
    };

    void startOver(std::span<const FrameTimeSeries> series);
    void fitY(std::span<const FrameTimeSeries> series);

    ImGuiContext* context = nullptr;
    int lastFrame = 0;
    std::vector<Line> lines;
    bool appeared = false;
    double yRange[2] = {FirstMinimum, FirstMaximum};
    double xRange[2] = {0.0, 1.0};
    float2 areaMin;
    float2 areaMax;
};

} // namespace RE64
