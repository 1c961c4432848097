/*
 * Checks that the first signal noted wins and stays until cleared, and that clearing returns it
 * and leaves 0.
 */
#include "base/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace zarn::base {
namespace {

TEST(Interrupt, TheFirstSignalStaysUntilCleared) {
  EXPECT_EQ(0, interrupted());
  note_interrupt(SIGTERM);
  // Ignored, since SIGTERM is already recorded.
  note_interrupt(SIGINT);
  EXPECT_EQ(SIGTERM, interrupted());
  EXPECT_EQ(SIGTERM, clear_interrupt());
  EXPECT_EQ(0, interrupted());
  EXPECT_EQ(0, clear_interrupt());
  // After a clear, a new signal is recorded again.
  note_interrupt(SIGQUIT);
  EXPECT_EQ(SIGQUIT, clear_interrupt());
}

}  // namespace
}  // namespace zarn::base
