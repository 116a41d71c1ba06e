#pragma once
// The output channels' own view windows ("&Display All Frame Buffers"): each output channel that does
// not hold the canvas shows its scene in a frame of its own in the main window's document area, titled
// after the channel. A channel switch hands the windows round (the channel that loses the canvas takes
// the window of the one that gains it); the frames keep their placements under "FBView<n>".

#include <memory>
#include <vector>

#include "platform/WinTypes.h"

class QMdiArea;
class QWidget;

namespace kesto {

class CFrameBuffer;
class CTimelineDoc;
class IChannelView;

class ChannelViewWindows {
public:
  ChannelViewWindows(QMdiArea* area, CTimelineDoc* document);
  ~ChannelViewWindows();
  ChannelViewWindows(const ChannelViewWindows&) = delete;
  ChannelViewWindows& operator=(const ChannelViewWindows&) = delete;

  // A view of the channel in a new frame; none when the view cannot draw.
  IChannelView* Create(CFrameBuffer& channel);
  // The view's frame in screen coordinates (empty for a view not made here).
  RECT FrameRect(IChannelView* view) const;
  // Moves the view's frame to a rectangle in screen coordinates.
  void Move(IChannelView* view, const RECT& screen);
  // The part of a screen rectangle inside the document area (empty: none).
  RECT FitToClient(const RECT& screen) const;
  void Redraw(IChannelView* view);
  // The window of the view, while it is open (the frame around the channel's picture).
  QWidget* FrameWindow(IChannelView* view) const;
  // The views open now.
  std::vector<IChannelView*> OpenViews() const;

  class OutputView;

private:
  struct Window;
  Window* Find(IChannelView* view) const;

  QMdiArea* m_area;
  CTimelineDoc* m_document;
  std::vector<std::unique_ptr<Window>> m_windows;
};

}  // namespace kesto
