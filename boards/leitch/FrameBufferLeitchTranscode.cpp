// The Leitch channel's output transcode: with option 37 on an HD board the renderer takes frames in
// the board's own fill-and-key layout (library pixel type 17) and writes them without converting the
// colours. The channel's shader makes that layout from the rendered picture before it is read back.
// A shader that cannot be loaded leaves the renderer on plain pixels (type 0); a type-17 frame the
// shader did not convert is converted on the host, so the colours on air are right either way.

#include <algorithm>
#include <cmath>
#include <string>

#include "boards/leitch/FrameBufferLeitch.h"
#include "gl_resources/shaders/GLSLProgram.h"
#include "platform/Logger.h"
#include "platform/Prompt.h"
#include "render_device/GL.h"

namespace kesto {
namespace {

constexpr GLenum kLeitchTranscodeTarget = 0x84F5;  // GL_TEXTURE_RECTANGLE_ARB

void ClearTranscodeErrors() {
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

// Transcode problems go to the operator's prompt, which never blocks a render thread, and the log.
void ReportTranscodeProblem(const std::string& text) {
  if (ChannelServices::IsLogging()) ChannelServices::Log("Leitch", LOG_LEVEL_ROUTINE, "%s", text.c_str());
  AskUser(text, "Kesto", MB_OK | MB_ICONERROR);
}

uint8_t TranscodeByte(double v) { return uint8_t(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); }

}  // namespace

void CFrameBufferLeitch::DeleteOutputTranscode() {
  m_transcodeReady.store(false);
  if (m_transcodeTexture) {
    glDeleteTextures(1, &m_transcodeTexture);
    m_transcodeTexture = 0;
  }
  if (m_transcodeProgram) {
    m_transcodeProgram->Release();
    m_transcodeProgram = nullptr;
  }
  m_transcodeWidth = m_transcodeHeight = 0;
}

bool CFrameBufferLeitch::PrepareOutputTranscode(bool force) {
  const int32_t width = GetOutputWidth(), height = GetOutputHeight();
  if (!force && m_transcodeProgram && m_transcodeTexture && width == m_transcodeWidth && height == m_transcodeHeight)
    return m_transcodeReady.load();
  DeleteOutputTranscode();
  // Nothing to make without a context current on this thread.
  if (width < 1 || height < 1 || !glGetString(GL_VERSION)) return false;
  ClearTranscodeErrors();
  glGenTextures(1, &m_transcodeTexture);
  glBindTexture(kLeitchTranscodeTarget, m_transcodeTexture);
  glTexParameteri(kLeitchTranscodeTarget, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(kLeitchTranscodeTarget, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(kLeitchTranscodeTarget, 0, 4, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  const bool textureMade = glGetError() == GL_NO_ERROR;
  glBindTexture(kLeitchTranscodeTarget, 0);
  m_transcodeWidth = width;
  m_transcodeHeight = height;
  m_transcodeProgram = new CGLSLProgram();
  auto* shader = new CGLSLFragmentShader();
  // LoadFile reads only below the program's Shaders folder and refuses oversized files.
  if (!shader->LoadFile(m_transcodeShaderFile.c_str())) {
    shader->Release();
    return false;
  }
  if (!m_transcodeProgram->Attach(shader)) return false;
  const bool built = textureMade && m_transcodeProgram->Build();
  if (!built) ReportTranscodeProblem("Error initializing YUVA shader");
  m_transcodeReady.store(built);
  return built;
}

bool CFrameBufferLeitch::InitTranscodeShader(bool force) {
  if (!glGetString(GL_VERSION)) return true;
  return PrepareOutputTranscode(force);
}

void CFrameBufferLeitch::PrepareTranscodeIfAsked() {
  if (GetVideoOption(kLeitchTranscodeOption) && GetVideoStandard() >= 2) PrepareOutputTranscode(false);
}

void CFrameBufferLeitch::BeginTranscodeFrame(uint32_t pixelType) {
  m_transcodeWanted.store(pixelType == kLeitchTranscodedType);
  m_transcodeDone.store(false);
}

void CFrameBufferLeitch::EndTranscodeFrame(uint8_t* pixels) {
  const bool convert = m_transcodeWanted.exchange(false) && !m_transcodeDone.exchange(false);
  const int32_t width = GetOutputWidth(), height = GetOutputHeight();
  if (!convert || !pixels || width < 1 || height < 1) return;
  // BGRA bytes into Cb, Y, Cr, key (BT.709 studio range), as the shader writes them.
  const size_t count = size_t(width) * size_t(height);
  for (size_t i = 0; i < count; ++i) {
    uint8_t* p = pixels + 4 * i;
    const double b = p[0] / 255.0, g = p[1] / 255.0, r = p[2] / 255.0, a = p[3] / 255.0;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    p[0] = TranscodeByte(128 + 224 * (b - y) / 1.8556);
    p[1] = TranscodeByte(16 + 219 * y);
    p[2] = TranscodeByte(128 + 224 * (r - y) / 1.5748);
    p[3] = TranscodeByte(16 + 219 * a);
  }
}

bool CFrameBufferLeitch::TranscodeOutput() {
  if (!m_transcodeWanted.load() || !m_transcodeReady.load() || !m_transcodeProgram || !m_transcodeTexture) return false;
  const int32_t width = GetOutputWidth(), height = GetOutputHeight();
  if (width < 1 || height < 1) {
    ReportTranscodeProblem("Invalid width/height in TranscodeYuva");
    return false;
  }
  // The standard changed since the texture was made: made again at the new size.
  if ((width != m_transcodeWidth || height != m_transcodeHeight) && !PrepareOutputTranscode(true)) return false;
  ClearTranscodeErrors();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(kLeitchTranscodeTarget, m_transcodeTexture);
  if (glGetError() != GL_NO_ERROR) return false;
  glCopyTexSubImage2D(kLeitchTranscodeTarget, 0, 0, 0, 0, 0, width, height);
  glPushAttrib(GL_ENABLE_BIT | GL_VIEWPORT_BIT);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glViewport(0, 0, width, height);
  for (GLenum cap : {GL_CULL_FACE, GL_DEPTH_TEST, GL_LIGHTING, GL_BLEND, GL_STENCIL_TEST, GL_ALPHA_TEST,
                     GL_SCISSOR_TEST, GL_TEXTURE_2D})
    glDisable(cap);
  // The picture stays untouched (and is converted on the host) when the program cannot run.
  const bool used = m_transcodeProgram->Use(true);
  if (used) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(0, 0);
    glTexCoord2f(float(width), 0), glVertex2f(float(width), 0);
    glTexCoord2f(float(width), float(height)), glVertex2f(float(width), float(height));
    glTexCoord2f(0, float(height)), glVertex2f(0, float(height));
    glEnd();
    glFinish();
    m_transcodeProgram->Use(false);
  }
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
  glBindTexture(kLeitchTranscodeTarget, 0);
  ClearTranscodeErrors();
  if (used) m_shaderFrames.fetch_add(1);
  m_transcodeDone.store(used);
  return used;
}

}  // namespace kesto
