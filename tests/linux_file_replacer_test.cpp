// The metrics file's replacement on a real file system: whole files only, nothing left beside.
#include "os/linux/linux_file_replacer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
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
  EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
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
            dir / "absent/x.prom.tmp" + ": No such file or directory");

  // A link planted at the temporary name is not followed.
  const std::string other = dir / "other.prom";
  ASSERT_EQ(symlink("elsewhere", (other + ".tmp").c_str()), 0);
  EXPECT_TRUE(replacer.ReplaceContents(other, "x\n").has_value());
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
  EXPECT_EQ(replacer.ReplaceContents("", "x\n"), "no file name");
  EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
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

}  // namespace
}  // namespace lw::os::linux_os
