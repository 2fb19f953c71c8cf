#pragma once

// The one-dimensional monotone cubic kernel behind every resampling of the texture filters. It
// belongs to the reconstruction filter's unit; this header lets the tests reach it.

namespace dwg::textures {

// The value between p1 and p2 at position t in [0, 1), with slopes that are harmonic means of the
// neighbouring differences (zero at a local extremum); never leaves [min(p1, p2), max(p1, p2)].
float interpolate(float p0, float p1, float p2, float p3, float t);

} // namespace dwg::textures
