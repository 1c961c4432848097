/*
 * Checks UniqueFd's ownership rules using real descriptors on /dev/null, with fcntl telling
 * whether a descriptor number is still open.
 */
#include "base/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

namespace zarn::base {
namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int open_null() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(UniqueFd, ClosesWhatItOwnsOnceAndOnlyThat) {
  int raw = -1;
  {
    UniqueFd fd(open_null());
    raw = fd.get();
    ASSERT_TRUE(fd.valid());
    UniqueFd moved(std::move(fd));
    // The moved-from object holds nothing, so the descriptor stays open while `moved` lives.
    EXPECT_FALSE(fd.valid());
    EXPECT_EQ(raw, moved.get());
    EXPECT_TRUE(is_open(raw));
  }
  // Leaving the block closed the descriptor through `moved`, and only once.
  EXPECT_FALSE(is_open(raw));

  UniqueFd kept(open_null());
  const int released = kept.release();
  // release gives up ownership without closing.
  EXPECT_FALSE(kept.valid());
  EXPECT_TRUE(is_open(released));
  // reset hands the released descriptor back to `kept` to own again.
  kept.reset(released);
  UniqueFd other(open_null());
  const int replaced = other.get();
  other = std::move(kept);  // closes the descriptor `other` held
  EXPECT_FALSE(is_open(replaced));
  EXPECT_EQ(released, other.get());
}

}  // namespace
}  // namespace zarn::base
