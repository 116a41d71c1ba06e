/*
 * Connects the texture pool to its application through a host pointer and a logging switch, both
 * held as process-wide atomics. Log calls stop at the switch before any formatting is done.
 * BorrowedContext asks the host for the canvas context and holds it for one scope, and
 * CopyDibPixels takes a picture's bytes into a copy of its own.
 */
#include "gl_resources/textures/PoolServices.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gl_resources/contexts/ContextServices.h"
#include "gl_resources/contexts/GLContext.h"
#include "gl_resources/textures/TextureManager.h"
#include "outside/velmar2dcg/Dib.h"
#include "render_device/GL.h"

namespace kesto::gl {
namespace {

std::atomic<ITexturePoolHost*> g_host{nullptr};
std::atomic<bool> g_logging{false};

// Formats twice, first without a buffer to learn the length and then for real. The first pass uses
// up its argument list, hence the va_copy, and the extra byte holds the terminator.
void WriteFormatted(const char* category, int level, const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) return;
  std::vector<char> text(size_t(length) + 1);
  std::vsnprintf(text.data(), text.size(), format, args);
  WriteLog(text.data(), category, level);
}

}  // namespace

void SetTexturePoolHost(ITexturePoolHost* host) { g_host.store(host); }
ITexturePoolHost* GetTexturePoolHost() { return g_host.load(); }

void SetTextureLogging(bool on) { g_logging.store(on); }
bool TextureLogging() { return g_logging.load(); }

void TextureLog(int level, const char* format, ...) {
  if (!TextureLogging()) return;
  va_list args;
  va_start(args, format);
  WriteFormatted("Textures", level, format, args);
  va_end(args);
}

void TextureLogIn(const char* category, int level, const char* format, ...) {
  if (!TextureLogging()) return;
  va_list args;
  va_start(args, format);
  WriteFormatted(category, level, format, args);
  va_end(args);
}

BorrowedContext::BorrowedContext(bool unlessCanvasCurrent) {
  m_device = GL(-1);
  ITexturePoolHost* host = GetTexturePoolHost();
  CGLContext* canvas = host ? host->CanvasContext() : nullptr;
  const bool needed = unlessCanvasCurrent ? (canvas && !canvas->IsCurrent())
                                          : m_device->GetCurrentContext() == nullptr;
  if (!needed || !canvas) return;
  // When this fails m_borrowed stays null, so the destructor gives nothing back.
  if (!canvas->MakeCurrent(true)) return;
  m_borrowed = canvas;
  // Looked up again because making the canvas context current can change the thread's device.
  m_device = GL(-1);
}

BorrowedContext::~BorrowedContext() {
  if (m_borrowed) m_borrowed->MakeCurrent(false);
}

}  // namespace kesto::gl

std::unique_ptr<TexPixels> CopyDibPixels(const CDib* picture, int32_t* bytesPerPixel) {
  if (!picture || !picture->IsValid()) return nullptr;
  const int width = picture->Width();
  // A DIB height may be negative to mark top-down rows; only the size is used here, and the rows
  // are copied in their stored order.
  const int height = std::abs(picture->Height());
  const size_t bytes = size_t(width) * size_t(height) * 4;
  if (bytes == 0) return nullptr;
  auto copy = std::make_unique<TexPixels>();
  copy->width = width;
  copy->height = height;
  copy->channels = 4;
  copy->data.assign(picture->Pixels(), picture->Pixels() + bytes);
  if (bytesPerPixel) *bytesPerPixel = 4;
  return copy;
}
