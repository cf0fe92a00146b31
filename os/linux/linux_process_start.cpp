// Linux only: starts a command line with posix_spawnp in a session of its own.
#include "linux_process_start.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "child_environment.h"
#include "command_line_words.h"

// A command line is split into words, which become the child's argument vector, and posix_spawnp
// starts the first word with attributes and file actions that cut it off from this process's
// session, signals and descriptors. StartProcess keeps no pid, since the constructor's SIGCHLD
// setting leaves nothing to wait for. CommandLineStartProblem predicts the result without starting
// anything: it splits the same way and repeats the PATH search, so a change to how StartProcess
// splits or searches has to be made there too.
extern char** environ;

namespace lw::os::linux_os {

namespace {

constexpr const char* kUnsplittable =
    "it cannot be split into words: a quote is not closed, it ends in a backslash, or it is "
    "blank";

// Owns one attributes object. ok_ keeps the result of init, so that after a failed init Detach
// returns false and the destructor destroys nothing; copying is deleted because two owners would
// destroy the same object.
class SpawnAttributes {
 public:
  SpawnAttributes() { ok_ = posix_spawnattr_init(&attributes_) == 0; }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  ~SpawnAttributes() {
    if (ok_) posix_spawnattr_destroy(&attributes_);
  }
  // A session of its own, every signal at its default and none blocked.
  bool Detach() {
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    // The flags choose which settings apply: without SETSIGDEF and SETSIGMASK the two sets would
    // have no effect. An ignored signal stays ignored across exec, so without the reset the child
    // would inherit the constructor's ignored SIGCHLD and could not collect the exit status of its
    // own children.
    return ok_ &&
           posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF |
                                                      POSIX_SPAWN_SETSIGMASK) == 0 &&
           posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
           posix_spawnattr_setsigmask(&attributes_, &none) == 0;
  }
  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_{};
  bool ok_ = false;
};

class SpawnFileActions {
 public:
  SpawnFileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  ~SpawnFileActions() {
    if (ok_) posix_spawn_file_actions_destroy(&actions_);
  }
  // Standard input, output and error on /dev/null, and no other descriptor.
  bool Hide() {
    // The child carries these out in the order added: 1 has to be on /dev/null before 2 is
    // duplicated from it.
    return ok_ && posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0) == 0 &&
           posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0) == 0 &&
           posix_spawn_file_actions_adddup2(&actions_, 1, 2) == 0 &&
           posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0;
  }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

}  // namespace

// The disposition holds for the whole process: a waitpid anywhere in it gets no exit status, but
// fails with ECHILD once the children have ended.
LinuxProcessStart::LinuxProcessStart() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGCHLD, &ignore, nullptr);
}

StartOutcome LinuxProcessStart::StartProcess(const std::string& commandLine,
                                             std::uint16_t /*showMode*/,
                                             const EnvironmentVariables& variables) {
  // Without a window system the started program is always hidden.
  const std::optional<std::vector<std::string>> words = SplitCommandLine(commandLine);
  if (!words) return StartOutcome::Failed(kUnsplittable);
  std::vector<char*> arguments;
  arguments.reserve(words->size() + 1);
  // The pointers borrow the strings in words, which must stay unchanged until posix_spawnp
  // returns. Three words give four entries, the last being the null that ends the array.
  for (const std::string& word : *words) arguments.push_back(const_cast<char*>(word.c_str()));
  arguments.push_back(nullptr);

  // The child's own environment; without variables the monitor's, as it stands.
  std::vector<std::string> environment;
  std::vector<char*> environmentPointers;
  char** childEnvironment = environ;
  if (!variables.empty()) {
    environment = ChildEnvironment(environ, variables);
    environmentPointers.reserve(environment.size() + 1);
    // By reference, as pointers into a copy would dangle after each round. Nothing may be added to
    // environment from here on, since its strings could move.
    for (std::string& entry : environment) environmentPointers.push_back(entry.data());
    environmentPointers.push_back(nullptr);
    childEnvironment = environmentPointers.data();
  }

  SpawnAttributes attributes;
  SpawnFileActions actions;
  if (!attributes.Detach() || !actions.Hide()) {
    return StartOutcome::Failed("the start's attributes cannot be set");
  }
  pid_t child = 0;
  // posix_spawnp reports a failed exec (not found, not executable) as its own result.
  const int error = posix_spawnp(&child, arguments[0], actions.get(), attributes.get(),
                                 arguments.data(), childEnvironment);
  // The error number is the return value, so errno is not consulted.
  if (error != 0) return StartOutcome::Failed(std::strerror(error));
  // Started means that exec succeeded; a program that then exits with an error counts as started
  // too.
  return StartOutcome::Started();
}

namespace {

// A directory can pass X_OK as well, hence the test for a regular file; stat follows links, so a
// link to a program counts.
bool IsExecutableFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// Where posix_spawnp looks without PATH.
constexpr char kPathWithoutPath[] = "/bin:/usr/bin";

// As posix_spawnp looks: a name with "/" as it stands, any other along the directories.
bool FoundAsSpawnFinds(const std::string& program, std::string_view directories) {
  if (program.find('/') != std::string::npos) return IsExecutableFile(program);
  std::size_t start = 0;
  for (;;) {
    // After the last colon find gives npos, which min turns into the list's length. For
    // "/bin::/opt" and program x, end is 4, 5 and 10, and /bin/x, ./x and /opt/x are tried: an
    // empty entry means the current directory.
    const std::size_t end = std::min(directories.find(':', start), directories.size());
    const std::string_view directory = directories.substr(start, end - start);
    const std::string candidate =
        (directory.empty() ? std::string(".") : std::string(directory)) + "/" + program;
    if (IsExecutableFile(candidate)) return true;
    if (end == directories.size()) return false;
    start = end + 1;
  }
}

}  // namespace

std::optional<std::string> CommandLineStartProblem(const std::string& commandLine,
                                                   const std::optional<ProgramSearch>& search) {
  const std::optional<std::vector<std::string>> words = SplitCommandLine(commandLine);
  if (!words) return std::string(kUnsplittable);
  const char* own = std::getenv("PATH");
  // A search given by the caller wins over this process's PATH. Unset and empty differ: unset
  // looks in /bin and /usr/bin, empty in the current directory alone.
  const ProgramSearch along = search.value_or(
      own != nullptr ? ProgramSearch{own, "this shell's"}
                     : ProgramSearch{kPathWithoutPath, "none set, so posix_spawnp's"});
  if (!FoundAsSpawnFinds(words->front(), along.path)) {
    return "\"" + words->front() + "\" is not found on PATH (" + along.whose + ": " + along.path +
           ") or is not executable";
  }
  return std::nullopt;
}

}  // namespace lw::os::linux_os
