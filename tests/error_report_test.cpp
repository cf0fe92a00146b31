/*
 * Checks the text reported for an error that escapes the program, and the exit status that goes
 * with it. The first test formats given parts directly; the others throw through ReportOf, which
 * catches the error, has ReportEscapedError describe it to a fake console and returns the captured
 * text. FakeModule supplies the module path and the code address, so the expected text is the same
 * on any machine.
 */
#include "src/error_report.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <typeinfo>

#include <stdexcept>

#include "fakes.h"
#include "src/errors.h"

namespace lw {
namespace {

TEST(FormatErrorReportTest, HasThreeLinesEndedByCrLf) {
  // The address is padded to eight upper-case hexadecimal digits, so 0x40A1B2 prints as 0040A1B2,
  // and the message gets a full stop.
  EXPECT_EQ(FormatErrorReport("EInOutError", "lapsewarden", 0x40A1B2, "File access denied"),
            "Exception EInOutError in module lapsewarden at 0040A1B2.\r\n"
            "File access denied.\r\n\r\n");
  // A message that already ends with a full stop gets no second one, and an empty message gets
  // none at all.
  EXPECT_EQ(FormatErrorReport("E", "m", 0xABCDEF01, "ends."),
            "Exception E in module m at ABCDEF01.\r\nends.\r\n\r\n");
  EXPECT_EQ(FormatErrorReport("E", "m", 0, ""), "Exception E in module m at 00000000.\r\n\r\n\r\n");
}

template <typename Thrower>
std::string ReportOf(Thrower thrower, test::FakeModule& module, int status = 1) {
  test::FakeConsole console;
  try {
    thrower();
  } catch (...) {
    // The error is not passed on, so the call has to stay inside the handler, where the exception
    // is still the current one. A thrower that throws nothing skips this check and yields an empty
    // report.
    EXPECT_EQ(ReportEscapedError(console, module), status);
  }
  return console.written;
}

TEST(ReportEscapedErrorTest, NamesTheClassTheModuleAndTheRaisingCode) {
  test::FakeModule module;
  EXPECT_EQ(ReportOf([] { throw EInOutError(5); }, module),
            "Exception EInOutError in module lapsewarden at 0040A1B2.\r\n"
            "File access denied.\r\n\r\n");
  EXPECT_EQ(ReportOf([] { throw Exception("plain"); }, module),
            "Exception Exception in module lapsewarden at 0040A1B2.\r\nplain.\r\n\r\n");
  // A start refused for its settings ends with EX_CONFIG, so that a service manager stops.
  EXPECT_EQ(ReportOf([] { throw ESettingsError("a pause cannot be negative"); }, module, 78),
            "Exception ESettingsError in module lapsewarden at 0040A1B2.\r\n"
            "a pause cannot be negative.\r\n\r\n");
}

TEST(ReportEscapedErrorTest, ForeignErrorsEndTheSameWayUnderTheirTypeName) {
  test::FakeModule module;
  // Only the last part of the path appears in the report.
  module.executable = "/usr/sbin/watch";
  // FakeModule gives 0 only for a null address, so the zeros show that no raising address is known
  // for these errors.
  EXPECT_EQ(ReportOf([] { throw std::out_of_range("index 3"); }, module),
            "Exception std::out_of_range in module watch at 00000000.\r\nindex 3.\r\n\r\n");
  EXPECT_EQ(ReportOf([] { throw std::bad_alloc(); }, module),
            "Exception std::bad_alloc in module watch at 00000000.\r\nstd::bad_alloc.\r\n\r\n");
  EXPECT_EQ(ReportOf([] { std::optional<int>().value(); }, module),
            "Exception std::bad_optional_access in module watch at 00000000.\r\n"
            "bad optional access.\r\n\r\n");
  // Any other type under the name the compiler gives it.
  EXPECT_EQ(ReportOf([] { throw 42; }, module), std::string("Exception ") + typeid(int).name() +
                                                    " in module watch at 00000000.\r\n\r\n\r\n");
  // With no executable path to go by, the module name falls back to lapsewarden.
  module.executable.reset();
  EXPECT_EQ(ReportOf([] { throw test::StopLoop{}; }, module),
            std::string("Exception ") + typeid(test::StopLoop).name() +
                " in module lapsewarden at 00000000.\r\n\r\n\r\n");
}

}  // namespace
}  // namespace lw
