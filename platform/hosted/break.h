// The keyboard break on the hosted systems: the OS layer's handler (a signal on
// POSIX, a console control on Windows, which runs on a thread of its own) sets the
// flag, and CheckBreak of platform/hosted/hosted.h, written once in break.cpp for
// both, ends the run at the next service call. Lock-free, so that a signal handler
// may set it.
#pragma once
#include <atomic>

namespace kelvora::hosted {

extern std::atomic<bool> BreakRequested;
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

}  // namespace kelvora::hosted
