#pragma once
// A log stream a test can read back, line by line, while the device keeps writing into it.

#include <cstdio>
#include <string>

#include "render_device/GL.h"

namespace kesto::testing {

class LogCapture {
public:
  explicit LogCapture(CGL& device) : m_device(device), m_stream(std::tmpfile()) { m_device.Log(m_stream); }
  ~LogCapture() { m_device.Log(nullptr); }

  // Everything written since the last call.
  std::string Take() {
    std::fflush(m_stream);
    std::fseek(m_stream, 0, SEEK_END);
    const long end = std::ftell(m_stream);
    std::string text(size_t(end - m_read), '\0');
    std::fseek(m_stream, m_read, SEEK_SET);
    const size_t got = std::fread(text.data(), 1, text.size(), m_stream);
    text.resize(got);
    m_read = end;
    std::fseek(m_stream, 0, SEEK_END);
    return text;
  }
  FILE* Stream() const { return m_stream; }

private:
  CGL& m_device;
  FILE* m_stream;
  long m_read = 0;
};

}  // namespace kesto::testing
