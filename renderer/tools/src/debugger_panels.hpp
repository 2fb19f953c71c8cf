#pragma once

// The render debugger's panels that need nothing of the debugger itself.

namespace RE64 {

struct VI;
struct Workload;

// The VI panel (indented) for the given registers.
void drawDebuggerVI(const VI& vi);
// The "Fog", "Lights", "LookAt" and "Modify" headers of the tables that are not empty.
void drawDebuggerTables(const Workload& workload);

} // namespace RE64
