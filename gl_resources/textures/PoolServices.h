#pragma once
// What the texture pool needs of the application around it: the canvas view's rendering context to
// borrow when no context is current, the view's window to refresh, where image names point on this
// machine, and the logging switch. The application implements the host; tests supply fakes.

#include <cstdint>
#include <memory>
#include <string>

class CDib;
class CGL;
class CGLContext;
struct TexPixels;

namespace kesto::gl {

class ITexturePoolHost {
public:
  virtual ~ITexturePoolHost() = default;
  // The rendering context of the active scene document's canvas view, or null when a link is missing.
  virtual CGLContext* CanvasContext() = 0;
  // Invalidates the canvas view's window (with erase).
  virtual void InvalidateCanvas() {}
  // The local file an image name stands for (names stored on Windows machines map under a root).
  virtual std::string ResolveImagePath(const std::string& name) { return name; }
};
void SetTexturePoolHost(ITexturePoolHost* host);  // not owned
ITexturePoolHost* GetTexturePoolHost();

// The application's logging switch: pool lines are formatted and written only while it is on.
void SetTextureLogging(bool on);
bool TextureLogging();
// One pool line under `category` ("Textures" unless told), when logging is on.
void TextureLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void TextureLogIn(const char* category, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Makes the canvas view's context current for texture work when the thread has none (or,
// with `unlessCanvasCurrent`, whenever the canvas context is not the current one), and gives it back
// at the end of the scope.
class BorrowedContext {
public:
  explicit BorrowedContext(bool unlessCanvasCurrent = false);
  ~BorrowedContext();
  BorrowedContext(const BorrowedContext&) = delete;
  BorrowedContext& operator=(const BorrowedContext&) = delete;

  // The calling thread's render device after the borrowing.
  CGL* Device() const { return m_device; }
  bool Borrowed() const { return m_borrowed != nullptr; }

private:
  CGL* m_device = nullptr;
  CGLContext* m_borrowed = nullptr;
};

}  // namespace kesto::gl

// A new pixel copy of a picture (width, |height|, its bytes) with its bytes per pixel; null when there
// is no picture or it holds no bytes.
std::unique_ptr<TexPixels> CopyDibPixels(const CDib* picture, int32_t* bytesPerPixel);
