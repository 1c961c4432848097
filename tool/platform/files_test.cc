#include "tool/platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/file_io.h"
#include "tests/support/files.h"

namespace zarn::platform {
namespace {

using testing::mode_of;

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zarn-files-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string at(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

TEST_F(Files, CopyKeepsContentAndExactBitsWhateverTheUmask) {
  const std::string big(3 << 20, 'x');
  ASSERT_TRUE(write_file(at("src"), big));
  ASSERT_TRUE(set_mode(at("src"), 0751));
  const mode_t old = ::umask(077);
  auto copied = copy_file(at("src"), at("dst"));
  ::umask(old);
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(big, base::read_file(at("dst")).value());
  EXPECT_EQ(0751u, mode_of(at("dst")));
}

TEST_F(Files, CreateDirectoriesIsLikeMkdirP) {
  ASSERT_TRUE(create_directories(at("a/b/c/")));
  EXPECT_TRUE(path_exists(at("a/b/c")));
  EXPECT_TRUE(create_directories(at("a/b")));  // existing is fine
  ASSERT_TRUE(write_file(at("file"), "x"));
  auto on_file = create_directories(at("file"));
  ASSERT_FALSE(on_file);
  EXPECT_EQ("File exists (os error 17)", on_file.error());
}

TEST_F(Files, WriteNewFileRefusesAnythingExisting) {
  ASSERT_TRUE(write_new_file(at("f"), "one"));
  auto again = write_new_file(at("f"), "two");
  ASSERT_FALSE(again);
  EXPECT_EQ("File exists (os error 17)", again.error());
  ASSERT_EQ(0, ::symlink("nowhere", at("link").c_str()));
  EXPECT_FALSE(write_new_file(at("link"), "x"));
  EXPECT_FALSE(path_exists(at("nowhere")));
  EXPECT_EQ("one", base::read_file(at("f")).value());
}

TEST_F(Files, RemoveTreeDoesNotFollowLinks) {
  ASSERT_TRUE(create_directories(at("keep")));
  ASSERT_TRUE(write_file(at("keep/precious"), "x"));
  ASSERT_TRUE(create_directories(at("tree/sub")));
  ASSERT_TRUE(write_file(at("tree/sub/f"), "x"));
  ASSERT_EQ(0, ::symlink(at("keep").c_str(), at("tree/link").c_str()));
  ASSERT_TRUE(remove_tree(at("tree")));
  EXPECT_FALSE(path_exists(at("tree")));
  EXPECT_TRUE(path_exists(at("keep/precious")));
  EXPECT_FALSE(remove_tree(at("tree")));
}

TEST_F(Files, ErrorsCarryTheOsText) {
  auto canon = canonical_path(at("missing/x"));
  ASSERT_FALSE(canon);
  EXPECT_EQ("No such file or directory (os error 2)", canon.error());
}

}  // namespace
}  // namespace zarn::platform
