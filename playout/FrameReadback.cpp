#include "playout/FrameReadback.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#ifndef GL_PIXEL_PACK_BUFFER
#define GL_PIXEL_PACK_BUFFER 0x88EB
#endif
#ifndef GL_STREAM_READ
#define GL_STREAM_READ 0x88E1
#endif
#ifndef GL_READ_ONLY
#define GL_READ_ONLY 0x88B8
#endif

namespace kesto {

bool CFrameReadback::Fits(Read& read, size_t bytes) {
  if (read.buffer == 0) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    read.buffer = name;
    read.size = 0;
  }
  if (read.buffer == 0) return false;
  if (read.size != bytes) {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, read.buffer);
    glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_READ);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    read.size = bytes;
  }
  return true;
}

bool CFrameReadback::Start(int32_t width, int32_t height, int32_t pixelFormat, uint8_t* destination) {
  const size_t bytes = size_t(width) * size_t(height) * 4;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  Read& read = m_reads[m_next];
  if (read.destination) Finish(read);
  if (m_unsupported || !Fits(read, bytes)) {
    m_unsupported = true;
    glFinish();
    glReadPixels(0, 0, width, height, GLenum(pixelFormat), GL_UNSIGNED_BYTE, destination);
    return false;
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, read.buffer);
  glReadPixels(0, 0, width, height, GLenum(pixelFormat), GL_UNSIGNED_BYTE, nullptr);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  read.destination = destination;
  read.bytes = bytes;
  m_next = (m_next + 1) % kInFlight;
  return true;
}

bool CFrameReadback::Finish(Read& read) {
  if (!read.destination) return false;
  glBindBuffer(GL_PIXEL_PACK_BUFFER, read.buffer);
  const void* mapped = glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
  if (mapped) std::memcpy(read.destination, mapped, read.bytes);
  glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  read.destination = nullptr;
  return mapped != nullptr;
}

bool CFrameReadback::Complete(const uint8_t* destination) {
  for (Read& read : m_reads)
    if (destination && read.destination == destination) return Finish(read);
  return false;
}

void CFrameReadback::CompleteAll() {
  // Oldest first.
  for (int i = 0; i < kInFlight; ++i) Finish(m_reads[(m_next + i) % kInFlight]);
}

void CFrameReadback::Release() {
  for (Read& read : m_reads) {
    read.destination = nullptr;
    if (read.buffer) {
      const GLuint name = read.buffer;
      glDeleteBuffers(1, &name);
    }
    read = Read{};
  }
  m_next = 0;
}

void CFrameReadback::Forget() {
  for (Read& read : m_reads) read.destination = nullptr;
}

bool CFrameReadback::Pending(const uint8_t* destination) const {
  for (const Read& read : m_reads)
    if (destination && read.destination == destination) return true;
  return false;
}

}  // namespace kesto
