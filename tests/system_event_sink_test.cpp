// A service's events beside the log: the lines that tell an event, each with its type and ID;
// every probe's line in the log only.
#include "src/system_event_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.h"

namespace lw {
namespace {

// Stands in for the system's event log and keeps each report in call order, so the test can
// compare the whole sequence at once.
class RecordedEvents final : public os::SystemEvents {
 public:
  bool Reporting() const override { return true; }
  bool Available() const override { return true; }
  void Report(Type type, std::uint32_t id, std::string_view text) override {
    // Type, ID and text become one string, so an alarm reads "1 2 No ping for 95000ms" and one
    // comparison covers all three. The view is copied because its characters need not outlive the
    // call.
    reported.push_back(std::to_string(static_cast<int>(type)) + " " + std::to_string(id) + " " +
                       std::string(text));
  }
  std::vector<std::string> reported;
};

TEST(SystemEventSinkTest, EachEventsLineIsReportedWithItsTypeAndIdAndTheRestIsNot) {
  using Kind = LineFacts::Kind;
  using Event = LineFacts::Event;
  test::Journal journal;
  test::FakeLog file(&journal);
  RecordedEvents events;
  SystemEventSink sink(file, events);
  sink.WriteLogLine("Starting...", {Kind::kStart, Event::kNone});
  // The same text comes again below with recovery facts and is reported there: the facts decide,
  // not the wording.
  sink.WriteLogLine("Ping gw successful");
  sink.WriteLogLine("Could not ping gw :-(", {Kind::kSilence, Event::kNone});
  sink.WriteLogLine("Last good ping was 95000 ms ago");
  sink.WriteLogLine("No ping for 95000ms", {Kind::kAlarm, Event::kAlarm});
  // Carries the alarm's event but kind kInfo, and stays out of the reports, so an alarm is not
  // reported twice.
  sink.WriteLogLine("Launched alarm", {Kind::kInfo, Event::kAlarm});
  // The kind sets the ID here too: a failed recovery program is 6, not the recovery's 3.
  sink.WriteLogLine("Error running back", {Kind::kProgramFailed, Event::kRecovery});
  sink.WriteLogLine("Ping gw successful", {Kind::kRecovery, Event::kRecovery});
  sink.WriteLogLine("Link to gw degraded: 50% loss", {Kind::kDegraded, Event::kDegraded});
  sink.WriteLogLine("Link to gw no longer degraded", {Kind::kRestored, Event::kRestored});
  sink.WriteLogLine("Exception: bad", {Kind::kException, Event::kNone});
  EXPECT_EQ(journal.size(), 11u);  // the log has every line
  // Seven of the eleven lines, in the order written; an extra, missing or reordered report fails
  // the comparison.
  EXPECT_EQ(events.reported,
            (std::vector<std::string>{"0 1 Starting...", "1 2 No ping for 95000ms",
                                      "2 6 Error running back", "0 3 Ping gw successful",
                                      "1 4 Link to gw degraded: 50% loss",
                                      "0 5 Link to gw no longer degraded", "2 7 Exception: bad"}));
}

}  // namespace
}  // namespace lw
