// The metrics file: its text, the loop's counts behind it, and a file that cannot be written.
#include "src/metrics_file.h"

#include <gtest/gtest.h>

#include <map>

#if __has_include(<iconv.h>)
#include <iconv.h>
#endif

#include "fakes.h"
#include "watch_loop_fixture.h"

namespace lw {
namespace {

// Keeps every text it is handed; fails while a problem is set.
class FakeFileReplacer final : public os::FileReplacer {
 public:
  std::optional<std::string> ReplaceContents(const std::string& path,
                                             std::string_view contents) override {
    paths.push_back(path);
    if (problem) return problem;
    texts.emplace_back(contents);
    return std::nullopt;
  }
  bool SameFile(const std::string& a, const std::string& b) override { return a == b; }
  std::vector<std::string> paths;
  std::vector<std::string> texts;
  std::optional<std::string> problem;
};

TEST(MetricsTextTest, EscapesLabelValuesAndWritesSecondsWithMilliseconds) {
  const struct {
    std::string_view in;
    std::string_view out;
  } labels[] = {{"192.0.2.1", "192.0.2.1"},
                {"a\"b", "a\\\"b"},
                {"c:\\x\\", "c:\\\\x\\\\"},
                {"two\nlines", "two\\nlines"},
                {"\xe6\x97\xa5\t", "\xe6\x97\xa5\t"},
                // what is not UTF-8 becomes U+FFFD, one for each ill-formed part
                {"caf\xe9", "caf\xef\xbf\xbd"},
                {"\xc3\xa9\xf0\x9f\x98\x80", "\xc3\xa9\xf0\x9f\x98\x80"},
                {"\xe6\x97", "\xef\xbf\xbd"},              // cut short
                {"\xe6\x97\"", "\xef\xbf\xbd\\\""},        // cut short, then a quote
                {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},  // overlong
                {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // a surrogate
                {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
                {"\xff", "\xef\xbf\xbd"}};
  for (const auto& c : labels) EXPECT_EQ(EscapeLabelValue(c.in), c.out) << c.in;

  const struct {
    std::int64_t in;
    std::string_view out;
  } seconds[] = {{0, "0.000"},
                 {7, "0.007"},
                 {1500, "1.500"},
                 {-250, "-0.250"},
                 {1719997509250, "1719997509.250"},
                 {INT64_MIN, "-9223372036854775.808"}};
  for (const auto& c : seconds) EXPECT_EQ(MillisecondsAsSeconds(c.in), c.out) << c.in;
}

#if __has_include(<iconv.h>)
// Whatever the host's bytes, the label is well-formed UTF-8 (as the C library's converter
// judges it) without a line end or an unescaped quote.
TEST(MetricsTextTest, AnyHostBytesGiveAWellFormedLabel) {
  const iconv_t check = iconv_open("UTF-8", "UTF-8");
  ASSERT_NE(check, reinterpret_cast<iconv_t>(-1));
  std::uint32_t seed = 12345;
  for (int round = 0; round < 20000; ++round) {
    std::string host(1 + round % 9, '\0');
    for (char& c : host) {
      seed = seed * 1103515245 + 12345;
      c = static_cast<char>(seed >> 16);
    }
    std::string label = EscapeLabelValue(host);
    EXPECT_EQ(label.find('\n'), std::string::npos);
    char* in = label.data();
    std::size_t inLeft = label.size();
    std::string out(label.size() * 2 + 4, '\0');
    char* to = out.data();
    std::size_t outLeft = out.size();
    iconv(check, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(iconv(check, &in, &inLeft, &to, &outLeft), static_cast<std::size_t>(-1))
        << "not UTF-8 for host bytes of round " << round;
    for (std::size_t i = 0; i < label.size(); ++i) {
      if (label[i] == '\\') {
        ++i;  // an escape and what it escapes
      } else {
        EXPECT_NE(label[i], '"') << round;
      }
    }
  }
  iconv_close(check);
}
#endif

// A round trip exactly on a bound is within it, as the format's "le" says (every sample from
// Windows, in whole milliseconds, lies on one); a microsecond more is in the next bucket.
TEST(RoundTripsTest, ARoundTripOnABoundIsWithinIt) {
  for (std::size_t i = 0; i < RoundTrips::kBounds.size(); ++i) {
    RoundTrips on;
    on.Add(RoundTrips::kBounds[i]);
    EXPECT_EQ(on.atMost[i], 1u) << RoundTrips::kBounds[i];
    RoundTrips beyond;
    beyond.Add(RoundTrips::kBounds[i] + 1);
    EXPECT_EQ(beyond.atMost[i], 0u) << RoundTrips::kBounds[i] + 1;
    if (i + 1 < RoundTrips::kBounds.size()) {
      EXPECT_EQ(beyond.atMost[i + 1], 1u);
    }
  }
}

TEST(MetricsTextTest, HoldsEveryMetricWithHelpTypeAndTheHostAndWatchLabels) {
  WatchSettings settings;
  settings.host = "gw \"east\"";
  settings.watch = "east\\1";
  WatchState state;
  state.counts.lastProbeAnswered = true;
  state.counts.probesAnswered = 12;
  state.counts.probesUnanswered = 3;
  state.counts.alarmCycles = 2;
  state.counts.alarmProgramStarts = {2, 1};
  state.counts.recoveryProgramStarts = {1, 0};
  state.counts.roundTrips.Add(80);       // within 0.1 ms
  state.counts.roundTrips.Add(300);      // within 0.5 ms
  state.counts.roundTrips.Add(2000000);  // beyond every bound but +Inf
  state.counts.lastRoundTripMicroseconds = 300;
  const std::string host = "host=\"gw \\\"east\\\"\",watch=\"east\\\\1\"";
  std::string buckets;
  const char* bounds[] = {"0.00001", "0.000025", "0.00005", "0.0001", "0.00025", "0.0005",
                          "0.001",   "0.0025",   "0.005",   "0.01",   "0.025",   "0.05",
                          "0.1",     "0.25",     "0.5",     "1",      "+Inf"};
  const int cumulative[] = {0, 0, 0, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3};
  for (int i = 0; i < 17; ++i) {
    buckets += "lapsewarden_probe_rtt_seconds_bucket{" + host + ",le=\"" + bounds[i] + "\"} " +
               std::to_string(cumulative[i]) + "\n";
  }
  EXPECT_EQ(
      MetricsText(settings, state, 2400, 1719997509250, 1719999909250),
      "# HELP lapsewarden_probe_answered Whether the last echo request to the host was answered "
      "(1) or not (0).\n"
      "# TYPE lapsewarden_probe_answered gauge\n"
      "lapsewarden_probe_answered{" +
          host +
          "} 1\n"
          "# HELP lapsewarden_alarm_raised Whether the watchdog has raised the alarm for the "
          "current "
          "outage (1), the host silent longer than the alert interval, or not (0).\n"
          "# TYPE lapsewarden_alarm_raised gauge\n"
          "lapsewarden_alarm_raised{" +
          host +
          "} 0\n"
          "# HELP lapsewarden_since_answer_seconds Seconds since the host last answered, or since "
          "the start before its first answer.\n"
          "# TYPE lapsewarden_since_answer_seconds gauge\n"
          "lapsewarden_since_answer_seconds{" +
          host +
          "} 2.400\n"
          "# HELP lapsewarden_probes_total Echo requests sent to the host, by whether they were "
          "answered.\n"
          "# TYPE lapsewarden_probes_total counter\n"
          "lapsewarden_probes_total{" +
          host +
          ",result=\"answered\"} 12\n"
          "lapsewarden_probes_total{" +
          host +
          ",result=\"unanswered\"} 3\n"
          "# HELP lapsewarden_silent_seconds_total Seconds the host spent in outages since the "
          "start, "
          "from the last answer before each to the next, the one going on counted so far: its rate "
          "is the share of time the host was silent.\n"
          "# TYPE lapsewarden_silent_seconds_total counter\n"
          "lapsewarden_silent_seconds_total{" +
          host +
          "} 0.000\n"
          "# HELP lapsewarden_alarm_cycles_total Cycles that raised the alarm because the host was "
          "silent too long.\n"
          "# TYPE lapsewarden_alarm_cycles_total counter\n"
          "lapsewarden_alarm_cycles_total{" +
          host +
          "} 2\n"
          "# HELP lapsewarden_program_starts_total Starts of the alarm (runProgram), recovery "
          "(recoveryProgram) and degraded (degradedProgram) programs, by whether the program "
          "could be started.\n"
          "# TYPE lapsewarden_program_starts_total counter\n"
          "lapsewarden_program_starts_total{" +
          host +
          ",program=\"runProgram\",result=\"started\"} 2\n"
          "lapsewarden_program_starts_total{" +
          host +
          ",program=\"runProgram\",result=\"failed\"} 1\n"
          "lapsewarden_program_starts_total{" +
          host +
          ",program=\"recoveryProgram\",result=\"started\"} 1\n"
          "lapsewarden_program_starts_total{" +
          host +
          ",program=\"recoveryProgram\",result=\"failed\"} 0\n"
          "# HELP lapsewarden_alert_interval_seconds The alert interval: the alarm is raised once "
          "the host is silent longer.\n"
          "# TYPE lapsewarden_alert_interval_seconds gauge\n"
          "lapsewarden_alert_interval_seconds{" +
          host +
          "} 90.000\n"
          "# HELP lapsewarden_last_answer_timestamp_seconds When the host last answered, as Unix "
          "time, or the start before its first answer.\n"
          "# TYPE lapsewarden_last_answer_timestamp_seconds gauge\n"
          "lapsewarden_last_answer_timestamp_seconds{" +
          host +
          "} 1719999909.250\n"
          "# HELP lapsewarden_last_rtt_seconds The round trip of the last answered echo request.\n"
          "# TYPE lapsewarden_last_rtt_seconds gauge\n"
          "lapsewarden_last_rtt_seconds{" +
          host +
          "} 0.000300\n"
          "# HELP lapsewarden_probe_rtt_seconds Round trips of the answered echo requests.\n"
          "# TYPE lapsewarden_probe_rtt_seconds histogram\n" +
          buckets + "lapsewarden_probe_rtt_seconds_sum{" + host +
          "} 2.000380\n"
          "lapsewarden_probe_rtt_seconds_count{" +
          host +
          "} 3\n"
          "# HELP lapsewarden_start_time_seconds When the watchdog started, as Unix time.\n"
          "# TYPE lapsewarden_start_time_seconds gauge\n"
          "lapsewarden_start_time_seconds{" +
          host +
          "} 1719997509.250\n"
          "# HELP lapsewarden_build_info The watchdog's version, as a label.\n"
          "# TYPE lapsewarden_build_info gauge\n"
          "lapsewarden_build_info{" +
          host + ",version=\"" LAPSEWARDEN_VERSION "\"} 1\n");
}

// A run through an outage with alarms and the recovery, the file replaced after every cycle.
class MetricsRunTest : public test::WatchLoopFixture {
 protected:
  MetricsRunTest() {
    clock.tick = 0;
    settings.recoveryProgram = "recovered";
    settings.metricsFile = "/m/lapsewarden.prom";
  }
  std::vector<std::string> Run(std::deque<bool> answers, bool programsStart) {
    launcher.starts = programsStart;
    MetricsWriter writer(settings, clock, files, console);
    WatchLoopFixture::Run(std::move(answers), &writer);
    return files.texts;
  }
  // The sample lines of a text that start with the name and its labels.
  static std::vector<std::string> Samples(const std::string& text, std::string_view name) {
    std::vector<std::string> found;
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = text.find('\n', at);
      const std::string line = text.substr(at, end - at);
      if (line.starts_with(name)) found.push_back(line.substr(line.find('}') + 2));
      at = end + 1;
    }
    return found;
  }

  test::FakeConsole console;
  FakeFileReplacer files;
};

// node_exporter drops a file's series when its HELP text for a metric differs from another
// file's: two watches with different settings on one machine must say each metric alike.
TEST(MetricsTextTest, EachMetricsHelpIsTheSameWhateverTheSettings) {
  const auto helps = [](const WatchSettings& settings) {
    WatchState state = FreshWatchState(0);
    state.counts.lastRoundTripMicroseconds = 100;
    std::map<std::string, std::string> byName;
    const std::string text = MetricsText(settings, state, 0, 0, 0);
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      const std::string line = text.substr(at, end - at);
      if (line.starts_with("# HELP ")) {
        const std::size_t name = line.find(' ', 7);
        byName[line.substr(7, name - 7)] = line.substr(name + 1);
      }
      at = end + 1;
    }
    return byName;
  };
  WatchSettings plain;
  WatchSettings every;
  every.lossAlarmPercent = 30;
  every.latencyAlarm = 250;
  every.recoveryHoldDown = 180000;
  every.degradedProgram = "link";
  every.recoveryProgram = "back";
  every.host = "other";
  every.watch = "gateway";
  const std::map<std::string, std::string> few = helps(plain);
  const std::map<std::string, std::string> all = helps(every);
  EXPECT_GT(all.size(), few.size());
  for (const auto& [name, help] : few) {
    ASSERT_TRUE(all.count(name)) << name;
    EXPECT_EQ(all.at(name), help) << name;
  }
}

// An outage kept from long before (a stop of 30 days): the last answer is when it was, not the
// start less the 24.8 days at which the lines' silence stops.
TEST_F(MetricsRunTest, TheLastAnswerOfALongOutageIsWhenItWas) {
  constexpr std::int64_t kThirtyDays = 30LL * 24 * 3600 * 1000;
  WatchState kept = FreshWatchState(clock.tick);
  kept.outage.open = true;
  kept.outage.alarmCount = 1;
  kept.outage.lastAnswer = -kThirtyDays;
  launcher.starts = true;
  MetricsWriter writer(settings, clock, files, console);
  WatchLoopFixture::Run({false}, &writer, kept);
  ASSERT_FALSE(files.texts.empty());
  for (const std::string& text : files.texts) {
    const std::vector<std::string> stamp =
        Samples(text, "lapsewarden_last_answer_timestamp_seconds{");
    ASSERT_EQ(stamp.size(), 1u);
    const std::int64_t expected = clock.unixTime - kThirtyDays - clock.tick;
    // Written after the probe (tick 0) and after the pause; the fake wall clock stands still.
    EXPECT_TRUE(stamp[0] == MillisecondsAsSeconds(expected) ||
                stamp[0] == MillisecondsAsSeconds(clock.unixTime - kThirtyDays))
        << stamp[0];
  }
}

// The seconds since the answer are measured when the file is written: once the probe's outcome
// is known, and, in an outage, again after the pause and the beeps.
TEST_F(MetricsRunTest, TheSecondsSinceTheAnswerIncludeTheBeeps) {
  settings.beepLength = 3;
  const std::vector<std::string> texts = Run({false, false, false, false}, true);
  std::vector<std::string> since;
  for (const std::string& text : texts) {
    for (const std::string& value : Samples(text, "lapsewarden_since_answer_seconds{")) {
      since.push_back(value);
    }
  }
  EXPECT_EQ(since, (std::vector<std::string>{"0.000", "0.010", "0.010", "0.020", "0.020", "0.060",
                                             "0.060", "0.100"}));
}

// Only answered probes' round trips count, each once.
TEST_F(MetricsRunTest, TheRoundTripsOfAnsweredProbesFillTheHistogram) {
  roundTrips = {150, 999, 40000};
  const std::vector<std::string> texts = Run({true, false, true}, true);
  ASSERT_EQ(texts.size(), 4u);  // each probe; the silent cycle after its pause too
  EXPECT_EQ(Samples(texts.back(), "lapsewarden_probe_rtt_seconds_count{"),
            std::vector<std::string>{"2"});
  EXPECT_EQ(Samples(texts.back(), "lapsewarden_probe_rtt_seconds_sum{"),
            std::vector<std::string>{"0.040150"});
  EXPECT_EQ(Samples(texts.back(), "lapsewarden_last_rtt_seconds{"),
            std::vector<std::string>{"0.040000"});
  EXPECT_EQ(Samples(texts[1], "lapsewarden_last_rtt_seconds{"),
            std::vector<std::string>{"0.000150"});  // the unanswered probe's is not taken
  // The last answer as Unix time: now less the time since it, written before the pause (the
  // fake wall clock stands still).
  EXPECT_EQ(Samples(texts.back(), "lapsewarden_last_answer_timestamp_seconds{"),
            std::vector<std::string>{"1719997509.250"});
}

// Written as each probe's outcome is known, before its pause, and after the pause of a silent
// cycle: the figures a scrape sees are never older than the probe that decided them.
TEST_F(MetricsRunTest, CountsFollowAnsweredAndSilentCyclesAndProgramStarts) {
  clock.tick = 1000;
  const std::vector<std::string> texts = Run({true, false, false, true}, true);
  // The first probe; the second, and after its pause; the third, and after; the fourth.
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(files.paths, std::vector<std::string>(6, "/m/lapsewarden.prom"));
  const auto sample = [&](std::size_t write, std::string_view name) {
    return Samples(texts[write], name);
  };
  EXPECT_EQ(sample(0, "lapsewarden_probe_answered{"), std::vector<std::string>{"1"});
  EXPECT_EQ(sample(1, "lapsewarden_probe_answered{"), std::vector<std::string>{"0"});
  EXPECT_EQ(sample(5, "lapsewarden_probe_answered{"), std::vector<std::string>{"1"});
  // Answered at 1000, paused 20; silent cycles pause 10 each, alarmed from 30 ms on; answered
  // again at 1040, which the file says before that cycle's pause.
  EXPECT_EQ(sample(4, "lapsewarden_since_answer_seconds{"), std::vector<std::string>{"0.040"});
  EXPECT_EQ(sample(5, "lapsewarden_since_answer_seconds{"), std::vector<std::string>{"0.000"});
  EXPECT_EQ(sample(1, "lapsewarden_alarm_raised{"), std::vector<std::string>{"0"});
  EXPECT_EQ(sample(2, "lapsewarden_alarm_raised{"), std::vector<std::string>{"1"});
  EXPECT_EQ(sample(4, "lapsewarden_alarm_raised{"), std::vector<std::string>{"1"});
  EXPECT_EQ(sample(5, "lapsewarden_alarm_raised{"), std::vector<std::string>{"0"});
  // The time in the outage, from the answer at 1000 to the one at 1040, counted as it goes on
  // and kept once it has ended.
  EXPECT_EQ(sample(0, "lapsewarden_silent_seconds_total{"), std::vector<std::string>{"0.000"});
  EXPECT_EQ(sample(2, "lapsewarden_silent_seconds_total{"), std::vector<std::string>{"0.030"});
  EXPECT_EQ(sample(4, "lapsewarden_silent_seconds_total{"), std::vector<std::string>{"0.040"});
  EXPECT_EQ(sample(5, "lapsewarden_silent_seconds_total{"), std::vector<std::string>{"0.040"});
  EXPECT_EQ(sample(4, "lapsewarden_probes_total{"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(sample(5, "lapsewarden_probes_total{"), (std::vector<std::string>{"2", "2"}));
  EXPECT_EQ(sample(5, "lapsewarden_alarm_cycles_total{"), std::vector<std::string>{"2"});
  EXPECT_EQ(sample(5, "lapsewarden_program_starts_total{"),
            (std::vector<std::string>{"2", "0", "1", "0"}));
  EXPECT_EQ(sample(0, "lapsewarden_start_time_seconds{"),
            std::vector<std::string>{"1719997509.250"});
  EXPECT_TRUE(console.written.empty());
}

TEST_F(MetricsRunTest, FailedStartsAreCountedAsFailed) {
  const std::vector<std::string> texts = Run({false, false, false, false, true}, false);
  ASSERT_EQ(texts.size(), 9u);
  // Silent from the start: 10, 20, 30, 40 ms; alarms at 30 and 40.
  EXPECT_EQ(Samples(texts.back(), "lapsewarden_program_starts_total{"),
            (std::vector<std::string>{"0", "2", "0", "1"}));
}

TEST_F(MetricsRunTest, AFileThatCannotBeWrittenIsSaidOnceAndTriedEveryCycle) {
  files.problem = "/m/lapsewarden.prom.tmp: Permission denied";
  const std::size_t cycles = Run({true, false, true}, true).size();
  EXPECT_EQ(cycles, 0u);
  EXPECT_EQ(files.paths.size(), 4u);
  EXPECT_EQ(console.written,
            "lapsewarden: the metrics file /m/lapsewarden.prom cannot be written: "
            "/m/lapsewarden.prom.tmp: Permission denied; the watch goes on and tries again "
            "after every cycle\n");
  // The watch itself went on: every cycle logged its lines.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "log Ping gw successful"), 2);
}

TEST_F(MetricsRunTest, AFailureAfterAWriteThatSucceededIsSaidAgain) {
  MetricsWriter writer(settings, clock, files, console);
  WatchState state;
  files.problem = "full";
  writer.CycleDone(state);
  writer.CycleDone(state);
  files.problem.reset();
  writer.CycleDone(state);
  files.problem = "full";
  writer.CycleDone(state);
  EXPECT_EQ(std::count(console.written.begin(), console.written.end(), '\n'), 2);
  EXPECT_EQ(files.texts.size(), 1u);
}

}  // namespace
}  // namespace lw

namespace lw {
namespace {

// With several targets each one's probes are its own series, under its host label; the verdict's
// gauges are the watch's, once, under host's label, so that an alert fires once a watch.
TEST(MetricsTextTest, EachTargetHasItsOwnProbesAndTheWatchItsVerdictOnce) {
  WatchSettings settings;
  settings.host = "gw";
  settings.moreHosts = "b c";
  settings.watch = "uplink";
  WatchState state = FreshWatchState(0);
  state.counts.probesAnswered = 7;  // the group's cycles: no target's series
  state.targets = {{"gw", true, 5, 2, {}}, {"b", false, 1, 6, {}}, {"c", true, 4, 3, {}}};
  state.targets[2].roundTrips.Add(2000);
  state.counts.lastRoundTripMicroseconds = 2000;
  const std::string text = MetricsText(settings, state, 0, 0, 0);
  const auto has = [&](const std::string& sample) {
    return text.find("\n" + sample + "\n") != std::string::npos;
  };
  for (const std::string sample : {
           "lapsewarden_probe_answered{host=\"gw\",watch=\"uplink\"} 1",
           "lapsewarden_probe_answered{host=\"b\",watch=\"uplink\"} 0",
           "lapsewarden_probes_total{host=\"b\",watch=\"uplink\",result=\"unanswered\"} 6",
           "lapsewarden_probes_total{host=\"c\",watch=\"uplink\",result=\"answered\"} 4",
           "lapsewarden_probe_rtt_seconds_count{host=\"c\",watch=\"uplink\"} 1",
           "lapsewarden_probe_rtt_seconds_count{host=\"gw\",watch=\"uplink\"} 0",
           "lapsewarden_last_rtt_seconds{host=\"gw\",watch=\"uplink\"} 0.002000",
           "lapsewarden_alarm_raised{host=\"gw\",watch=\"uplink\"} 0",
       }) {
    EXPECT_TRUE(has(sample)) << sample << "\n" << text;
  }
  EXPECT_EQ(text.find("result=\"answered\"} 7"), std::string::npos);
  for (const char* watchOnly :
       {"lapsewarden_alarm_raised{host=\"b\"", "lapsewarden_since_answer_seconds{host=\"c\"",
        "lapsewarden_last_rtt_seconds{host=\"c\""}) {
    EXPECT_EQ(text.find(watchOnly), std::string::npos) << watchOnly;
  }
}

}  // namespace
}  // namespace lw
