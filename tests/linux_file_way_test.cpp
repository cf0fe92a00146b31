// The files the watch replaces and reads back (the metrics, the state file), where another user
// may swap what lies on the way to them: a directory for a link to a victim's, a file for one of
// their own between the judgement and the read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "os/linux/linux_file_replacer.h"
#include "os/linux/linux_settings_reader.h"
#include "temp_dir.h"

namespace lw::os::linux_os {
namespace {

using test::ReadFile;
using test::WriteFile;

constexpr uid_t kNobody = 65534;
constexpr char kState[] = "[state]\nhost=gw\n";

class FileWayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make directories of another user";
    // The victim's files: root's alone, as a watchdog's are.
    ASSERT_EQ(mkdir(victim.c_str(), 0700), 0);
    WriteFile(victim + "/m.prom", "victim's figures\n");
    WriteFile(victim + "/lw.state", kState);
  }
  // A directory of mode, owned by uid and gid.
  std::string Directory(const std::string& name, mode_t mode, uid_t uid = 0, gid_t gid = 0) {
    const std::string path = dir / name;
    EXPECT_EQ(mkdir(path.c_str(), mode), 0) << path;
    EXPECT_EQ(chmod(path.c_str(), mode), 0) << path;
    EXPECT_EQ(chown(path.c_str(), uid, gid), 0) << path;
    return path;
  }
  // What another user who may change what holds it does: puts a link of their own to the
  // victim's directory where the watch's directory stood.
  void SwapForVictim(const std::string& watched) {
    std::filesystem::remove_all(watched);
    ASSERT_EQ(symlink(victim.c_str(), watched.c_str()), 0);
    ASSERT_EQ(lchown(watched.c_str(), kNobody, kNobody), 0);
  }
  void ExpectVictimUntouched() {
    EXPECT_EQ(ReadFile(victim + "/m.prom"), "victim's figures\n");
    EXPECT_EQ(ReadFile(victim + "/lw.state"), kState);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(victim)) {
      ++entries;
    }
    EXPECT_EQ(entries, 2u);
  }

  test::TempDir dir;
  const std::string victim = dir / "victim";
};

// Where another user may change a directory on the way, they could send the files anywhere: the
// watch writes none there, reads none back, and says why, for every such layout; where no one
// else may, it writes and reads as ever.
TEST_F(FileWayTest, ADirectoryAnotherUserMayChangeIsNeitherWrittenNorRead) {
  const std::string theirs = Directory("theirs", 0755, kNobody, kNobody);
  const std::string open = Directory("open", 0777);
  const std::string group = Directory("group", 0775, 0, kNobody);
  const std::string sticky = Directory("sticky", 01777);
  const std::string safe = Directory("safe", 0755);
  const std::string theirLink = sticky + "/link";
  ASSERT_EQ(symlink(safe.c_str(), theirLink.c_str()), 0);
  ASSERT_EQ(lchown(theirLink.c_str(), kNobody, kNobody), 0);
  const std::string ownLinkToTheirs = dir / "own-link";
  ASSERT_EQ(symlink("theirs/linked", ownLinkToTheirs.c_str()), 0);
  const std::string ownInSticky = Directory("sticky/mine", 0755);
  const std::string ownLinkToSafe = dir / "safe-link";
  ASSERT_EQ(symlink("safe", ownLinkToSafe.c_str()), 0);
  for (const std::string& watched :
       {theirs + "/watched", theirs + "/linked", open + "/watched", group + "/watched"}) {
    ASSERT_EQ(mkdir(watched.c_str(), 0755), 0);
  }
  // What the other user does once the watch looked: swaps the directory they may change for a
  // link to the victim's, or plants links to the victim's files where they may.
  const auto swap = [&](const std::string& changed) {
    return [&, changed] { SwapForVictim(changed); };
  };
  const auto plantLinks = [&] {
    for (const char* name : {"/m.prom", "/lw.state"}) {
      std::filesystem::remove(theirs + name);
      ASSERT_EQ(symlink((victim + name).c_str(), (theirs + name).c_str()), 0);
      ASSERT_EQ(lchown((theirs + name).c_str(), kNobody, kNobody), 0);
    }
  };
  const struct {
    const char* what;
    std::string directory;  // the watch's files are in it
    std::optional<std::string> said;
    std::function<void()> change;
  } layouts[] = {
      {"in another user's directory", theirs + "/watched",
       "lies under " + theirs + ", which another user owns (uid 65534)", swap(theirs + "/watched")},
      {"in a directory every user may write", open + "/watched",
       "lies under " + open + ", which other users may write", swap(open + "/watched")},
      {"in a directory another group may write", group + "/watched",
       "lies under " + group + ", which other users may write", swap(group + "/watched")},
      {"through another user's link in a sticky directory", theirLink,
       "lies under " + theirLink + ", which another user owns (uid 65534)", swap(theirLink)},
      {"through our own link into another user's directory", ownLinkToTheirs,
       "lies under " + theirs + ", which another user owns (uid 65534)", swap(theirs + "/linked")},
      {"directly in another user's directory", theirs,
       "lies under " + theirs + ", which another user owns (uid 65534)", plantLinks},
      {"in a directory of our own in a sticky one", ownInSticky, std::nullopt, nullptr},
      {"through our own link to our own directory", ownLinkToSafe, std::nullopt, nullptr},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.what);
    const std::string metrics = layout.directory + "/m.prom";
    const std::string state = layout.directory + "/lw.state";
    WriteFile(state, kState);
    LinuxFileReplacer replacer;
    LinuxSettingsReader reader;
    EXPECT_EQ(replacer.DistrustOfDirectory(metrics), layout.said);
    EXPECT_EQ(replacer.DistrustReplacing(state, 4096), layout.said);
    EXPECT_EQ(reader.OpenWritten(state, 4096)->Distrust(), layout.said);
    if (layout.said) {
      EXPECT_EQ(replacer.ReplaceContents(metrics, "ours\n"), "it " + *layout.said);
      EXPECT_EQ(replacer.ReplaceContentsDurably(state, kState), "it " + *layout.said);
      EXPECT_FALSE(std::filesystem::exists(metrics));
      // The other user changes what they may: nothing moves into the victim's directory.
      layout.change();
      EXPECT_EQ(replacer.ReplaceContents(metrics, "ours\n"), "it " + *layout.said);
      EXPECT_EQ(replacer.ReplaceContentsDurably(state, "[state]\nhost=forged\n"),
                "it " + *layout.said);
      EXPECT_EQ(reader.OpenWritten(state, 4096)->ReadText("state", "host", "none"), "none");
      replacer.RemoveReplaced(metrics);
      ExpectVictimUntouched();
    } else {
      EXPECT_EQ(replacer.ReplaceContents(metrics, "ours\n"), std::nullopt);
      EXPECT_EQ(ReadFile(metrics), "ours\n");
      EXPECT_EQ(reader.OpenWritten(state, 4096)->ReadText("state", "host", "none"), "gw");
    }
  }
}

// The directory is opened once, at the first write, and every later name is taken in it: a
// link put in its place later (by whoever may) sends no file elsewhere, and the removal of a
// file given up removes ours, not what the link leads to.
TEST_F(FileWayTest, TheDirectoryOpenedOnceKeepsTheFilesWhereTheyWere) {
  const std::string watched = Directory("watched", 0755);
  const std::string metrics = watched + "/m.prom";
  const std::string state = watched + "/lw.state";
  LinuxFileReplacer replacer;
  ASSERT_EQ(replacer.ReplaceContents(metrics, "one\n"), std::nullopt);
  ASSERT_EQ(replacer.ReplaceContentsDurably(state, kState), std::nullopt);
  const std::string moved = dir / "moved";
  ASSERT_EQ(rename(watched.c_str(), moved.c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), watched.c_str()), 0);
  ASSERT_EQ(replacer.ReplaceContents(metrics, "two\n"), std::nullopt);
  ASSERT_EQ(replacer.ReplaceContentsDurably(state, "[state]\nhost=other\n"), std::nullopt);
  EXPECT_EQ(ReadFile(moved + "/m.prom"), "two\n");
  EXPECT_EQ(ReadFile(moved + "/lw.state"), "[state]\nhost=other\n");
  replacer.RemoveReplaced(metrics);
  EXPECT_FALSE(std::filesystem::exists(moved + "/m.prom"));
  ExpectVictimUntouched();
}

// The state file is judged on the descriptor it is read from: a file exchanged for it between
// the judgement and the read (another user's forged outage, a huge sparse file of ours) is
// never read, however the exchanges fall. One thread exchanges the names as fast as it can.
TEST_F(FileWayTest, AFileExchangedForTheStateFileIsNeverRead) {
  const std::string state = dir / "lw.state";
  WriteFile(state, kState);
  const std::string forged = dir / "forged";
  WriteFile(forged, "[state]\nhost=forged\n");
  ASSERT_EQ(chown(forged.c_str(), kNobody, kNobody), 0);
  const std::string huge = dir / "huge";
  WriteFile(huge, "[state]\nhost=huge\n");
  ASSERT_EQ(truncate(huge.c_str(), off_t{100} << 30), 0);  // 100 GB, sparse
  struct stat genuine {};
  ASSERT_EQ(stat(state.c_str(), &genuine), 0);
  const struct {
    std::string swapped;
    std::string said;
  } candidates[] = {
      {forged, "belongs to another user (uid 65534)"},
      {huge, "is larger than 4096 bytes"},
  };
  LinuxSettingsReader reader;
  for (const auto& candidate : candidates) {
    std::atomic<bool> done{false};
    std::thread exchanger([&] {
      while (!done) {
        renameat2(AT_FDCWD, state.c_str(), AT_FDCWD, candidate.swapped.c_str(), RENAME_EXCHANGE);
      }
    });
    int read = 0;
    int refused = 0;
    for (int i = 0; i < 2000; ++i) {
      const auto file = reader.OpenWritten(state, 4096);
      const std::string host = file->ReadText("state", "host", "none");
      if (const std::optional<std::string> distrust = file->Distrust()) {
        EXPECT_EQ(*distrust, candidate.said);
        EXPECT_EQ(host, "none");
        ++refused;
      } else {
        EXPECT_EQ(host, "gw") << candidate.swapped;
        ++read;
      }
    }
    done = true;
    exchanger.join();
    EXPECT_EQ(read + refused, 2000);
    // The genuine file back at its name for the next candidate.
    struct stat there {};
    ASSERT_EQ(stat(state.c_str(), &there), 0);
    if (there.st_ino != genuine.st_ino) {
      ASSERT_EQ(
          renameat2(AT_FDCWD, state.c_str(), AT_FDCWD, candidate.swapped.c_str(), RENAME_EXCHANGE),
          0);
    }
  }
}

}  // namespace
}  // namespace lw::os::linux_os
