#pragma once
// One thread's turn at the software driver. Mesa's llvmpipe looks through the pending work of every
// context of the process whenever one of them maps a buffer or texture (every immediate-mode batch,
// every upload, every read), while the context's own thread and the rasterizer threads free that work
// as it completes, without a lock between the two: a context drawing on one thread can read memory
// another context's frame has just given back, and crash. The canvas, the output play threads and the
// renders of stills and takes take turns: each draws, and waits for its drawing to complete, while the
// others wait. Hardware drivers
// keep no such list, and there a turn costs nothing.
//
// A turn is waited for a bounded time only: the two sides also share the scenes' locks, and a thread
// that holds one of those while it waits for the turn must not wait for ever on the thread that holds
// the turn and waits for that lock. Past the bound the thread draws without its turn.

#include <chrono>

namespace kesto::render {

class CDriverTurn {
public:
  static constexpr std::chrono::milliseconds kLongestWait{100};

  // Takes the turn when the context current on this thread is a software driver's; with no context
  // current there is nothing to guard.
  CDriverTurn();
  ~CDriverTurn() { Complete(); }
  CDriverTurn(const CDriverTurn&) = delete;
  CDriverTurn& operator=(const CDriverTurn&) = delete;

  // Completes the turn's drawing and gives the turn back; call it while the turn's context is current.
  void Complete();
  bool Held() const { return m_held; }

private:
  bool m_held = false;
};

}  // namespace kesto::render
