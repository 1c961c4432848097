#include "tool/platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <tuple>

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
  // A mode that is given wins over the source's bits.
  const mode_t strict = ::umask(077);
  auto with_mode = copy_file(at("src"), at("dst"), 0755);
  ::umask(strict);
  ASSERT_TRUE(with_mode) << with_mode.error();
  EXPECT_EQ(0755u, mode_of(at("dst")));
}

TEST_F(Files, TempNamesAreFreshAndOwnedByTheirMaker) {
  const mode_t old = ::umask(027);
  auto file1 = create_temp_file(at(".p.deb."), 0644);
  auto file2 = create_temp_file(at(".p.deb."), 0644);
  auto dir = create_temp_dir(at("stage-"));
  ::umask(old);
  ASSERT_TRUE(file1 && file2 && dir);
  EXPECT_NE(file1.value(), file2.value());
  for (const auto& [made, prefix, mode] : {std::tuple{file1.value(), at(".p.deb."), 0640u},
                                           std::tuple{file2.value(), at(".p.deb."), 0640u},
                                           std::tuple{dir.value(), at("stage-"), 0700u}}) {
    SCOPED_TRACE(made);
    EXPECT_EQ(prefix, made.substr(0, prefix.size()));
    EXPECT_EQ(prefix.size() + 6, made.size());
    EXPECT_EQ(mode, mode_of(made));
  }
  auto missing = create_temp_file(at("missing/.p."), 0644);
  ASSERT_FALSE(missing);
  EXPECT_EQ("No such file or directory (os error 2)", missing.error());
}

TEST_F(Files, ReplaceFileAndScopedRemoval) {
  ASSERT_TRUE(write_file(at("old"), "old"));
  {
    ScopedRemoval unfinished(at("new"));
    ASSERT_TRUE(write_file(unfinished.path(), "new"));
    ASSERT_TRUE(replace_file(unfinished.path(), at("old")));
    unfinished.release();
  }
  EXPECT_EQ("new", base::read_file(at("old")).value());
  EXPECT_FALSE(path_exists(at("new")));
  ASSERT_TRUE(create_directories(at("folder")));
  ASSERT_TRUE(write_file(at("file"), "x"));
  auto onto_folder = replace_file(at("file"), at("folder"));
  ASSERT_FALSE(onto_folder);
  EXPECT_EQ("Is a directory (os error 21)", onto_folder.error());
  {
    ScopedRemoval tree(at("tree"));
    ASSERT_TRUE(create_directories(at("tree/a/b")));
    ScopedRemoval early(at("early"));
    ASSERT_TRUE(write_file(early.path(), "x"));
    early.reset();
    EXPECT_FALSE(path_exists(at("early")));
    EXPECT_EQ("", early.path());
  }
  EXPECT_FALSE(path_exists(at("tree")));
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
