/*
 * Writes lines through the fixture's log onto a LinuxLogFile and compares the bytes left on disk.
 * The tests mix bare names such as kLogFileName with paths under dir, so they need dir to be the
 * working directory. Failures are checked as system error codes, found in the result of
 * OpenForAppending or in the EInOutError that a log line raises.
 */
#include "os/linux/linux_log_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "event_log_fixture.h"
#include "fakes.h"
#include "os/linux/errno_codes.h"
#include "src/errors.h"
#include "src/event_log.h"
#include "temp_dir.h"

namespace lw::os::linux_os {
namespace {

using test::ReadFile;
using test::WriteFile;

class LinuxLogFileTest : public test::EventLogFixture<LinuxLogFile> {
 protected:
  // Counted after the base fixture is built, so whatever that holds open belongs to the baseline.
  const int descriptors = test::OpenDescriptorCount();
};

TEST_F(LinuxLogFileTest, CreatesThenAppendsLinesEndedByCrLf) {
  // Fixes the mask so that the mode check does not hang on the caller's: 0666 less 022 is 0644. It
  // is put back before an assertion can end the test.
  const mode_t oldMask = umask(022);
  log.WriteLogLine("Starting...");
  umask(oldMask);
  struct stat status {};
  ASSERT_EQ(stat(kLogFileName, &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
  log.WriteLogLine("second");
  EXPECT_EQ(Log(), "7/3/24 2:05:09 pm Starting...\r\n7/3/24 2:05:09 pm second\r\n");
  EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
}

TEST_F(LinuxLogFileTest, AnExistingFileIsAppendedToFromItsEnd) {
  WriteFile(dir / kLogFileName, "");
  log.WriteLogLine("first");
  EXPECT_EQ(Log(), "7/3/24 2:05:09 pm first\r\n");
  WriteFile(dir / kLogFileName, "old line\r\n");
  log.WriteLogLine("x");
  EXPECT_EQ(Log(), "old line\r\n7/3/24 2:05:09 pm x\r\n");
}

TEST_F(LinuxLogFileTest, WritesLongMessagesAndHighBytesWhole) {
  std::string message(700, 'm');
  message += "\x80\xE9\xFF\r\n";
  log.WriteLogLine(message);
  EXPECT_EQ(Log(), "7/3/24 2:05:09 pm " + message + "\r\n");
}

// Holds only if the file is opened by name for each line: a descriptor kept from the first would
// follow the renamed file.
TEST_F(LinuxLogFileTest, ALineAfterTheLogWasRenamedStartsANewFile) {
  log.WriteLogLine("before");
  ASSERT_EQ(rename(kLogFileName, "lapsewarden.log.1"), 0);
  log.WriteLogLine("after");
  EXPECT_EQ(ReadFile(dir / "lapsewarden.log.1"), "7/3/24 2:05:09 pm before\r\n");
  EXPECT_EQ(Log(), "7/3/24 2:05:09 pm after\r\n");
}

TEST_F(LinuxLogFileTest, AReadOnlyFileIsRefusedForEveryUserAndLeftUnchanged) {
  WriteFile(dir / kLogFileName, "kept\r\n");
  // Root may open a file of mode 0444 for writing, so the refusal cannot be left to the kernel's
  // permission check.
  ASSERT_EQ(chmod(kLogFileName, 0444), 0);
  EXPECT_EQ(FailureCode("x"), 5u);
  EXPECT_EQ(Log(), "kept\r\n");
  EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
  EXPECT_EQ(IoErrorMessage(5), "File access denied");
}

TEST_F(LinuxLogFileTest, ADirectoryOfThatNameCountsAsAbsentAndCannotBeCreated) {
  ASSERT_EQ(mkdir(kLogFileName, 0755), 0);
  EXPECT_EQ(FailureCode("x"), 5u);
}

TEST_F(LinuxLogFileTest, AFullDiskIsIoError112) {
  // /dev/full can be opened, but a write to it fails with ENOSPC, which maps to 112.
  ASSERT_EQ(symlink("/dev/full", kLogFileName), 0);
  try {
    log.WriteLogLine("x");
    FAIL() << "no error raised";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.ErrorCode(), 112u);
    EXPECT_STREQ(error.what(), "I/O error 112");
  }
  EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
}

TEST_F(LinuxLogFileTest, AMissingDirectoryInThePathIsReported) {
  EXPECT_EQ(files.OpenForAppending("no/such/dir/file").error, 2u);
  WriteFile(dir / "plain", "");
  // The path runs through a regular file, which is ENOTDIR and not ENOENT, hence 3 instead of 2.
  EXPECT_EQ(files.OpenForAppending("plain/file").error, 3u);
}

TEST(SystemErrorFromErrnoTest, MapsEveryKnownErrno) {
  const std::pair<int, SystemErrorCode> table[] = {
      {ENOENT, 2},   {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4}, {ENFILE, 4},
      {EACCES, 5},   {EPERM, 5},   {EISDIR, 5},       {EROFS, 19}, {ENOSPC, 112},
      {EDQUOT, 112}, {EIO, 1117},  {EBADF, 1117},     {0, 1117}};
  for (const auto& [error, code] : table) {
    EXPECT_EQ(SystemErrorFromErrno(error), code) << "errno " << error;
  }
}

}  // namespace
}  // namespace lw::os::linux_os
