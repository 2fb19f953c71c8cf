#include "widget_recorder.hpp"

#include <imgui.h>

namespace re64_test {

std::vector<RecordedDrag>& recordedDrags() {
    static std::vector<RecordedDrag> drags;
    return drags;
}

std::vector<RecordedIntField>& recordedIntFields() {
    static std::vector<RecordedIntField> fields;
    return fields;
}

void clearRecordedWidgets() {
    recordedDrags().clear();
    recordedIntFields().clear();
}

namespace {

// Widgets drawn inside a recorded widget (InputInt draws through InputScalar) are not recorded again.
// Whether the library's inner call reaches the wrapper at all depends on the linker: one that exports
// the wrapped name from the program lets the shared library's own calls land here too.
thread_local int recordingDepth = 0;

struct OutermostWidget {
    const bool outermost = recordingDepth++ == 0;
    ~OutermostWidget() { --recordingDepth; }
};

void recordDrag(const char* label, int components, float speed, float minimum, float maximum, const char* format) {
    recordedDrags().push_back({label, components, speed, minimum, maximum, format != nullptr ? format : ""});
}

} // namespace

} // namespace re64_test

extern "C" {
bool __real__ZN5ImGui9DragFloatEPKcPffffS1_i(const char*, float*, float, float, float, const char*, int);
bool __real__ZN5ImGui10DragFloat3EPKcPffffS1_i(const char*, float*, float, float, float, const char*, int);
bool __real__ZN5ImGui10DragFloat4EPKcPffffS1_i(const char*, float*, float, float, float, const char*, int);
bool __real__ZN5ImGui8InputIntEPKcPiiii(const char*, int*, int, int, int);
bool __real__ZN5ImGui11InputScalarEPKciPvPKvS4_S1_i(const char*, int, void*, const void*, const void*, const char*, int);

bool __wrap__ZN5ImGui9DragFloatEPKcPffffS1_i(const char* label, float* v, float speed, float minimum, float maximum,
                                             const char* format, int flags) {
    const re64_test::OutermostWidget widget;
    if (widget.outermost) re64_test::recordDrag(label, 1, speed, minimum, maximum, format);
    return __real__ZN5ImGui9DragFloatEPKcPffffS1_i(label, v, speed, minimum, maximum, format, flags);
}

bool __wrap__ZN5ImGui10DragFloat3EPKcPffffS1_i(const char* label, float* v, float speed, float minimum, float maximum,
                                               const char* format, int flags) {
    const re64_test::OutermostWidget widget;
    if (widget.outermost) re64_test::recordDrag(label, 3, speed, minimum, maximum, format);
    return __real__ZN5ImGui10DragFloat3EPKcPffffS1_i(label, v, speed, minimum, maximum, format, flags);
}

bool __wrap__ZN5ImGui10DragFloat4EPKcPffffS1_i(const char* label, float* v, float speed, float minimum, float maximum,
                                               const char* format, int flags) {
    const re64_test::OutermostWidget widget;
    if (widget.outermost) re64_test::recordDrag(label, 4, speed, minimum, maximum, format);
    return __real__ZN5ImGui10DragFloat4EPKcPffffS1_i(label, v, speed, minimum, maximum, format, flags);
}

bool __wrap__ZN5ImGui8InputIntEPKcPiiii(const char* label, int* v, int step, int fastStep, int flags) {
    const re64_test::OutermostWidget widget;
    if (widget.outermost) re64_test::recordedIntFields().push_back({label, step, fastStep, true});
    return __real__ZN5ImGui8InputIntEPKcPiiii(label, v, step, fastStep, flags);
}

bool __wrap__ZN5ImGui11InputScalarEPKciPvPKvS4_S1_i(const char* label, int type, void* data, const void* step,
                                                    const void* fastStep, const char* format, int flags) {
    const re64_test::OutermostWidget widget;
    if (widget.outermost && (type == ImGuiDataType_S32 || type == ImGuiDataType_U32)) {
        re64_test::recordedIntFields().push_back({label, step != nullptr ? *static_cast<const int*>(step) : 0,
                                                  fastStep != nullptr ? *static_cast<const int*>(fastStep) : 0,
                                                  type == ImGuiDataType_S32});
    }
    return __real__ZN5ImGui11InputScalarEPKciPvPKvS4_S1_i(label, type, data, step, fastStep, format, flags);
}
}
