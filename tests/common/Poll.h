#pragma once

// The one way tests wait for something that happens elsewhere (another thread, another
// process, the event loop): look, serve, sleep a little, look again, up to a deadline.

#include <chrono>
#include <thread>

namespace testenv {

// True as soon as done() holds, checked at once and right after each serve() (the
// main thread's events or synchronised calls, say); false once about milliseconds have
// gone by without it.
template <typename Done, typename Serve>
bool PollUntil(Done done, Serve serve, int milliseconds = 10000) {
  if (done()) return true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    serve();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

template <typename Done>
bool PollUntil(Done done, int milliseconds = 10000) {
  return PollUntil(
      done, [] {}, milliseconds);
}

}  // namespace testenv
