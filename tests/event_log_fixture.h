// The event log over a system's real file calls, in a directory of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fakes.h"
#include "src/errors.h"
#include "src/event_log.h"
#include "temp_dir.h"

namespace lw::test {

template <typename Files>
class EventLogFixture : public ::testing::Test {
 protected:
  // The system error code of the write's failure; a test failure when there is none.
  std::uint32_t FailureCode(std::string_view message) {
    try {
      log.WriteLogLine(message);
    } catch (const EInOutError& error) {
      return error.ErrorCode();
    }
    ADD_FAILURE() << "no error raised";
    return 0;
  }
  std::string Log() { return ReadFile(dir / kLogFileName); }

  TempDir dir;
  WorkingDirectory cwd{dir.path()};
  Files files;
  FakeClock clock;
  EventLog log{files, clock, DateTimeFormat{}};
};

}  // namespace lw::test
