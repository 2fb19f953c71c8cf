#include "pickup_definitions.hpp"

#include <array>
#include <vector>

namespace dwg::native_data {

namespace {

using namespace rom;

constexpr uint32_t key_actor_controller = 60;
constexpr uint32_t dialogue_actor_controller = 90;
constexpr uint32_t chest_actor_controller = 98;

void add(PickupSet& to, const PickupSet& from) {
    to.keys |= from.keys;
    to.parts |= from.parts;
    to.gizmet_parts |= from.gizmet_parts;
}

// Ship parts are collectible kinds 32..43, the robot companion's parts 44..46; other kinds add nothing.
void add_collectible(PickupSet& to, uint32_t kind) {
    if (kind >= 32 && kind <= 43) to.parts |= static_cast<uint16_t>(1u << (kind - 32));
    if (kind >= 44 && kind <= 46) to.gizmet_parts |= static_cast<uint8_t>(1u << (kind - 44));
}

struct Reader {
    Bytes image;
    Definitions& out;
    uint32_t type_count = 0;
    uint32_t known_keys = 0;
    uint32_t placed = 0;
    std::vector<PickupSet> actions;

    void object_types() {
        const Bytes inventory = asset(image, 48);
        if (inventory.size() > 0x20001 || inventory.size() % 2 != 0) fail("Invalid native actor inventory");
        type_count = static_cast<uint32_t>(inventory.size() / 2);
        out.actor_pickups.assign(type_count, ActorPickups{});
    }

    void key_numbering() {
        const Instruction origin(u32(overlay(image, 108), 24));
        if (origin.opcode != Instruction::addiu || origin.rs == 0 || origin.signed_immediate() >= 0) {
            fail("Invalid native key identifier origin");
        }
        const int64_t first_key_type = -static_cast<int64_t>(origin.signed_immediate());
        const Bytes inventory = asset(image, 48);
        const Bytes table = asset(image, 46);
        const Bytes data = asset(image, 47);
        for (uint32_t type = 0; type < type_count; ++type) {
            const uint32_t definition_index = u16(inventory, 2ull * type);
            if (definition_index == type_count) continue;
            const Bytes definition = indexed(table, data, definition_index);
            if (definition.empty()) continue;
            ActorPickups& actor = out.actor_pickups[type];
            switch (u16(definition, 28)) {
            case dialogue_actor_controller:
                actor.kind = 1;
                break;
            case chest_actor_controller:
                actor.kind = 2;
                break;
            case key_actor_controller: {
                if (first_key_type > type || type - first_key_type > 31) fail("Invalid native key actor range");
                const uint32_t bit = 1u << (type - first_key_type);
                actor.pickups.keys = bit;
                known_keys |= bit;
                break;
            }
            default:
                break;
            }
        }
    }

    void collectibles() {
        const Bytes table = overlay(image, 43);
        for (uint32_t i = 0;; ++i) {
            const uint64_t record = 0x400 + 32ull * i;
            const uint32_t type = u16(table, record);
            if (type == 0xFFFF) break;
            if (i == 256) fail("Unterminated native collectible table");
            if (type >= type_count) fail("Invalid native collectible actor");
            if (byte(table, record + 4) == 0) add_collectible(out.actor_pickups[type].pickups, byte(table, record + 6));
        }
    }

    void dialogue_actions() {
        const Bytes code = overlay(image, 7);
        const Instruction bound(u32(code, 0x183C));
        if (bound.opcode != Instruction::sltiu || bound.immediate < 1 || bound.immediate > 256) {
            fail("Invalid native dialogue action count");
        }
        std::vector<uint32_t> targets(bound.immediate);
        for (uint32_t a = 0; a < targets.size(); ++a) {
            targets[a] = u32(code, 0x2BC8 + 4ull * a);
            if (targets[a] % 4 != 0 || targets[a] >= code.size()) fail("Invalid native action target");
        }
        actions.assign(targets.size(), PickupSet{});

        constexpr std::array<uint32_t, 8> awards{0x186C, 0x18C8, 0x1B1C, 0x1B60, 0x1B88, 0x1BB0, 0x1BD8, 0x1C8C};
        for (size_t i = 0; i < awards.size(); ++i) {
            const uint32_t at = awards[i];
            const bool key_award = i < 2;
            const uint32_t value = constant(code, at, key_award ? 6 : 4);
            PickupSet award;
            if (key_award) {
                if (value > 31) fail("Invalid native inventory award");
                award.keys = 1u << value;
                known_keys |= award.keys;
            } else {
                add_collectible(award, value);
            }
            // The action whose block holds the award: the greatest target not above it, first on ties.
            size_t owner = targets.size();
            for (size_t a = 0; a < targets.size(); ++a) {
                if (targets[a] <= at && (owner == targets.size() || targets[a] > targets[owner])) owner = a;
            }
            if (owner == targets.size() || at - targets[owner] > 32) fail("Native award outside action block");
            add(actions[owner], award);
        }
    }

    void dialogue_routes() {
        const Bytes dialogue_table = asset(image, 9);
        const Bytes dialogue_data = asset(image, 10);
        if (dialogue_table.size() < 8 || dialogue_table.size() > 0x40007 || dialogue_table.size() % 4 != 0) {
            fail("Invalid native dialogue index");
        }
        const uint32_t dialogue_count = static_cast<uint32_t>(dialogue_table.size() / 4 - 1);
        const Bytes routes = asset(image, 8);
        uint64_t at = 0;
        std::vector<bool> visited(dialogue_count);
        std::vector<uint32_t> stack;
        const auto reach = [&](uint32_t dialogue) {
            if (dialogue >= dialogue_count) fail("Native dialogue choice outside table");
            if (!visited[dialogue]) {
                visited[dialogue] = true;
                stack.push_back(dialogue);
            }
        };
        for (uint32_t route = 0; route < 256 && at < routes.size(); ++route) {
            PickupSet& awards = out.route_awards[route];
            std::fill(visited.begin(), visited.end(), false);
            const uint32_t count = u16(routes, at);
            const Bytes records = slice(routes, at + 2, 8ull * count);
            at += 2 + 8ull * count;
            for (uint32_t r = 0; r < count; ++r) {
                if (byte(records, 8ull * r + 3) == 1) reach(u16(records, 8ull * r + 6));
            }
            while (!stack.empty()) {
                const uint32_t dialogue = stack.back();
                stack.pop_back();
                const Bytes text = indexed(dialogue_table, dialogue_data, dialogue);
                const uint32_t choices = u16(text, 0);
                const Bytes choice_records = slice(text, 4, 16ull * choices);
                for (uint32_t c = 0; c < choices; ++c) {
                    const uint32_t value = u16(choice_records, 16ull * c + 8);
                    if (value < actions.size()) {
                        add(awards, actions[value]);
                    } else if ((value & 0xF000) == 0x2000) {
                        reach(value & 0xFFF);
                    }
                }
            }
        }
        if (at != routes.size()) fail("Excess native dialogue routes");
    }

    void chest_awards() {
        const Bytes code = overlay(image, 82);
        const Instruction range(u32(code, 0xFD8));
        if (range.opcode != Instruction::sltiu || range.immediate < 1 || range.immediate > 256) {
            fail("Invalid native chest selector range");
        }
        for (uint32_t k = 0; k < range.immediate; ++k) {
            const Bytes record = slice(code, u32(code, 0x1844 + 4ull * k), 32);
            const auto invalid = [k] { fail("Invalid native chest award record: " + std::to_string(k)); };
            const Instruction value(u32(record, 0));
            if (!value.load_immediate() || value.rt == 0 || (value.immediate & 0x8000) != 0) invalid();
            const Instruction store(u32(record, 12));
            if (store.opcode != Instruction::sw || store.rs != 29 || store.rt != value.rt || store.immediate != 76) {
                invalid();
            }
            const uint32_t sixth = u32(record, 24);
            uint32_t award_word = sixth;
            if (Instruction(sixth).opcode != Instruction::addiu) {
                if ((sixth >> 16) != 0x1000) invalid();
                award_word = u32(record, 28);
            }
            const Instruction award(award_word);
            if (!award.load_immediate()) invalid();
            const uint32_t key = value.immediate;
            if (award.rt == 4 && key <= 31 && (known_keys & (1u << key)) != 0) out.chest_awards[k].keys = 1u << key;
        }
    }

    void event_reward() {
        const Bytes script = indexed(asset(image, 30), asset(image, 31), 394);
        const Bytes record = indexed(asset(image, 65), asset(image, 66), u16(script, 232));
        if (u32(record, 56) != 0x05147A40 || u32(record, 62) != 0x05147801) fail("Invalid native event reward commands");
        out.event_reward_level = static_cast<uint16_t>(u16(record, 60));
        add_collectible(out.event_reward, u16(record, 66));
    }

    void placed_keys_of_areas() {
        const Bytes table = asset(image, 28);
        const Bytes data = asset(image, 29);
        if (table.size() % 4 != 0) fail("Invalid native placement index");
        for (uint64_t pair = 0; pair + 1 < table.size() / 4; ++pair) {
            const uint32_t start = u32(table, 4 * pair);
            const uint32_t end = u32(table, 4 * pair + 4);
            if (end == 0xFFFFFFFF || start == end || start == 0xFFFFFFFF) continue;
            if (end < start) fail("Invalid native placement extent");
            const Bytes area = slice(data, start, end - start);
            const uint32_t length = u32(area, 0);
            if (length == 0) continue;
            if (area.size() < 16ull + length) fail("Invalid native placement extent");
            const Bytes placements = area.subspan(16, length);
            for (uint64_t at = 0; at < length;) {
                if (length - at < 3) fail("Invalid native placement extent");
                const uint32_t type = u16(placements, at);
                const uint32_t size = byte(placements, at + 2);
                if (size % 2 != 0 || size < 10 || size > length - at) fail("Invalid native placement size");
                if (type < type_count) {
                    const ActorPickups& actor = out.actor_pickups[type];
                    placed |= actor.pickups.keys;
                    if (actor.kind == 1) {
                        if (size < 15) fail("Invalid native placement size");
                        placed |= out.route_awards[byte(placements, at + 14)].keys;
                    } else if (actor.kind == 2) {
                        if (size <= 10) fail("Invalid native placement size");
                        placed |= out.chest_awards[byte(placements, at + 10)].keys;
                    }
                }
                at += size;
            }
        }
    }

    void key_models() {
        const Bytes layout = overlay(image, 18);
        uint32_t modelled = 0;
        uint64_t at = 0x6938;
        for (uint32_t entries = 0;; ++entries) {
            if (u16(layout, at) == 0xFFFF) break;
            if (entries == 128) fail("Unterminated native inventory layout");
            if (u16(layout, at) == 0) at += 8;
            const uint32_t variant = u16(layout, at);
            const uint32_t key = u16(layout, at + 6);
            at += 10;
            if (key > 31 || (placed & (1u << key)) == 0 || (modelled & (1u << key)) != 0) continue;
            if (variant > 8) fail("Invalid native key model variant");
            out.key_models.push_back(KeyModel{key, variant});
            modelled |= 1u << key;
        }
        if ((placed & ~modelled) != 0) fail("Native placed key lacks inventory model");
    }
};

} // namespace

void pickup_definitions(Bytes rom, Definitions& definitions) {
    Reader reader{rom, definitions};
    reader.object_types();
    reader.key_numbering();
    reader.collectibles();
    reader.dialogue_actions();
    reader.dialogue_routes();
    reader.chest_awards();
    reader.event_reward();
    reader.placed_keys_of_areas();
    reader.key_models();
}

} // namespace dwg::native_data
