/*
 * Tests the file helpers in tool/platform/files.h, each test against a fresh directory that the
 * fixture makes under /tmp before it and deletes afterwards. Most tests open that directory once
 * with open_directory and pass its descriptor to the `_at` functions, so names are resolved
 * relative to the descriptor. A ScopedUmask is set where a test checks that a requested mode comes
 * out exactly, or comes out masked. Failures are compared by their full text: the OS message
 * followed by "(os error N)", or the path followed by the helper's own message.
 */
#include "tool/platform/files.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <tuple>
#include <utility>
#include <vector>

#include "base/file_io.h"
#include "base/unique_fd.h"
#include "tests/support/files.h"
#include "tests/support/scoped.h"

namespace zarn::platform {
namespace {

using testing::mode_of;

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the six trailing X's in place, so the pattern must be a writable array
    // rather than a string literal.
    char pattern[] = "/tmp/zarn-files-XXXXXX";
    // A failed assertion in SetUp ends the test before its body runs.
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string at(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

TEST_F(Files, CopyKeepsContentAndGivesExactBitsWhateverTheUmask) {
  // 3 << 20 is 3,145,728 bytes, so the content check covers a file far larger than a small single
  // buffer.
  const std::string big(3 << 20, 'x');
  testing::spit(at("src"), big);
  // The source's mode differs from the 0755 asked for below, which shows that the destination mode
  // comes from the argument and not from the source.
  ASSERT_EQ(0, ::chmod(at("src").c_str(), 0751));
  auto dir = open_directory(dir_);
  ASSERT_TRUE(dir) << dir.error();
  // Under umask 077 a plain create with 0755 would leave 0700, so the 0755 expected below shows
  // that the mode is set exactly.
  const testing::ScopedUmask strict(077);
  auto copied = copy_file_to(at("src"), dir->get(), "dst", 0755);
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(big, base::read_file(at("dst")).value());
  EXPECT_EQ(0755u, mode_of(at("dst")));
  // The copy is always a new file: neither an existing one nor a link's target is written.
  ASSERT_EQ(0, ::symlink(at("src").c_str(), at("link").c_str()));
  for (const char* taken : {"dst", "link"}) {
    SCOPED_TRACE(taken);
    // "dst" now exists and "link" points at the source, so an overwrite or a followed link would
    // write into the source itself; both must fail with EEXIST.
    auto again = copy_file_to(at("src"), dir->get(), taken, 0755);
    ASSERT_FALSE(again);
    EXPECT_EQ("File exists (os error 17)", again.error());
  }
  // The source keeps its own mode, so the copy never changed it.
  EXPECT_EQ(0751u, mode_of(at("src")));
}

// A source that is no regular file is refused at once, before anything is made: a FIFO without
// a writer must not block the copy, nor a device feed it without end. A link to a regular file
// is followed.
TEST_F(Files, CopiesOnlyFromARegularFile) {
  testing::spit(at("src"), "content");
  ASSERT_EQ(0, ::mkfifo(at("fifo").c_str(), 0644));
  ASSERT_EQ(0, ::symlink(at("src").c_str(), at("link").c_str()));
  ASSERT_EQ(0, ::symlink(at("fifo").c_str(), at("link-to-fifo").c_str()));
  ASSERT_EQ(0, ::mkdir(at("out").c_str(), 0755));
  // A socket bound at a path leaves a socket file in the tree, one more kind of source that is not
  // a regular file.
  const base::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = at("socket");
  // sun_path has a fixed size, and the path must fit with at least one byte to spare for the
  // terminator.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  // std::string::copy writes no terminating NUL; the zero-initialised address supplies it.
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(0, ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address));
  auto out = open_directory(at("out"));
  ASSERT_TRUE(out) << out.error();
  // Each source with its exact error: the refused kinds name the path, while a missing source
  // gives only the OS text.
  const std::pair<std::string, std::string> refused[] = {
      {at("fifo"), at("fifo") + ": not a regular file"},
      {at("link-to-fifo"), at("link-to-fifo") + ": not a regular file"},
      {"/dev/zero", "/dev/zero: not a regular file"},
      {socket_path, socket_path + ": not a regular file"},
      {dir_, dir_ + ": not a regular file"},
      {at("missing"), "No such file or directory (os error 2)"},
  };
  for (const auto& [source, message] : refused) {
    SCOPED_TRACE(source);
    auto copied = copy_file_to(source, out->get(), "dst", 0755);
    ASSERT_FALSE(copied);
    EXPECT_EQ(message, copied.error());
    // The output directory stays empty after every refusal, so the check comes before the
    // destination is created.
    EXPECT_EQ(std::vector<std::string>{}, testing::tree_listing(at("out")));
  }
  // A link to a regular file is accepted and its target's content is copied.
  auto linked = copy_file_to(at("link"), out->get(), "dst", 0755);
  ASSERT_TRUE(linked) << linked.error();
  EXPECT_EQ("content", base::read_file(at("out/dst")).value());
}

TEST_F(Files, MakesDirectoriesAndFilesAtADescriptorWithExactModes) {
  auto dir = open_directory(dir_);
  ASSERT_TRUE(dir) << dir.error();
  // With umask 077 the 0755 modes expected below can only come from modes that are set exactly.
  const testing::ScopedUmask strict(077);
  // The descriptor of the new directory is returned, and the file below is written through it.
  auto sub = make_directory_at(dir->get(), "sub", 0755);
  ASSERT_TRUE(sub) << sub.error();
  auto written = write_new_file_at(sub->get(), "script", "#!/bin/sh\n", 0755);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(0755u, mode_of(at("sub")));
  EXPECT_EQ(0755u, mode_of(at("sub/script")));
  EXPECT_EQ("#!/bin/sh\n", base::read_file(at("sub/script")).value());
  // Nothing that exists at the name is used, a link least of all.
  ASSERT_EQ(0, ::symlink(at("sub").c_str(), at("link").c_str()));
  // An existing directory and a symlink to one are both refused by both calls with EEXIST, so
  // neither follows the link nor reuses the entry.
  for (const char* taken : {"sub", "link"}) {
    SCOPED_TRACE(taken);
    auto made = make_directory_at(dir->get(), taken, 0755);
    ASSERT_FALSE(made);
    EXPECT_EQ("File exists (os error 17)", made.error());
    auto file = write_new_file_at(dir->get(), taken, "x", 0644);
    ASSERT_FALSE(file);
    EXPECT_EQ("File exists (os error 17)", file.error());
  }
  auto missing = open_directory(at("missing"));
  ASSERT_FALSE(missing);
  EXPECT_EQ("No such file or directory (os error 2)", missing.error());
}

// What another user could put at the name of a directory just made is never taken for it.
TEST_F(Files, OpensOnlyThisUsersOwnClosedDirectory) {
  ASSERT_EQ(0, ::mkdir(at("private").c_str(), 0700));
  ASSERT_EQ(0, ::mkdir(at("narrowed").c_str(), 0700));
  // This directory is accepted despite its 0500 mode and ends at 0700, as the check for accepted
  // cases below requires.
  ASSERT_EQ(0, ::chmod(at("narrowed").c_str(), 0500));  // as a umask of 0277 leaves it
  ASSERT_EQ(0, ::mkdir(at("group").c_str(), 0750));
  ASSERT_EQ(0, ::mkdir(at("others").c_str(), 0701));
  ASSERT_EQ(0, ::symlink(at("private").c_str(), at("link").c_str()));
  testing::spit(at("file"), "x");
  ASSERT_EQ(0, ::mkdir(at("foreign").c_str(), 0700));
  // Records whether the owner could be changed; only then does the directory belong to someone
  // else and must be refused, otherwise it is an ordinary private directory and is accepted.
  const bool can_chown = ::chown(at("foreign").c_str(), 65534, 65534) == 0;
  const std::pair<const char*, bool> cases[] = {
      {"private", true}, {"narrowed", true}, {"group", false},   {"others", false},
      {"link", false},   {"file", false},    {"missing", false}, {"foreign", !can_chown},
  };
  auto dir = open_directory(dir_);
  ASSERT_TRUE(dir) << dir.error();
  for (const auto& [name, accepted] : cases) {
    SCOPED_TRACE(name);
    // An invalid descriptor stands for refusal; accepted directories are expected at 0700
    // afterwards.
    const base::UniqueFd opened = open_own_private_dir(dir->get(), name);
    EXPECT_EQ(accepted, opened.valid());
    if (accepted) {
      EXPECT_EQ(0700u, mode_of(at(name)));
    }
  }
}

TEST_F(Files, TempNamesAreFreshAndOwnedByTheirMaker) {
  auto dir = open_directory(dir_);
  ASSERT_TRUE(dir) << dir.error();
  // Umask 027 turns the requested 0644 into 0640 for PendingFile, as expected below, while
  // PrivateDir still comes out at 0700.
  const testing::ScopedUmask narrowed(027);
  auto file1 = PendingFile::create(dir->get(), ".p.", 0644);
  auto file2 = PendingFile::create(dir->get(), ".p.", 0644);
  auto private1 = PrivateDir::create(dir_, "stage-");
  auto private2 = PrivateDir::create(dir_, "stage-");
  ASSERT_TRUE(file1 && file2 && private1 && private2);
  EXPECT_NE(file1->name(), file2->name());
  EXPECT_NE(private1->path(), private2->path());
  for (const auto& [made, prefix, mode] : {std::tuple{at(file1->name()), at(".p."), 0640u},
                                           std::tuple{at(file2->name()), at(".p."), 0640u},
                                           std::tuple{private1->path(), at("stage-"), 0700u},
                                           std::tuple{private2->path(), at("stage-"), 0700u}}) {
    SCOPED_TRACE(made);
    EXPECT_EQ(prefix, made.substr(0, prefix.size()));
    // Each name is the prefix plus six characters, which is why two creations with the same prefix
    // still differ.
    EXPECT_EQ(prefix.size() + 6, made.size());
    EXPECT_EQ(mode, mode_of(made));
  }
  // A missing parent fails with ENOENT and not with an empty result.
  auto missing_dir = PrivateDir::create(at("missing"), "stage-");
  ASSERT_FALSE(missing_dir);
  EXPECT_EQ("No such file or directory (os error 2)", missing_dir.error());
}

TEST_F(Files, PendingFileTakesItsNameOrGoes) {
  testing::spit(at("old"), "old");
  ASSERT_TRUE(create_directories(at("folder")));
  auto dir = open_directory(dir_);
  ASSERT_TRUE(dir) << dir.error();
  // The names are saved because both PendingFile objects are gone by the time the check after the
  // block runs.
  std::string names[2];
  {
    auto done = PendingFile::create(dir->get(), ".p.", 0644);
    auto failed = PendingFile::create(dir->get(), ".p.", 0644);
    ASSERT_TRUE(done && failed);
    names[0] = done->name();
    names[1] = failed->name();
    ASSERT_TRUE(base::write_all(done->fd(), "new"));
    // rename_to replaces the existing "old" with the written content.
    ASSERT_TRUE(done->rename_to("old"));
    // Renaming onto a directory fails with EISDIR. The check after the block shows that this
    // pending file's temporary name is gone anyway once the object is destroyed.
    auto onto_folder = failed->rename_to("folder");
    ASSERT_FALSE(onto_folder);
    EXPECT_EQ("Is a directory (os error 21)", onto_folder.error());
  }
  EXPECT_EQ("new", base::read_file(at("old")).value());
  for (const std::string& name : names)
    EXPECT_FALSE(path_exists(at(name))) << name;
}

// The tree goes through the directory's descriptor, links inside it untouched; whatever someone
// put at its name after moving it away stays.
TEST_F(Files, PrivateDirIsRemovedThroughItsDescriptor) {
  ASSERT_TRUE(create_directories(at("keep")));
  testing::spit(at("keep/precious"), "x");
  std::string moved;
  {
    auto stage = PrivateDir::create(dir_, "stage-");
    ASSERT_TRUE(stage) << stage.error();
    auto sub = make_directory_at(stage->fd(), "sub", 0755);
    ASSERT_TRUE(sub) << sub.error();
    ASSERT_TRUE(write_new_file_at(sub->get(), "f", "x", 0644));
    // The link points at a directory outside the stage; removal must drop the link and not what it
    // points at.
    ASSERT_EQ(0, ::symlinkat(at("keep").c_str(), stage->fd(), "link"));
    moved = stage->path() + "-moved";
    // The stage is moved away and a directory is planted at its old path. Removal still empties
    // the moved directory through the descriptor and leaves the planted one alone.
    ASSERT_EQ(0, ::rename(stage->path().c_str(), moved.c_str()));
    ASSERT_TRUE(create_directories(stage->path() + "/planted"));
    stage->remove();
    EXPECT_TRUE(path_exists(stage->path() + "/planted"));
  }
  EXPECT_TRUE(path_exists(at("keep/precious")));
  EXPECT_TRUE(path_exists(moved));
  // The moved directory survives but is empty: its contents go, but its entry cannot be found by
  // path any more.
  EXPECT_TRUE(std::filesystem::is_empty(moved));
  auto gone = PrivateDir::create(dir_, "gone-");
  ASSERT_TRUE(gone) << gone.error();
  const std::string path = gone->path();
  // Without interference, remove deletes the directory itself as well.
  gone->remove();
  EXPECT_FALSE(path_exists(path));
}

TEST_F(Files, CreateDirectoriesIsLikeMkdirP) {
  // Missing parents are made, and a trailing slash is accepted.
  ASSERT_TRUE(create_directories(at("a/b/c/")));
  EXPECT_TRUE(path_exists(at("a/b/c")));
  EXPECT_TRUE(create_directories(at("a/b")));  // existing is fine
  testing::spit(at("file"), "x");
  // A regular file at the path gives EEXIST rather than being taken for a directory.
  auto on_file = create_directories(at("file"));
  ASSERT_FALSE(on_file);
  EXPECT_EQ("File exists (os error 17)", on_file.error());
}

TEST_F(Files, WriteNewFileRefusesAnythingExisting) {
  ASSERT_TRUE(write_new_file(at("f"), "one"));
  auto again = write_new_file(at("f"), "two");
  ASSERT_FALSE(again);
  EXPECT_EQ("File exists (os error 17)", again.error());
  // A dangling link: writing through it would create "nowhere", which the check below rules out.
  ASSERT_EQ(0, ::symlink("nowhere", at("link").c_str()));
  EXPECT_FALSE(write_new_file(at("link"), "x"));
  EXPECT_FALSE(path_exists(at("nowhere")));
  EXPECT_EQ("one", base::read_file(at("f")).value());
}

TEST_F(Files, ErrorsCarryTheOsText) {
  // The parent is missing, so resolving fails with the OS text for ENOENT.
  auto canon = canonical_path(at("missing/x"));
  ASSERT_FALSE(canon);
  EXPECT_EQ("No such file or directory (os error 2)", canon.error());
}

}  // namespace
}  // namespace zarn::platform
