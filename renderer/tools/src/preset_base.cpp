#include "re64/frame/preset_base.hpp"

#include "re64/tools/preset_json.hpp"

#include <nlohmann/json.hpp>

namespace RE64 {

bool PresetBase::readJson(const nlohmann::json& j) {
    requireJsonObject(j);
    const auto found = j.find("enabled");
    enabled = found != j.end() && found->get<bool>();
    return true;
}

bool PresetBase::writeJson(nlohmann::json& j) const {
    j["enabled"] = enabled;
    return true;
}

} // namespace RE64
