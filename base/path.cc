/*
 * Joins two path parts, adding a slash only when the left one lacks it.
 */
#include "base/path.h"

namespace zarn::base {

std::string join_path(std::string_view left, std::string_view right) {
  if (left.empty()) return std::string(right);
  std::string joined(left);
  // Only the last byte is checked, so "a//" stays "a//".
  if (joined.back() != '/') joined += '/';
  joined += right;
  return joined;
}

}  // namespace zarn::base
