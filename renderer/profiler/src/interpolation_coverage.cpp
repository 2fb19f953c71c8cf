#include "interpolation_coverage.hpp"

#include "summary_text.hpp"

#include <limits>

namespace RE64 {

namespace {

using ProfilerDetail::CompactMembers;

uint64_t high32(uint64_t value) { return value >> 32; }
uint64_t low32(uint64_t value) { return value & 0xFFFFFFFFu; }

void addSaturating(uint64_t& sum, uint64_t value) {
    sum = value > std::numeric_limits<uint64_t>::max() - sum ? std::numeric_limits<uint64_t>::max() : sum + value;
}

double coverageRatio(uint64_t part, uint64_t whole) { return whole == 0 ? 0.0 : double(part) / double(whole); }

void appendMappedTotal(CompactMembers& members, std::string_view key, uint64_t mapped, uint64_t total) {
    CompactMembers inner(members.member(key));
    inner.integer("mapped", mapped);
    inner.integer("total", total);
    inner.number("ratio", coverageRatio(mapped, total));
    inner.close();
}

void appendCoverage(std::string& out, const InterpolationCoverage& c) {
    CompactMembers members(out);
    members.flag("available", c.samples > 0);
    members.integer("samples", c.samples);
    members.flag("view_projection_gap", c.viewProjectionGap());
    members.flag("dynamic_vertex_gap", c.dynamicVertexGap());
    appendMappedTotal(members, "view_projections", c.viewProjectionsMapped, c.viewProjectionsTotal);
    appendMappedTotal(members, "transforms", c.transformsMapped, c.transformsTotal);
    CompactMembers vertices(members.member("dynamic_vertices"));
    vertices.integer("samples", c.vertexSamples);
    vertices.integer("changed_transforms", c.changedTransforms);
    vertices.integer("interpolated_transforms", c.interpolatedTransforms);
    vertices.integer("skipped_transforms", c.skippedTransforms);
    vertices.integer("count_mismatch_transforms", c.mismatchTransforms);
    vertices.integer("changed_vertices", c.changedVertices);
    vertices.integer("interpolated_vertices", c.interpolatedVertices);
    vertices.integer("skipped_vertices", c.skippedVertices);
    vertices.number("coverage_ratio",
                    c.changedVertices == 0 ? 1.0 : double(c.interpolatedVertices) / double(c.changedVertices));
    vertices.close();
    members.close();
}

constexpr std::string_view kDecisionFlagNames[] = {
    "frame_matching",          "paused",    "rate_eligible",       "target_available",
    "presentation_superseded", "generated", "environment_disabled"};

void appendDecisions(std::string& out, const InterpolationCoverage& c) {
    CompactMembers members(out);
    members.integer("count", c.decisions);
    for (size_t bit = 0; bit < c.decisionFlags.size(); bit++) {
        members.integer(kDecisionFlagNames[bit], c.decisionFlags[bit]);
    }
    members.close();
}

} // namespace

void InterpolationCoverage::observe(const Event& event) {
    if (EventKind(event.kind) != EventKind::Instant) {
        return;
    }
    const std::string_view name = eventName(event);
    if (name == "Workload.InterpolationCoverage") {
        samples++;
        addSaturating(viewProjectionsTotal, high32(event.argument0));
        addSaturating(viewProjectionsMapped, low32(event.argument0));
        addSaturating(transformsTotal, high32(event.argument1));
        addSaturating(transformsMapped, low32(event.argument1));
    } else if (name == "Workload.InterpolationDynamicVertices") {
        vertexSamples++;
        addSaturating(changedTransforms, high32(event.argument0));
        addSaturating(interpolatedTransforms, low32(event.argument0));
        addSaturating(skippedTransforms, high32(event.argument1));
        addSaturating(mismatchTransforms, low32(event.argument1));
    } else if (name == "Workload.InterpolationDynamicVertexCounts") {
        addSaturating(changedVertices, high32(event.argument0));
        addSaturating(interpolatedVertices, low32(event.argument0));
        addSaturating(skippedVertices, low32(event.argument1));
    } else if (name == "Workload.InterpolationDecision") {
        decisions++;
        for (size_t bit = 0; bit < decisionFlags.size(); bit++) {
            decisionFlags[bit] += (event.argument0 >> bit) & 1;
        }
    }
}

// The products are taken in 128 bits: the sums may be near the top of 64.
bool InterpolationCoverage::viewProjectionGap() const {
    return samples > 29 && viewProjectionsTotal != 0 &&
           (unsigned __int128)viewProjectionsMapped * 100 < (unsigned __int128)viewProjectionsTotal * 99;
}

bool InterpolationCoverage::dynamicVertexGap() const {
    return vertexSamples > 29 && changedVertices > 99 &&
           (unsigned __int128)skippedVertices * 100 >= (unsigned __int128)changedVertices;
}

bool appendInterpolationCoverageKey(std::string& out, std::string_view key, const InterpolationCoverage& coverage) {
    const bool isCoverage = key == "interpolation_coverage";
    if (!isCoverage && key != "interpolation_decisions") {
        return false;
    }
    ProfilerDetail::openSummaryKey(out, key);
    (isCoverage ? appendCoverage : appendDecisions)(out, coverage);
    out += ",\n";
    return true;
}

} // namespace RE64
