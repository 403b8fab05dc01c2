// machine_choice_tests.cpp -- which period PC a real-time machine plays on: the option, the remembered name,
// the default; F7 and F8's steps; the title that names it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "port/machine_choice.h"
#include "port/port_config.h"
#include "support.h"

namespace {

TEST(MachineChoice, TheOptionThenTheRememberedNameThenThe486) {
    struct Case {
        const char* option;
        const char* configText;
        const char* expected;  // nullptr: refused
    } cases[] = {
        {"", "", "486"},
        {"", "machine = 386\n", "386"},
        {"pentium", "machine = 386\n", "pentium"},
        {"", "machine = 8086\n", "486"},  // reported once on stderr, the default used
        {"native", "", "native"},
        {"Pentium", "machine = 386\n", nullptr},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::ofstream(dir.file("ketralon.conf")) << c.configText;
        portconfig::load(dir.file("ketralon.conf"));
        std::string error;
        ::testing::internal::CaptureStderr();
        const MachineProfile* p = startingMachineProfile(c.option, error);
        std::string err = ::testing::internal::GetCapturedStderr();
        if (!c.expected) {
            EXPECT_EQ(p, nullptr) << c.option;
            EXPECT_NE(error.find(std::string("'") + c.option + "'"), std::string::npos) << error;
            continue;
        }
        ASSERT_NE(p, nullptr) << c.option << " / " << c.configText;
        EXPECT_STREQ(p->name, c.expected) << c.option << " / " << c.configText;
        EXPECT_EQ(err.empty(), std::string(c.configText).find("8086") == std::string::npos) << err;
    }
}

TEST(MachineChoice, StepsGoSlowerAndFasterAndStopAtTheEnds) {
    const char* slower[][2] = {{"386", "386"}, {"486", "386"}, {"pentium", "486"}, {"native", "pentium"}};
    const char* faster[][2] = {
        {"386", "486"}, {"486", "pentium"}, {"pentium", "native"}, {"native", "native"}};
    for (auto& s : slower)
        EXPECT_STREQ(slowerMachineProfile(*findMachineProfile(s[0])).name, s[1]) << s[0];
    for (auto& f : faster)
        EXPECT_STREQ(fasterMachineProfile(*findMachineProfile(f[0])).name, f[1]) << f[0];
}

TEST(MachineChoice, TheChoiceIsRememberedInThePortsFileAndTheTitleNamesIt) {
    TempDir dir;
    std::ofstream(dir.file("ketralon.conf")) << "# mine\nscale = 2\n";
    portconfig::load(dir.file("ketralon.conf"));
    ASSERT_TRUE(rememberMachineProfile(*findMachineProfile("pentium")));
    EXPECT_EQ(readTextFile(dir.file("ketralon.conf")), "# mine\nscale = 2\nmachine = pentium\n");
    EXPECT_EQ(machineTitle(*findMachineProfile("386"), false), "ketralon (386)");
    EXPECT_EQ(machineTitle(*findMachineProfile("486"), true), "ketralon (486, paused)");
}

}  // namespace

namespace {

TEST(MachineChoice, AnUnknownRememberedNameIsReportedOnceAndReplacedByTheDefaultInTheFile) {
    TempDir dir;
    std::ofstream(dir.file("ketralon.conf")) << "# mine\nmachine = 8086\nscale = 2\n";
    portconfig::load(dir.file("ketralon.conf"));
    std::string error;
    ::testing::internal::CaptureStderr();
    EXPECT_STREQ(startingMachineProfile("", error)->name, "486");
    EXPECT_STREQ(startingMachineProfile("", error)->name, "486");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "ketralon: " + dir.file("ketralon.conf") + ": '8086' is not a value for machine; 486 is used\n")
        << "reported once, naming the file";
    ASSERT_TRUE(portconfig::save());  // as the quit does
    EXPECT_EQ(readTextFile(dir.file("ketralon.conf")), "# mine\nmachine = 486\nscale = 2\n");
    // The next start finds nothing to say.
    portconfig::load(dir.file("ketralon.conf"));
    ::testing::internal::CaptureStderr();
    EXPECT_STREQ(startingMachineProfile("", error)->name, "486");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(MachineChoice, WhileWatchingAChoiceHoldsForThatReplayOnly) {
    TempDir dir;
    const std::string text = "# mine\nmachine = 8086\n";
    std::ofstream(dir.file("ketralon.conf")) << text;
    portconfig::load(dir.file("ketralon.conf"), portconfig::Use::ReadOnly);
    std::string error;
    ::testing::internal::CaptureStderr();
    EXPECT_STREQ(startingMachineProfile("", error)->name, "486");
    ::testing::internal::GetCapturedStderr();
    rememberMachineProfile(*findMachineProfile("pentium"));  // F8
    EXPECT_EQ(portconfig::get(MachineConfigKey), "pentium");
    portconfig::save();  // the quit
    EXPECT_EQ(readTextFile(dir.file("ketralon.conf")), text);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
