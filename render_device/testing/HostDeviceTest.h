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
  // Each test's context had a record of its own; it goes as a context deletion frees it.
  void TearDown() override {
    if (host) host->ContextMap().FreeContext(host->CurrentContext());
    EglTest::TearDown();
  }

  CHostGL* host = nullptr;
};

}  // namespace kesto::testing
