// The metrics file's replacement on a real file system: whole files only, nothing left beside.
#include "os/linux/linux_file_replacer.h"
#include "os/linux/linux_settings_reader.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "temp_dir.h"

namespace lw::os::linux_os {
namespace {

using test::ReadFile;
using test::WriteFile;

class LinuxFileReplacerTest : public ::testing::Test {
 protected:
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  test::TempDir dir;
  const std::string path = dir / "lapsewarden.prom";
  const int descriptors = test::OpenDescriptorCount();
  LinuxFileReplacer replacer;
  // The directory of each file a replacer has written, held open for every later write there.
  static constexpr int kHeldDirectory = 1;
};

TEST_F(LinuxFileReplacerTest, CreatesThenReplacesReadableByAllWhateverTheUmask) {
  // The umask is read as the program starts, as a service manager sets it (UMask=).
  const mode_t oldMask = umask(077);
  LinuxFileReplacer underMask;
  EXPECT_EQ(underMask.ReplaceContents(path, "first\n"), std::nullopt);
  EXPECT_EQ(underMask.ReplaceContents(path, "second\n"), std::nullopt);
  umask(oldMask);
  EXPECT_EQ(ReadFile(path), "second\n");
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
  EXPECT_EQ(Names(), std::vector<std::string>{"lapsewarden.prom"});
  EXPECT_EQ(test::OpenDescriptorCount(), descriptors + kHeldDirectory);
}

// SIGTERM in the middle of a durable replace (the state file's) ends the program once the file
// is in place: no temporary is left beside it, and the file is the new one whole. A child
// writes a large text; the signal comes while its temporary stands.
TEST_F(LinuxFileReplacerTest, AnEndingSignalInADurableReplaceLeavesNoTemporary) {
  const std::string state = dir / "lw.state";
  WriteFile(state, "old\n");
  const std::string text(64 << 20, 'x');
  // A child that finished before the signal came (a busy machine let it) shows nothing: it is
  // tried again, a bounded number of times.
  bool signalled = false;
  for (int attempt = 0; attempt < 5 && !signalled; ++attempt) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      LinuxFileReplacer durable;
      durable.ReplaceContentsDurably(state, text);
      _exit(0);  // not reached while the signal is pending: it ends the child first
    }
    // Until the child's temporary stands, or the child is gone.
    int status = 0;
    pid_t ended = 0;
    bool seen = false;
    while (!seen && ended == 0) {
      for (const std::string& name : Names()) seen = seen || name.starts_with("lw.state.tmp.");
      if (!seen) {
        ended = waitpid(child, &status, WNOHANG);
        usleep(200);
      }
    }
    if (seen) {
      ASSERT_EQ(kill(child, SIGTERM), 0);
      ASSERT_EQ(waitpid(child, &status, 0), child);
    }
    signalled = WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
    if (!signalled) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"lw.state"});
    EXPECT_EQ(std::filesystem::file_size(state), text.size());
  }
  EXPECT_TRUE(signalled) << "no attempt had the signal come during the replace";
}

TEST_F(LinuxFileReplacerTest, FailuresSayWhatAndLeaveNothingBehind) {
  // A directory where the file should be stays as it was.
  std::filesystem::create_directory(path);
  WriteFile(path + "/inside", "kept");
  const std::optional<std::string> onDirectory = replacer.ReplaceContents(path, "x\n");
  ASSERT_TRUE(onDirectory.has_value());
  EXPECT_NE(onDirectory->find(path + ": Is a directory"), std::string::npos) << *onDirectory;
  EXPECT_EQ(ReadFile(path + "/inside"), "kept");
  EXPECT_EQ(Names(), std::vector<std::string>{"lapsewarden.prom"});

  // No such directory.
  EXPECT_EQ(replacer.ReplaceContents(dir / "absent/x.prom", "x\n"),
            dir / "absent/x.prom" + ": no temporary file beside it: No such file or directory");

  // A link planted at the name earlier versions wrote to is neither followed nor used.
  const std::string other = dir / "other.prom";
  ASSERT_EQ(symlink("elsewhere", (other + ".tmp").c_str()), 0);
  EXPECT_EQ(replacer.ReplaceContents(other, "x\n"), std::nullopt);
  EXPECT_EQ(ReadFile(other), "x\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
  EXPECT_TRUE(std::filesystem::is_symlink(other + ".tmp"));
  EXPECT_EQ(replacer.ReplaceContents("", "x\n"), "no file name");
  EXPECT_EQ(test::OpenDescriptorCount(), descriptors + 2 * kHeldDirectory);  // two files tried
  // A file given up lets its directory go.
  replacer.RemoveReplaced(other);
  EXPECT_FALSE(std::filesystem::exists(other));
  EXPECT_EQ(test::OpenDescriptorCount(), descriptors + kHeldDirectory);
}

// What another user plants beside the file, under the name earlier versions wrote to or under
// one of ours, is never filled or published; what a crash of our own left is removed.
TEST_F(LinuxFileReplacerTest, PlantedTemporaryFilesAreNeverUsedAndOurStaleOnesGo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant files as another user";
  ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
  const uid_t nobody = 65534;
  const std::string ours = path + ".tmp.0123456789abcdef";
  WriteFile(ours, "left by a crash");
  const struct {
    const char* what;
    std::string name;
    std::function<void(const std::string&)> plant;
  } planted[] = {
      {"a file", path + ".tmp", [](const std::string& at) { WriteFile(at, "forged"); }},
      {"a file under our pattern", path + ".tmp.fedcba9876543210",
       [](const std::string& at) { WriteFile(at, "forged"); }},
      {"a link", path + ".tmp.00000000000000aa",
       [&](const std::string& at) { ASSERT_EQ(symlink((dir / "target").c_str(), at.c_str()), 0); }},
      {"a FIFO", path + ".tmp.00000000000000bb",
       [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0666), 0); }},
      {"a directory", path + ".tmp.00000000000000cc",
       [](const std::string& at) { ASSERT_TRUE(std::filesystem::create_directory(at)); }},
  };
  for (const auto& p : planted) {
    p.plant(p.name);
    ASSERT_EQ(lchown(p.name.c_str(), nobody, nobody), 0) << p.what;
  }
  for (int i = 0; i < 20; ++i) ASSERT_EQ(replacer.ReplaceContents(path, "ours\n"), std::nullopt);

  EXPECT_EQ(ReadFile(path), "ours\n");
  struct stat published {};
  ASSERT_EQ(lstat(path.c_str(), &published), 0);
  EXPECT_EQ(published.st_uid, geteuid());
  EXPECT_FALSE(std::filesystem::exists(ours));
  EXPECT_FALSE(std::filesystem::exists(dir / "target"));
  for (const auto& p : planted) {
    struct stat status {};
    ASSERT_EQ(lstat(p.name.c_str(), &status), 0) << p.what << " was removed";
    EXPECT_EQ(status.st_uid, nobody) << p.what;
  }
  EXPECT_EQ(ReadFile(path + ".tmp"), "forged");
  EXPECT_EQ(Names().size(), 1 + std::size(planted));
  EXPECT_EQ(test::OpenDescriptorCount(), descriptors + kHeldDirectory);
}

// Even a name that another user guessed is never one we write into: the create is exclusive,
// and the next name is tried.
TEST_F(LinuxFileReplacerTest, AGuessedTemporaryNameIsPassedOver) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant a file as another user";
  const char* names[] = {"00000000000000aa", "00000000000000bb"};
  int next = 0;
  LinuxFileReplacer guessed([&] { return std::string(names[next++ % 2]); });
  const std::string planted = path + ".tmp.00000000000000aa";
  WriteFile(planted, "forged");
  ASSERT_EQ(lchown(planted.c_str(), 65534, 65534), 0);
  next = 0;
  ASSERT_EQ(guessed.ReplaceContents(path, "ours\n"), std::nullopt);
  EXPECT_EQ(ReadFile(path), "ours\n");
  EXPECT_EQ(ReadFile(planted), "forged");
  EXPECT_EQ(next, 2);  // the guessed name, then the next
}

TEST_F(LinuxFileReplacerTest, AReaderSeesOnlyWholeFiles) {
  const std::string small(100, 'a');
  const std::string large(3000, 'b');
  ASSERT_EQ(replacer.ReplaceContents(path, small), std::nullopt);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      const std::string seen = ReadFile(path);
      if (seen != small && seen != large) ++torn;
    }
  });
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(replacer.ReplaceContents(path, i % 2 ? small : large), std::nullopt);
  }
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

// A file read back (the state file) is believed only where the log would be written, and more:
// this user's or root's, one link, not too large. Another user's is left alone, as a whole
// table of what may lie at the path.
TEST_F(LinuxFileReplacerTest, AFileReadBackIsDistrustedWhereAnotherUserCouldHavePutIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  const std::string sticky = dir / "sticky";
  ASSERT_EQ(mkdir(sticky.c_str(), 01777), 0);
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  const std::string other = sticky + "/other.state";
  WriteFile(other, "[state]\n");
  ASSERT_EQ(chown(other.c_str(), 65534, 65534), 0);
  const std::string own = dir / "own.state";
  WriteFile(own, "[state]\n");
  const std::string linked = dir / "linked.state";
  ASSERT_EQ(link(own.c_str(), linked.c_str()), 0);
  const std::string large = dir / "large.state";
  WriteFile(large, std::string(5000, 'x'));
  const std::string inSticky = sticky + "/mine.state";
  WriteFile(inSticky, "[state]\n");
  const std::string othersLink = sticky + "/link.state";
  ASSERT_EQ(symlink(inSticky.c_str(), othersLink.c_str()), 0);
  ASSERT_EQ(lchown(othersLink.c_str(), 65534, 65534), 0);
  const std::string ownLink = dir / "own-link.state";
  const std::string single = dir / "single.state";
  WriteFile(single, "[state]\n");
  ASSERT_EQ(symlink(single.c_str(), ownLink.c_str()), 0);
  const struct {
    std::string path;
    std::optional<std::string> said;
  } cases[] = {
      {dir / "absent.state", std::nullopt},
      {inSticky, std::nullopt},  // our own, even in a sticky directory
      {ownLink, std::nullopt},   // our own link to our own file
      {other, "belongs to another user (uid 65534)"},
      {own, "has 2 links"},
      {large, "is larger than 4096 bytes"},
      {sticky, "is not a regular file"},
      {othersLink, "is another user's link"},
  };
  LinuxSettingsReader reader;
  for (const auto& c : cases) {
    EXPECT_EQ(reader.OpenWritten(c.path, 4096)->Distrust(), c.said) << c.path;
    // To be replaced by a rename, a second link is no reason: the rest hold all the same.
    EXPECT_EQ(replacer.DistrustReplacing(c.path, 4096),
              c.said == "has 2 links" ? std::nullopt : c.said)
        << c.path;
  }
  // Replaced, the name has the new file; the other link keeps the old one.
  ASSERT_EQ(replacer.ReplaceContentsDurably(own, "[state]\nnew\n"), std::nullopt);
  EXPECT_EQ(ReadFile(own), "[state]\nnew\n");
  EXPECT_EQ(ReadFile(linked), "[state]\n");
  EXPECT_EQ(reader.OpenWritten(own, 4096)->Distrust(), std::nullopt);
}

// A file given up is removed only while it is still the one put there last: one that another
// program put in its place, or a path never written, is left.
TEST_F(LinuxFileReplacerTest, RemovesOnlyTheFileItPutThereLast) {
  ASSERT_EQ(replacer.ReplaceContents(path, "one\n"), std::nullopt);
  ASSERT_EQ(replacer.ReplaceContents(path, "two\n"), std::nullopt);
  replacer.RemoveReplaced(path);
  EXPECT_EQ(Names(), std::vector<std::string>{});

  ASSERT_EQ(replacer.ReplaceContents(path, "three\n"), std::nullopt);
  const std::string other = dir / "other";
  WriteFile(other, "another's\n");
  ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
  replacer.RemoveReplaced(path);
  EXPECT_EQ(ReadFile(path), "another's\n");

  const std::string never = dir / "never.prom";
  WriteFile(never, "kept\n");
  replacer.RemoveReplaced(never);
  EXPECT_EQ(ReadFile(never), "kept\n");
}

}  // namespace
}  // namespace lw::os::linux_os
