#include "re64/app/configuration_json.hpp"

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace RE64 {

namespace {

using json = nlohmann::json;
using Config = UserConfiguration;

template <typename Enumeration>
using TextTable = std::span<const std::pair<Enumeration, const char*>>;

// The first pair of each table is the fallback in both directions.
constexpr std::pair<Config::GraphicsAPI, const char*> GraphicsAPITexts[] = {
    {Config::GraphicsAPI::D3D12, "D3D12"},
    {Config::GraphicsAPI::Vulkan, "Vulkan"},
    {Config::GraphicsAPI::Metal, "Metal"},
    {Config::GraphicsAPI::Automatic, "Automatic"},
};
constexpr std::pair<Config::Resolution, const char*> ResolutionTexts[] = {
    {Config::Resolution::Original, "Original"},
    {Config::Resolution::WindowIntegerScale, "WindowIntegerScale"},
    {Config::Resolution::Manual, "Manual"},
};
constexpr std::pair<Config::Antialiasing, const char*> AntialiasingTexts[] = {
    {Config::Antialiasing::None, "None"},
    {Config::Antialiasing::MSAA2X, "MSAA2X"},
    {Config::Antialiasing::MSAA4X, "MSAA4X"},
    {Config::Antialiasing::MSAA8X, "MSAA8X"},
};
constexpr std::pair<Config::Filtering, const char*> FilteringTexts[] = {
    {Config::Filtering::Nearest, "Nearest"},
    {Config::Filtering::Linear, "Linear"},
    {Config::Filtering::AntiAliasedPixelScaling, "AntiAliasedPixelScaling"},
};
constexpr std::pair<Config::AspectRatio, const char*> AspectRatioTexts[] = {
    {Config::AspectRatio::Original, "Original"},
    {Config::AspectRatio::Expand, "Expand"},
    {Config::AspectRatio::Manual, "Manual"},
};
constexpr std::pair<Config::Upscale2D, const char*> Upscale2DTexts[] = {
    {Config::Upscale2D::Original, "Original"},
    {Config::Upscale2D::ScaledOnly, "ScaledOnly"},
    {Config::Upscale2D::All, "All"},
};
constexpr std::pair<Config::RefreshRate, const char*> RefreshRateTexts[] = {
    {Config::RefreshRate::Original, "Original"},
    {Config::RefreshRate::Display, "Display"},
    {Config::RefreshRate::Manual, "Manual"},
};
constexpr std::pair<Config::InternalColorFormat, const char*> InternalColorFormatTexts[] = {
    {Config::InternalColorFormat::Standard, "Standard"},
    {Config::InternalColorFormat::High, "High"},
    {Config::InternalColorFormat::Automatic, "Automatic"},
};
constexpr std::pair<Config::HardwareResolve, const char*> HardwareResolveTexts[] = {
    {Config::HardwareResolve::Disabled, "Disabled"},
    {Config::HardwareResolve::Enabled, "Enabled"},
    {Config::HardwareResolve::Automatic, "Automatic"},
};
constexpr std::pair<Config::LightingMode, const char*> LightingModeTexts[] = {
    {Config::LightingMode::Original, "Original"},
    {Config::LightingMode::Modern, "Modern"},
};

template <typename Enumeration>
const char* textOf(Enumeration value, TextTable<Enumeration> table) {
    for (const auto& [candidate, text] : table) {
        if (candidate == value) {
            return text;
        }
    }
    return table.front().second;
}

// Any JSON value: only an exact text names its value.
template <typename Enumeration>
Enumeration valueOf(const json& value, TextTable<Enumeration> table) {
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        for (const auto& [candidate, name] : table) {
            if (text == name) {
                return candidate;
            }
        }
    }
    return table.front().first;
}

int32_t saturated(double value) {
    constexpr double low = double(std::numeric_limits<int32_t>::min());
    constexpr double high = double(std::numeric_limits<int32_t>::max());
    return int32_t(std::clamp(std::trunc(value), low, high));
}

// A number cut toward zero, saturated to 32 bits so that validation can clamp it; the library's
// own conversion decides every other kind (true 1, false 0, a type error for the rest). `Target`
// names the field's type, which decides whether a boolean is accepted.
template <typename Target>
int32_t integerOf(const json& value) {
    switch (value.type()) {
    case json::value_t::number_integer:
        return saturated(double(value.get<int64_t>()));
    case json::value_t::number_unsigned:
        return saturated(double(value.get<uint64_t>()));
    case json::value_t::number_float:
        return saturated(value.get<double>());
    default:
        return int32_t(value.get<Target>());
    }
}

// Where a member that cannot be read goes: nullptr rethrows the library's error; otherwise the member
// takes the fresh record's value and its name and the reason are added here.
using MemberProblems = std::vector<std::string>;

// Reads one member when present; a missing member takes the fresh record's value.
template <typename Field, typename Convert>
void member(const json::object_t& object, const char* key, Field& field, const Field& fallback, Convert convert,
            MemberProblems* problems) {
    auto found = object.find(key);
    if (found == object.end()) {
        field = fallback;
        return;
    }
    try {
        field = convert(found->second);
    } catch (const json::exception& error) {
        if (problems == nullptr) {
            throw;
        }
        field = fallback;
        problems->push_back(std::string("\"") + key + "\": " + error.what());
    }
}

// Each member is read on its own, so one of the wrong type costs only its own value.
UserConfiguration readMembers(const json::object_t& object, MemberProblems* problems);

} // namespace

void to_json(json& out, const UserConfiguration& c) {
    out = json::object();
    out["graphicsAPI"] = textOf<Config::GraphicsAPI>(c.graphicsAPI, GraphicsAPITexts);
    out["resolution"] = textOf<Config::Resolution>(c.resolution, ResolutionTexts);
    out["displayBuffering"] = int32_t(c.displayBuffering);
    out["antialiasing"] = textOf<Config::Antialiasing>(c.antialiasing, AntialiasingTexts);
    out["resolutionMultiplier"] = c.resolutionMultiplier;
    out["downsampleMultiplier"] = c.downsampleMultiplier;
    out["filtering"] = textOf<Config::Filtering>(c.filtering, FilteringTexts);
    out["aspectRatio"] = textOf<Config::AspectRatio>(c.aspectRatio, AspectRatioTexts);
    out["aspectTarget"] = c.aspectTarget;
    out["extAspectRatio"] = textOf<Config::AspectRatio>(c.extAspectRatio, AspectRatioTexts);
    out["extAspectTarget"] = c.extAspectTarget;
    out["upscale2D"] = textOf<Config::Upscale2D>(c.upscale2D, Upscale2DTexts);
    out["threePointFiltering"] = c.threePointFiltering;
    out["refreshRate"] = textOf<Config::RefreshRate>(c.refreshRate, RefreshRateTexts);
    out["refreshRateTarget"] = c.refreshRateTarget;
    out["internalColorFormat"] = textOf<Config::InternalColorFormat>(c.internalColorFormat, InternalColorFormatTexts);
    out["hardwareResolve"] = textOf<Config::HardwareResolve>(c.hardwareResolve, HardwareResolveTexts);
    out["lightingMode"] = textOf<Config::LightingMode>(c.lightingMode, LightingModeTexts);
    out["idleWorkActive"] = c.idleWorkActive;
    out["developerMode"] = c.developerMode;
}

void from_json(const json& in, UserConfiguration& configuration) {
    // Anything but an object raises the library's type error here.
    configuration = readMembers(in.get_ref<const json::object_t&>(), nullptr);
}

namespace {

UserConfiguration readMembers(const json::object_t& object, MemberProblems* problems) {
    const UserConfiguration d;
    UserConfiguration c;
    auto text = [](auto table) {
        return [table](const nlohmann::json& value) { return valueOf(value, table); };
    };
    auto boolean = [](const nlohmann::json& value) { return value.get<bool>(); };
    auto number = [](const nlohmann::json& value) { return value.get<double>(); };
    auto integer = [](const nlohmann::json& value) { return integerOf<int32_t>(value); };

    member(object, "graphicsAPI", c.graphicsAPI, d.graphicsAPI,
           text(TextTable<Config::GraphicsAPI>(GraphicsAPITexts)), problems);
    member(object, "resolution", c.resolution, d.resolution,
           text(TextTable<Config::Resolution>(ResolutionTexts)), problems);
    member(object, "displayBuffering", c.displayBuffering, d.displayBuffering, [](const nlohmann::json& value) {
        return Config::DisplayBuffering(integerOf<Config::DisplayBuffering>(value));
    }, problems);
    member(object, "antialiasing", c.antialiasing, d.antialiasing,
           text(TextTable<Config::Antialiasing>(AntialiasingTexts)), problems);
    member(object, "resolutionMultiplier", c.resolutionMultiplier, d.resolutionMultiplier, number, problems);
    member(object, "downsampleMultiplier", c.downsampleMultiplier, d.downsampleMultiplier, integer, problems);
    member(object, "filtering", c.filtering, d.filtering, text(TextTable<Config::Filtering>(FilteringTexts)), problems);
    member(object, "aspectRatio", c.aspectRatio, d.aspectRatio,
           text(TextTable<Config::AspectRatio>(AspectRatioTexts)), problems);
    member(object, "aspectTarget", c.aspectTarget, d.aspectTarget, number, problems);
    member(object, "extAspectRatio", c.extAspectRatio, d.extAspectRatio,
           text(TextTable<Config::AspectRatio>(AspectRatioTexts)), problems);
    member(object, "extAspectTarget", c.extAspectTarget, d.extAspectTarget, number, problems);
    member(object, "upscale2D", c.upscale2D, d.upscale2D, text(TextTable<Config::Upscale2D>(Upscale2DTexts)), problems);
    member(object, "threePointFiltering", c.threePointFiltering, d.threePointFiltering, boolean, problems);
    member(object, "refreshRate", c.refreshRate, d.refreshRate,
           text(TextTable<Config::RefreshRate>(RefreshRateTexts)), problems);
    member(object, "refreshRateTarget", c.refreshRateTarget, d.refreshRateTarget, integer, problems);
    member(object, "internalColorFormat", c.internalColorFormat, d.internalColorFormat,
           text(TextTable<Config::InternalColorFormat>(InternalColorFormatTexts)), problems);
    member(object, "hardwareResolve", c.hardwareResolve, d.hardwareResolve,
           text(TextTable<Config::HardwareResolve>(HardwareResolveTexts)), problems);
    member(object, "lightingMode", c.lightingMode, d.lightingMode,
           text(TextTable<Config::LightingMode>(LightingModeTexts)), problems);
    member(object, "idleWorkActive", c.idleWorkActive, d.idleWorkActive, boolean, problems);
    member(object, "developerMode", c.developerMode, d.developerMode, boolean, problems);
    return c;
}

} // namespace

bool ConfigurationJSON::write(const UserConfiguration& configuration, std::ostream& stream) {
    nlohmann::json root = nlohmann::json::object();
    root["configuration"] = configuration;
    stream << std::setw(4) << root << std::endl;
    return !stream.bad();
}

bool ConfigurationJSON::read(UserConfiguration& configuration, std::istream& stream) {
    try {
        nlohmann::json root;
        stream >> root;
        const nlohmann::json::object_t& object = root.get_ref<const nlohmann::json::object_t&>();
        UserConfiguration read;
        MemberProblems problems;
        if (auto found = object.find("configuration"); found != object.end()) {
            read = readMembers(found->second.get_ref<const nlohmann::json::object_t&>(), &problems);
        }
        for (const std::string& problem : problems) {
            std::fprintf(stderr, "JSON parsing error: %s; the default is used\n", problem.c_str());
        }
        configuration = read;
        return problems.empty() && !stream.bad();
    } catch (const nlohmann::json::exception& error) {
        std::fprintf(stderr, "JSON parsing error: %s\n", error.what());
        configuration = UserConfiguration();
        return false;
    }
}

} // namespace RE64
