#pragma once

// The self test behind "--test-ui-renderer <mode>": the UI renderer on a real Vulkan device that
// injects faults where it makes its resources, in a hidden window of its own. "mapping", "resize"
// and "growth" each make one preparation fail (a buffer map, the screen targets, the vertex upload's
// growth) and prove that the next frame draws the right pixels; "bounds" proves that raw images of a
// bad extent or byte count are refused and an odd-width one kept; "retirement" that a released named
// image never comes back; "state" that renderer save states keep GPU textures exactly. Prints its
// pass line and returns 0; returns 77 after "UI MSAA resize recovery requires supported8x samples"
// on a device without 8 samples for the UI's targets; or prints "DWG-144-A2: <message>" on standard
// error and returns 1, everything released first.
int dwg_test_ui_renderer(const char* mode);
