#pragma once
// Which thread may borrow the canvas view's context for GPU work when it has none current: only the
// user-interface thread, which draws the canvas. A play thread always has its channel's context current;
// should one have none, its work is skipped rather than taking the canvas context from under the view.

namespace kesto::gl {

// Called once by the program on its user-interface thread. Until then (tests) every thread may borrow.
void MarkUserInterfaceThread();
void ForgetUserInterfaceThread();
bool MayBorrowCanvasContext();

}  // namespace kesto::gl
