#include "re64/tools/frame_time_plot.hpp"

#include "re64/common/profiling_timer.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace RE64 {

namespace {

constexpr float PlotPadding = 6.0f;
constexpr float TickLength = 4.0f;
constexpr int MaxYTicks = 6;
constexpr int MaxXTicks = 10;

// A line without a timer draws as an empty ring.
uint32_t samplesOf(const FrameTimeSeries& line) { return line.timer != nullptr ? line.timer->size() : 0; }

// The sample `n` places after the ring's next slot: n = 0 is the oldest.
double ringSample(const ProfilingTimer& timer, uint32_t n) {
    return timer.data()[(uint64_t(timer.index()) + n) % timer.size()];
}

ImU32 seriesColor(size_t series, size_t count) {
    return ImColor::HSV(float(series) / float(std::max<size_t>(count, 1)), 0.65f, 0.95f);
}

// A step of 1, 2 or 5 times a power of ten that divides the range into at most `most` parts.
double tickStep(double range, int most) {
    if (!(range > 0.0) || !std::isfinite(range)) {
        return 0.0;
    }
    const double raw = range / most;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double normal = raw / magnitude;
    const double factor = normal <= 1.0 ? 1.0 : normal <= 2.0 ? 2.0 : normal <= 5.0 ? 5.0 : 10.0;
    return factor * magnitude;
}

// Calls `tick` with each multiple of the step inside [low, high].
template <typename Tick>
void forEachTick(double low, double high, int most, Tick&& tick) {
    const double step = tickStep(high - low, most);
    if (step == 0.0) {
        return;
    }
    const double first = std::ceil(low / step);
    for (int n = 0; n <= most + 1; ++n) {
        const double value = (first + n) * step;
        if (value > high + step * 1e-6) {
            break;
        }
        // No "-0" label.
        tick(std::abs(value) < step * 1e-6 ? 0.0 : value);
    }
}

float widestTickLabel(double low, double high) {
    float widest = 0.0f;
    forEachTick(low, high, MaxYTicks, [&](double value) {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", value);
        widest = std::max(widest, ImGui::CalcTextSize(text).x);
    });
    return widest;
}

} // namespace

float2 FrameTimePlot::toScreen(double index, double milliseconds) const {
    const double u = (index - xRange[0]) / (xRange[1] - xRange[0]);
    const double v = (milliseconds - yRange[0]) / (yRange[1] - yRange[0]);
    return float2(float(areaMin.x + u * (areaMax.x - areaMin.x)), float(areaMax.y - v * (areaMax.y - areaMin.y)));
}

void FrameTimePlot::startOver(std::span<const FrameTimeSeries> series) {
    context = ImGui::GetCurrentContext();
    lines.assign(series.size(), Line{});
    for (size_t i = 0; i < series.size(); ++i) {
        lines[i].hidden = series[i].startsHidden;
    }
    appeared = false;
    yRange[0] = FirstMinimum;
    yRange[1] = FirstMaximum;
}

// The shown lines' smallest and largest samples; with none to fit the range stays, and a flat line
// gets a range of one around it.
void FrameTimePlot::fitY(std::span<const FrameTimeSeries> series) {
    double low = INFINITY;
    double high = -INFINITY;
    for (size_t i = 0; i < series.size(); ++i) {
        if (lines[i].hidden) {
            continue;
        }
        for (uint32_t n = 0; n < samplesOf(series[i]); ++n) {
            const double sample = series[i].timer->data()[n];
            if (std::isfinite(sample)) {
                low = std::min(low, sample);
                high = std::max(high, sample);
            }
        }
    }
    if (low > high) {
        return;
    }
    if (high - low < 1e-9) {
        low -= 0.5;
        high += 0.5;
    }
    yRange[0] = low;
    yRange[1] = high;
}

bool FrameTimePlot::draw(const char* title, std::span<const FrameTimeSeries> series) {
    // A context made where a closed one was has its frames counted from zero again.
    if (context != ImGui::GetCurrentContext() || ImGui::GetFrameCount() < lastFrame || lines.size() != series.size()) {
        startOver(series);
    }
    lastFrame = ImGui::GetFrameCount();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) {
        return false;
    }
    const ImGuiID id = window->GetID(title);
    const ImVec2 origin = window->DC.CursorPos;
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const ImRect frame(origin, ImVec2(origin.x + width, origin.y + DefaultHeight));
    ImGui::ItemSize(frame);
    if (!ImGui::ItemAdd(frame, id)) {
        return false;
    }

    // The first appearance shows the fixed range; later frames fit what is shown.
    if (appeared) {
        fitY(series);
    }
    appeared = true;
    uint32_t longest = 0;
    for (const FrameTimeSeries& line : series) {
        longest = std::max(longest, samplesOf(line));
    }
    xRange[0] = 0.0;
    xRange[1] = longest > 1 ? double(longest - 1) : 1.0;

    // Title on top, the axis label and the tick labels on the left, the sample ticks below.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float fontSize = ImGui::GetFontSize();
    const ImVec2 titleSize = ImGui::CalcTextSize(title, nullptr, true);
    const ImVec2 unitSize = ImGui::CalcTextSize("ms");
    const float tickLabels = widestTickLabel(yRange[0], yRange[1]);
    const ImRect area(ImVec2(frame.Min.x + PlotPadding + unitSize.x + PlotPadding + tickLabels + TickLength,
                             frame.Min.y + PlotPadding + (titleSize.x > 0.0f ? fontSize + PlotPadding : 0.0f)),
                      ImVec2(frame.Max.x - PlotPadding, frame.Max.y - PlotPadding - fontSize - TickLength));
    areaMin = float2(area.Min.x, area.Min.y);
    areaMax = float2(std::max(area.Max.x, area.Min.x + 1.0f), std::max(area.Max.y, area.Min.y + 1.0f));

    ImDrawList* draw = window->DrawList;
    draw->AddRectFilled(frame.Min, frame.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), style.FrameRounding);
    draw->AddRectFilled(area.Min, area.Max, ImGui::GetColorU32(ImGuiCol_WindowBg));
    if (titleSize.x > 0.0f) {
        ImGui::RenderText(ImVec2(frame.GetCenter().x - titleSize.x / 2.0f, frame.Min.y + PlotPadding), title);
    }
    ImGui::RenderText(ImVec2(frame.Min.x + PlotPadding, area.GetCenter().y - unitSize.y / 2.0f), "ms");

    const ImU32 grid = ImGui::GetColorU32(ImGuiCol_Border);
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    forEachTick(yRange[0], yRange[1], MaxYTicks, [&](double value) {
        const float y = toScreen(0.0, value).y;
        char label[32];
        std::snprintf(label, sizeof(label), "%g", value);
        const ImVec2 size = ImGui::CalcTextSize(label);
        draw->AddLine(ImVec2(area.Min.x - TickLength, y), ImVec2(area.Max.x, y), grid);
        draw->AddText(ImVec2(area.Min.x - TickLength - size.x, y - size.y / 2.0f), text, label);
    });
    forEachTick(xRange[0], xRange[1], MaxXTicks, [&](double value) {
        const float x = toScreen(value, 0.0).x;
        char label[32];
        std::snprintf(label, sizeof(label), "%g", value);
        const ImVec2 size = ImGui::CalcTextSize(label);
        draw->AddLine(ImVec2(x, area.Min.y), ImVec2(x, area.Max.y + TickLength), grid);
        draw->AddText(ImVec2(x - size.x / 2.0f, area.Max.y + TickLength), text, label);
    });

    // The lines, each from the oldest sample of its ring; a sample that is not a number breaks it.
    draw->PushClipRect(area.Min, area.Max, true);
    for (size_t i = 0; i < series.size(); ++i) {
        Line& line = lines[i];
        line.points.clear();
        if (line.hidden) {
            continue;
        }
        const ImU32 color = seriesColor(i, series.size());
        for (uint32_t n = 0; n < samplesOf(series[i]); ++n) {
            line.points.push_back(toScreen(double(n), ringSample(*series[i].timer, n)));
            if (n == 0) {
                continue;
            }
            const float2& from = line.points[n - 1];
            const float2& to = line.points[n];
            if (std::isfinite(from.y) && std::isfinite(to.y)) {
                draw->AddLine(ImVec2(from.x, from.y), ImVec2(to.x, to.y), color);
            }
        }
    }
    draw->PopClipRect();
    draw->AddRect(area.Min, area.Max, grid);

    // The legend in the top-left corner: a click on an entry hides or shows its line.
    ImGui::PushID(title);
    const float swatch = fontSize;
    const float spacing = style.ItemInnerSpacing.x;
    float legendWidth = 0.0f;
    for (const FrameTimeSeries& line : series) {
        legendWidth = std::max(legendWidth, swatch + spacing + ImGui::CalcTextSize(line.label, nullptr, true).x);
    }
    const ImVec2 legendMin(area.Min.x + PlotPadding, area.Min.y + PlotPadding);
    const float rowHeight = fontSize + style.ItemSpacing.y / 2.0f;
    const ImVec2 legendMax(legendMin.x + legendWidth + 2.0f * PlotPadding,
                           legendMin.y + rowHeight * float(series.size()) + 2.0f * PlotPadding);
    if (!series.empty()) {
        draw->AddRectFilled(legendMin, legendMax, ImGui::GetColorU32(ImGuiCol_PopupBg));
        draw->AddRect(legendMin, legendMax, grid);
    }
    for (size_t i = 0; i < series.size(); ++i) {
        const ImVec2 entryMin(legendMin.x + PlotPadding, legendMin.y + PlotPadding + rowHeight * float(i));
        const ImRect entry(entryMin, ImVec2(entryMin.x + legendWidth, entryMin.y + fontSize));
        const ImGuiID entryId = window->GetID(series[i].label);
        bool hovered = false;
        bool held = false;
        if (ImGui::ItemAdd(entry, entryId) && ImGui::ButtonBehavior(entry, entryId, &hovered, &held)) {
            lines[i].hidden = !lines[i].hidden;
        }
        const bool shown = !lines[i].hidden;
        const ImU32 swatchColor = shown ? seriesColor(i, series.size()) : ImGui::GetColorU32(ImGuiCol_TextDisabled);
        draw->AddRectFilled(entry.Min, ImVec2(entry.Min.x + swatch, entry.Max.y), swatchColor);
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetColorU32(!shown ? ImGuiCol_TextDisabled : ImGuiCol_Text));
        ImGui::RenderText(ImVec2(entry.Min.x + swatch + spacing, entry.Min.y), series[i].label);
        ImGui::PopStyleColor();
        if (hovered) {
            draw->AddRect(entry.Min, entry.Max, ImGui::GetColorU32(ImGuiCol_ButtonHovered));
        }
    }
    ImGui::PopID();
    return true;
}

} // namespace RE64
