#pragma once
// The "Video Capture" tool window's model: it grabs still frames from the video input of an output
// channel and turns them into pictures — a 2D image element on the timeline (the node "Video
// Capture", reused when the scene has one), the scene's background, or an image file. The channel's
// capture slots, live view, thumbnails, de-interlacing and key input are the board back-end's; the
// dialog mirrors the channel's capture options and keeps the image offsets in the registry key
// "VideoCapture" (values "XOffset" and "YOffset").

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kesto {

class C2DObjectPrimitive;
class CFrameBuffer;
class CFrameBufferMgr;
class CNode;
class CSceneGraph;

// The canvas view of a channel's document, as the capture uses it.
class IVideoCaptureCanvas {
public:
  virtual ~IVideoCaptureCanvas() = default;
  // The canvas's rendering context made current (true) or released (false); false when it cannot be.
  virtual bool MakeCurrent(bool current) = 0;
  virtual CSceneGraph* GetScene() = 0;
  // A new node of that name for the element; the node owns the element unless null comes back.
  virtual CNode* AddNode(C2DObjectPrimitive* element, const std::string& name, double y, double xScale, double yScale) = 0;
  // The element becomes the scene's background (the document owns it from here on).
  virtual void SetBackground(C2DObjectPrimitive* element) = 0;
  virtual void Repaint() = 0;
};

// What the dialog reaches of the program.
class IVideoCaptureHost {
public:
  virtual ~IVideoCaptureHost() = default;
  virtual CFrameBufferMgr* GetChannelManager() = 0;
  // The canvas view of the channel's document, or none.
  virtual IVideoCaptureCanvas* GetCanvas(CFrameBuffer& channel) = 0;
  // The main frame's HD-capture hardware flag.
  virtual bool HasHdCapture() { return false; }
  // One frame of the HD capture input, rows from the buffer's first row; false without one.
  struct HdFrame {
    std::vector<uint8_t> pixels;  // 4 bytes a pixel
    int32_t width = 0, height = 0;
    bool rgba = false;      // else B, G, R, A
    bool flipRows = false;  // the rows run bottom-up
  };
  virtual bool GrabHdCapture(HdFrame& frame) {
    (void)frame;
    return false;
  }
  // The main frame's pixel aspect (1.0 without preferences).
  virtual double GetPixelAspect() { return 1.0; }
  // The "XY VIEW ADJUST" preference.
  virtual bool GetViewAdjust() { return false; }
  // The save-frame dialog: the chosen path, empty on cancel.
  virtual std::string ChooseSavePath() { return {}; }
  // The channel settings dialog for a capture; true on OK with the three values changed in place.
  virtual bool RunCaptureSettings(CFrameBuffer& channel, bool& key, bool& option4, bool& option8) {
    (void)channel, (void)key, (void)option4, (void)option8;
    return false;
  }
};

class CDialogVideoCapture {
public:
  // Capture option bits of the channel.
  enum Option : int32_t {
    kLiveView = 0, kDeInterlace = 1, kThumbnails = 2, kKey = 3, kOption4 = 4, kAutoBackground = 5, kRgbaOrder = 6,
    kFlipRows = 7, kOption8 = 8,
  };
  static constexpr int32_t kDialogId = 3536;
  static constexpr int32_t kMinInterval = 1, kMaxInterval = 120;
  static constexpr int32_t kMinOffset = -100, kMaxOffset = 100;
  static constexpr int32_t kHdCaptureSource = 7;
  static constexpr const char* kCaption = "Video Capture";
  static constexpr const char* kNodeName = "Video Capture";
  // The placement of new capture nodes (and of pictures added from files) while "XY VIEW ADJUST" is on:
  // a y offset and the x and y scales.
  static constexpr double kAdjustY = -0.009, kAdjustXScale = 0.999, kAdjustYScale = 0.998;
  static constexpr const char* kRegistryKey = "Software\\Velmar\\Kesto\\VideoCapture";
  static constexpr const char* kKeyPrompt = "Please connect key channel";
  static constexpr const char* kDibFailedText = "Failed to create DIB using captured video.";
  static constexpr const char* kBadTypeText = "Not a valid filetype";

  struct SourceItem {
    std::string text;
    int32_t data = 0;
  };

  explicit CDialogVideoCapture(IVideoCaptureHost& host);
  ~CDialogVideoCapture();

  // ---- handlers ----
  void OnInitDialog();
  void OnShowWindow();
  void OnSelectSource(int32_t index);
  void OnView(bool on);
  void OnDeInterlace(bool on);
  void OnThumbnails(bool on);
  // The interval box's text after an edit: a value below 1 becomes "1", one above 120 "120".
  std::string OnIntervalEdited(const std::string& text);
  bool OnCapture();
  bool OnDisplay();
  bool OnClear();
  bool OnAddTimeline();
  bool OnSave();
  bool OnConfigure();

  // ---- operations ----
  void AttachChannel(CFrameBuffer* channel);
  bool CaptureToElement(C2DObjectPrimitive* element, bool asBackground);
  bool SetBackground();
  bool SaveCapturedFrame(const std::string& path);
  // Pixel (x, y) of the result is pixel (x - dx, y - dy) of the source when inside, else 0.
  static void OffsetImage(uint8_t* pixels, int32_t width, int32_t height, int32_t dx, int32_t dy);
  // The offsets to be used (clamped to -100 to 100).
  void SetOffsets(double x, double y);

  // ---- the values the controls show ----
  std::vector<SourceItem> Sources;
  int32_t SourceIndex = -1;
  int32_t Source = 0;
  int32_t Sample = 1;  // 0 all slots
  int32_t Interval = 5;
  bool LiveView = false, Thumbnails = true, DeInterlace = false;
  bool KeyEnabled = false, Option4 = false, Option8 = false, AutoBackground = false;
  double XOffset = 0, YOffset = 0;
  bool ConfigureEnabled = false;
  bool SlotControlsEnabled = false;  // "Sample", "Interval" and "Thumbnails"
  std::string Dimensions = "Full Screen";
  int32_t CaptureWidth = 720, CaptureHeight = 486;
  CFrameBuffer* Channel() const { return Attached().get(); }

private:
  // A copy of the channel's video input at the capture size with the offsets applied; empty when none.
  std::vector<uint8_t> Grab();
  void StoreOffsets();
  bool CaptureSample();
  bool Option(int32_t bit) const;
  void SetOption(int32_t bit, bool on);

  std::shared_ptr<CFrameBuffer> Attached() const { return m_channel.lock(); }
  // The HD capture input is the source (a plain channel's only one).
  bool FromHdCapture() const { return Source == kHdCaptureSource; }
  // The pixel order and row direction of the last grab.
  bool m_grabRgba = false, m_grabFlipRows = false;

  IVideoCaptureHost& m_host;
  std::weak_ptr<CFrameBuffer> m_channel;
};

}  // namespace kesto
