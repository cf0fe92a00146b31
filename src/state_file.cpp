#include "state_file.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <memory>

namespace lw {

namespace {

// A default no file can give, so that a missing key is told apart: a value ends at its NUL.
constexpr char kMissing[] = "\x01";

std::optional<std::int64_t> ParseCount(const std::string& text) {
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < 0) {
    return std::nullopt;
  }
  return value;
}

// The tick that lay milliseconds before now; at most as far back as a tick difference reaches.
std::uint32_t TickBefore(std::uint32_t now, std::int64_t milliseconds) {
  const std::int64_t back = std::clamp<std::int64_t>(milliseconds, 0, INT32_MAX);
  return now - static_cast<std::uint32_t>(back);
}

std::optional<KeptOutage> ReadKept(os::SettingsFile& file) {
  const auto text = [&](const char* key) { return file.ReadText(kStateSection, key, kMissing); };
  KeptOutage kept;
  kept.host = text("host");
  const std::optional<std::int64_t> lastAnswer = ParseCount(text("lastAnswer"));
  const std::optional<std::int64_t> raised = ParseCount(text("alarmRaised"));
  const std::optional<std::int64_t> cycles = ParseCount(text("alarmCycles"));
  const std::optional<std::int64_t> starts = ParseCount(text("alarmProgramStarts"));
  const std::optional<std::int64_t> startedAt = ParseCount(text("alarmProgramStartedAt"));
  if (kept.host == kMissing || !lastAnswer || !raised || *raised > 1 || !cycles ||
      *cycles > INT32_MAX || !starts || *starts > INT32_MAX || !startedAt) {
    return std::nullopt;
  }
  kept.lastAnswerUnixMilliseconds = *lastAnswer;
  kept.alarmRaised = *raised == 1;
  kept.alarmCycles = static_cast<std::int32_t>(*cycles);
  kept.programStarts = static_cast<std::int32_t>(*starts);
  kept.programStartUnixMilliseconds = *startedAt;
  return kept;
}

}  // namespace

std::string StateText(const KeptOutage& kept) {
  return "[state]\nhost=" + kept.host +
         "\nlastAnswer=" + std::to_string(kept.lastAnswerUnixMilliseconds) +
         "\nalarmRaised=" + (kept.alarmRaised ? "1" : "0") +
         "\nalarmCycles=" + std::to_string(kept.alarmCycles) +
         "\nalarmProgramStarts=" + std::to_string(kept.programStarts) +
         "\nalarmProgramStartedAt=" + std::to_string(kept.programStartUnixMilliseconds) + "\n";
}

std::optional<WatchState> RestoreOutage(os::SettingsReader& reader, const std::string& path,
                                        const std::string& host, os::Clock& clock,
                                        os::Console& console) {
  const std::unique_ptr<os::SettingsFile> file = reader.Open(path);
  const auto ignore = [&](const std::string& why) -> std::optional<WatchState> {
    console.WriteError("lapsewarden: the state file " + path + " " + why +
                       ", so it is ignored and the watch starts afresh\n");
    return std::nullopt;
  };
  if (const std::optional<std::string> problem = file->ReadProblem()) {
    return ignore("cannot be read (" + *problem + ")");
  }
  if (!file->Found()) return std::nullopt;  // the first start: nothing kept yet
  const std::optional<KeptOutage> kept = ReadKept(*file);
  if (!kept) return ignore("is malformed");
  if (kept->host != host) return ignore("is about another host, " + kept->host);
  const std::int64_t now = clock.UnixTimeMilliseconds();
  if (kept->lastAnswerUnixMilliseconds > now || kept->programStartUnixMilliseconds > now) {
    return ignore("lies in the future");
  }
  if (!kept->alarmRaised) return std::nullopt;  // no alarm to carry over

  const std::uint32_t tick = clock.TickCount();
  WatchState state;
  state.inOutage = true;
  state.lastGoodTick = TickBefore(tick, now - kept->lastAnswerUnixMilliseconds);
  state.alarmCount = std::max(kept->alarmCycles, std::int32_t{1});
  state.programStartsInOutage = kept->programStarts;
  state.programStarted = kept->programStarts > 0;
  if (state.programStarted) {
    state.programStartTick = TickBefore(tick, now - kept->programStartUnixMilliseconds);
  }
  return state;
}

StateWriter::StateWriter(const WatchSettings& settings, os::Clock& clock, os::FileReplacer& files,
                         os::Console& console)
    : settings_(settings), clock_(clock), file_(files, console, "the state file") {}

void StateWriter::CycleDone(const WatchState& state) {
  KeptOutage course;
  course.host = settings_.host;
  course.alarmRaised = state.inOutage && state.alarmCount > 0;
  course.alarmCycles = state.inOutage ? state.alarmCount : 0;
  course.programStarts = state.inOutage ? state.programStartsInOutage : 0;
  if (!file_.Failing() && written_ && *written_ == course) return;

  const std::uint32_t tick = clock_.TickCount();
  const std::int64_t now = clock_.UnixTimeMilliseconds();
  KeptOutage kept = course;
  kept.lastAnswerUnixMilliseconds = now - TicksBetween(state.lastGoodTick, tick);
  if (kept.programStarts > 0) {
    kept.programStartUnixMilliseconds = now - TicksBetween(state.programStartTick, tick);
  }
  if (file_.Replace(settings_.stateFile, StateText(kept))) written_ = course;
}

}  // namespace lw
