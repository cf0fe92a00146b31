// Log lines for the journal: their priority and event, the native protocol's encoding, and a
// journal that cannot take them.
#include "src/journal_log.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace lw {
namespace {

// The host shows up as LAPSEWARDEN_HOST in the entries expected below; the two command lines do
// not.
WatchSettings Settings() {
  WatchSettings settings;
  settings.host = "gw";
  settings.runProgram = "logger down";
  settings.recoveryProgram = "logger back";
  return settings;
}

// Each line's priority and event as the loop tells them, one command line serving both
// programs (the guide's mail recipe) included.
TEST(JournalEntryTest, EachLineHasThePriorityAndEventTheLoopGaveIt) {
  using Kind = LineFacts::Kind;
  using Event = LineFacts::Event;
  // The event alone does not settle the priority: an alarm event comes at info, warning and error
  // here, depending on the line's kind.
  const struct {
    LineFacts facts;
    int priority;
    const char* event;
  } cases[] = {
      {{Kind::kInfo, Event::kNone}, kPriorityInfo, ""},
      {{Kind::kSilence, Event::kNone}, kPriorityWarning, ""},
      {{Kind::kAlarm, Event::kAlarm}, kPriorityWarning, "alarm"},
      {{Kind::kInfo, Event::kAlarm}, kPriorityInfo, "alarm"},
      {{Kind::kProgramFailed, Event::kAlarm}, kPriorityError, "alarm"},
      {{Kind::kRecovery, Event::kRecovery}, kPriorityNotice, "recovery"},
      {{Kind::kProgramFailed, Event::kRecovery}, kPriorityError, "recovery"},
      {{Kind::kException, Event::kNone}, kPriorityError, ""},
      {{Kind::kDegraded, Event::kDegraded}, kPriorityWarning, "degraded"},
      {{Kind::kRestored, Event::kRestored}, kPriorityNotice, "restored"},
      {{Kind::kInfo, Event::kDegraded}, kPriorityInfo, "degraded"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PriorityOf(c.facts), c.priority) << c.event;
    EXPECT_EQ(EventName(c.facts.event), c.event) << c.priority;
  }
  const WatchSettings settings = Settings();
  EXPECT_EQ(JournalEntry("No ping for 95000ms", {Kind::kAlarm, Event::kAlarm}, settings),
            "MESSAGE=No ping for 95000ms\nPRIORITY=4\nSYSLOG_IDENTIFIER=lapsewarden\n"
            "LAPSEWARDEN_HOST=gw\nLAPSEWARDEN_EVENT=alarm\n");
  // Default facts are plain information without an event, and the event field is then left out
  // rather than written empty.
  EXPECT_EQ(JournalEntry("Ping gw successful", {}, settings),
            "MESSAGE=Ping gw successful\nPRIORITY=6\nSYSLOG_IDENTIFIER=lapsewarden\n"
            "LAPSEWARDEN_HOST=gw\n");
  // A value with a line end: the name, its length in 64 bits little endian, the value.
  using namespace std::string_literals;
  // Twenty bytes are exactly this field: 7 for the name, 1 line feed, 8 for the length, 3 for the
  // value and 1 closing line feed. The s suffix keeps the zero bytes of the length in the literal.
  EXPECT_EQ(JournalEntry("a\nb", {}, settings).substr(0, 20),
            "MESSAGE\n\x03\0\0\0\0\0\0\0a\nb\n"s.substr(0, 20));
}

// A journal whose answers the tests set through its public fields. Send records an entry even when
// it reports a problem, so the record shows attempts and not only successes.
class FakeJournal final : public os::SystemJournal {
 public:
  bool StandardStreamsGoThere() const override { return streams; }
  bool SocketExists() const override { return socket; }
  std::string_view Absence() const override { return "no journal here"; }
  std::optional<std::string> Send(std::string_view entry) override {
    // Only the entry's first line is kept, which is its MESSAGE field when the message has no line
    // end.
    journal->push_back("journal " + std::string(entry.substr(0, entry.find('\n'))));
    return problem;
  }
  // Not owned, and must be set before the first Send, which dereferences it. Sharing it with the
  // fake log puts both kinds of line in one sequence, so their order can be checked.
  test::Journal* journal = nullptr;
  bool streams = false;
  bool socket = true;
  // Stays in force for every Send until it is reset; nullopt means that the entry was taken.
  std::optional<std::string> problem;
};

TEST(JournalLogTest, TheFileFirstAndAJournalThatFailsIsSaidOnce) {
  test::Journal journal;
  test::FakeLog file(&journal);
  FakeJournal system;
  system.journal = &journal;
  test::FakeConsole console;
  const WatchSettings settings = Settings();
  JournalLog log(file, system, settings, console);
  log.WriteLogLine("Starting...");
  EXPECT_EQ(journal, (test::Journal{"log Starting...", "journal MESSAGE=Starting..."}));
  system.problem = "Resource temporarily unavailable";
  log.WriteLogLine("a");
  log.WriteLogLine("b");
  // The whole console text is compared after two failures, so a second message for "b" would fail
  // here.
  EXPECT_EQ(console.written,
            "lapsewarden: the journal takes no entry (Resource temporarily unavailable); the log "
            "file goes on, and the journal is tried again for every line\n");
  // A journal that drops an entry now and then is said once, not after each entry it took.
  const std::string once = console.written;
  system.problem.reset();
  log.WriteLogLine("c");
  system.problem = "gone";
  log.WriteLogLine("d");
  EXPECT_EQ(console.written, once);
  // Once it has taken kJournalSteadyEntries in a row, a failure is news again.
  system.problem.reset();
  // One entry short of the steady run, so the failure at "f" stays unsaid. That failure also
  // starts the count again, which is why the full number is written afterwards.
  for (int i = 0; i < kJournalSteadyEntries - 1; ++i) log.WriteLogLine("e");
  system.problem = "gone";
  log.WriteLogLine("f");
  EXPECT_EQ(console.written, once);
  system.problem.reset();
  for (int i = 0; i < kJournalSteadyEntries; ++i) log.WriteLogLine("g");
  system.problem = "gone";
  log.WriteLogLine("h");
  // The first message gave another reason, so "(gone)" can only come from a new one.
  EXPECT_NE(console.written.find("(gone)"), std::string::npos);
}

TEST(UseJournalTest, TheKeyOrTheServiceManagersWord) {
  FakeJournal system;
  WatchSettings settings;
  constexpr std::int32_t kAsSaid = kJournalAsServiceManagerSays;
  // The streams matter only when the key leaves the choice to the service manager. kJournalNever
  // wins over a journal that is there, and kJournalAlways still needs the socket.
  const struct {
    std::int32_t key;
    bool streams;
    bool socket;
    bool used;
  } cases[] = {
      {kAsSaid, false, true, false},         {kAsSaid, true, true, true},
      {kJournalNever, true, true, false},    {kJournalAlways, false, true, true},
      {kJournalAlways, false, false, false},
  };
  for (const auto& c : cases) {
    settings.journal = c.key;
    system.streams = c.streams;
    system.socket = c.socket;
    EXPECT_EQ(UseJournal(settings, system), c.used) << c.key << c.streams << c.socket;
  }
}

}  // namespace
}  // namespace lw
