/*
 * Decides by thread id who may borrow; the id is written before the atomic flag, so a thread that
 * sees the flag also sees the id.
 */
#include "gl_resources/shaders/ContextBorrowing.h"

#include <atomic>
#include <thread>

namespace kesto::gl {

namespace {

std::atomic<bool> g_uiThreadKnown{false};
std::thread::id g_uiThread;

}  // namespace

void MarkUserInterfaceThread() {
  g_uiThread = std::this_thread::get_id();
  g_uiThreadKnown.store(true);
}

void ForgetUserInterfaceThread() { g_uiThreadKnown.store(false); }

bool MayBorrowCanvasContext() { return !g_uiThreadKnown.load() || std::this_thread::get_id() == g_uiThread; }

}  // namespace kesto::gl
