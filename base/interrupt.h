// Whether the command was told to stop: the first interrupt signal that the tool caught, which
// every loop that can block or run long looks at, so that it gives up soon after the signal.
// The tool's signal handling (tool/platform/process.h) sets it; this is only the flag.
#pragma once

namespace zarn::base {

/// The first interrupt signal caught since the flag was last cleared, or 0.
int interrupted() noexcept;

/// Async-signal-safe: records `signal` unless a signal is recorded already.
void note_interrupt(int signal) noexcept;

/// Forgets the recorded signal and returns it (0 when there was none).
int clear_interrupt() noexcept;

}  // namespace zarn::base
