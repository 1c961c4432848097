/*
 * Tests read_file and write_all against real files in a temporary directory. They cover whole
 * reads of several sizes, the OS error text of failures, the interrupt flag stopping a read, and
 * both the Status and the bare errno forms of a write's failure.
 */
#include "base/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/interrupt.h"
#include "base/unique_fd.h"
#include "tests/support/files.h"

namespace zarn::base {
namespace {

using testing::slurp;
using testing::spit;
using testing::TempDir;

TEST(ReadFile, ReadsTheWholeFile) {
  TempDir dir;
  // 204,807 bytes take three full 64 KiB reads and a fourth of 8,199 bytes, then the zero-length
  // read that ends the loop.
  const std::string big(200 * 1024 + 7, 'x');  // more than one read's buffer
  // The empty file skips the size reservation and ends on the first read.
  for (const std::string& content : {std::string(), std::string("one\n"), big}) {
    SCOPED_TRACE(content.size());
    spit(dir / "f", content);
    auto read = read_file(dir / "f");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(content, read.value());
  }
}

TEST(ReadFile, ErrorsCarryTheOsText) {
  TempDir dir;
  auto missing = read_file(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ("No such file or directory (os error 2)", missing.error());
  // A directory opens read-only, and the first read fails with EISDIR.
  auto directory = read_file(dir.path());
  ASSERT_FALSE(directory);
  EXPECT_EQ("Is a directory (os error 21)", directory.error());
}

// A command that caught an interrupt signal reads nothing more, whatever the file.
TEST(ReadFile, GivesUpOnceInterrupted) {
  TempDir dir;
  spit(dir / "f", "content");
  // The flag is set before the call, so read_file fails at its loop check even though the open
  // succeeds. Clearing it right away keeps it from reaching later reads and tests.
  note_interrupt(SIGTERM);
  auto read = read_file(dir / "f");
  clear_interrupt();
  ASSERT_FALSE(read);
  EXPECT_EQ("Interrupted system call (os error 4)", read.error());
  EXPECT_EQ("content", read_file(dir / "f").value());
}

TEST(WriteAll, WritesEverythingOrSaysWhyNot) {
  TempDir dir;
  const std::string big(3 << 20, 'y');
  {
    UniqueFd fd(::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_TRUE(fd.valid());
    ASSERT_TRUE(write_all(fd.get(), big));
    // An empty text never calls write and succeeds.
    ASSERT_TRUE(write_all(fd.get(), ""));
  }
  EXPECT_EQ(big, slurp(dir / "out"));
  UniqueFd read_only(::open((dir / "out").c_str(), O_RDONLY | O_CLOEXEC));
  auto refused = write_all(read_only.get(), "x");
  ASSERT_FALSE(refused);
  EXPECT_EQ("Bad file descriptor (os error 9)", refused.error());
  // The errno form gives the bare number behind the text that write_all reported.
  EXPECT_EQ(EBADF, write_all_or_errno(read_only.get(), "x"));
  // With nothing to write, no write is tried, so even this descriptor gives 0.
  EXPECT_EQ(0, write_all_or_errno(read_only.get(), ""));
}

}  // namespace
}  // namespace zarn::base
