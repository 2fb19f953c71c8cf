#include "stream_checker.hpp"

#include <array>
#include <cstdio>
#include <optional>

namespace hook_harness {

namespace {

constexpr uint32_t hook_word = 0x00525464u;
constexpr uint32_t deepest_saved = 16;
constexpr uint32_t deepest_alpha_scope = 16;

// The state kinds saved by sub-opcodes 21..42, a push and a pop each.
constexpr std::array<const char*, 11> saved_kinds = {
    "viewport", "scissor", "other mode", "combine", "projection matrix", "env colour",
    "blend colour", "fog colour", "fill colour", "prim colour", "geometry mode",
};

// Commands per sub-opcode, 0 for one the hooks never write.
uint32_t length_of(uint32_t sub_opcode) {
    switch (sub_opcode) {
    case 5: case 6: case 7:
        return 2;
    case 8:
        return 3;
    case 9: case 47: case 51: case 52: case 53: case 55: case 56:
        return 1;
    default:
        return sub_opcode >= 21 && sub_opcode <= 42 ? 1 : 0;
    }
}

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

class Walk {
public:
    explicit Walk(std::span<const StreamCommand> commands) : commands_(commands) {}

    StreamReport run() {
        for (index_ = 0; index_ < commands_.size();) {
            index_ += step(commands_[index_]);
        }
        finish();
        return report_;
    }

private:
    bool prefix_active() const { return enabled_ || depth_ > 0; }

    void defect(const std::string& text) { report_.defects.push_back("command " + std::to_string(index_) + ": " + text); }

    void record(StepKind kind, uint32_t sub_opcode, uint32_t commands) {
        report_.steps.push_back({index_, kind, sub_opcode, commands, depth_, prefix_active()});
    }

    // Enable and open take a prefix byte: non-zero, not the hook's own opcode, and the one already
    // active if any.
    bool accept_prefix(uint32_t prefix) {
        if (prefix == 0 || prefix == (hook_word >> 24)) {
            defect("prefix " + hex(prefix) + " is zero or the hook command's own opcode");
            return false;
        }
        if (prefix_active() && prefix != prefix_) {
            defect("prefix " + hex(prefix) + " while " + hex(prefix_) + " is active");
            return false;
        }
        prefix_ = prefix;
        return true;
    }

    uint32_t hook(const StreamCommand& command) {
        const uint32_t operation = command.w1 >> 28;
        switch (operation) {
        case 1:
            if (accept_prefix(command.w1 & 0xFFu)) {
                enabled_ = true;
            }
            record(StepKind::enable, 0, 1);
            return 1;
        case 5:
            if (accept_prefix(command.w1 & 0xFFu)) {
                ++depth_;
            }
            record(StepKind::open_scope, 0, 1);
            return 1;
        case 6:
            if (depth_ == 0) {
                defect("scope close without an open scope");
            } else {
                --depth_;
            }
            record(StepKind::close_scope, 0, 1);
            return 1;
        default:
            defect("hook operation " + std::to_string(operation) + " is not one the hooks write");
            record(StepKind::other, 0, 1);
            return 1;
        }
    }

    void saved_state(uint32_t sub_opcode) {
        const uint32_t kind = (sub_opcode - 21) / 2;
        const bool push = sub_opcode % 2 == 1;
        uint32_t& level = saved_[kind];
        if (push) {
            if (level == deepest_saved) {
                defect(std::string("push of the ") + saved_kinds[kind] + " beyond 16 saved entries");
            } else {
                ++level;
            }
        } else if (level == 0) {
            defect(std::string("pop of the ") + saved_kinds[kind] + " without a push");
        } else {
            --level;
        }
    }

    void alpha_scope(uint32_t w1) {
        if (w1 > 1) {
            defect("uiAlphaScope operand " + hex(w1) + " is neither enter (1) nor leave (0)");
        } else if (w1 == 1 && alpha_depth_ == deepest_alpha_scope) {
            defect("uiAlphaScope enter at depth 16");
        } else if (w1 == 0 && alpha_depth_ == 0) {
            defect("uiAlphaScope leave at depth 0");
        } else {
            alpha_depth_ += w1 == 1 ? 1 : -1;
        }
    }

    uint32_t extended(const StreamCommand& command) {
        const uint32_t sub_opcode = command.w0 & 0xFFFFFFu;
        const uint32_t length = length_of(sub_opcode);
        if (length == 0) {
            defect("unknown sub-opcode " + std::to_string(sub_opcode));
            record(StepKind::extended, sub_opcode, 1);
            return 1;
        }
        if (index_ + length > commands_.size()) {
            defect("sub-opcode " + std::to_string(sub_opcode) + " needs " + std::to_string(length) +
                   " commands, the stream ends first");
            record(StepKind::extended, sub_opcode, static_cast<uint32_t>(commands_.size() - index_));
            return static_cast<uint32_t>(commands_.size() - index_);
        }
        if (sub_opcode >= 21 && sub_opcode <= 42) {
            if (command.w1 != 0) {
                defect("push or pop with a non-zero operand " + hex(command.w1));
            }
            saved_state(sub_opcode);
        } else if (sub_opcode == 56) {
            alpha_scope(command.w1);
        }
        record(StepKind::extended, sub_opcode, length);
        return length;
    }

    uint32_t step(const StreamCommand& command) {
        if (command.w0 == hook_word) {
            return hook(command);
        }
        if (prefix_active() && (command.w0 >> 24) == prefix_) {
            return extended(command);
        }
        if ((command.w0 >> 24) == 0x64u) {
            defect("a command with the extended prefix outside any scope");
        }
        record(StepKind::other, 0, 1);
        return 1;
    }

    void finish() {
        index_ = commands_.size();
        if (depth_ > 0) {
            report_.defects.push_back("end: " + std::to_string(depth_) + " scope(s) left open");
        }
        for (size_t kind = 0; kind < saved_kinds.size(); ++kind) {
            if (saved_[kind] > 0) {
                report_.defects.push_back(std::string("end: the ") + saved_kinds[kind] + " pushed " +
                                          std::to_string(saved_[kind]) + " time(s) without a pop");
            }
        }
        if (alpha_depth_ > 0) {
            report_.defects.push_back("end: uiAlphaScope left at depth " + std::to_string(alpha_depth_));
        }
    }

    std::span<const StreamCommand> commands_;
    size_t index_ = 0;
    StreamReport report_;
    uint32_t prefix_ = 0;
    bool enabled_ = false;
    uint32_t depth_ = 0;
    std::array<uint32_t, saved_kinds.size()> saved_{};
    uint32_t alpha_depth_ = 0;
};

} // namespace

StreamReport check_stream(std::span<const StreamCommand> commands) { return Walk(commands).run(); }

std::vector<StreamCommand> read_stream(GuestMemory& memory, uint32_t first, uint32_t end) {
    std::vector<StreamCommand> commands;
    for (uint32_t address = first; address + 8 <= end; address += 8) {
        commands.push_back({memory.load_word(address), memory.load_word(address + 4)});
    }
    return commands;
}

DrawScale read_draw_scale(uint32_t w1) {
    DrawScale scale{w1 & 0x1FFu, (w1 >> 9) & 0xFFFu, (w1 >> 21) & 3u};
    if (scale.scale == 0) {
        scale.scale = 256;
    }
    if (scale.horizontal_anchor > 2048) {
        scale.horizontal_anchor = 2048;
    }
    if (scale.vertical_anchor == 3) {
        scale.vertical_anchor = 1;
    }
    return scale;
}

} // namespace hook_harness
