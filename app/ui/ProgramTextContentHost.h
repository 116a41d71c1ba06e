#pragma once
// What text windows' content operations ask of the program: the folders RTF text files may be read
// from (the main frame's message, image and movie folders), the log for refusals, the application's
// colour table and the canvas view that activates transitions named in RTF.

#include "text2d/TextContentHost.h"

namespace kesto {

class PaletteStore;

class ProgramTextContentHost : public ITextContentHost {
public:
  std::vector<std::string> RtfFileFolders() const override;
  void Report(const std::string& text) override;
  bool ApplicationColour(int page, int index, COLORREF& out) const override;
  bool ActivateCanvasTransition(CWindow2D& window, const std::string& name) override;
  // A crawl, roll or type-on window's new length: the scene's last out-frame decides whether the whole
  // active transition is rescaled or only the window's node ends elsewhere; the document's views are told.
  int LastOutFrame(const CWindow2D& window) const override;
  bool ScaleTimeline(CWindow2D& window, int endFrame, int optionMask) override;
  void NotifyViews(CWindow2D& window, int hint) override;
  // The display's pixel aspect: the channel's graphics-import mode (the main frame's when the channel
  // keeps none) and its raster's aspect; without a channel, the main frame's mode and aspect setting.
  bool ChannelPixelAspect(INodeChannel* channel, PixelAspectSource& out) const override;
  bool MainFramePixelAspect(PixelAspectSource& out) const override;
  // A crawl, roll or type-on held at its pause: the scene's paused-window node, which the channel's
  // pause release (the operator's key, Zeltrin, automation) lets go on.
  void SetWaitingNode(CWindow2D& window, CNode* node) override;
  // The channel plays its output side (the type-on fade ramps on there).
  bool ChannelOutputSide(INodeChannel* channel) const override;

  // The main window's palette pages, which are the application's colour table (null: none).
  static void SetColourTable(const PaletteStore* palettes);
};

}  // namespace kesto
