/*
 * Checks how the program's own path is found: from /proc/self/exe, or by resolving the path given
 * to exec against a starting directory when one is known.
 */
#include "os/linux/linux_module.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "temp_dir.h"

namespace lw::os::linux_os {
namespace {

using test::TempDir;
using test::WriteFile;

TEST(LinuxModuleTest, TheExecutablePathIsTheResolvedPathOfThisProgram) {
  LinuxModule module;
  const std::optional<std::string> path = module.ExecutablePath();
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, std::filesystem::canonical("/proc/self/exe").string());
  EXPECT_EQ(path->front(), '/');
}

TEST(LinuxModuleTest, WithoutProcThePathGivenToExecIsResolved) {
  TempDir dir;
  std::filesystem::create_directory(dir / "bin");
  WriteFile(dir / "bin/prog", "");
  ASSERT_EQ(symlink("bin/prog", (dir / "link").c_str()), 0);
  // The expected path is made canonical too, since the temporary directory may itself lie behind a
  // link.
  const std::string real = std::filesystem::canonical(dir / "bin/prog").string();
  EXPECT_EQ(ResolvedExecutablePath((dir / "link").c_str(), std::nullopt), real);
  // A relative path needs the directory, an absolute one does not. The empty path must be refused
  // explicitly: joined to the directory, it would name the directory itself.
  EXPECT_EQ(ResolvedExecutablePath("link", dir.path().string()), real);
  EXPECT_EQ(ResolvedExecutablePath("./bin/../bin/prog", dir.path().string()), real);
  EXPECT_EQ(ResolvedExecutablePath("link", std::nullopt), std::nullopt);
  EXPECT_EQ(ResolvedExecutablePath("missing", dir.path().string()), std::nullopt);
  EXPECT_EQ(ResolvedExecutablePath("", dir.path().string()), std::nullopt);
  EXPECT_EQ(ResolvedExecutablePath(nullptr, dir.path().string()), std::nullopt);
}

}  // namespace
}  // namespace lw::os::linux_os
