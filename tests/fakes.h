// Fakes of the monitor's services that record what was asked of them, in one shared journal.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/beeper.h"
#include "os/clock.h"
#include "os/console.h"
#include "os/icmp_echo.h"
#include "os/locale_items.h"
#include "os/log_file.h"
#include "os/module.h"
#include "os/process_start.h"
#include "os/settings_reader.h"
#include "src/watch_services.h"

namespace lw::test {

using Journal = std::vector<std::string>;

// Thrown by a fake to leave the endless loop; deliberately no Exception.
struct StopLoop {};

// A clock that moves only when told to. Sleep advances the tick count at once without waiting, but
// leaves the local time and the Unix time alone; a test that needs those to move sets them itself.
class FakeClock final : public os::Clock {
 public:
  // Without a journal the pauses still advance the tick but are not recorded.
  explicit FakeClock(Journal* journal = nullptr) : journal_(journal) {}
  std::uint32_t TickCount() override { return tick; }
  void Sleep(std::uint32_t ms) override {
    if (journal_) journal_->push_back("sleep " + std::to_string(ms));
    // The overrun counts once. With an overrun of 500, Sleep(1000) moves the tick by 1500 and the
    // next Sleep(1000) by 1000. The journal shows the pause asked for, without the overrun. The
    // sum wraps at 32 bits, so a test can start just below the limit to cross it.
    tick += ms + overrun;
    overrun = 0;
  }
  os::LocalDateTime LocalTime() override { return now; }
  std::int64_t UnixTimeMilliseconds() override { return unixTime; }

  std::uint32_t tick = 0;
  std::uint32_t overrun = 0;  // added to the next pause, as a stalled machine adds it
  // Wednesday 3 July 2024, 14:05:09 and 250 ms; the second 3 is the day of the week. The default
  // log format prints it as "7/3/24 2:05:09 pm".
  os::LocalDateTime now{2024, 7, 3, 3, 14, 5, 9, 250};
  // This is 09:05:09.250 UTC on the same day, so the local time above is five hours ahead of UTC.
  std::int64_t unixTime = 1719997509250;

 private:
  Journal* journal_;
};

// The journal is used without a null check, so one must be given, and it must outlive the fake. A
// beep is recorded even when sounds is false, which lets a test see the attempt.
class FakeBeeper final : public os::Beeper {
 public:
  explicit FakeBeeper(Journal* journal) : journal_(journal) {}
  bool Beep() override {
    journal_->push_back("beep");
    return sounds;
  }
  bool sounds = true;  // whether there is somewhere to sound the beeps

 private:
  Journal* journal_;
};

// Answers the probes from a script; throws StopLoop when the script is used up.
class FakeProber final : public Prober {
 public:
  // The script holds one answer for each probe, taken from the front.
  FakeProber(Journal* journal, std::deque<bool> answers)
      : journal_(journal), answers_(std::move(answers)) {}
  bool ProbeHost(const std::string& host) override {
    // Checked before anything is recorded, so the probe that ends the loop leaves no trace in the
    // journal.
    if (answers_.empty()) throw StopLoop{};
    journal_->push_back("probe " + host);
    // The hook runs after the probe is recorded and before its answer is taken. If it throws, the
    // answer stays in the script for the next probe.
    if (beforeAnswer) beforeAnswer();
    const bool answered = answers_.front();
    answers_.pop_front();
    // A round trip is taken whether or not the host answered. Once the list is used up, the last
    // value taken stays.
    if (!roundTrips.empty()) {
      lastRoundTrip_ = roundTrips.front();
      roundTrips.pop_front();
    }
    return answered;
  }
  std::optional<std::uint32_t> LastRoundTripMicroseconds() const override { return lastRoundTrip_; }
  // The round trip each probe reports, in turn; none when empty.
  std::deque<std::uint32_t> roundTrips;
  // Run within each probe, as the time a real one takes.
  std::function<void()> beforeAnswer;

 private:
  Journal* journal_;
  std::deque<bool> answers_;
  std::optional<std::uint32_t> lastRoundTrip_;
};

// Starts nothing. Refused launches are recorded like successful ones, so the journal counts
// attempts.
class FakeLauncher final : public Launcher {
 public:
  FakeLauncher(Journal* journal, bool starts) : starts(starts), journal_(journal) {}
  bool LaunchProgram(const std::string& commandLine, std::uint16_t showMode,
                     const os::EnvironmentVariables& variables) override {
    journal_->push_back("launch " + commandLine + " show " + std::to_string(showMode));
    // Entry n belongs to the nth "launch" line in the journal, as both are added on each call.
    environments.push_back(variables);
    return starts;
  }
  bool starts;  // whether every launch succeeds
  // Each launch's variables, in order; kept apart from the journal.
  std::vector<os::EnvironmentVariables> environments;

 private:
  Journal* journal_;
};

// Records messages, and what each told apart from its text; the hook runs first and may throw
// instead of writing.
class FakeLog final : public LogSink {
 public:
  explicit FakeLog(Journal* journal) : journal_(journal) {}
  using LogSink::WriteLogLine;
  void WriteLogLine(std::string_view message, LineFacts lineFacts) override {
    // A hook that throws leaves neither a journal entry nor facts, so facts stays in step with the
    // "log" entries.
    if (beforeWrite) beforeWrite(message);
    journal_->push_back("log " + std::string(message));
    facts.push_back(lineFacts);
  }
  std::function<void(std::string_view)> beforeWrite;
  std::vector<LineFacts> facts;  // of each line written, in order

 private:
  Journal* journal_;
};

// In-memory files; each call can be made to fail with a system error code.
class FakeLogFile final : public os::LogFile {
 public:
  os::OpenResult OpenForAppending(const std::string& name) override {
    calls.push_back("open " + name);
    // A refused open is recorded, but creates no file and hands out no handle.
    if (openError) return {os::kInvalidFileHandle, openError};
    // Handles count up from 10 and are not reused, so a stale handle cannot match a file opened
    // later.
    const os::FileHandle handle = nextHandle_++;
    open_[handle] = name;
    // Indexing the map adds an empty file when there is none and keeps the content of an existing
    // one.
    files[name];  // created when absent
    return {handle, 0};
  }
  os::SystemErrorCode Write(os::FileHandle handle, std::string_view bytes) override {
    calls.push_back("write");
    // A failed write adds nothing to the file, not even a part of the bytes.
    if (writeError) return writeError;
    // at() throws std::out_of_range for a handle that is closed or was not given out, so a write
    // after the close fails the test.
    files[open_.at(handle)] += bytes;
    return 0;
  }
  // Not journalled: the log's calls stay what they always were.
  char LastByte(os::FileHandle, const std::string& name) override {
    // Looks the file up by name and ignores the handle. An empty file answers with a line feed, as
    // if its last line were complete, so the log puts no line end before its first line.
    const std::string& text = files[name];
    return text.empty() ? '\n' : text.back();
  }
  os::SystemErrorCode Close(os::FileHandle handle) override {
    calls.push_back("close");
    // The handle is released even when the close reports an error, so OpenCount counts only files
    // that were not closed at all.
    open_.erase(handle);
    return closeError;
  }
  std::size_t OpenCount() const { return open_.size(); }

  std::map<std::string, std::string> files;
  std::vector<std::string> calls;
  os::SystemErrorCode openError = 0;
  os::SystemErrorCode writeError = 0;
  os::SystemErrorCode closeError = 0;

 private:
  // The files now open, by handle; two handles may stand for the same name.
  std::map<os::FileHandle, std::string> open_;
  os::FileHandle nextHandle_ = 10;
};

// Answers only what a test has filled in. An item, month or day that is not there gives no value,
// which lets a test try the caller's fallbacks.
class FakeLocaleItems final : public os::LocaleItems {
 public:
  std::optional<std::string> Item(os::LocaleItem item) override {
    // Recorded before the search, so items without a value are listed too.
    asked.push_back(item);
    const auto found = items.find(item);
    if (found == items.end()) return std::nullopt;
    return found->second;
  }
  std::optional<std::string> MonthName(int month, bool abbreviated) override {
    // Months count from 1 and the lists from 0, so month 7 reads index 6. Month 0 becomes -1, for
    // which Name gives no value.
    return Name(abbreviated ? monthAbbreviations : months, month - 1);
  }
  std::optional<std::string> DayName(int day, bool abbreviated) override {
    // Days count from 0 and are used as the index directly.
    return Name(abbreviated ? dayAbbreviations : days, day);
  }

  std::map<os::LocaleItem, std::string> items;
  std::vector<os::LocaleItem> asked;
  std::vector<std::string> months, monthAbbreviations, days, dayAbbreviations;

 private:
  static std::optional<std::string> Name(const std::vector<std::string>& names, int index) {
    // An index outside the list gives no value, and an empty list has none for any index.
    if (index < 0 || static_cast<std::size_t>(index) >= names.size()) return std::nullopt;
    return names[static_cast<std::size_t>(index)];
  }
};

// Answers from a map of keys and records every read as "path [section] key default '...'".
class FakeSettingsReader final : public os::SettingsReader {
 public:
  std::unique_ptr<os::SettingsFile> Open(const std::string& path) override {
    opened.push_back(path);
    // The file keeps a reference to this reader, so the reader must outlive each file it opens.
    // Both ways of opening share the same values; the path only shows up in the records.
    return std::make_unique<File>(*this, path);
  }
  std::unique_ptr<os::SettingsFile> OpenWritten(const std::string& path,
                                                std::size_t maxBytes) override {
    // The byte limit is recorded but not applied.
    writtenOpened.push_back(path + " " + std::to_string(maxBytes));
    return std::make_unique<File>(*this, path);
  }
  std::string RealPath(const std::string& path) override { return path; }
  std::string TextAsUtf8(const std::string& text) override { return text; }

  // Looked up by key alone: a key asked for in two sections gives the same value in both.
  std::map<std::string, std::string> values;
  std::vector<std::string> reads;
  std::vector<std::string> opened;
  std::vector<std::string> writtenOpened;  // "path maxBytes"
  std::optional<std::string> distrust;     // of every file opened with OpenWritten

 private:
  class File final : public os::SettingsFile {
   public:
    File(FakeSettingsReader& reader, std::string path) : reader_(reader), path_(std::move(path)) {}
    std::string ReadText(const std::string& section, const std::string& key,
                         const std::string& defaultText) override {
      // The default is part of the record, so a test can check which one the caller passed even
      // when the key has a value.
      reader_.reads.push_back(path_ + " [" + section + "] " + key + " default '" + defaultText +
                              "'");
      const auto found = reader_.values.find(key);
      return found == reader_.values.end() ? defaultText : found->second;
    }
    // A file counts as found whatever its path, so an empty map stands for a file without keys,
    // not for a missing one.
    bool Found() const override { return true; }
    std::optional<std::string> ReadProblem() const override { return std::nullopt; }
    std::optional<std::string> Distrust() const override { return reader_.distrust; }

   private:
    FakeSettingsReader& reader_;
    std::string path_;
  };
};

// Sends nothing: the fields below decide each answer, and the journal shows the order of the
// calls, such as an open, an echo and a close with the same handle.
class FakeIcmpEcho final : public os::IcmpEcho {
 public:
  explicit FakeIcmpEcho(Journal* journal) : journal_(journal) {}
  void StartNetwork() override { journal_->push_back("start network"); }
  void StopNetwork() override { journal_->push_back("stop network"); }
  os::LookUpOutcome LookUpIpv4(const std::string& host, os::Ipv4Address& address) override {
    journal_->push_back("look up " + host);
    // The address is overwritten even when the lookup fails. A caller that ignores the outcome
    // then shows up in the journal as an echo to 9.9.9.9.
    address = resolved.value_or(os::Ipv4Address{9, 9, 9, 9});  // garbage on failure
    if (resolved) return os::LookUpOutcome::kFound;
    return nameWithoutIpv4 ? os::LookUpOutcome::kNoAddress : os::LookUpOutcome::kFailed;
  }
  os::LookUpOutcome LookUpIpv6(const std::string& host, os::Ipv6Destination& address) override {
    journal_->push_back("look up6 " + host);
    address = resolved6.value_or(os::Ipv6Destination{{9, 9}, 9});  // garbage on failure
    // Unlike the IPv4 lookup, a missing result here means only that there is no address, not that
    // the lookup failed.
    return resolved6 ? os::LookUpOutcome::kFound : os::LookUpOutcome::kNoAddress;
  }
  // Not journalled: the IPv4 probe's calls stay what they always were.
  std::optional<os::NumericAddress> ParseNumericAddress(const std::string& text) override {
    const auto found = numeric.find(text);
    if (found == numeric.end()) return std::nullopt;
    return found->second;
  }
  os::IcmpHandle OpenIcmp6() override {
    journal_->push_back(handleAvailable ? "open6" : "open6 refused");
    // IPv6 handles are 46 and IPv4 handles 42, so a "close 46" entry tells which of the two was
    // closed.
    return handleAvailable ? 46 : os::kInvalidIcmpHandle;
  }
  std::uint32_t SendEcho6(os::IcmpHandle handle, const os::Ipv6Destination& destination, void*,
                          std::size_t replySize, std::uint32_t wait) override {
    // Only the last byte of the address and the zone are written, so ::1 in zone 0 reads "to 1%0".
    // The garbage from a failed lookup would read "to 0%9".
    journal_->push_back("echo6 " + std::to_string(handle) + " to " +
                        std::to_string(destination.address[15]) + "%" +
                        std::to_string(destination.zone) + " buffer " + std::to_string(replySize) +
                        " wait " + std::to_string(wait));
    // The reply buffer is left untouched; the caller gets just the number of replies.
    return replies;
  }
  void SetEchoSource(const os::EchoSource& source) override { sources.push_back(source); }
  std::optional<std::uint32_t> LastRoundTripMicroseconds() const override { return roundTrip; }
  bool CanChooseInterface() const override { return interfaces; }
  os::IcmpHandle OpenIcmp() override {
    journal_->push_back(handleAvailable ? "open" : "open refused");
    return handleAvailable ? 42 : os::kInvalidIcmpHandle;
  }
  void CloseIcmp(os::IcmpHandle handle) override {
    journal_->push_back("close " + std::to_string(handle));
  }
  std::uint32_t SendEcho(os::IcmpHandle handle, const os::Ipv4Address& destination, void*,
                         std::size_t replySize, std::uint32_t wait) override {
    std::string to;
    for (const auto byte : destination) {
      if (!to.empty()) to += '.';
      to += std::to_string(byte);
    }
    journal_->push_back("echo " + std::to_string(handle) + " to " + to + " buffer " +
                        std::to_string(replySize) + " wait " + std::to_string(wait));
    return replies;
  }

  bool handleAvailable = true;
  std::optional<os::Ipv4Address> resolved = os::Ipv4Address{127, 0, 0, 1};
  bool nameWithoutIpv4 = false;  // a failed IPv4 lookup says the name has no IPv4 address
  std::optional<os::Ipv6Destination> resolved6;
  std::map<std::string, os::NumericAddress> numeric;
  std::vector<os::EchoSource> sources;
  bool interfaces = true;
  std::uint32_t replies = 1;
  std::optional<std::uint32_t> roundTrip;

 private:
  Journal* journal_;
};

// The three lists grow together, so the same index in each describes one start. Starts that are
// refused are listed as well.
class FakeProcessStart final : public os::ProcessStart {
 public:
  os::StartOutcome StartProcess(const std::string& commandLine, std::uint16_t showMode,
                                const os::EnvironmentVariables& variables) override {
    started.push_back(commandLine);
    shows.push_back(showMode);
    environments.push_back(variables);
    return result ? os::StartOutcome::Started() : os::StartOutcome::Failed("refused by the fake");
  }
  std::vector<std::string> started;
  std::vector<std::uint16_t> shows;
  std::vector<os::EnvironmentVariables> environments;
  bool result = true;
};

// Keeps error text and normal output apart, so a test can tell which stream was used. Both grow
// with each write and are not cleared.
class FakeConsole final : public os::Console {
 public:
  void WriteError(std::string_view text) override { written += text; }
  void WriteOutput(std::string_view text) override { output += text; }
  bool TakesSlashHelp() const override { return false; }
  std::string written;
  std::string output;
};

class FakeModule final : public os::Module {
 public:
  std::string_view DirectorySeparators() const override { return "/"; }
  std::optional<std::string> ExecutablePath() override { return executable; }
  // Real code addresses differ from build to build, so any address but null gives the same offset
  // and a report can be compared as fixed text.
  std::uint32_t CodeOffset(const void* address) override { return address ? 0x0040A1B2u : 0u; }
  std::optional<std::string> executable = "/opt/lw/bin/lapsewarden";
};

}  // namespace lw::test
