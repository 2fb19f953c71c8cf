#pragma once

// The self test behind "--test-texture-availability <directory>": the graphics settings' enhanced
// textures option follows the pack's availability. Without a pack it stays Off and disabled, says how
// to install the pack, ignores the quick toggle without writing, and a saved "On" never reaches the
// renderer request; with a pack the toggle turns textures on; a failed activation turns them off and
// is shown, a stale one is dropped; removing the pack turns them off again and the file saves "Off".
// Works on a configuration folder of its own, the fixture directory, which must not exist yet and is
// removed at the end. Prints "DWG-78-A2 native configuration availability, shortcut and stale
// preference checks PASS" and returns 0, or prints the failed check's message alone on standard error
// and returns 1.
int dwg_test_texture_availability(const char* fixture_directory);
