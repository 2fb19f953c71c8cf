#include "re64/app/configuration_file.hpp"
#include "re64/common/user_paths.hpp"

#include "configuration_records.hpp"
#include "filebytes/replace_file.hpp"
#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using C = RE64::UserConfiguration;

std::vector<std::string> tree(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string golden(const char* name) {
    return dwg::test::read_file_text(std::string(RE64_CONFIG_GOLDEN_DIR) + "/" + name);
}

class ConfigurationFile : public ::testing::Test {
protected:
    void TearDown() override { filebytes::fail_replace_step_for_testing(filebytes::ReplaceStep::none); }
    dwg::test::TempFolder folder{"re64-config"};
};

TEST_F(ConfigurationFile, OffOrWithoutAFolderNothingTouchesTheDisk) {
    fs::path data = folder.path() / "re64";
    fs::create_directories(data);
    writeText(data / "re64.json", golden("changed.json"));
    struct Case {
        const char* name;
        bool flag;
        fs::path dataPath;
    };
    const Case cases[] = {
        {"flag cleared", false, data},
        {"flag cleared, new folder", false, folder.path() / "other"},
        {"empty folder", true, fs::path()},
    };
    std::vector<std::string> before = tree(folder.path());
    fs::path previous = fs::current_path();
    fs::current_path(folder.path()); // an empty folder must not mean the current one
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        C record;
        EXPECT_FALSE(RE64::saveConfigurationFile(c.flag, c.dataPath, record));
        EXPECT_FALSE(RE64::loadConfigurationFile(c.flag, c.dataPath, record));
        EXPECT_EQ(record, C());
        EXPECT_EQ(tree(folder.path()), before);
    }
    fs::current_path(previous);
    EXPECT_EQ(dwg::test::read_file_text(data / "re64.json"), golden("changed.json"));
}

TEST_F(ConfigurationFile, SaveCreatesTheFolderAndLoadReadsItBack) {
    fs::path data = folder.path() / "app" / "re64";
    C changed = re64_test::changedConfiguration();
    ASSERT_TRUE(RE64::saveConfigurationFile(true, data, changed));
    EXPECT_EQ(tree(folder.path()), (std::vector<std::string>{"app", "app/re64", "app/re64/re64.json"}));
    EXPECT_EQ(dwg::test::read_file_text(data / RE64::ConfigurationFile), golden("changed.json"));

    C loaded;
    EXPECT_TRUE(RE64::loadConfigurationFile(true, data, loaded));
    EXPECT_EQ(loaded, changed);

    ASSERT_TRUE(RE64::saveConfigurationFile(true, data, C()));
    EXPECT_EQ(dwg::test::read_file_text(data / "re64.json"), golden("default.json"));
}

TEST_F(ConfigurationFile, SaveWritesTheRecordUnvalidated) {
    C record;
    record.refreshRateTarget = 5;
    ASSERT_TRUE(RE64::saveConfigurationFile(true, folder.path(), record));
    EXPECT_NE(dwg::test::read_file_text(folder.path() / "re64.json").find("\"refreshRateTarget\": 5,"),
              std::string::npos);
    // Load validates.
    C loaded;
    EXPECT_TRUE(RE64::loadConfigurationFile(true, folder.path(), loaded));
    EXPECT_EQ(loaded.refreshRateTarget, 10);
}

TEST_F(ConfigurationFile, MissingFileLeavesTheRecordAlone) {
    C record = re64_test::changedConfiguration();
    record.refreshRateTarget = 5000; // not validated either
    EXPECT_FALSE(RE64::loadConfigurationFile(true, folder.path() / "nowhere", record));
    EXPECT_EQ(record.refreshRateTarget, 5000);
    EXPECT_FALSE(fs::exists(folder.path() / "nowhere"));
}

TEST_F(ConfigurationFile, DamagedFileGivesValidatedDefaults) {
    writeText(folder.path() / "re64.json", R"({"configuration": {"graphicsAPI": "Vulkan", "displayBuffering": true}})");
    C record = re64_test::changedConfiguration();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(RE64::loadConfigurationFile(true, folder.path(), record));
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("JSON parsing error: \"displayBuffering\"", 0), 0u);
    C kept;
    kept.graphicsAPI = C::GraphicsAPI::Vulkan;
    EXPECT_EQ(record, kept);

    writeText(folder.path() / "re64.json", R"({"configuration": {"graphicsAPI": "Vulkan")");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(RE64::loadConfigurationFile(true, folder.path(), record));
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("JSON parsing error: ", 0), 0u);
    EXPECT_EQ(record, C());

    // A readable file with values out of range loads and is clamped.
    writeText(folder.path() / "re64.json", R"({"configuration": {"graphicsAPI": "vulkan", "resolutionMultiplier": 40}})");
    EXPECT_TRUE(RE64::loadConfigurationFile(true, folder.path(), record));
    C expected;
    expected.resolutionMultiplier = 32.0;
    EXPECT_EQ(record, expected);
}

TEST_F(ConfigurationFile, AFailedSaveKeepsTheStoredSettings) {
    C changed = re64_test::changedConfiguration();
    ASSERT_TRUE(RE64::saveConfigurationFile(true, folder.path(), changed));
    for (auto step : {filebytes::ReplaceStep::write, filebytes::ReplaceStep::sync, filebytes::ReplaceStep::rename}) {
        SCOPED_TRACE(int(step));
        filebytes::fail_replace_step_for_testing(step);
        EXPECT_FALSE(RE64::saveConfigurationFile(true, folder.path(), C()));
        filebytes::fail_replace_step_for_testing(filebytes::ReplaceStep::none);
        EXPECT_EQ(tree(folder.path()), std::vector<std::string>{"re64.json"});
        C loaded;
        EXPECT_TRUE(RE64::loadConfigurationFile(true, folder.path(), loaded));
        EXPECT_EQ(loaded, changed);
    }
}

TEST_F(ConfigurationFile, ACopyKeepsTheFileAsItWas) {
    // Nothing to keep: no file, or the file is off.
    EXPECT_TRUE(RE64::keepConfigurationFileCopy(true, folder.path()));
    EXPECT_TRUE(RE64::keepConfigurationFileCopy(false, folder.path()));
    EXPECT_TRUE(tree(folder.path()).empty());

    const std::string damaged = "{\"configuration\": {\"developerMode\": \"\xff\"";
    writeText(folder.path() / "re64.json", damaged);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(RE64::keepConfigurationFileCopy(true, folder.path()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("re64.json.old"), std::string::npos);
    EXPECT_EQ(tree(folder.path()), (std::vector<std::string>{"re64.json", "re64.json.old"}));
    EXPECT_EQ(dwg::test::read_file_text(folder.path() / "re64.json.old"), damaged);
    EXPECT_EQ(dwg::test::read_file_text(folder.path() / "re64.json"), damaged);

    // A copy that cannot be made says so, and the caller keeps the file.
    writeText(folder.path() / "re64.json", "second");
    filebytes::fail_replace_step_for_testing(filebytes::ReplaceStep::write);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(RE64::keepConfigurationFileCopy(true, folder.path()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("could not be copied"), std::string::npos);
    EXPECT_EQ(dwg::test::read_file_text(folder.path() / "re64.json.old"), damaged);
}

TEST_F(ConfigurationFile, ASaveNotKnownToBeOnDiskSaysSo) {
    const C changed = re64_test::changedConfiguration();
    filebytes::fail_replace_step_for_testing(filebytes::ReplaceStep::sync_folder);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(RE64::saveConfigurationFile(true, folder.path(), changed)); // in place
    const std::string saveErrors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(saveErrors, (folder.path() / "re64.json").string() +
                              " was written, but the system could not confirm it is safely on disk.\n");

    testing::internal::CaptureStderr();
    EXPECT_TRUE(RE64::keepConfigurationFileCopy(true, folder.path()));
    const std::string keepErrors = testing::internal::GetCapturedStderr();
    filebytes::fail_replace_step_for_testing(filebytes::ReplaceStep::none);
    EXPECT_NE(keepErrors.find("re64.json.old was written, but the system could not confirm"), std::string::npos)
        << keepErrors;

    C loaded;
    EXPECT_TRUE(RE64::loadConfigurationFile(true, folder.path(), loaded));
    EXPECT_EQ(loaded, changed);
}

TEST_F(ConfigurationFile, AFileInPlaceOfTheFolderIsRefused) {
    writeText(folder.path() / "re64", "not a folder");
    EXPECT_FALSE(RE64::saveConfigurationFile(true, folder.path() / "re64", C()));
    EXPECT_EQ(dwg::test::read_file_text(folder.path() / "re64"), "not a folder");
}

} // namespace
