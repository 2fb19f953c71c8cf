#pragma once

// The drag fields and integer fields the overlay's widgets were asked for: the program is linked with
// the library's DragFloat, DragFloat3, DragFloat4, InputInt and InputScalar wrapped (see
// CMakeLists.txt), so a test can read the speeds, ranges and formats that a panel passed.

#include <string>
#include <vector>

namespace re64_test {

struct RecordedDrag {
    std::string label;
    int components = 1;
    float speed = 0.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
    std::string format;
};

struct RecordedIntField {
    std::string label;
    int step = 0;
    int fastStep = 0;
    bool isSigned = true;
};

std::vector<RecordedDrag>& recordedDrags();
std::vector<RecordedIntField>& recordedIntFields();
void clearRecordedWidgets();

} // namespace re64_test
