// The labels of the text-window frames, painted over the canvas's picture by its window.
#include "canvas/MfcglView.h"
#include "document/TimelineDoc.h"
#include "playout/FrameBuffer.h"
#include "scene/SceneGraph.h"
#include "scene/TextFrameOverlay.h"
#include "text2d/Window2D.h"

namespace kesto {

// The view and its window's painter, as the scene's overlay pass asks them.
class CMfcglView::FrameOverlay final : public ITextFrameOverlay {
public:
  FrameOverlay(CMfcglView& view, ITextFramePainter& painter) : m_view(view), m_painter(painter) {}

  bool UseCaptionFont() override { return m_painter.UseCaptionFont(); }
  void RestoreFont() override { m_painter.RestoreFont(); }
  void DrawText(const RECT& box, const std::string& text, uint32_t rgb) override { m_painter.DrawText(box, text, rgb); }
  bool HasDocument() const override { return m_view.GetDocument() != nullptr; }
  bool AreTextWindowFramesShown() const override { return CMfcglView::Are2DFramesShown(); }
  bool HasKeyboardFocus() const override { return m_view.HasFocus(); }
  CNode* GetCurrentTextWindowNode() const override {
    CWindow2D* window = m_view.GetCurrentTextWindow();
    return window ? window->GetNode() : nullptr;
  }
  void SetCurrentWindowMarker(bool on) override { m_view.m_bCurrentWindowMarked = on; }
  void UpdateStatusText() override { m_view.UpdateStatusText(); }

private:
  CMfcglView& m_view;
  ITextFramePainter& m_painter;
};

namespace {

// The frame pass paints no text: the labels come after the picture is shown.
class NoLabels final : public ITextFramePainter {
public:
  bool UseCaptionFont() override { return false; }
  void RestoreFont() override {}
  void DrawText(const RECT&, const std::string&, uint32_t) override {}
};

// The scene the frames go over: the canvas's scene while its channel shows one view, the front one.
CSceneGraph* FramedScene(CTimelineDoc* document, CFrameBuffer* channel) {
  if (!document || !channel || channel->IsChannelMultiView() || channel->GetCurrentViewRegion() != 0) return nullptr;
  return document->GetSceneGraph();
}

}  // namespace

void CMfcglView::DrawTextWindowFrames() {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  CSceneGraph* graph = FramedScene(GetDocument(), channel);
  if (!graph) return;
  NoLabels none;
  FrameOverlay overlay(*this, none);
  const int32_t frame = channel->GetCurrentFrame();
  if (!graph->DrawTextWindowOutlines(overlay, frame)) return;
  // A window surface is shown as drawn: the labels go into the picture now.
  ITextFramePainter* picture = GetWindow() ? GetWindow()->PictureLabelPainter() : nullptr;
  if (!picture) return;
  FrameOverlay labels(*this, *picture);
  graph->DrawTextWindowLabels(labels, frame);
}

void CMfcglView::PaintOverlay(ITextFramePainter& painter) {
  CFrameBuffer* channel = GetCurrentFrameBuffer();
  CSceneGraph* graph = FramedScene(GetDocument(), channel);
  if (!graph || !m_bOverlaysEnabled) return;
  FrameOverlay overlay(*this, painter);
  graph->DrawTextWindowLabels(overlay, channel->GetCurrentFrame());
}

}  // namespace kesto
