#pragma once
// GoogleTest fixture: each test runs with a fresh headless GL context current.

#include <gtest/gtest.h>

#include "platform/testing/EglContext.h"

namespace kesto::testing {

class EglTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_gl = std::make_unique<EglContext>(Width(), Height());
    ASSERT_TRUE(m_gl->Ok()) << m_gl->Error();
  }
  void TearDown() override { m_gl.reset(); }
  virtual int Width() const { return 64; }
  virtual int Height() const { return 64; }
  EglContext& Gl() { return *m_gl; }

private:
  std::unique_ptr<EglContext> m_gl;
};

}  // namespace kesto::testing
