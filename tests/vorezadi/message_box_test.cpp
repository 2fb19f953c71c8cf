#include <vorezadi/file.hpp>
#include <vorezadi/message_box.hpp>
#include <vorezadi/programconfig.hpp>

#include <dazaredovir/error_handling.hpp>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// What reached the message-box sink: (title, text) pairs.
std::vector<std::pair<std::string, std::string>> shown;

void record(const char* title, const char* text) { shown.emplace_back(title, text); }

class MessageBox : public testing::Test {
protected:
    void SetUp() override {
        shown.clear();
        vorezadi::set_message_box_sink(record);
        vorezadi::programconfig::set_program_name("Starmoor Recompiled");
    }
    void TearDown() override {
        vorezadi::set_message_box_sink(nullptr);
        dazaredovir::error_handling::set_callbacks({nullptr});
    }
};

TEST_F(MessageBox, TitledWithTheProgramNameAndPrinted) {
    testing::internal::CaptureStdout();
    vorezadi::message_box("Attemped to show the same context twice");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[ERROR] Attemped to show the same context twice\n");
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{
                         {"Starmoor Recompiled", "Attemped to show the same context twice"}}));
}

TEST_F(MessageBox, ErrorBoxTakesItsOwnTitleAndPrintsNothing) {
    testing::internal::CaptureStdout();
    vorezadi::file::show_error_message_box("Missing assets", "assets/recomp.rcss was not found");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{
                         {"Missing assets", "assets/recomp.rcss was not found"}}));
}

TEST_F(MessageBox, FillsTheConsoleLayersErrorSlot) {
    dazaredovir::error_handling::set_callbacks({&vorezadi::message_box});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    dazaredovir::error_handling::message_box("Error opening stored ROM! Please restart this program.");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[ERROR] Error opening stored ROM! Please restart this program.\n");
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{
                         {"Starmoor Recompiled", "Error opening stored ROM! Please restart this program."}}));
}

TEST_F(MessageBox, UnsetProgramNameIsReportedNotShownUntitled) {
    vorezadi::programconfig::set_program_name("");
    EXPECT_THROW(vorezadi::message_box("lost"), std::runtime_error);
    EXPECT_TRUE(shown.empty());
}

} // namespace
