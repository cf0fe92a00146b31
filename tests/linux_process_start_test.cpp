/*
 * Starts real programs through LinuxProcessStart and inspects the children from outside, through
 * /proc or a file they write. The launch returns before the child has settled, so the tests poll
 * with a bounded number of attempts. Several tests change state of the whole process (signal mask,
 * dispositions, environment, working directory) and put it back before asserting the launch, so
 * that a failure does not spill into the next test. The child count also relies on earlier tests
 * leaving no child behind.
 */
#include "os/linux/linux_process_start.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "os/linux/child_environment.h"
#include "src/launcher.h"
#include "temp_dir.h"

namespace lw::os::linux_os {
namespace {

using test::ReadFile;

// Takes the path through LaunchProgram, which gives only success or failure; the tests that need
// the cause call StartProcess themselves.
bool Start(LinuxProcessStart& processes, const std::string& commandLine) {
  return LaunchProgram(processes, commandLine, kShowHidden);
}

struct Child {
  pid_t pid;
  std::string state;
};

// The children of this process, read from /proc.
std::vector<Child> Children() {
  std::vector<Child> children;
  const std::string self = std::to_string(getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string stat = ReadFile(entry.path().string() + "/stat");
    // The line reads "pid (name) state parent ...", and the name may hold spaces and brackets, so
    // the fields are counted from the last ')'. From "42 (a) b) S 7", skipping two characters past
    // it leaves "S 7". Entries without such a line, among them processes that have just ended, are
    // passed over.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    std::string parent;
    fields >> state >> parent;
    if (parent != self) continue;
    children.push_back({static_cast<pid_t>(std::stoi(entry.path().filename().string())), state});
  }
  return children;
}

std::string StatusField(const std::string& status, const std::string& name) {
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    // The colon keeps a longer name with the same beginning from matching; the two characters
    // skipped after the name are that colon and a tab.
    if (line.rfind(name + ":", 0) == 0) return line.substr(name.size() + 2);
  }
  return "?";
}

// "N target" for each open descriptor of the process; unreadable entries are left out.
std::vector<std::string> DescriptorsOf(const std::string& proc) {
  std::vector<std::string> descriptors;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd", error)) {
    // A descriptor may be closed between the listing and this read, so an error drops the entry
    // instead of throwing.
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    if (!error) descriptors.push_back(entry.path().filename().string() + " " + target.string());
  }
  std::sort(descriptors.begin(), descriptors.end());
  return descriptors;
}

// Signals 32 and 33 belong to the C library, which leaves them ignored in a spawned child.
unsigned long long UserSignals(const std::string& hexMask) {
  // Signal n is bit n - 1 of the mask, so 32 and 33 are bits 31 and 32: 0x80000000 + 0x100000000 =
  // 0x180000000.
  return std::stoull(hexMask, nullptr, 16) & ~0x180000000ull;
}

TEST(LinuxProcessStartTest, RefusesWhatCannotBeStartedAndSaysWhy) {
  LinuxProcessStart processes;
  test::TempDir dir;
  const std::string text = dir / "notes.txt";
  std::ofstream(text) << "echo not run\n";  // mode 0644: not executable, not even for root
  const std::string scratch = dir.path().string();
  const struct {
    std::string commandLine;
    const char* cause;
  } cases[] = {
      {"lapsewarden-no-such-program --flag", "No such file or directory"},
      {"/nonexistent/alarm", "No such file or directory"},
      {text, "Permission denied"},
      {scratch, "Permission denied"},  // a directory
      {"sh -c 'unbalanced", "it cannot be split into words"},
      {"   ", "it cannot be split into words"},
  };
  for (const auto& c : cases) {
    const os::StartOutcome outcome = processes.StartProcess(c.commandLine, kShowHidden, {});
    EXPECT_FALSE(outcome.started) << c.commandLine;
    // Compared as a prefix, so the cause may go on with further detail.
    EXPECT_EQ(outcome.cause.rfind(c.cause, 0), 0u) << c.commandLine << ": " << outcome.cause;
    EXPECT_FALSE(Start(processes, c.commandLine)) << c.commandLine;
  }
  const os::StartOutcome started = processes.StartProcess("true", kShowHidden, {});
  EXPECT_TRUE(started.started);
  EXPECT_EQ(started.cause, "");
  // Ten characters of command and 600 spaces make 610: the padding counts towards the limit
  // although it adds no word.
  EXPECT_FALSE(Start(processes, "sh -c true" + std::string(600, ' ')));  // over 512
}

TEST(LinuxProcessStartTest, TheChildIsDetachedHiddenAndInheritsOnlyDirectoryAndEnvironment) {
  test::TempDir dir;
  test::WorkingDirectory cwd(dir.path());
  setenv("LAPSEWARDEN_TEST_MARK", "inherited", 1);
  // What the monitor may have inherited or set up must not reach the child.
  const int stray = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  // Were a standard descriptor closed, open would return its number, and the stray one could not
  // be told from the child's own 0, 1 and 2.
  ASSERT_GE(stray, 3);
  // Ignored signals and the blocked mask survive an exec, unlike handlers, so the child gets them
  // unless the start resets them.
  signal(SIGTERM, SIG_IGN);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigprocmask(SIG_BLOCK, &blocked, nullptr);

  LinuxProcessStart processes;
  // The two polling loops below wait about three seconds at most, so the child is still asleep
  // when it is inspected.
  const bool started = Start(processes, "sleep '7.25'");

  sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
  signal(SIGTERM, SIG_DFL);
  close(stray);
  unsetenv("LAPSEWARDEN_TEST_MARK");
  ASSERT_TRUE(started);

  std::vector<Child> children = Children();
  ASSERT_EQ(children.size(), 1u);
  const Child child = children[0];
  const std::string proc = "/proc/" + std::to_string(child.pid);
  // The new program's arguments are in place a moment after the spawn returns.
  std::string commandLine;
  for (int attempt = 0; attempt < 200 && commandLine.empty(); ++attempt) {
    commandLine = ReadFile(proc + "/cmdline");
    if (commandLine.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Arguments in cmdline each end in a NUL, so the length is given: 5 + 1 + 4 + 1 = 11. The
  // literal is split because "\07" would be read as one octal escape.
  EXPECT_EQ(commandLine, std::string("sleep\0"
                                     "7.25\0",
                                     11));

  std::istringstream stat(ReadFile(proc + "/stat").substr(ReadFile(proc + "/stat").rfind(')') + 2));
  std::string state, parent, group, session;
  stat >> state >> parent >> group >> session;
  // A process leads its session when the session's number is its own pid.
  EXPECT_EQ(session, std::to_string(child.pid)) << "not the leader of a session of its own";

  // The program may open files of its own for a moment as it starts (its locale, say): look
  // until it has settled, bounded.
  std::vector<std::string> descriptors;
  for (int attempt = 0; attempt < 200; ++attempt) {
    descriptors = DescriptorsOf(proc);
    if (descriptors.size() <= 3) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(descriptors, (std::vector<std::string>{"0 /dev/null", "1 /dev/null", "2 /dev/null"}));

  const std::string status = ReadFile(proc + "/status");
  // A SIGTERM still ignored would show here as bit 14, 0x4000, in SigIgn.
  EXPECT_EQ(UserSignals(StatusField(status, "SigBlk")), 0u);
  EXPECT_EQ(UserSignals(StatusField(status, "SigIgn")), 0u);
  EXPECT_EQ(std::filesystem::read_symlink(proc + "/cwd"), dir.path());
  // The NUL on both sides makes this match a whole entry: 31 characters and two NULs are 33. It
  // needs another entry before it.
  EXPECT_NE(
      ReadFile(proc + "/environ").find(std::string("\0LAPSEWARDEN_TEST_MARK=inherited\0", 33)),
      std::string::npos);
  // Ends the sleeper early, so that a later test does not count it among the children.
  kill(child.pid, SIGKILL);
}

TEST(ChildEnvironmentTest, SetsTheVariablesOverTheParentsAndKeepsTheRest) {
  const char* parent[] = {
      "PATH=/bin", "LAPSEWARDEN_HOST=old", "LAPSEWARDEN_HOSTNAME=kept", "NOEQUALS", "=odd",
      nullptr};
  // The old LAPSEWARDEN_HOST is dropped and the new one appended, not replaced in place.
  // LAPSEWARDEN_HOSTNAME stays because names are compared whole, and entries without a name or an
  // equals sign pass through unchanged.
  EXPECT_EQ(ChildEnvironment(parent, {{"LAPSEWARDEN_HOST", "gw"}, {"LAPSEWARDEN_EVENT", "alarm"}}),
            (std::vector<std::string>{"PATH=/bin", "LAPSEWARDEN_HOSTNAME=kept", "NOEQUALS", "=odd",
                                      "LAPSEWARDEN_HOST=gw", "LAPSEWARDEN_EVENT=alarm"}));
  EXPECT_EQ(ChildEnvironment(nullptr, {{"A", ""}}), (std::vector<std::string>{"A="}));
  // The service manager's variables are the watchdog's alone.
  const char* managed[] = {"NOTIFY_SOCKET=/run/systemd/notify",
                           "WATCHDOG_USEC=60000000",
                           "WATCHDOG_PID=7",
                           "WATCHDOG_PIDS=kept",
                           "HOME=/",
                           nullptr};
  EXPECT_EQ(ChildEnvironment(managed, {}),
            (std::vector<std::string>{"WATCHDOG_PIDS=kept", "HOME=/"}));
  const char* empty[] = {nullptr};
  EXPECT_TRUE(ChildEnvironment(empty, {}).empty());
}

TEST(LinuxProcessStartTest, TheVariablesReachTheChildAndLeaveTheMonitorsEnvironmentAlone) {
  test::TempDir dir;
  test::WorkingDirectory cwd(dir.path());
  setenv("LAPSEWARDEN_EVENT", "inherited", 1);
  LinuxProcessStart processes;
  // The shell writes under another name and then renames, so the polling below finds env.txt
  // either absent or complete.
  const bool started =
      LaunchProgram(processes, "sh -c 'env > env.txt.new; mv env.txt.new env.txt'", kShowHidden,
                    {{"LAPSEWARDEN_EVENT", "alarm"}, {"LAPSEWARDEN_HOST", "gw"}});
  // Copied into a string because the pointer from getenv may not outlive the unsetenv.
  const std::string own = getenv("LAPSEWARDEN_EVENT");
  unsetenv("LAPSEWARDEN_EVENT");
  ASSERT_TRUE(started);
  EXPECT_EQ(own, "inherited");
  EXPECT_EQ(getenv("LAPSEWARDEN_HOST"), nullptr);

  std::string written;
  for (int attempt = 0; attempt < 500 && written.empty(); ++attempt) {
    written = ReadFile(dir / "env.txt");
    if (written.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::vector<std::string> ours;
  std::istringstream lines(written);
  bool hasPath = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("LAPSEWARDEN_", 0) == 0) ours.push_back(line);
    hasPath = hasPath || line.rfind("PATH=", 0) == 0;
  }
  std::sort(ours.begin(), ours.end());
  // One LAPSEWARDEN_EVENT line shows that the inherited value was replaced, not doubled.
  EXPECT_EQ(ours, (std::vector<std::string>{"LAPSEWARDEN_EVENT=alarm", "LAPSEWARDEN_HOST=gw"}));
  EXPECT_TRUE(hasPath) << written;
}

TEST(LinuxProcessStartTest, ManyLaunchesLeaveNoZombieAndNoDescriptor) {
  LinuxProcessStart processes;
  const int descriptors = test::OpenDescriptorCount();
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(Start(processes, "true")) << "launch " << i;
  // A failed start must release its descriptors too, so one comes before the count.
  EXPECT_FALSE(Start(processes, "lapsewarden-no-such-program"));
  EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
  // Each child ends at once; the system reaps them without the monitor waiting.
  std::vector<Child> children = Children();
  for (int i = 0; i < 300 && !children.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    children = Children();
  }
  // The streamed text is evaluated only when the expectation fails, so children[0] exists whenever
  // it is read.
  EXPECT_TRUE(children.empty()) << children.size() << " children left, the first in state "
                                << children[0].state;
}

}  // namespace
}  // namespace lw::os::linux_os
