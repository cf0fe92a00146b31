/*
 * Checks how the event log stamps, writes and recovers its lines, using in-memory files and a
 * clock that stands still. WriteLogLine opens the file, appends one stamped line and closes it
 * again, and the fake's journal of calls lets the tests verify that order as well as the resulting
 * bytes. Failures are set on the fake as system error codes and come back as EInOutError. The last
 * test covers the message texts for such codes.
 */
#include "src/event_log.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "src/errors.h"

namespace lw {
namespace {

using test::FakeClock;
using test::FakeLogFile;

class EventLogTest : public ::testing::Test {
 protected:
  FakeLogFile files;
  FakeClock clock;
  EventLog log{files, clock, DateTimeFormat{}};

  // Returns the code of the error that the write raises, after checking that its message is the
  // one IoErrorMessage gives for that code. The 0 at the end is reached only when nothing was
  // thrown, and the test has failed by then.
  std::uint32_t FailureCode(std::string_view message) {
    try {
      log.WriteLogLine(message);
    } catch (const EInOutError& error) {
      EXPECT_EQ(error.Message(), IoErrorMessage(error.ErrorCode()));
      return error.ErrorCode();
    }
    ADD_FAILURE() << "no error raised";
    return 0;
  }
};

TEST_F(EventLogTest, TheFirstLineCreatesTheFileAndLaterLinesAppend) {
  log.WriteLogLine("Starting...");
  EXPECT_EQ(files.calls, (std::vector<std::string>{"open lapsewarden.log", "write", "close"}));
  // At exactly midnight the stamp is the date alone, so the second line has no "12:00:00 am".
  clock.now.hour = 0;
  clock.now.minute = 0;
  clock.now.second = 0;
  log.WriteLogLine("Ping localhost successful");
  EXPECT_EQ(files.files["lapsewarden.log"],
            "7/3/24 2:05:09 pm Starting...\r\n7/3/24 Ping localhost successful\r\n");
  EXPECT_EQ(files.OpenCount(), 0u);
}

// A line an earlier run left cut short (a full disk, a file size limit) is ended by this run's
// first line, in the same write; a log that ends with its line end gets nothing more.
TEST_F(EventLogTest, TheFirstLineEndsALineThatAnEarlierRunLeftCutShort) {
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"", "7/3/24 2:05:09 pm A\r\n7/3/24 2:05:09 pm B\r\n"},
      {"7/3/24 2:05:09 pm Old\r\n",
       "7/3/24 2:05:09 pm Old\r\n7/3/24 2:05:09 pm A\r\n7/3/24 2:05:09 pm B\r\n"},
      {"7/3/24 2:05", "7/3/24 2:05\r\n7/3/24 2:05:09 pm A\r\n7/3/24 2:05:09 pm B\r\n"},
      {"7/3/24 2:05:09 pm Cut\r",
       "7/3/24 2:05:09 pm Cut\r\n7/3/24 2:05:09 pm A\r\n7/3/24 2:05:09 pm B\r\n"},
  };
  // Each case needs a new EventLog, because only the first line a log writes repairs the end of
  // the file. A file ending in "2:05" gets "\r\n" first, while one ending in "\r" gets only the
  // missing "\n".
  for (const auto& c : cases) {
    FakeLogFile logFiles;
    logFiles.files["lapsewarden.log"] = c.before;
    EventLog fresh{logFiles, clock, DateTimeFormat{}};
    fresh.WriteLogLine("A");
    fresh.WriteLogLine("B");
    EXPECT_EQ(logFiles.files["lapsewarden.log"], c.after) << c.before;
    // Two lines make two rounds of open, write and close. Writing the missing line end separately
    // would make seven calls.
    EXPECT_EQ(logFiles.calls.size(), 6u) << "one write a line";
  }
}

TEST_F(EventLogTest, WritesTheMessageBytesUnchangedOnOneLine) {
  // The message is long, holds bytes that are not valid UTF-8 and has a bare CR and LF inside;
  // none of it is cut, converted or escaped.
  std::string message(600, 'a');
  message += "\xE9\xFF\x80 \r mid \n line";
  log.WriteLogLine(message);
  EXPECT_EQ(files.files["lapsewarden.log"], "7/3/24 2:05:09 pm " + message + "\r\n");
}

TEST_F(EventLogTest, AFailedOpenWritesNothingAndHasNothingToClose) {
  files.files["lapsewarden.log"] = "kept\r\n";
  files.openError = 5;
  EXPECT_EQ(FailureCode("x"), 5u);
  // The open is the last call: without a handle there is neither a write nor a close.
  EXPECT_EQ(files.calls.back(), "open lapsewarden.log");
  EXPECT_EQ(files.files["lapsewarden.log"], "kept\r\n");
}

TEST_F(EventLogTest, AFailedWriteOrCloseIsRaisedAndTheFileIsReleased) {
  // The close still follows the failed write, and the code raised is that of the write.
  files.writeError = 112;
  EXPECT_EQ(FailureCode("x"), 112u);
  EXPECT_EQ(files.calls.back(), "close");
  EXPECT_EQ(files.OpenCount(), 0u);

  // The write error is cleared so that the second failure can come only from the close.
  files.writeError = 0;
  files.closeError = 1117;
  EXPECT_EQ(FailureCode("x"), 1117u);
  EXPECT_EQ(files.OpenCount(), 0u);
}

TEST(IoErrorMessageTest, LooksTheMessageUpByCode) {
  // Codes 2 to 5 have texts of their own; the others tried here, 0 included, fall back to the
  // number.
  EXPECT_EQ(IoErrorMessage(2), "File not found");
  EXPECT_EQ(IoErrorMessage(3), "Invalid filename");
  EXPECT_EQ(IoErrorMessage(4), "Too many open files");
  EXPECT_EQ(IoErrorMessage(5), "File access denied");
  EXPECT_EQ(IoErrorMessage(32), "I/O error 32");
  EXPECT_EQ(IoErrorMessage(112), "I/O error 112");
  EXPECT_EQ(IoErrorMessage(0), "I/O error 0");
}

}  // namespace
}  // namespace lw
