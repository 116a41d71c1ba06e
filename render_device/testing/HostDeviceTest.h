#pragma once
// GoogleTest fixture: a headless GL context current and the host window device drawing into it, with
// identity matrices and the viewport over the whole target.

#include "platform/testing/EglFixture.h"
#include "render_device/HostGL.h"
#include "render_device/ThreadDeviceState.h"

namespace kesto::testing {

class HostDeviceTest : public EglTest {
protected:
  void SetUp() override {
    EglTest::SetUp();
    if (HasFatalFailure()) return;
    // The context was made current without the device: tell the thread, as a make-current does.
    kesto::render::ForgetThreadContext();
    host = static_cast<CHostGL*>(GL(2));
    ASSERT_NE(host, nullptr);
    host->Viewport(0, 0, Width(), Height());
    host->MatrixMode(GL_PROJECTION);
    host->LoadIdentity();
    host->MatrixMode(GL_MODELVIEW);
    host->LoadIdentity();
  }
  // Projects the target's pixels, (0, 0) its bottom-left corner and one unit a pixel, and clears the
  // target to black of the given alpha.
  void ClearInPixelCoordinates(float alpha = 0) {
    host->MatrixMode(GL_PROJECTION);
    host->Ortho(0, Width(), 0, Height(), -1, 1);
    host->MatrixMode(GL_MODELVIEW);
    host->ClearColor(0, 0, 0, alpha);
    host->Clear(GL_COLOR_BUFFER_BIT);
  }
  // Each test's context had a record of its own; it goes as a context deletion frees it.
  void TearDown() override {
    if (host) host->ContextMap().FreeContext(host->CurrentContext());
    EglTest::TearDown();
  }

  CHostGL* host = nullptr;
};

}  // namespace kesto::testing
