#include "metrics_file.h"

#include <optional>
#include <utility>

namespace lw {

namespace {

constexpr char kVersion[] = LAPSEWARDEN_VERSION;

// One metric: its help and type lines, then its samples, each labelled with the host and the
// watch first. Everything is appended to one text, which a cycle builds in a few microseconds.
class MetricsBuilder {
 public:
  MetricsBuilder(std::string_view host, std::string_view watch) : watch_(EscapeLabelValue(watch)) {
    LabelHost(host);
    text_.reserve(2048);
  }
  // The host the samples from now on are labelled with.
  void LabelHost(std::string_view host) {
    host_.assign("host=\"").append(EscapeLabelValue(host)).append("\",watch=\"");
    host_.append(watch_).append("\"");
  }
  void Metric(std::string_view name, std::string_view type, std::string_view help) {
    name_ = name;
    text_.append("# HELP ").append(name).append(" ").append(help).append("\n");
    text_.append("# TYPE ").append(name).append(" ").append(type).append("\n");
  }
  void Sample(std::string_view value, std::string_view moreLabels = {}) {
    SampleOf("", value, moreLabels);
  }
  // A sample of the metric's name with a suffix, as a histogram's "_bucket", "_sum", "_count".
  void SampleOf(std::string_view suffix, std::string_view value, std::string_view moreLabels = {}) {
    text_.append(name_).append(suffix).append("{").append(host_);
    if (!moreLabels.empty()) text_.append(",").append(moreLabels);
    text_.append("} ").append(value).append("\n");
  }
  void Sample(std::uint64_t value, std::string_view moreLabels = {}) {
    Sample(std::to_string(value), moreLabels);
  }
  std::string Take() { return std::move(text_); }

 private:
  std::string watch_;
  std::string host_;
  std::string_view name_;
  std::string text_;
};

// The histogram's cumulative buckets, by their bounds in seconds, then its sum and count.
void RoundTripSamples(MetricsBuilder& text, const RoundTrips& roundTrips) {
  std::uint64_t cumulative = 0;
  std::string bound;
  for (std::size_t i = 0; i < RoundTrips::kBounds.size(); ++i) {
    cumulative += roundTrips.atMost[i];
    std::string seconds = MicrosecondsAsSeconds(RoundTrips::kBounds[i]);
    // "0.000100" as "0.0001", "1.000000" as "1": the bounds as they are written.
    while (seconds.back() == '0') seconds.pop_back();
    if (seconds.back() == '.') seconds.pop_back();
    bound.assign("le=\"").append(seconds).append("\"");
    text.SampleOf("_bucket", std::to_string(cumulative), bound);
  }
  text.SampleOf("_bucket", std::to_string(roundTrips.count), "le=\"+Inf\"");
  text.SampleOf("_sum", MicrosecondsAsSeconds(roundTrips.sumMicroseconds));
  text.SampleOf("_count", std::to_string(roundTrips.count));
}

// A metric of each target's own: sampled for the watch's host alone, or for every target in the
// settings' order, each under its own host label; sample(i) writes target i's samples, i 0 for
// the host alone.
template <typename Samples>
void PerTarget(MetricsBuilder& text, const WatchSettings& settings, const WatchState& state,
               const Samples& sample) {
  if (state.targets.empty()) {
    sample(std::size_t{0});
    return;
  }
  const std::vector<std::string> hosts = settings.Targets();
  for (std::size_t i = 0; i < state.targets.size(); ++i) {
    text.LabelHost(i < hosts.size() ? hosts[i] : state.targets[i].host);
    sample(i);
  }
  text.LabelHost(settings.host);
}

void ProgramSamples(MetricsBuilder& text, std::string_view key, const ProgramStarts& starts) {
  std::string labels("program=\"");
  labels.append(key).append("\",result=");
  const std::size_t result = labels.size();
  text.Sample(starts.started, labels.append("\"started\""));
  labels.resize(result);
  text.Sample(starts.failed, labels.append("\"failed\""));
}

}  // namespace

namespace {

// The length of the well-formed UTF-8 character at the start of text (no overlong form, no
// surrogate, nothing above U+10FFFF); 0 when there is none, and then in *bad the length of the
// ill-formed part that one U+FFFD stands for (the longest start of a character, at least 1).
std::size_t Utf8Length(std::string_view text, std::size_t* bad) {
  const auto lead = static_cast<unsigned char>(text[0]);
  *bad = 1;
  if (lead < 0x80) return 1;
  std::size_t continuations;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuations = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuations = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuations = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i <= continuations; ++i) {
    if (i >= text.size()) return 0;
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) return 0;
    *bad = i + 1;
  }
  return continuations + 1;
}

}  // namespace

std::string EscapeLabelValue(std::string_view value) {
  std::string escaped;
  escaped.reserve(value.size());
  for (std::size_t at = 0; at < value.size();) {
    const char c = value[at];
    std::size_t bad = 1;
    const std::size_t length = Utf8Length(value.substr(at), &bad);
    if (length == 0) {
      // The format is UTF-8: a host text in another encoding must not spoil the whole file.
      escaped += "\xEF\xBF\xBD";
      at += bad;
      continue;
    }
    if (length > 1) {
      escaped.append(value.substr(at, length));
      at += length;
      continue;
    }
    ++at;
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '"') {
      escaped += "\\\"";
    } else if (c == '\n') {
      escaped += "\\n";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string MillisecondsAsSeconds(std::int64_t milliseconds) {
  const bool negative = milliseconds < 0;
  // Through the unsigned type, so that the most negative value has a magnitude too.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(milliseconds)
                                           : static_cast<std::uint64_t>(milliseconds);
  const std::string fraction = std::to_string(magnitude % 1000);
  std::string text(negative ? "-" : "");
  text.append(std::to_string(magnitude / 1000)).append(".");
  text.append(3 - fraction.size(), '0').append(fraction);
  return text;
}

std::string MicrosecondsAsSeconds(std::uint64_t microseconds) {
  const std::string fraction = std::to_string(microseconds % 1000000);
  std::string text = std::to_string(microseconds / 1000000);
  text.append(".").append(6 - fraction.size(), '0').append(fraction);
  return text;
}

namespace {

// What one cycle's metrics are taken from.
struct MetricInputs {
  const WatchSettings& settings;
  const WatchState& state;
  std::int64_t sinceAnswerMilliseconds;
  std::int64_t startUnixMilliseconds;
  std::int64_t lastAnswerUnixMilliseconds;
  std::int64_t silentSinceStartMilliseconds;
  bool targets;  // with several targets each has its own probes; the rest is the watch's
  std::optional<LinkFigures> link;  // while the link is judged: the window's figures so far
};

// One metric: its name, type and help, when it is written, and its samples.
struct Metric {
  std::string_view name;
  std::string_view type;
  std::string_view help;
  bool (*shown)(const MetricInputs&);
  void (*samples)(MetricsBuilder&, const MetricInputs&);
};

bool Always(const MetricInputs&) {
  return true;
}
bool JudgingLink(const MetricInputs& in) {
  return in.link.has_value();
}

// The metrics in the order of the file.
constexpr Metric kMetrics[] = {
    {"lapsewarden_probe_answered", "gauge",
     "Whether the last echo request to the host was answered (1) or not (0).", Always,
     [](MetricsBuilder& text, const MetricInputs& in) {
       PerTarget(text, in.settings, in.state, [&](std::size_t i) {
         const bool answered =
             in.targets ? in.state.targets[i].lastAnswered : in.state.counts.lastProbeAnswered;
         text.Sample(answered ? 1 : 0);
       });
     }},
    {"lapsewarden_alarm_raised", "gauge",
     "Whether the watchdog has raised the alarm for the current outage (1), the host silent "
     "longer than the alert interval, or not (0).",
     Always,
     [](MetricsBuilder& text, const MetricInputs& in) {
       text.Sample(in.state.Phase() == WatchPhase::kAlarmed ? 1 : 0);
     }},
    {"lapsewarden_recovery_held", "gauge",
     "Whether the host answers again after an outage with alarms but the recovery waits for "
     "recoveryHoldDown of steady answers (1), the outage still open for the programs, or not "
     "(0).",
     [](const MetricInputs& in) { return in.settings.recoveryHoldDown > 0; },
     [](MetricsBuilder& text, const MetricInputs& in) {
       text.Sample(in.state.Phase() == WatchPhase::kRecoveryHeld ? 1 : 0);
     }},
    {"lapsewarden_since_answer_seconds", "gauge",
     "Seconds since the host last answered, or since the start before its first answer.", Always,
     [](MetricsBuilder& text, const MetricInputs& in) {
       text.Sample(MillisecondsAsSeconds(in.sinceAnswerMilliseconds));
     }},
    {"lapsewarden_probes_total", "counter",
     "Echo requests sent to the host, by whether they were answered.", Always,
     [](MetricsBuilder& text, const MetricInputs& in) {
       PerTarget(text, in.settings, in.state, [&](std::size_t i) {
         text.Sample(in.targets ? in.state.targets[i].answered : in.state.counts.probesAnswered,
                     "result=\"answered\"");
         text.Sample(in.targets ? in.state.targets[i].unanswered : in.state.counts.probesUnanswered,
                     "result=\"unanswered\"");
       });
     }},
    {"lapsewarden_silent_seconds_total", "counter",
     "Seconds the host spent in outages since the start, from the last answer before each to "
     "the next, the one going on counted so far: its rate is the share of time the host was "
     "silent.",
     Always,
     [](MetricsBuilder& text, const MetricInputs& in) {
       text.Sample(MillisecondsAsSeconds(in.silentSinceStartMilliseconds));
     }},
    {"lapsewarden_alarm_cycles_total", "counter",
     "Cycles that raised the alarm because the host was silent too long.", Always,
     [](MetricsBuilder& text, const MetricInputs& in) {
       text.Sample(in.state.counts.alarmCycles);
     }},
    {"lapsewarden_program_starts_total", "counter",
     "Starts of the alarm (runProgram), recovery (recoveryProgram) and degraded "
     "(degradedProgram) programs, by whether the program could be started.",
     Always,
     [](MetricsBuilder& text, const MetricInputs& in) {
       ProgramSamples(text, "runProgram", in.state.counts.alarmProgramStarts);
       ProgramSamples(text, "recoveryProgram", in.state.counts.recoveryProgramStarts);
       if (in.link) ProgramSamples(text, "degradedProgram", in.state.counts.degradedProgramStarts);
     }},
    {"lapsewarden_alert_interval_seconds", "gauge",
     "The alert interval: the alarm is raised once the host is silent longer.", Always,
     [](MetricsBuilder& text, const MetricInputs& in) {
       text.Sample(MillisecondsAsSeconds(in.settings.alertInterval));
     }},
    {"lapsewarden_last_answer_timestamp_seconds", "gauge",
     "When the host last answered, as Unix time, or the start before its first answer.", Always,
     [](MetricsBuilder& text, const MetricInputs& in) {
       text.Sample(MillisecondsAsSeconds(in.lastAnswerUnixMilliseconds));
     }},
    {"lapsewarden_last_rtt_seconds", "gauge", "The round trip of the last answered echo request.",
     [](const MetricInputs& in) { return in.state.counts.lastRoundTripMicroseconds.has_value(); },
     [](MetricsBuilder& text, const MetricInputs& in) {
       text.Sample(MicrosecondsAsSeconds(*in.state.counts.lastRoundTripMicroseconds));
     }},
    {"lapsewarden_probe_rtt_seconds", "histogram", "Round trips of the answered echo requests.",
     Always,
     [](MetricsBuilder& text, const MetricInputs& in) {
       PerTarget(text, in.settings, in.state, [&](std::size_t i) {
         RoundTripSamples(text,
                          in.targets ? in.state.targets[i].roundTrips : in.state.counts.roundTrips);
       });
     }},
    // The link's verdict and the figures it is taken from, over the probes the window holds so
    // far.
    {"lapsewarden_window_probes", "gauge",
     "How many of the most recent probes the loss and latency are taken over now; the link is "
     "judged once this reaches lossWindow.",
     JudgingLink,
     [](MetricsBuilder& text, const MetricInputs& in) {
       text.Sample(in.state.link.window.Count());
     }},
    {"lapsewarden_window_loss_ratio", "gauge",
     "The share of those probes that went unanswered, to a thousandth.", JudgingLink,
     [](MetricsBuilder& text, const MetricInputs& in) {
       const ProbeWindow& window = in.state.link.window;
       const std::uint64_t count = std::max<std::uint64_t>(window.Count(), 1);
       text.Sample(
           MillisecondsAsSeconds(static_cast<std::int64_t>(window.Unanswered() * 1000 / count)));
     }},
    {"lapsewarden_window_rtt_seconds", "gauge",
     "The average round trip of those probes that were answered.",
     [](const MetricInputs& in) { return in.link && in.link->roundTripMicroseconds.has_value(); },
     [](MetricsBuilder& text, const MetricInputs& in) {
       text.Sample(MicrosecondsAsSeconds(*in.link->roundTripMicroseconds));
     }},
    {"lapsewarden_link_degraded", "gauge",
     "Whether the watchdog judges the link degraded (1) by lossAlarmPercent or latencyAlarm over "
     "the last lossWindow probes, or not (0).",
     JudgingLink,
     [](MetricsBuilder& text, const MetricInputs& in) {
       text.Sample(in.state.link.degraded ? 1 : 0);
     }},
    {"lapsewarden_start_time_seconds", "gauge", "When the watchdog started, as Unix time.", Always,
     [](MetricsBuilder& text, const MetricInputs& in) {
       text.Sample(MillisecondsAsSeconds(in.startUnixMilliseconds));
     }},
    {"lapsewarden_build_info", "gauge", "The watchdog's version, as a label.", Always,
     [](MetricsBuilder& text, const MetricInputs&) {
       std::string version("version=\"");
       version.append(EscapeLabelValue(kVersion)).append("\"");
       text.Sample("1", version);
     }},
};

}  // namespace

std::string MetricsText(const WatchSettings& settings, const WatchState& state,
                        std::int64_t sinceAnswerMilliseconds, std::int64_t startUnixMilliseconds,
                        std::int64_t lastAnswerUnixMilliseconds,
                        std::int64_t silentSinceStartMilliseconds) {
  const MetricInputs in{settings,
                        state,
                        sinceAnswerMilliseconds,
                        startUnixMilliseconds,
                        lastAnswerUnixMilliseconds,
                        silentSinceStartMilliseconds,
                        !state.targets.empty(),
                        settings.JudgesLink()
                            ? std::optional<LinkFigures>(JudgeWindow(settings, state.link.window))
                            : std::nullopt};
  MetricsBuilder text(settings.host, settings.watch);
  for (const Metric& metric : kMetrics) {
    if (!metric.shown(in)) continue;
    text.Metric(metric.name, metric.type, metric.help);
    metric.samples(text, in);
  }
  return text.Take();
}

MetricsWriter::MetricsWriter(WatchSettings settings, os::Clock& clock, os::FileReplacer& files,
                             os::Console& console,
                             std::optional<std::int64_t> startUnixMilliseconds)
    : ReplacedFileWriter(files, console, "the metrics file", settings.metricsFile, 0),
      settings_(std::move(settings)),
      clock_(clock),
      startUnixMilliseconds_(startUnixMilliseconds.value_or(clock.UnixTimeMilliseconds())) {}

std::optional<std::string> MetricsWriter::TextAfterProbe(const WatchState& state,
                                                         std::int32_t silentMilliseconds) {
  probeWritten_ = true;
  return Text(state, silentMilliseconds);
}

std::optional<std::string> MetricsWriter::TextAfterCycle(const WatchState& state,
                                                         bool /*failing*/) {
  // After the pause only what it changed: the silence of an outage and its alarm; an answered
  // probe's figures stand as written before the pause. A cycle an error cut short before its
  // probe was written is written now.
  const bool due = !probeWritten_ || state.outage.open;
  probeWritten_ = false;
  if (!due) return std::nullopt;
  return Text(state, state.SilentAt(clock_.TickCount()));
}

std::string MetricsWriter::Text(const WatchState& state, std::int64_t sinceAnswer) const {
  // From the timeline, not the silence as the lines show it: that stops at 24.8 days.
  const std::int64_t lastAnswer =
      clock_.UnixTimeMilliseconds() - std::max(state.SilentAt(clock_.TickCount()), sinceAnswer);
  return MetricsText(settings_, state, sinceAnswer, startUnixMilliseconds_, lastAnswer,
                     state.SilenceSinceStart(clock_.TickCount()));
}

}  // namespace lw
