#include "definitions_record.hpp"

#include <sstream>

namespace dwg::test {

namespace nd = native_data;

std::string describe_definitions(const nd::Definitions& d) {
    std::ostringstream out;
    const auto bounds = [&](const std::string& name, const nd::IconBounds& b) {
        out << name << ' ' << b.min_x << ' ' << b.max_x << ' ' << b.min_y << ' ' << b.max_y << '\n';
    };
    const auto pickups = [&](const nd::PickupSet& p) {
        out << p.keys << ' ' << p.parts << ' ' << int(p.gizmet_parts) << '\n';
    };
    out << "boss_thresholds";
    for (int32_t v : d.boss_thresholds) out << ' ' << v;
    out << "\nmantis_budgets";
    for (int32_t v : d.mantis_budgets) out << ' ' << v;
    out << "\ndiagnostic_label " << d.diagnostic_label << "\ntribal_dialogue ";
    for (uint8_t b : d.tribal_dialogue) out << "0123456789abcdef"[b >> 4] << "0123456789abcdef"[b & 15];
    out << '\n';
    for (size_t i = 0; i < d.item_icons.size(); ++i) bounds("item_icon " + std::to_string(i), d.item_icons[i]);
    for (size_t v = 0; v < d.key_icons.size(); ++v) bounds("key_icon " + std::to_string(v), d.key_icons[v]);
    bounds("counter_icon", d.counter_icon);
    bounds("counter_icon_span", d.counter_icon_span);
    for (const nd::KeyModel& m : d.key_models) out << "key_model " << m.key << ' ' << m.variant << '\n';
    out << "actor_count " << d.actor_pickups.size() << '\n';
    for (size_t t = 0; t < d.actor_pickups.size(); ++t) {
        const nd::ActorPickups& a = d.actor_pickups[t];
        if (a == nd::ActorPickups{}) continue;
        out << "actor " << t << " kind " << int(a.kind) << " pickups ";
        pickups(a.pickups);
    }
    for (size_t r = 0; r < d.route_awards.size(); ++r) {
        if (d.route_awards[r] == nd::PickupSet{}) continue;
        out << "route_award " << r << ' ';
        pickups(d.route_awards[r]);
    }
    for (size_t k = 0; k < d.chest_awards.size(); ++k) {
        if (d.chest_awards[k] == nd::PickupSet{}) continue;
        out << "chest_award " << k << ' ';
        pickups(d.chest_awards[k]);
    }
    out << "event_reward_level " << d.event_reward_level << "\nevent_reward ";
    pickups(d.event_reward);
    return out.str();
}

} // namespace dwg::test
