// Reading a whole file and writing a whole text to a descriptor. Failures carry the OS error's
// text ("{description} (os error {n})") and nothing else, so callers add their own context.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace zarn::base {

/// The whole file, opened by the path's own bytes. Gives up with EINTR's text once an interrupt
/// signal has been caught (base/interrupt.h), also when the open or a read blocks.
Result<std::string> read_file(const std::string& path);

/// Writes all of `text` to the descriptor, resuming after partial writes and interruptions, but
/// not after an interrupt signal has been caught (then EINTR's text).
Status write_all(int fd, std::string_view text);

/// write_all for where a failure must not allocate (the out-of-memory message): 0, or the errno
/// of the write that failed.
int write_all_or_errno(int fd, std::string_view text);

}  // namespace zarn::base
