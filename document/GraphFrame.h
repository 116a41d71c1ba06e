#pragma once
// The key-frame graph window's frame: the transition tab bar with the time slider at the bottom (the
// slider's range is the graph's visible frame range), the vertical axis bar at the left with its ruler
// and scroll bar (the ruler labels the graph's value range, the scroll bar scrolls it), and the graph
// view between them. Every layout wires the view to the ruler and the slider again; frame changes
// (message 0x806B) are passed on to the view. Qt-free: the window (document/ui) gives the metrics and
// the text measure and paints from the models.

#include <cstdint>
#include <string>
#include <vector>

#include "document/TimelineBar.h"

namespace kesto {

class CGraphFrame;
class CGraphView;
class CTimelineDoc;

// What the frame asks of its window and the program.
class IGraphFrameHost {
public:
  virtual ~IGraphFrameHost() = default;
  // The application's time display with the frame as sender.
  virtual void SetCurrentFrame(int32_t frame, bool drag) { (void)frame; (void)drag; }
  virtual int32_t GetCurrentFrame() const { return 0; }
  virtual void ShowStatus(const std::string& text) { (void)text; }
  virtual void ShowMessage(const std::string& text) { (void)text; }
  virtual bool AskTransitionName(const std::string& oldName, std::string& newName) {
    (void)oldName;
    (void)newName;
    return false;
  }
  virtual void RepaintCanvas() {}
  // The transition tabs changed (a scene loaded, a transition added or activated).
  virtual void TabsChanged() {}
  // The width in pixels of one line of text in the ruler's font (a measure of 7 per character without
  // a window).
  virtual int32_t MeasureText(const std::string& text) const { return int32_t(text.size()) * 7; }
  // System metrics: the horizontal scroll-bar arrow width and the vertical one's arrow height.
  virtual int32_t HScrollArrowWidth() const { return 16; }
  virtual int32_t VScrollArrowHeight() const { return 16; }
  // The frame's windows change place or size (the window lays its widgets out again).
  virtual void LayoutChanged() {}
  virtual void RepaintRuler() {}
};

struct GraphRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// One label of the ruler: its text and the y of its tick, in the ruler's client pixels.
struct AxisLabel {
  std::string text;
  int32_t y;
};

// The value ruler: a vertical trackbar that draws itself as a ruler.
class CVerticalAxisGrid {
public:
  static constexpr int32_t kControlId = 1283;
  // The trackbar's channel: ticks run from this many pixels below the top to as many above the bottom.
  static constexpr int32_t kChannelInset = 8;

  explicit CVerticalAxisGrid(CGraphFrame* frame = nullptr) : m_frame(frame) {}

  // The graph view's projection update.
  void SetRange(double bottom, double top);
  double GetBottom() const { return m_bottom; }
  double GetTop() const { return m_top; }
  void SetStep(double step) { m_step = step; }
  double GetStep() const { return m_step; }
  void SetPageSize(int32_t page) { m_page = page; }
  int32_t GetPageSize() const { return m_page; }
  void SetTrackRange(int32_t min, int32_t max) {
    m_trackMin = min;
    m_trackMax = max;
  }
  int32_t GetTrackMin() const { return m_trackMin; }
  int32_t GetTrackMax() const { return m_trackMax; }
  void SetTickFrequency(int32_t frequency) { m_tickFrequency = frequency; }
  int32_t GetTickFrequency() const { return m_tickFrequency; }
  // The trackbar's tic position for an index into its range; -1 outside it.
  int32_t TicPos(double index) const;

  GraphRect& Rect() { return m_rect; }
  const GraphRect& Rect() const { return m_rect; }
  int32_t ClientWidth() const { return m_rect.width; }
  // The labels and ticks the paint draws, top down.
  std::vector<AxisLabel> Labels() const;
  // The label text of a value.
  static std::string LabelText(double value);
  int32_t RepaintCount() const { return m_repaints; }
  void Repaint();

private:
  CGraphFrame* m_frame;
  double m_step = 1.0;
  double m_bottom = -1.0;
  double m_top = 10.0;
  int32_t m_page = 1;
  int32_t m_trackMin = 0;
  int32_t m_trackMax = 100;
  int32_t m_tickFrequency = 1;
  GraphRect m_rect{0, 0, 24, 400};
  int32_t m_repaints = 0;
};

// The axis bar at the frame's left: the ruler between the arrows of its scroll bar.
class CVerticalAxis {
public:
  static constexpr int32_t kTemplateId = 1584;
  static constexpr int32_t kBarId = 59394;
  static constexpr int32_t kScrollBarId = 1291;
  static constexpr const char* kWindowText = "Vertical Axis Bar";

  explicit CVerticalAxis(CGraphFrame* frame) : m_grid(frame) {}

  bool Exists() const { return m_created; }
  void Create() { m_created = true; }
  CVerticalAxisGrid& Grid() { return m_grid; }
  const CVerticalAxisGrid& Grid() const { return m_grid; }
  GraphRect& ScrollBar() { return m_scroll; }
  const GraphRect& ScrollBar() const { return m_scroll; }
  int32_t GetWidth() const { return m_width; }
  void SetWidth(int32_t width) { m_width = width; }
  int32_t GetDefaultWidth() const { return m_defaultWidth; }
  // Places the scroll bar and the ruler for a bar of this top and height (s: the arrow height).
  void LayoutControls(int32_t top, int32_t height, int32_t s);

private:
  CVerticalAxisGrid m_grid;
  GraphRect m_scroll{0, 0, 16, 400};
  int32_t m_width = 48;
  int32_t m_defaultWidth = 48;
  bool m_created = false;
};

class CGraphFrame : public ITimeSliderHost, public ITimelineBarHost {
public:
  static constexpr int32_t kHelpId = 708;
  static constexpr uint32_t kStyleAddToTitle = 0x8000;
  // The slider's scale and the ruler's tick frequency the frame and the view give them.
  static constexpr int32_t kSliderScale = 5;

  CGraphFrame(CTimelineDoc* doc, IGraphFrameHost* host);
  ~CGraphFrame() override;
  CGraphFrame(const CGraphFrame&) = delete;
  CGraphFrame& operator=(const CGraphFrame&) = delete;

  // The frame's creation: FWS_ADDTOTITLE is taken out of the style; the caption is the document's
  // title and " KF Graph". Returns the style used.
  uint32_t Create(uint32_t style, const std::string& documentTitle);
  // The client: the view, the tab bar, the first layout and the axis bar.
  bool OnCreateClient(CGraphView* view, int32_t width, int32_t height, float rate);
  const std::string& GetCaption() const { return m_caption; }
  void SetCaption(const std::string& caption) { m_caption = caption; }
  int32_t GetHelpId() const { return m_helpId; }

  CTimelineDoc* GetDocument() const { return m_doc; }
  CGraphView* GetActiveView() const { return m_view; }
  void SetActiveView(CGraphView* view) { m_view = view; }
  CTimelineBar& Bar() { return m_bar; }
  CTimeSlider& Slider() { return m_bar.Ruler(); }
  CVerticalAxis& Axis() { return m_axis; }
  IGraphFrameHost* Host() const { return m_host; }

  // The layout of a frame of W x H.
  void RecalcLayout(int32_t width, int32_t height);
  void RecalcLayout() { RecalcLayout(m_width, m_height); }
  const TimelineBarLayout& BarLayout() const { return m_barLayout; }
  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  // The ruler asked for a new width: the bar is twice as wide as the ruler.
  void ResizeAxis(int32_t gridWidth);

  // Message 0x806B (wParam flag, lParam frame). True when passed on to the view.
  bool OnFrameChange(uintptr_t flag, int32_t frame);
  int32_t GetLastFrame() const { return m_lastFrame; }

  // ITimeSliderHost and ITimelineBarHost.
  void SetCurrentFrame(int32_t frame, bool dragStep) override;
  void SetCurrentFrame(int32_t frame) override { SetCurrentFrame(frame, false); }
  int32_t GetCurrentFrame() const override;
  void OnSliderFrameChange(int32_t frame) override;
  int32_t GetLastOutFrame() const override;
  CSceneGraph* GetSceneGraph() const override;
  bool AskTransitionName(const std::string& oldName, std::string& newName) override;
  // The program's add-transition dialog, the timeline's.
  IAddTransitionDialog* GetAddTransitionDialog() override;
  void ShowMessage(const std::string& text) override;
  void RepaintCanvas() override;
  void TabsChanged() override { m_host->TabsChanged(); }

private:
  CTimelineDoc* m_doc;
  IGraphFrameHost* m_host;
  IGraphFrameHost m_noHost;
  CGraphView* m_view = nullptr;
  CVerticalAxis m_axis;
  CTimelineBar m_bar;
  int32_t m_lastFrame = 0;
  TimelineBarLayout m_barLayout{};
  int32_t m_width = 600;
  int32_t m_height = 400;
  std::string m_caption = "Keyframe Graph";
  int32_t m_helpId = 0;
  bool m_inLayout = false;
};

}  // namespace kesto
