/*
 * Checks LaunchProgram against a fake process start that records command lines and show modes. A
 * command line must arrive unaltered, and the fake's failure must come back as false.
 */
#include "src/launcher.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace lw {
namespace {

TEST(LaunchProgramTest, HandsTheWholeCommandLineOverWithTheShowMode) {
  test::FakeProcessStart processes;
  const std::string commandLine = "sh -c 'echo \"down\" >> alarms.txt'";
  EXPECT_TRUE(LaunchProgram(processes, commandLine, kShowHidden));
  EXPECT_EQ(processes.started, (std::vector<std::string>{commandLine}));
  EXPECT_EQ(processes.shows, (std::vector<std::uint16_t>{0}));

  processes.result = false;
  EXPECT_FALSE(LaunchProgram(processes, "missing", 5));
  EXPECT_EQ(processes.shows.back(), 5);
}

TEST(LaunchProgramTest, RefusesACommandLineLongerThan512CharactersRatherThanCutIt) {
  test::FakeProcessStart processes;
  EXPECT_TRUE(LaunchProgram(processes, std::string(512, 'a'), kShowHidden));
  EXPECT_EQ(processes.started.back(), std::string(512, 'a'));
  EXPECT_FALSE(LaunchProgram(processes, std::string(513, 'a'), kShowHidden));
  // Still one entry: the line of 513 characters was refused before it reached the process start,
  // neither cut nor tried.
  EXPECT_EQ(processes.started.size(), 1u);
}

}  // namespace
}  // namespace lw
