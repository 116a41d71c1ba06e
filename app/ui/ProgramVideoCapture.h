#pragma once
// The program's "Video Capture" window: made once when the channel manager first asks for it and shown
// again on later asks; it reaches the active scene document's channels and canvas view, the main
// frame's pixel aspect and "XY VIEW ADJUST", the save-frame dialog and the channel settings dialog.

#include <memory>

#include "media/DialogVideoCapture.h"
#include "media/ui/VideoCaptureCanvas.h"

namespace kesto {

class ProgramCanvasViewHost;
class VideoCaptureDialog;

class ProgramVideoCaptureHost : public IVideoCaptureHost {
public:
  explicit ProgramVideoCaptureHost(ProgramCanvasViewHost& documents);
  ~ProgramVideoCaptureHost() override;
  CFrameBufferMgr* GetChannelManager() override;
  IVideoCaptureCanvas* GetCanvas(CFrameBuffer& channel) override;
  // HD capture hardware: the first AJA board's input, through the board kit.
  bool HasHdCapture() override;
  bool GrabHdCapture(HdFrame& frame) override;
  double GetPixelAspect() override;
  bool GetViewAdjust() override;
  std::string ChooseSavePath() override;
  bool RunCaptureSettings(CFrameBuffer& channel, bool& key, bool& option4, bool& option8) override;

  // Creates the window on the first call; shows it and brings it forward.
  void ShowDialog();

private:
  ProgramCanvasViewHost& m_documents;
  std::unique_ptr<CVideoCaptureCanvas> m_canvas;
  std::unique_ptr<VideoCaptureDialog> m_dialog;
};

// The host the channel manager's "show the capture window" reaches (not owned; null: none).
void SetProgramVideoCaptureHost(ProgramVideoCaptureHost* host);
void ShowProgramVideoCaptureDialog();

}  // namespace kesto
