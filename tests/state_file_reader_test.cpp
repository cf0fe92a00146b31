// The state file as a restart reads it: what the writer wrote, read back by the settings reader
// that reads it in production, is the outage it was, whatever the host's text.
#include <gtest/gtest.h>

#include "os/linux/linux_settings_reader.h"
#include "src/state_file.h"
#include "temp_dir.h"
#include "watch_loop_fixture.h"

namespace lw {
namespace {

// Keeps the last text in a real file and believes every file.
class FilesInDirectory final : public os::FileReplacer {
 public:
  explicit FilesInDirectory(std::string path) : path_(std::move(path)) {}
  std::optional<std::string> ReplaceContents(const std::string&, std::string_view text) override {
    test::WriteFile(path_, std::string(text));
    return std::nullopt;
  }
  bool SameFile(const std::string& a, const std::string& b) override { return a == b; }
  std::optional<std::string> Distrust(const std::string&, std::size_t) override {
    return std::nullopt;
  }

 private:
  std::string path_;
};

class StateFileReadBackTest : public test::WatchLoopFixture {};

TEST_F(StateFileReadBackTest, AnOutageWrittenReadsBackThroughTheSettingsReader) {
  // The INI reader trims a value and takes off one pair of outer quotes: a host that has them
  // must still read back as itself.
  const char* hosts[] = {"gw", "\"gw\"", "'gw'", "\"a\" \"b\"", "a=b", "gw ;x", "caf\xc3\xa9"};
  for (const char* host : hosts) {
    test::TempDir dir;
    const std::string path = dir / "gw.state";
    FilesInDirectory files(path);
    test::FakeConsole console;
    settings.host = host;
    settings.stateFile = path;
    settings.runProgramRepeat = -1;  // once an outage
    StateWriter writer(settings, clock, files, console);
    // Answered, then silent through four alarm cycles, the program started at the first.
    journal.clear();
    Run({true, false, false, false, false}, &writer);
    os::linux_os::LinuxSettingsReader reader;
    const std::optional<WatchState> restored =
        RestoreOutage(reader, files, path, host, clock, console);
    ASSERT_TRUE(restored.has_value()) << host << ": " << console.written;
    EXPECT_EQ(restored->alarmCount, 4) << host;
    EXPECT_EQ(restored->programStartsInOutage, 1) << host;
    EXPECT_EQ(restored->SilentAt(clock.tick), 60) << host;  // 20 ms, then 4 of 10
    EXPECT_EQ(console.written, "") << host;
  }
}

}  // namespace
}  // namespace lw
