/*
 * Checks path handling on plain strings: DirectoryOf and FileNameOf split a path at its last
 * separator, and PathFrom joins a directory with a path and resolves the dots.
 */
#include "common/path_parts.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

TEST(ModulePathTest, TheDirectoryIsThePathUpToItsLastSeparator) {
  EXPECT_EQ(DirectoryOf("C:\\mon.exe", "\\:"), "C:\\");
  // The colon ends a directory too and stays in it, so directory plus file name gives the whole
  // path back.
  EXPECT_EQ(DirectoryOf("C:mon.exe", "\\:"), "C:");
  EXPECT_EQ(DirectoryOf("/mon", "/"), "/");
  EXPECT_EQ(DirectoryOf("/a/b/mon", "/"), "/a/b/");
  EXPECT_EQ(DirectoryOf("mon", "/"), "");
  EXPECT_EQ(FileNameOf("/a/b/mon", "/"), "mon");
  EXPECT_EQ(FileNameOf("mon", "/"), "mon");
}

// A unit's working directory and a relative metrics file: the lexical whole, no link followed.
TEST(PathFromTest, ARelativePathIsTakenFromTheDirectoryAndItsDotsResolved) {
  const struct {
    const char* directory;
    const char* path;
    const char* whole;
  } cases[] = {
      {"/var/log/lapsewarden", "m.prom", "/var/log/lapsewarden/m.prom"},
      {"/var/log/lapsewarden", "../../run/lw/./m.prom", "/var/run/lw/m.prom"},
      {"/var/log/lapsewarden", "/run/lapsewarden/m.prom", "/run/lapsewarden/m.prom"},
      {"/", "../../m.prom", "/m.prom"},
      {"/var//log/", "", "/var/log"},
      {"/a", "..", "/"},
  };
  // An absolute path replaces the directory, ".." at the root stays there, and an empty path gives
  // the directory without doubled or trailing slashes.
  for (const auto& c : cases) {
    EXPECT_EQ(PathFrom(c.directory, c.path), c.whole) << c.directory << " + " << c.path;
  }
}

}  // namespace
}  // namespace lw
