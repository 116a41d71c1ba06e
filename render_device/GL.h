#pragma once
// The abstract render device. Every drawing call of the system goes through the device that GL()
// returns for the calling thread. Each operation has a working base body: one log line when logging is
// on, a neutral result, and for the immediate-mode calls one recorded command when a list is attached.

#include <GL/gl.h>

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "platform/WinTypes.h"
#include "render_device/PrecisionTimer.h"

class CGLCmdList;
namespace kesto::render {
struct TexturePut;
}
struct _GLYPHMETRICSFLOAT;  // the outline-font glyph record of the window device's font calls

// One scheduled write of the board's Quarv register block.
struct tagRegData {
  uint32_t reg;
  uint32_t value;
};
static_assert(sizeof(tagRegData) == 8);

// Bit operations of the video I/O register writes; passed to the board library unchanged.
enum vlmBitop : int { vlmBitopSet = 0 };

// The device selector of GL().
enum _ContextType : int32_t {
  kThreadType = -1,
  kCurrentDevice = 0,
  kQuonDevice = 1,
  kWindowDevice = 2,
  kDualDevice = 3,
  kPBufferDevice = 4,
  kDVIDevice = 5,
};

class CGL {
public:
  CGL();
  virtual ~CGL();
  CGL(const CGL&) = delete;
  CGL& operator=(const CGL&) = delete;

#define KGL_SLOT(kind, route, Ret, Name, Params, ...) virtual Ret Name Params;
#include "render_device/DeviceSlots.inc"
#undef KGL_SLOT

  // Puts a picture's texture where its quad would go, by a copy of its texels, where the quad would
  // give the texels themselves on the current target (render_device/FramePuts.h); false, and nothing
  // done, where it would not: the caller then draws the quad. Only the host's own GL copies.
  virtual bool PutTexture(const kesto::render::TexturePut& put) {
    (void)put;
    return false;
  }

  // Log file and per-call timing.
  bool OpenLog(const char* path);
  void Log(FILE* stream);
  FILE* Log() const { return m_log.load(std::memory_order_relaxed); }
  bool WriteLog(bool endOfLine, const char* format, ...) __attribute__((format(printf, 3, 4)));
  bool TimeLog(const char* name);
  void EnableLogging(bool on) { m_logging.store(on, std::memory_order_relaxed); }
  bool Logging() const { return m_logging.load(std::memory_order_relaxed); }
  CPrecisionTimer* Timer() { return &m_timer; }
  void StringizeState(GLenum cap);

  // The result of FramesUntilTimeCode when the current code cannot be read or counted.
  static constexpr int32_t kNoFrames = INT32_MIN;

protected:
  void LogLine(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
  // With logging off this is the whole cost of a base operation.
  bool LogOpen() const { return Logging() && Log(); }

  // The device is shared by every thread: the switches are atomic so a thread turning logging on or
  // off never races the drawing threads that test them.
  std::atomic<FILE*> m_log{nullptr};
  std::atomic<bool> m_logging{false};
  std::atomic<bool> m_timing{false};
  CPrecisionTimer m_timer;
  int32_t m_texMemory = 0;
};

// The device for the calling thread; see ThreadDeviceState.h.
CGL* GL(_ContextType type);
inline CGL* GL(int type) { return GL(static_cast<_ContextType>(type)); }
