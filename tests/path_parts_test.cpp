#include "common/path_parts.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

TEST(ModulePathTest, TheDirectoryIsThePathUpToItsLastSeparator) {
  EXPECT_EQ(DirectoryOf("C:\\mon.exe", "\\:"), "C:\\");
  EXPECT_EQ(DirectoryOf("C:mon.exe", "\\:"), "C:");
  EXPECT_EQ(DirectoryOf("/mon", "/"), "/");
  EXPECT_EQ(DirectoryOf("/a/b/mon", "/"), "/a/b/");
  EXPECT_EQ(DirectoryOf("mon", "/"), "");
  EXPECT_EQ(FileNameOf("/a/b/mon", "/"), "mon");
  EXPECT_EQ(FileNameOf("mon", "/"), "mon");
}

}  // namespace
}  // namespace lw
