#include "../src/error_report.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "../src/errors.h"
#include "fakes.h"

namespace lw {
namespace {

TEST(FormatErrorReportTest, HasThreeLinesEndedByCrLf) {
  EXPECT_EQ(FormatErrorReport("EInOutError", "lapsewarden", 0x40A1B2, "File access denied"),
            "Exception EInOutError in module lapsewarden at 0040A1B2.\r\n"
            "File access denied.\r\n\r\n");
  EXPECT_EQ(FormatErrorReport("E", "m", 0xABCDEF01, "ends."),
            "Exception E in module m at ABCDEF01.\r\nends.\r\n\r\n");
  EXPECT_EQ(FormatErrorReport("E", "m", 0, ""), "Exception E in module m at 00000000.\r\n\r\n\r\n");
}

template <typename Thrower>
std::string ReportOf(Thrower thrower, test::FakeSettingsReader& reader) {
  test::FakeConsole console;
  try {
    thrower();
  } catch (...) {
    EXPECT_EQ(ReportEscapedError(console, reader), 1);
  }
  return console.written;
}

TEST(ReportEscapedErrorTest, NamesTheClassTheModuleAndTheRaisingCode) {
  test::FakeSettingsReader reader;
  EXPECT_EQ(ReportOf([] { throw EInOutError(5); }, reader),
            "Exception EInOutError in module lapsewarden at 0040A1B2.\r\n"
            "File access denied.\r\n\r\n");
  EXPECT_EQ(ReportOf([] { throw Exception("plain"); }, reader),
            "Exception Exception in module lapsewarden at 0040A1B2.\r\nplain.\r\n\r\n");
}

TEST(ReportEscapedErrorTest, ForeignErrorsEndTheSameWayUnderTheirTypeName) {
  test::FakeSettingsReader reader;
  reader.executable = "/usr/sbin/watch";
  EXPECT_EQ(ReportOf([] { throw std::out_of_range("index 3"); }, reader),
            "Exception std::out_of_range in module watch at 00000000.\r\nindex 3.\r\n\r\n");
  EXPECT_EQ(ReportOf([] { throw 42; }, reader),
            "Exception int in module watch at 00000000.\r\n\r\n\r\n");
  reader.executable.reset();
  EXPECT_EQ(ReportOf([] { throw test::StopLoop{}; }, reader),
            "Exception lw::test::StopLoop in module lapsewarden at 00000000.\r\n\r\n\r\n");
}

}  // namespace
}  // namespace lw
