#pragma once
// What the texture pool tests share: a temporary folder with generated pictures, a pool with a
// headless context current, captured log lines, and a canvas context the pool can borrow.

#include <GL/gl.h>
#include <GL/glext.h>
#include <Magick++.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gl_resources/contexts/ContextServices.h"
#include "gl_resources/contexts/GLContext.h"
#include "gl_resources/textures/ImageFiles.h"
#include "gl_resources/textures/PoolServices.h"
#include "gl_resources/textures/TextureManager.h"
#include "platform/Prompt.h"
#include "platform/testing/EglContext.h"
#include "render_device/HostGL.h"
#include "render_device/ThreadDeviceState.h"
#include "render_device/testing/HostDeviceTest.h"

namespace kesto::testing {

// A folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kesto-pool-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    if (made) m_path = made;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  const std::filesystem::path& Path() const { return m_path; }
  std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
  std::filesystem::path m_path;
};

// RGBA of pixel (x, y) of a generated picture, y from the top.
using PixelFn = std::function<uint32_t(int x, int y)>;

inline uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

// Writes a picture file through the reader's own library (PNG and the other permitted formats).
inline void WritePicture(const std::string& path, int width, int height, const PixelFn& pixel) {
  ASSERT_TRUE(kesto::gl::InstallImagePolicy());
  std::vector<uint8_t> bytes(size_t(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixel(x, y);
      for (int c = 0; c < 4; ++c) bytes[(size_t(y) * width + x) * 4 + c] = uint8_t(p >> (8 * c));
    }
  Magick::Image image(size_t(width), size_t(height), "RGBA", Magick::CharPixel, bytes.data());
  image.write(path);
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Level 0 of a texture as RGBA bytes, with its size.
struct TextureLevel {
  GLint width = 0, height = 0;
  std::vector<uint8_t> rgba;
  uint32_t At(int x, int y) const {
    const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
};

inline TextureLevel ReadTexture(GLuint id, GLenum target = GL_TEXTURE_2D, GLint level = 0) {
  TextureLevel out;
  glBindTexture(target, id);
  glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &out.width);
  glGetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &out.height);
  out.rgba.assign(size_t(out.width) * out.height * 4, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  if (!out.rgba.empty()) glGetTexImage(target, level, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
  glBindTexture(target, 0);
  return out;
}

// The pool's log lines, captured while the fixture runs.
class LogCapture {
public:
  LogCapture() {
    kesto::gl::SetLogWriter([this](const std::string& text, const std::string& category, int level) {
      lines.push_back({text, category, level});
      return true;
    });
    kesto::gl::SetTextureLogging(true);
  }
  ~LogCapture() {
    kesto::gl::SetTextureLogging(false);
    kesto::gl::SetLogWriter({});
  }
  struct Line {
    std::string text, category;
    int level;
  };
  bool Has(const std::string& text, int level, const std::string& category = "Textures") const {
    for (const Line& line : lines)
      if (line.text == text && line.level == level && line.category == category) return true;
    return false;
  }
  std::vector<Line> lines;
};

// A canvas view's context standing in for the real one: its own headless context, made current on
// request.
class FakeCanvasContext : public CGLContext {
public:
  FakeCanvasContext() : m_gl(64, 64) { m_gl.ReleaseCurrent(); }
  ~FakeCanvasContext() override {
    if (m_gl.MakeCurrent()) {
      kesto::render::ForgetThreadContext();
      auto* host = static_cast<CHostGL*>(GL(2));
      host->ContextMap().FreeContext(host->CurrentContext());
      m_gl.ReleaseCurrent();
      kesto::render::ForgetThreadContext();
    }
  }
  bool Ok() const { return m_gl.Ok(); }
  bool MakeCurrent(bool make) override {
    ++(make ? makes : releases);
    kesto::render::ForgetThreadContext();
    if (!make) {
      m_gl.ReleaseCurrent();
      m_current = false;
      return true;
    }
    m_current = m_gl.MakeCurrent();
    GL(2);
    return m_current;
  }
  bool IsCurrent() override { return m_current; }
  int makes = 0;
  int releases = 0;

private:
  EglContext m_gl;
  bool m_current = false;
};

class FakePoolHost : public kesto::gl::ITexturePoolHost {
public:
  CGLContext* CanvasContext() override { return canvas; }
  void InvalidateCanvas() override { ++invalidated; }
  CGLContext* canvas = nullptr;
  int invalidated = 0;
};

// A pool with a headless context current, a temporary folder, a scripted prompt and a host.
class TexturePoolTest : public HostDeviceTest {
protected:
  void SetUp() override {
    HostDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_FALSE(folder.Path().empty());
    kesto::SetPrompt(&prompt);
    kesto::gl::SetTexturePoolHost(&poolHost);
    pool = std::make_unique<CTextureManager>();
  }
  void TearDown() override {
    pool.reset();
    kesto::gl::SetTexturePoolHost(nullptr);
    kesto::SetPrompt(nullptr);
    HostDeviceTest::TearDown();
  }

  // A picture file of one colour in the temporary folder; returns its path.
  std::string Picture(const std::string& name, int width, int height, uint32_t rgba = 0xFF2040C0u) {
    const std::string path = folder.File(name);
    WritePicture(path, width, height, [rgba](int, int) { return rgba; });
    return path;
  }

  TempFolder folder;
  kesto::ScriptedPrompt prompt;
  FakePoolHost poolHost;
  std::unique_ptr<CTextureManager> pool;
};

}  // namespace kesto::testing
