#pragma once
// What the board context needs of the output channel, the board field animations, the mixers and the
// canvas view. The owners install their implementations; without them the board context still draws
// but plays no buffer-filling animation and has no mixer.

#include <functional>
#include <memory>
#include <string>

class CGL;
class CQuonGLContext;

namespace kesto::gl {

// The board devices are files named by a pattern with one "%d" for the board number.
constexpr int kInvalidBoardHandle = -1;
void SetBoardDevicePattern(const std::string& pattern);
std::string BoardDevicePattern();
// The device path of a board, or empty when the pattern is unusable (not exactly one "%d").
std::string BoardDevicePath(int boardNumber);
// Opens the device for reading and writing, existing only and not shared with another opener; the
// handle or kInvalidBoardHandle. The caller closes it with CloseBoardDevice.
int OpenBoardDevice(int boardNumber);
void CloseBoardDevice(int handle);

}  // namespace kesto::gl

// One buffer of a field: which board buffer, and the display list that fills it.
struct BoardFieldPair {
  int buffer = 0;
  unsigned list = 0;
};

// A one-field board animation.
class IBoardFieldAnimation {
public:
  virtual ~IBoardFieldAnimation() = default;
  virtual bool Create(int a, int b, void* data) = 0;
  virtual bool AddField(int count, const BoardFieldPair* pairs, CGL* device, bool last) = 0;
  virtual bool Start(CGL* device) = 0;
  virtual bool WaitUntilDone(unsigned milliseconds) = 0;
  virtual void ClearChain(int handle) = 0;
};

// The channel's mixer on its board context.
class IBoardMixer {
public:
  virtual ~IBoardMixer() = default;
  virtual void Reset() = 0;
  virtual void SetTransition(int source, int duration, int mode) = 0;
  virtual void SetDuration(int duration) = 0;
  virtual void SwapSources(bool mix) = 0;
  virtual void SwapChannels() = 0;
  virtual void SwapSourcesAndChannels() = 0;
  virtual std::string GetOutputLabel(int source) = 0;
  virtual int ProgramSource() const = 0;
};

namespace kesto::gl {

using BoardAnimationFactory = std::function<std::unique_ptr<IBoardFieldAnimation>(int channels, int boardCount)>;
using BoardMixerFactory = std::function<std::unique_ptr<IBoardMixer>(CQuonGLContext* context)>;
void SetBoardAnimationFactory(BoardAnimationFactory factory);
void SetBoardMixerFactory(BoardMixerFactory factory);
std::unique_ptr<IBoardFieldAnimation> MakeBoardAnimation(int channels, int boardCount);
std::unique_ptr<IBoardMixer> MakeBoardMixer(CQuonGLContext* context);
// What the canvas view does when a board is reset (it gives up its clock and timer dialog).
void SetBoardResetHandler(std::function<void()> handler);
void NotifyBoardReset();

}  // namespace kesto::gl
