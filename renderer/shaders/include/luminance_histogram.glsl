// The luminance histogram shared by LuminanceHistogramCS (which fills it) and HistogramAverageCS
// (which reads it). 64 bins of 32-bit counts over log2 luminance: the scene presets give the
// adaptation minimum and range in stops (each from -20 to 20), so
//
//     luminance  L = 0.2126 R + 0.7152 G + 0.0722 B    (Rec. 709 weights, linear RGB)
//     position   t = (log2 L - minLuminance) / luminanceRange
//     bin          = floor(64 t), clamped to 0 .. 63
//
// A pixel below the range (black included: log2 0 is -infinity) counts in bin 0 and one above it
// in bin 63, so the bins always add up to the pixel count. A t that is NaN (a range of 0 and L
// exactly at the minimum, or a NaN pixel) counts in bin 0. Bin i stands for the log2 luminance
// of its centre, minLuminance + (i + 0.5) / 64 x luminanceRange.
const uint HistogramBinCount = 64;

float luminanceOf(vec3 color) {
    return dot(color, vec3(0.2126, 0.7152, 0.0722));
}

uint histogramBinOf(float luminance, float minLuminance, float oneOverLuminanceRange) {
    const float t = (log2(luminance) - minLuminance) * oneOverLuminanceRange;
    if (!(t > 0.0)) { // below the range, or NaN
        return 0;
    }
    return uint(min(t * float(HistogramBinCount), float(HistogramBinCount - 1)));
}

float histogramBinCentre(uint bin, float minLuminance, float luminanceRange) {
    return minLuminance + (float(bin) + 0.5) / float(HistogramBinCount) * luminanceRange;
}
