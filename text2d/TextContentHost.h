#pragma once
// What a text window's content and timing operations ask of the subsystems above it: the playing state
// of its scene, the folders text files may come from, the pixel aspect of channels and of the main
// frame, the embedded objects of the window, the scene's timeline and its waiting node, and the text
// manager of streamed text. Every hook has a neutral answer, so a window without a host still works.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "text2d/RtfSink.h"

class CGL;

namespace kesto {

struct FrameValues;
class CNode;
class CWindow2D;
class INodeChannel;

// How a channel or the main frame treats the pixel aspect of imported graphics.
struct PixelAspectSource {
  int importAspectMode = 0;  // 1: square pixels whatever the raster
  double pixelAspect = 1.0;  // the raster's numerator over its denominator
};

class ITextContentHost {
public:
  virtual ~ITextContentHost() = default;
  // The message, image and movie folders: the only places RTF text files are read from.
  virtual std::vector<std::string> RtfFileFolders() const { return {}; }
  // The largest RTF text file read whole into memory.
  virtual uintmax_t MaxRtfFileSize() const { return 16u << 20; }
  // A refusal or failure the operator should see (a log line in the program).
  virtual void Report(const std::string& /*text*/) {}
  virtual bool ChannelPixelAspect(INodeChannel* /*channel*/, PixelAspectSource& /*out*/) const { return false; }
  // False when there is no main frame.
  virtual bool MainFramePixelAspect(PixelAspectSource& /*out*/) const { return false; }
  // The engine window's embedded objects (pictures and movies of the text) are deleted.
  virtual void DeleteEmbedded(CWindow2D& /*window*/) {}
  // The largest out-frame of the scene's active nodes, -1 when unknown.
  virtual int LastOutFrame(const CWindow2D& /*window*/) const { return -1; }
  // Rescales the whole scene to end at endFrame.
  virtual bool ScaleTimeline(CWindow2D& /*window*/, int /*endFrame*/, int /*optionMask*/) { return false; }
  virtual void NotifyViews(CWindow2D& /*window*/, int /*hint*/) {}
  // The scene's node that playback waits on (none clears it).
  virtual void SetWaitingNode(CWindow2D& /*window*/, CNode* /*node*/) {}
  // The application switch that turns per-element property maps off above a scene level.
  // The channel's output-side switch, which keeps the type-on fade ramp running off air.
  virtual bool ChannelOutputSide(INodeChannel* /*channel*/) const { return false; }
  // Entry `index` (0 to 15) of page `page` of the application's colour table; false without a main frame
  // or for an entry outside the table.
  virtual bool ApplicationColour(int /*page*/, int /*index*/, COLORREF& /*out*/) const { return false; }
  // Hands a transition named in RTF to the canvas view of the window's scene, which activates it; false
  // when no canvas view takes it.
  virtual bool ActivateCanvasTransition(CWindow2D& /*window*/, const std::string& /*name*/) { return false; }
};

// The streamed text of a continuously updated window. It takes a read text with its timed events; on a
// non-negative answer it has moved the events out of the vector.
class ITextManager {
public:
  virtual ~ITextManager() = default;
  virtual HRESULT AddRegionText(int field, int mode, std::vector<std::unique_ptr<RtfEvent>>& events) = 0;
  virtual bool IsIdle() const = 0;
  // What RTF steers: the hold count (pause N, end -1, resume 0), the rate, a flush of the text out of
  // view (or of all), and the request for more text when it has run out.
  virtual void Update(int /*hold*/) {}
  virtual void SetRate(float /*rate*/) {}
  virtual void Flush(bool /*clearAll*/) {}
  virtual void ArmLoopRequest() {}
  // The window's drawing: whether the streamed text draws instead of the window's own, the per-frame
  // preparation, and the draw of the streamed text in the window's text pixels.
  virtual bool StreamsText() const { return false; }
  virtual void StreamRebuild() {}
  virtual void StreamDraw(CGL* /*device*/, int /*frame*/, int /*field*/, const FrameValues* /*values*/,
                          float /*viewWidth*/, float /*viewHeight*/) {}
};

}  // namespace kesto
