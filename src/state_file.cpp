#include "state_file.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <memory>

#include "printable_text.h"
#include "settings_keys.h"

namespace lw {

namespace {

std::optional<std::int64_t> ParseCount(const std::string& text) {
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < 0) {
    return std::nullopt;
  }
  return value;
}

std::optional<KeptOutage> ReadKept(os::SettingsFile& file) {
  const auto text = [&](const char* key) { return file.ReadText(kStateSection, key, kMissingKey); };
  KeptOutage kept;
  kept.host = text("host");
  const std::optional<std::int64_t> lastAnswer = ParseCount(text("lastAnswer"));
  const std::optional<std::int64_t> raised = ParseCount(text("alarmRaised"));
  const std::optional<std::int64_t> cycles = ParseCount(text("alarmCycles"));
  const std::optional<std::int64_t> starts = ParseCount(text("alarmProgramStarts"));
  const std::optional<std::int64_t> startedAt = ParseCount(text("alarmProgramStartedAt"));
  const std::string openText = text("outageOpen");
  const std::string heldText = text("recoveryHeld");
  const std::optional<std::int64_t> held =
      heldText == kMissingKey ? std::optional<std::int64_t>(0) : ParseCount(heldText);
  const std::string degradedText = text("linkDegraded");
  const std::optional<std::int64_t> degraded =
      degradedText == kMissingKey ? std::optional<std::int64_t>(0) : ParseCount(degradedText);
  const std::optional<std::int64_t> open = openText == kMissingKey ? raised : ParseCount(openText);
  if (kept.host == kMissingKey || !lastAnswer || !raised || *raised > 1 || !open || *open > 1 ||
      !cycles || *cycles > INT32_MAX || !starts || *starts > INT32_MAX || !startedAt || !degraded ||
      *degraded > 1 || !held || *held > 1) {
    return std::nullopt;
  }
  if (*held == 1) {
    const std::optional<std::int64_t> answered = ParseCount(text("lastAnsweredAt"));
    const std::string steadyText = text("steadySince");
    const std::optional<std::int64_t> steady = ParseCount(steadyText);
    if (!answered || *answered < *lastAnswer || *raised != 1 ||
        (steadyText != kMissingKey && (!steady || *steady > *answered))) {
      return std::nullopt;
    }
    kept.recoveryHeld = true;
    kept.lastAnsweredUnixMilliseconds = *answered;
    if (steadyText != kMissingKey) kept.steadySinceUnixMilliseconds = steady;
  }
  kept.linkDegraded = *degraded == 1;
  kept.lastAnswerUnixMilliseconds = *lastAnswer;
  kept.alarmRaised = *raised == 1;
  kept.outageOpen = *open == 1 || kept.alarmRaised;
  kept.alarmCycles = static_cast<std::int32_t>(*cycles);
  kept.programStarts = static_cast<std::int32_t>(*starts);
  kept.programStartUnixMilliseconds = *startedAt;
  return kept;
}

// The host as the INI reader will give it back: it takes off one pair of outer quotes, so a
// host that has them is written in one more.
std::string HostValue(const std::string& host) {
  const bool quoted = host.size() >= 2 && (host.front() == '"' || host.front() == '\'') &&
                      host.back() == host.front();
  return quoted ? "\"" + host + "\"" : host;
}

// The held recovery's keys, only while one is held.
std::string HeldText(const KeptOutage& kept) {
  if (!kept.recoveryHeld) return "";
  std::string text =
      "recoveryHeld=1\nlastAnsweredAt=" + std::to_string(kept.lastAnsweredUnixMilliseconds) + "\n";
  if (kept.steadySinceUnixMilliseconds) {
    text += "steadySince=" + std::to_string(*kept.steadySinceUnixMilliseconds) + "\n";
  }
  return text;
}

}  // namespace

std::string StateText(const KeptOutage& kept) {
  return "[state]\nhost=" + HostValue(kept.host) +
         "\nlastAnswer=" + std::to_string(kept.lastAnswerUnixMilliseconds) +
         "\noutageOpen=" + (kept.outageOpen ? "1" : "0") +
         "\nalarmRaised=" + (kept.alarmRaised ? "1" : "0") +
         "\nalarmCycles=" + std::to_string(kept.alarmCycles) +
         "\nalarmProgramStarts=" + std::to_string(kept.programStarts) +
         "\nalarmProgramStartedAt=" + std::to_string(kept.programStartUnixMilliseconds) + "\n" +
         (kept.linkDegraded ? "linkDegraded=1\n" : "") + HeldText(kept);
}

std::optional<WatchState> RestoreOutage(os::SettingsReader& reader, const std::string& path,
                                        const std::string& host, os::Clock& clock,
                                        os::Console& console) {
  const auto ignore = [&](const std::string& why) -> std::optional<WatchState> {
    console.WriteError("lapsewarden: the state file " + path + " " + why +
                       ", so it is ignored and the watch starts afresh\n");
    return std::nullopt;
  };
  // Judged as it is read: another user's file tells nothing of this watch's outage, and a huge
  // one would cost the start its memory.
  const std::unique_ptr<os::SettingsFile> file = reader.OpenWritten(path, kMaxStateFileBytes);
  if (const std::optional<std::string> distrust = file->Distrust()) return ignore(*distrust);
  if (const std::optional<std::string> problem = file->ReadProblem()) {
    return ignore("cannot be read (" + *problem + ")");
  }
  if (!file->Found()) return std::nullopt;  // the first start: nothing kept yet
  const std::optional<KeptOutage> kept = ReadKept(*file);
  if (!kept) return ignore("is malformed");
  if (kept->host != host) return ignore("is about another host, " + PrintableText(kept->host));
  const std::int64_t now = clock.UnixTimeMilliseconds();
  if (kept->lastAnswerUnixMilliseconds > now || kept->programStartUnixMilliseconds > now ||
      kept->lastAnsweredUnixMilliseconds > now) {
    return ignore("lies in the future");
  }
  WatchState state = FreshWatchState(clock.TickCount());
  state.link.degraded = kept->linkDegraded;
  if (!kept->outageOpen) {  // no outage to carry over
    if (state.link.degraded) return state;
    return std::nullopt;
  }

  // Both times lie before the start of the timeline, as far back as they were: a month-long
  // stop is a month of silence.
  state.outage.open = true;
  state.outage.lastAnswer = kept->lastAnswerUnixMilliseconds - now;
  state.outage.alarmCount = kept->alarmRaised ? std::max(kept->alarmCycles, std::int32_t{1}) : 0;
  state.outage.programStarts = kept->programStarts;
  if (state.outage.ProgramStarted())
    state.outage.programStart = kept->programStartUnixMilliseconds - now;
  if (kept->recoveryHeld) {
    // The hold goes on where it stood: the host answering since its steady run began, or
    // silent again since its last answer; the outage's alarms all the hold's.
    state.outage.held =
        HeldRecovery{state.outage.lastAnswer, state.outage.alarmCount, std::nullopt};
    if (kept->steadySinceUnixMilliseconds) {
      state.outage.held->steadySince = *kept->steadySinceUnixMilliseconds - now;
    }
    state.outage.lastAnswer = kept->lastAnsweredUnixMilliseconds - now;
    state.outage.open = !kept->steadySinceUnixMilliseconds;
    state.outage.alarmCount = 0;
  }
  return state;
}

StateWriter::StateWriter(const WatchSettings& settings, os::Clock& clock, os::FileReplacer& files,
                         os::Console& console)
    : ReplacedFileWriter(files, console, "the state file", settings.stateFile, kMaxStateFileBytes,
                         true),
      settings_(settings),
      clock_(clock) {}

namespace {

// What the file says of the outage's course, times left out.
KeptOutage CourseOf(const WatchSettings& settings, const WatchState& state) {
  KeptOutage course;
  course.host = settings.host;
  // A held recovery is kept as the open outage with alarms it is for the programs: a restart
  // waits for a steady link again before the recovery program.
  const WatchPhase phase = state.Phase();
  const bool open = phase != WatchPhase::kAnswering;
  course.outageOpen = open;
  course.alarmRaised = phase == WatchPhase::kAlarmed || phase == WatchPhase::kRecoveryHeld;
  course.alarmCycles =
      open ? std::max(state.outage.ProgramAlarmCount(), state.outage.held ? 1 : 0) : 0;
  course.programStarts = open ? state.outage.programStarts : 0;
  course.linkDegraded = state.link.degraded;
  course.recoveryHeld = state.outage.held.has_value();
  if (state.outage.held) {
    // Each answer within the hold is kept, so that a restart measures the next silence from it;
    // on the timeline here, as Unix time in the text.
    course.lastAnsweredUnixMilliseconds = state.outage.lastAnswer;
    if (state.outage.held->steadySince)
      course.steadySinceUnixMilliseconds = *state.outage.held->steadySince;
  }
  return course;
}

}  // namespace

std::optional<std::string> StateWriter::TextAfterProbe(const WatchState& state,
                                                       std::int32_t /*silentMilliseconds*/) {
  return TextAfterCycle(state, false);
}

std::optional<std::string> StateWriter::TextAfterCycle(const WatchState& state, bool failing) {
  const KeptOutage course = CourseOf(settings_, state);
  if (!failing && given_ == course) return std::nullopt;
  given_ = course;
  return Text(state, course);
}

void StateWriter::Begin(const WatchState& state) {
  given_ = CourseOf(settings_, state);
  Write(Text(state, *given_));
}

std::string StateWriter::Text(const WatchState& state, const KeptOutage& course) const {
  const std::uint32_t tick = clock_.TickCount();
  const std::int64_t now = clock_.UnixTimeMilliseconds();
  const std::int64_t onTimeline = state.timeline.At(tick);
  KeptOutage kept = course;
  const auto unixTime = [&](std::int64_t onTheTimeline) {
    return now - (onTimeline - onTheTimeline);
  };
  kept.lastAnswerUnixMilliseconds = unixTime(state.outage.ProgramLastAnswer());
  if (kept.programStarts > 0)
    kept.programStartUnixMilliseconds = unixTime(state.outage.programStart);
  if (kept.recoveryHeld) {
    kept.lastAnsweredUnixMilliseconds = unixTime(state.outage.lastAnswer);
    if (state.outage.held->steadySince) {
      kept.steadySinceUnixMilliseconds = unixTime(*state.outage.held->steadySince);
    }
  }
  return StateText(kept);
}

}  // namespace lw
