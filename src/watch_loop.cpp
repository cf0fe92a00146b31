#include "watch_loop.h"

#include <algorithm>
#include <exception>
#include <string>

#include "launcher.h"

namespace lw {

namespace {

constexpr std::string_view kAlarmEvent = EventName(LineFacts::Event::kAlarm);
constexpr std::string_view kRecoveryEvent = EventName(LineFacts::Event::kRecovery);
constexpr std::string_view kDegradedEvent = EventName(LineFacts::Event::kDegraded);
constexpr std::string_view kRestoredEvent = EventName(LineFacts::Event::kRestored);

// What a cycle's probes found: whether the cycle counts as answered, and its round trip; with
// several targets, each one's probe as well.
struct CycleProbe {
  bool answered = false;
  std::optional<std::uint32_t> roundTrip;
  std::vector<std::string> targets;  // empty: host alone
  std::vector<TargetProbe> probes;
};

// Each target's probe counted in its tally; a tally follows its host through a reload that
// changes the targets.
void TallyTargets(WatchState& state, const CycleProbe& probe) {
  if (state.targets.size() != probe.targets.size() ||
      !std::equal(probe.targets.begin(), probe.targets.end(), state.targets.begin(),
                  [](const std::string& host, const TargetTally& t) { return host == t.host; })) {
    std::vector<TargetTally> tallies(probe.targets.size());
    for (std::size_t i = 0; i < tallies.size(); ++i) {
      const auto kept =
          std::find_if(state.targets.begin(), state.targets.end(),
                       [&](const TargetTally& t) { return t.host == probe.targets[i]; });
      if (kept != state.targets.end()) tallies[i] = *kept;
      tallies[i].host = probe.targets[i];
    }
    state.targets = std::move(tallies);
  }
  for (std::size_t i = 0; i < probe.probes.size(); ++i) {
    TargetTally& tally = state.targets[i];
    tally.lastAnswered = probe.probes[i].answered;
    ++(tally.lastAnswered ? tally.answered : tally.unanswered);
    if (probe.probes[i].roundTripMicroseconds)
      tally.roundTrips.Add(*probe.probes[i].roundTripMicroseconds);
  }
}

// The cycle's probe: the host's alone, or every target's at once, the cycle answered when
// hostsNeeded of them answered, at the round trip by which that many had.
CycleProbe ProbeWatched(const WatchSettings& settings, WatchServices& services, WatchState& state) {
  CycleProbe probe;
  if (settings.moreHosts.find_first_not_of(" \t") == std::string::npos) {
    probe.answered = services.prober.ProbeHost(settings.host);
    if (probe.answered) probe.roundTrip = services.prober.LastRoundTripMicroseconds();
    if (!state.targets.empty()) state.targets.clear();  // a reload took the others away
    return probe;
  }
  probe.targets = settings.Targets();
  probe.probes = services.prober.ProbeHosts(probe.targets);
  probe.probes.resize(probe.targets.size());
  TallyTargets(state, probe);
  std::int32_t answered = 0;
  for (const TargetProbe& target : probe.probes) answered += target.answered ? 1 : 0;
  probe.answered = answered >= settings.hostsNeeded;
  if (!probe.answered) return probe;
  // The hostsNeeded-th shortest round trip of those measured (the longest, with fewer).
  for (const TargetProbe& target : probe.probes) {
    if (!target.roundTripMicroseconds) continue;
    std::int32_t shorter = 0;
    for (const TargetProbe& other : probe.probes) {
      if (other.roundTripMicroseconds &&
          *other.roundTripMicroseconds < *target.roundTripMicroseconds)
        ++shorter;
    }
    if (shorter < settings.hostsNeeded &&
        (!probe.roundTrip || *probe.roundTrip < *target.roundTripMicroseconds)) {
      probe.roundTrip = target.roundTripMicroseconds;
    }
  }
  return probe;
}

// The lines of the cycle's probes: the host's, or each target's in the settings' order; the
// verdict's facts go with the first line that agrees with it.
void WriteProbeLines(const WatchSettings& settings, const CycleProbe& probe, LogSink& log,
                     LineFacts facts) {
  const auto line = [](const std::string& host, bool answered) {
    return answered ? "Ping " + host + " successful" : "Could not ping " + host + " :-(";
  };
  if (probe.targets.empty()) {
    log.WriteLogLine(line(settings.host, probe.answered), facts);
    return;
  }
  bool told = false;
  for (std::size_t i = 0; i < probe.targets.size(); ++i) {
    const bool answered = probe.probes[i].answered;
    LineFacts own =
        answered ? LineFacts{} : LineFacts{LineFacts::Kind::kSilence, LineFacts::Event::kNone};
    if (answered == probe.answered && !told) {
      own = facts;
      told = true;
    }
    log.WriteLogLine(line(probe.targets[i], answered), own);
  }
}

// With several targets, what the programs are told beside the host: every target, and those that
// answered the last cycle's probes, blank-separated.
os::EnvironmentVariables WithTargets(os::EnvironmentVariables variables, const WatchState& state) {
  if (state.targets.empty()) return variables;
  std::string hosts;
  std::string answered;
  for (const TargetTally& target : state.targets) {
    hosts.append(hosts.empty() ? "" : " ").append(target.host);
    if (target.lastAnswered) answered.append(answered.empty() ? "" : " ").append(target.host);
  }
  variables.emplace_back("LAPSEWARDEN_HOSTS", std::move(hosts));
  variables.emplace_back("LAPSEWARDEN_ANSWERED", std::move(answered));
  return variables;
}

// Starts a program for an event with what it is told, counts and logs whether it started; the
// line carries facts, with the event it was started for (the same command line may serve
// several), or says a failure.
void StartProgram(const std::string& commandLine, const os::EnvironmentVariables& variables,
                  LineFacts facts, WatchServices& services, ProgramStarts& starts) {
  const bool started = services.launcher.LaunchProgram(commandLine, kShowHidden, variables);
  ++(started ? starts.started : starts.failed);
  if (!started) facts.kind = LineFacts::Kind::kProgramFailed;
  services.log.WriteLogLine((started ? "Launched " : "Error running ") + commandLine, facts);
}

// Whether runProgram is due on this alarm cycle of the outage, now on the timeline.
bool AlarmProgramDue(std::int32_t repeat, const WatchState& state, std::int64_t now) {
  if (repeat == 0 || !state.outage.ProgramStarted()) return true;
  if (repeat < 0) return false;
  return now - state.outage.programStart >= repeat;
}

// A new outage, from this moment on; the last answer stays where it was. Within a held
// recovery it is the same outage for the programs: their starts go on being counted.
void OpenOutage(WatchState& state) {
  state.outage.open = true;
  state.outage.alarmCount = 0;
  if (state.outage.held) {
    state.outage.held->steadySince.reset();
    return;
  }
  state.outage.programStarts = 0;
}

// The programs' outage is over: the next silence begins a new one.
void EndProgramsOutage(WatchState& state) {
  state.outage.held.reset();
  state.outage.programStarts = 0;
}

// What an answer at `at` on the timeline makes of a held recovery: the hold (opened by the answer
// that ends an outage with alarms, or carried on), and whether the recovery program still waits
// for the host to answer every probe for recoveryHoldDown. Nothing is changed.
struct HoldAfterAnswer {
  std::optional<HeldRecovery> held;
  bool waiting = false;
};
HoldAfterAnswer HoldAfter(const WatchSettings& settings, const WatchState& state, std::int64_t at,
                          bool endsAlarmedOutage) {
  HoldAfterAnswer after{state.outage.held, false};
  if (!after.held) {
    if (settings.recoveryHoldDown <= 0 || !endsAlarmedOutage) return after;
    after.held = HeldRecovery{state.outage.lastAnswer, state.outage.alarmCount, at};
  } else if (state.outage.open) {
    // A silence within the hold: the same outage, its alarms added, and the steady run anew.
    after.held->alarmCount = static_cast<std::int32_t>(std::min<std::int64_t>(
        std::int64_t{after.held->alarmCount} + state.outage.alarmCount, INT32_MAX));
    after.held->steadySince = at;
  } else if (!after.held->steadySince) {
    after.held->steadySince = at;
  }
  after.waiting = at - *after.held->steadySince < settings.recoveryHoldDown;
  return after;
}

// An answered probe: its line, its round trip, and the end of an outage with its recovery
// program. Returns the pause that follows.
std::int32_t TakeAnswer(const WatchSettings& settings, WatchServices& services, WatchState& state,
                        const CycleProbe& probe) {
  if (const std::optional<std::uint32_t> roundTrip = probe.roundTrip) {
    state.counts.lastRoundTripMicroseconds = roundTrip;
    state.counts.roundTrips.Add(*roundTrip);
  }
  const std::uint32_t tick = services.clock.TickCount();
  const bool endsAlarmedOutage = state.outage.open && state.outage.alarmCount > 0;
  const HoldAfterAnswer hold =
      HoldAfter(settings, state, state.timeline.At(tick), endsAlarmedOutage);
  // The answer that ends the programs' outage (one with alarms, its hold over if it had one):
  // its line is the outage's end, for those who read the log by priority, and the recovery
  // program starts after it; once an outage. Nothing changes until its line is written.
  const bool endsProgramsOutage = !hold.waiting && (endsAlarmedOutage || hold.held.has_value());
  const LineFacts facts = endsProgramsOutage
                              ? LineFacts{LineFacts::Kind::kRecovery, LineFacts::Event::kRecovery}
                              : LineFacts{};
  WriteProbeLines(settings, probe, services.log, facts);
  const std::int64_t previousAnswer = state.outage.lastAnswer;
  state.outage.lastAnswer = state.timeline.Advance(tick);
  // The outage ends here, before anything is started for it, so that an error in a later
  // line cannot start the recovery program twice.
  std::int32_t alarmCount = state.outage.alarmCount;
  // Counted from the start of the timeline at most: an outage kept from before this process
  // adds only what it lasted since.
  if (state.outage.open) {
    state.counts.endedSilenceMilliseconds +=
        state.outage.lastAnswer - std::max<std::int64_t>(previousAnswer, 0);
  }
  state.outage.open = false;
  state.outage.alarmCount = 0;
  state.outage.held = hold.held;
  if (hold.waiting) return settings.normalPingInterval;
  // The outage the programs were told of: with a hold, from the last answer before its first
  // silence to the first answer of the steady run that ended it.
  std::int64_t silentMilliseconds = state.outage.lastAnswer - previousAnswer;
  if (state.outage.held) {
    alarmCount = state.outage.held->alarmCount;
    silentMilliseconds = state.outage.held->steadySince.value_or(state.outage.lastAnswer) -
                         state.outage.held->lastAnswerBefore;
  }
  EndProgramsOutage(state);
  if (endsProgramsOutage && !settings.recoveryProgram.empty()) {
    StartProgram(
        settings.recoveryProgram,
        WithTargets(ContextVariables({kRecoveryEvent, settings.host,
                                      SaturatedMilliseconds(silentMilliseconds), alarmCount}),
                    state),
        {LineFacts::Kind::kRecovery, LineFacts::Event::kRecovery}, services,
        state.counts.recoveryProgramStarts);
  }
  return settings.normalPingInterval;
}

// An unanswered probe: its line, and the start of an outage. Returns the pause that follows.
std::int32_t TakeSilence(const WatchSettings& settings, WatchServices& services, WatchState& state,
                         const CycleProbe& probe) {
  WriteProbeLines(settings, probe, services.log,
                  {LineFacts::Kind::kSilence, LineFacts::Event::kNone});
  if (!state.outage.open) OpenOutage(state);
  return settings.failurePingInterval;
}

// The alarm of a cycle past the alert interval: its line, the beeps, and the alarm program
// where it is due.
void RaiseAlarm(const WatchSettings& settings, WatchServices& services, WatchState& state,
                std::int32_t elapsed) {
  services.log.WriteLogLine("No ping for " + std::to_string(elapsed) + "ms",
                            {LineFacts::Kind::kAlarm, LineFacts::Event::kAlarm});
  // An alarm after an answered probe (its pause overran) belongs to an outage all the same,
  // so that the next answer ends it with the recovery program.
  if (!state.outage.open) OpenOutage(state);
  SaturatingIncrement(state.outage.alarmCount);
  ++state.counts.alarmCycles;
  SoundAlarm(settings.beepLength, services.beeper, services.clock);
  if (settings.runProgram.empty()) return;
  const std::int64_t now = state.timeline.Advance(services.clock.TickCount());
  if (!AlarmProgramDue(settings.runProgramRepeat, state, now)) return;
  state.outage.programStart = now;
  SaturatingIncrement(state.outage.programStarts);
  StartProgram(settings.runProgram,
               WithTargets(ContextVariables({kAlarmEvent, settings.host, elapsed,
                                             state.outage.ProgramAlarmCount()}),
                           state),
               {LineFacts::Kind::kInfo, LineFacts::Event::kAlarm}, services,
               state.counts.alarmProgramStarts);
}

// A change of the link's verdict: its line, and the degraded program told the figures; why
// says what the line ends with.
void TellVerdict(const WatchSettings& settings, WatchServices& services, WatchState& state,
                 const LinkFigures& figures, const std::string& why) {
  const std::string roundTrip =
      figures.roundTripMicroseconds ? MillisecondsText(*figures.roundTripMicroseconds) : "";
  services.log.WriteLogLine(
      "Link to " + WatchedName(settings) +
          (state.link.degraded ? " degraded: " : " no longer degraded: ") + why,
      state.link.degraded ? LineFacts{LineFacts::Kind::kDegraded, LineFacts::Event::kDegraded}
                          : LineFacts{LineFacts::Kind::kRestored, LineFacts::Event::kRestored});
  if (settings.degradedProgram.empty()) return;
  const std::string_view event = state.link.degraded ? kDegradedEvent : kRestoredEvent;
  StartProgram(
      settings.degradedProgram,
      WithTargets(LinkVariables(event, settings.host, figures.lossPercent, roundTrip), state),
      state.link.degraded ? LineFacts{LineFacts::Kind::kInfo, LineFacts::Event::kDegraded}
                          : LineFacts{LineFacts::Kind::kRestored, LineFacts::Event::kRestored},
      services, state.counts.degradedProgramStarts);
}

// The link's verdict after a probe: the window takes it, and once the window is full the verdict
// changes when VerdictHoldJudgements judgements in a row call for it.
void JudgeLink(const WatchSettings& settings, WatchServices& services, WatchState& state,
               std::optional<std::uint32_t> roundTrip) {
  // A host that is down is not a link that is failing: while an outage's alarm is raised (or
  // its recovery held) its silence is the outage's, told by the alarm and the recovery, and
  // the window fills again once it is over. A verdict given before stands meanwhile.
  const WatchPhase phase = state.Phase();
  if (phase == WatchPhase::kAlarmed || phase == WatchPhase::kRecoveryHeld) {
    if (state.link.window.Count() > 0) state.link.window = ProbeWindow();
    state.link.verdictRun = 0;
    return;
  }
  // An answer whose round trip the prober did not measure is an answer all the same.
  state.link.window.Add(
      state.counts.lastProbeAnswered ? std::optional(roundTrip.value_or(0)) : std::nullopt,
      static_cast<std::size_t>(settings.lossWindow));
  if (!state.link.window.Full()) return;  // no verdict before the window is full
  const LinkFigures figures = JudgeWindow(settings, state.link.window);
  if (!(state.link.degraded ? figures.clear : figures.degraded)) {
    state.link.verdictRun = 0;
    return;
  }
  SaturatingIncrement(state.link.verdictRun);
  if (state.link.verdictRun < VerdictHoldJudgements(settings)) return;
  state.link.verdictRun = 0;
  state.link.degraded = !state.link.degraded;
  std::string why = std::to_string(figures.lossPercent) + "% loss";
  if (figures.roundTripMicroseconds) {
    why += ", " + MillisecondsText(*figures.roundTripMicroseconds) + " ms average round trip";
  }
  TellVerdict(settings, services, state, figures,
              why + " over the last " + std::to_string(state.link.window.Count()) + " probes");
}

// The link's keys taken away by a reload (or missing at a start that restored a verdict): no
// verdict stands, and none is carried to a later one; a degraded link is told restored, so that
// what its program opened is closed.
void ForgetLink(const WatchSettings& settings, WatchServices& services, WatchState& state) {
  const bool wasDegraded = state.link.degraded;
  const LinkFigures figures = JudgeWindow(settings, state.link.window);
  state.link.window = ProbeWindow();
  state.link.degraded = false;
  state.link.verdictRun = 0;
  if (wasDegraded) TellVerdict(settings, services, state, figures, "the link is no longer judged");
}

}  // namespace

LinkFigures JudgeWindow(const WatchSettings& settings, const ProbeWindow& window) {
  LinkFigures figures;
  if (window.Count() == 0) return figures;
  const std::uint64_t count = window.Count();
  const std::uint64_t lost = window.Unanswered();
  figures.lossPercent = static_cast<std::int32_t>(lost * 100 / count);
  figures.roundTripMicroseconds = window.AverageMicroseconds();
  const auto lossThreshold = static_cast<std::uint64_t>(settings.lossAlarmPercent);
  const auto latencyThreshold = static_cast<std::uint64_t>(settings.latencyAlarm) * 1000;
  const std::optional<std::uint64_t> average = figures.roundTripMicroseconds;
  // At the loss threshold is degraded; the latency must be above its threshold.
  const bool byLoss = lossThreshold > 0 && lost * 100 >= lossThreshold * count;
  figures.byLatency = latencyThreshold > 0 && average && *average > latencyThreshold;
  figures.degraded = byLoss || figures.byLatency;
  // Clear below three quarters of each threshold: a loss just under it is not yet a sound link.
  const bool lossClear = lossThreshold == 0 || lost * 400 < 3 * lossThreshold * count;
  const bool latencyClear =
      latencyThreshold == 0 || !average || *average * 4 <= 3 * latencyThreshold;
  figures.clear = lossClear && latencyClear;
  return figures;
}

std::string WatchedName(const WatchSettings& settings) {
  if (settings.moreHosts.find_first_not_of(" \t") == std::string::npos) return settings.host;
  const std::size_t more = settings.Targets().size() - 1;
  return settings.host + " and " + std::to_string(more) + " more";
}

std::string MillisecondsText(std::uint64_t microseconds) {
  std::string text = std::to_string(microseconds / 1000);
  std::string decimals = std::to_string(microseconds % 1000);
  decimals.insert(0, 3 - decimals.size(), '0');
  while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
  if (!decimals.empty()) text += "." + decimals;
  return text;
}

void RunWatchCycle(const WatchSettings& settings, WatchServices& services, WatchState& state,
                   CycleObserver* observer) {
  const std::int64_t probeStart = state.timeline.Advance(services.clock.TickCount());
  const CycleProbe probe = ProbeWatched(settings, services, state);
  state.counts.lastProbeAnswered = probe.answered;
  ++(state.counts.lastProbeAnswered ? state.counts.probesAnswered : state.counts.probesUnanswered);
  std::int32_t wait = state.counts.lastProbeAnswered
                          ? TakeAnswer(settings, services, state, probe)
                          : TakeSilence(settings, services, state, probe);
  if (settings.JudgesLink()) {
    JudgeLink(settings, services, state, probe.roundTrip);
  } else if (state.link.degraded || state.link.window.Count() > 0) {
    ForgetLink(settings, services, state);
  }
  const std::int64_t probed = state.timeline.Advance(services.clock.TickCount());
  // An unanswered probe with a shorter pause than the floor: the cycle lasts the floor,
  // or the watch would probe, log and start programs thousands of times a second.
  if (!state.counts.lastProbeAnswered && wait < settings.failedCycleFloor) {
    wait = static_cast<std::int32_t>(
        std::max<std::int64_t>(wait, settings.failedCycleFloor - (probed - probeStart)));
  }
  if (observer != nullptr)
    observer->ProbeDone(state, SaturatedMilliseconds(probed - state.outage.lastAnswer));
  // Negative pauses are refused at start. A request ends the pause early; the cycle then ends
  // as after a whole one.
  if (services.requests != nullptr) {
    services.requests->Pause(static_cast<std::uint32_t>(wait));
  } else {
    services.clock.Sleep(static_cast<std::uint32_t>(wait));
  }

  const std::int32_t elapsed = SaturatedMilliseconds(
      state.timeline.Advance(services.clock.TickCount()) - state.outage.lastAnswer);
  state.elapsed = elapsed;
  services.log.WriteLogLine("Last good ping was " + std::to_string(elapsed) + " ms ago");
  if (elapsed > settings.alertInterval) RaiseAlarm(settings, services, state, elapsed);
}

void SoundAlarm(std::int32_t count, os::Beeper& beeper, os::Clock& clock) {
  for (std::int32_t i = 0; i < count; ++i) {
    // Nowhere to sound (a service has no terminal): the alarm program is not kept waiting for
    // beeps nobody hears.
    if (!beeper.Beep()) return;
    clock.Sleep(kBeepGapMilliseconds);
  }
}

std::int32_t SaturatedMilliseconds(std::int64_t milliseconds) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(milliseconds, 0, INT32_MAX));
}

std::int32_t VerdictHoldJudgements(const WatchSettings& settings) {
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(std::int64_t{kVerdictHoldWindows} * settings.lossWindow, INT32_MAX));
}

WatchPhase WatchState::Phase() const {
  if (outage.open) {
    return outage.alarmCount > 0 || outage.held ? WatchPhase::kAlarmed : WatchPhase::kSilent;
  }
  return outage.held ? WatchPhase::kRecoveryHeld : WatchPhase::kAnswering;
}

std::int32_t OutageCourse::ProgramAlarmCount() const {
  if (!held) return alarmCount;
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(std::int64_t{held->alarmCount} + alarmCount, INT32_MAX));
}

WatchState FreshWatchState(std::uint32_t tick) {
  WatchState state;
  state.timeline.lastTick = tick;
  return state;
}

WatchState RunWatchLoop(const WatchSettings& settings, WatchServices& services,
                        CycleObserver* observer, const std::optional<WatchState>& restored) {
  WatchState state = restored ? *restored : FreshWatchState(services.clock.TickCount());
  for (;;) {
    try {
      RunWatchCycle(settings, services, state, observer);
    } catch (const std::exception& error) {
      // The program's own errors and the standard library's alike; a failure of this write
      // leaves the loop and ends the program.
      services.log.WriteLogLine(std::string("Exception: ") + error.what(),
                                {LineFacts::Kind::kException, LineFacts::Event::kNone});
    }
    if (observer != nullptr) observer->CycleDone(state);
    // A stop, or a reload, whose settings the caller reads before the watch goes on.
    os::WatchRequests* const requests = services.requests;
    if (requests != nullptr && (requests->StopAsked() || requests->ReloadTaken())) return state;
  }
}

}  // namespace lw
