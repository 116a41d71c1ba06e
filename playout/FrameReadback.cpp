#include "playout/FrameReadback.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>

#include "render_device/DrawnArea.h"
#include "render_device/FramePuts.h"

#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif
#ifndef GL_PIXEL_PACK_BUFFER
#define GL_PIXEL_PACK_BUFFER 0x88EB
#endif
#ifndef GL_STREAM_READ
#define GL_STREAM_READ 0x88E1
#endif
#ifndef GL_PACK_INVERT_MESA
#define GL_PACK_INVERT_MESA 0x8758
#endif
#ifndef GL_READ_ONLY
#define GL_READ_ONLY 0x88B8
#endif

namespace kesto {

namespace {

std::atomic<long long> g_narrowed{0};

}  // namespace

long long CFrameReadback::NarrowedReads() { return g_narrowed.load(); }

void CFrameReadback::Narrow(Held& held, const Held& shape, int32_t part, kesto::render::Area& area) {
  const bool sameShape = held.pixels == shape.pixels && held.width == shape.width && held.height == shape.height &&
                         held.format == shape.format && held.fields == shape.fields &&
                         held.halfHeight == shape.halfHeight && held.swap == shape.swap &&
                         held.turned == shape.turned;
  if (!sameShape) held = shape;
  Held::Part& was = held.parts[part];
  const int32_t* whole = area.boxes[0];
  const int32_t x1 = whole[2], y1 = whole[3];
  kesto::render::Ground ground;
  kesto::render::Area drawn;
  if (!kesto::render::CopyRouteEnabled() || !kesto::render::HeldOutsideDrawnArea(ground, drawn)) {
    was = Held::Part{};
    return;
  }
  drawn.Clamp(x1, y1);
  if (was.known && was.ground == ground) {
    // Outside both areas the pixels and the target hold the same.
    area = drawn;
    area.Add(was.area);
    ++g_narrowed;
  }
  was.known = true;
  was.ground = ground;
  was.area = drawn;
}

void CFrameReadback::CopySwappingRedAndBlue(uint8_t* destination, const uint8_t* source, size_t bytes) {
  // Four bytes a pixel; words through memcpy so that neither side needs to be aligned.
  const size_t pixels = bytes / 4;
  for (size_t i = 0; i < pixels; ++i) {
    uint32_t v;
    std::memcpy(&v, source + i * 4, 4);
    v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
    std::memcpy(destination + i * 4, &v, 4);
  }
}

void CFrameReadback::CopyLines(uint8_t* destination, const uint8_t* source, size_t rowBytes, int32_t height,
                               int32_t lines, bool swap) {
  if (lines == kAllLines) {
    const size_t bytes = rowBytes * size_t(height > 0 ? height : 0);
    if (swap) CopySwappingRedAndBlue(destination, source, bytes);
    else if (destination != source) std::memcpy(destination, source, bytes);
    return;
  }
  for (int32_t row = lines; row < height; row += 2) {
    const size_t at = size_t(row) * rowBytes;
    if (swap) CopySwappingRedAndBlue(destination + at, source + at, rowBytes);
    else if (destination != source) std::memcpy(destination + at, source + at, rowBytes);
  }
}

int32_t CFrameReadback::ReadFormat(int32_t pixelFormat) {
  if (pixelFormat != GL_RGBA && pixelFormat != GL_BGRA) return pixelFormat;
  // The order the bound target keeps its pixels in: an RGBA frame-buffer object is read as it is.
  GLint kept = 0;
  glGetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &kept);
  return kept == GL_RGBA ? GL_RGBA : GL_BGRA;
}

bool CFrameReadback::PacksInverted() {
  if (m_packsInverted < 0) {
    const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    m_packsInverted = extensions && std::string_view(extensions).find("GL_MESA_pack_invert") != std::string_view::npos;
  }
  return m_packsInverted > 0;
}

bool CFrameReadback::ReadsWhenAsked() {
  // A software driver has drawn the frame by the time it is read, into memory of its own: a read into
  // a pixel buffer object is a copy it makes at once, and taking the pixels out of it a second copy.
  // Read straight into the frame there, one copy.
  if (m_softwareDriver < 0) {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string_view name = renderer ? renderer : "";
    m_softwareDriver = name.find("llvmpipe") != name.npos || name.find("softpipe") != name.npos ||
                       name.find("swrast") != name.npos;
  }
  return m_softwareDriver > 0;
}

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

bool CFrameReadback::Start(int32_t width, int32_t height, int32_t pixelFormat, uint8_t* destination,
                           int32_t lines, bool halfHeight, Held* held, bool turned) {
  const size_t bytes = size_t(width) * size_t(height) * 4;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  Read& read = m_reads[m_next];
  if (read.destination) Finish(read);
  // The frame is read in the order the drawing surface keeps its pixels (blue first on the common
  // drivers, the software one included): an RGBA read of such a surface converts every pixel on the
  // driver's slow path, several times the cost of the plain copy and the swap of red and blue here.
  const int32_t format = ReadFormat(pixelFormat);
  const bool swap = format != pixelFormat;
  const size_t rowBytes = size_t(width) * 4;
  const bool field = lines != kAllLines;
  // What of the target to read: all of it, or what may differ from what the destination holds.
  kesto::render::Area area;
  area.Add(0, 0, width, field && halfHeight ? FieldRowCount(height, lines) : height);
  const bool later = !field && !turned && !ReadsWhenAsked() && !m_unsupported;
  if (held && later) *held = Held{};
  if (held && !later) {
    Held shape;
    shape.pixels = destination;
    shape.width = width, shape.height = height, shape.format = format;
    shape.fields = field, shape.halfHeight = field && halfHeight, shape.swap = swap, shape.turned = turned;
    Narrow(*held, shape, field ? lines : 0, area);
  }
  if (!later && m_unsupported) glFinish();
  for (int32_t i = 0; i < area.count && !later; ++i) {
    const int32_t* box = area.boxes[i];
    const int32_t boxWidth = box[2] - box[0];
    // Row `row` of the target goes to this row of the destination: a field drawn at half height
    // holds its lines one under the other.
    const auto at = [&](int32_t row) {
      const size_t line = field && halfHeight ? size_t(lines) + 2 * size_t(row) : size_t(row);
      return destination + (turned ? size_t(height) - 1 - line : line) * rowBytes + size_t(box[0]) * 4;
    };
    if (field && !halfHeight) {
      // A field is read at once, a line at a time straight into its row, each line swapped while it
      // is still in the cache: half the pixels of a whole read through a buffer and its copy out.
      // (The software driver reads when asked, buffer or not.)
      for (int32_t row = box[1] + ((box[1] - lines) & 1); row < box[3]; row += 2) {
        glReadPixels(box[0], row, boxWidth, 1, GLenum(format), GL_UNSIGNED_BYTE, at(row));
        if (swap) CopySwappingRedAndBlue(at(row), at(row), size_t(boxWidth) * 4);
      }
      continue;
    }
    if (turned && !swap && PacksInverted()) {
      // The driver packs the rows top first: one read straight into the turned rows.
      glPixelStorei(GL_PACK_ROW_LENGTH, field ? width * 2 : width);
      glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
      glReadPixels(box[0], box[1], boxWidth, box[3] - box[1], GLenum(format), GL_UNSIGNED_BYTE, at(box[3] - 1));
      glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
      continue;
    }
    if (turned) {
      // The box's rows one under the other, then each into its turned row, swapped on the way.
      const size_t boxBytes = size_t(boxWidth) * 4;
      m_turnedRows.resize(boxBytes * size_t(box[3] - box[1]));
      glPixelStorei(GL_PACK_ROW_LENGTH, 0);
      glReadPixels(box[0], box[1], boxWidth, box[3] - box[1], GLenum(format), GL_UNSIGNED_BYTE, m_turnedRows.data());
      for (int32_t row = box[1]; row < box[3]; ++row) {
        const uint8_t* from = m_turnedRows.data() + size_t(row - box[1]) * boxBytes;
        if (swap) CopySwappingRedAndBlue(at(row), from, boxBytes);
        else std::memcpy(at(row), from, boxBytes);
      }
      continue;
    }
    // One read of the box's rows (a field's put two lines apart), then swapped a row at a time.
    glPixelStorei(GL_PACK_ROW_LENGTH, field ? width * 2 : width);
    glReadPixels(box[0], box[1], boxWidth, box[3] - box[1], GLenum(format), GL_UNSIGNED_BYTE, at(box[1]));
    if (swap)
      for (int32_t row = box[1]; row < box[3]; ++row) CopySwappingRedAndBlue(at(row), at(row), size_t(boxWidth) * 4);
  }
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  if (!later) return false;
  if (!Fits(read, bytes)) {
    m_unsupported = true;
    glFinish();
    glReadPixels(0, 0, width, height, GLenum(format), GL_UNSIGNED_BYTE, destination);
    if (swap) CopySwappingRedAndBlue(destination, destination, bytes);
    return false;
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, read.buffer);
  glReadPixels(0, 0, width, height, GLenum(format), GL_UNSIGNED_BYTE, nullptr);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  read.destination = destination;
  read.rowBytes = rowBytes;
  read.height = height;
  read.lines = lines;
  read.swap = swap;
  m_next = (m_next + 1) % kInFlight;
  return true;
}

bool CFrameReadback::Finish(Read& read) {
  if (!read.destination) return false;
  glBindBuffer(GL_PIXEL_PACK_BUFFER, read.buffer);
  const void* mapped = glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
  if (mapped)
    CopyLines(read.destination, static_cast<const uint8_t*>(mapped), read.rowBytes, read.height, read.lines, read.swap);
  glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  read.destination = nullptr;
  return mapped != nullptr;
}

bool CFrameReadback::Complete(const uint8_t* destination) {
  bool any = false, all = true;
  for (int i = 0; i < kInFlight; ++i) {
    Read& read = m_reads[(m_next + i) % kInFlight];
    if (!destination || read.destination != destination) continue;
    any = true;
    all = Finish(read) && all;
  }
  return any && all;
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
