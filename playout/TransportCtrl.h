#pragma once
// The transport bar of a canvas frame: its buttons move the time, its time code shows the frame of the
// current channel as the transport advances. The bar is a model; the Qt frame shows it with a time
// code control (playout/ui). The program knows one transport bar, the last one made; the channels'
// transports post their frames to it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/MessageHub.h"
#include "platform/WinTypes.h"

namespace kesto {

// One button of a bar.
struct BarButton {
  UINT command = 0;  // 0: a separator
  int32_t image = -1;
  bool checkGroup = false;
  bool pressed = false;
  bool indeterminate = false;  // shown disabled
  bool check = false;          // a check button of its own (not in a group)
  bool hidden = false;
};

// A control bar as the frame docks it.
class CControlBar {
public:
  explicit CControlBar(UINT id) : m_id(id) {}
  virtual ~CControlBar() = default;

  UINT GetId() const { return m_id; }
  bool IsVisible() const { return m_visible; }
  void Show(bool visible) { m_visible = visible; }
  bool IsDocked() const { return m_row >= 0; }
  // Docks the bar at the bottom in a row (rows count from the top of the bottom dock).
  void DockInRow(int32_t row) { m_row = row; }
  int32_t GetRow() const { return m_row; }
  // The bar's place and width in its row, in pixels (the window that shows it keeps them current).
  int32_t left = 0;
  int32_t width = 0;
  SIZE buttonSize{23, 22};
  std::vector<BarButton> buttons;
  std::vector<UINT> bitmaps;  // bitmap resources of the button images, one per image
  std::string text;
  DWORD barStyle = 0;

private:
  UINT m_id;
  bool m_visible = true;
  int32_t m_row = -1;
};

// What the transport bar's buttons do: the play engine implements it.
class ITransportActions {
public:
  virtual ~ITransportActions() = default;
  virtual void GoToBeginning() {}
  virtual void GoToEnd() {}
  virtual void FastForward() {}
  virtual void FastReverse() {}
  virtual void NextFrame() {}
  virtual void PreviousFrame() {}
};

// The application's time updates the bar takes part in; the program installs them.
class ITransportTimeHost {
public:
  virtual ~ITransportTimeHost() = default;
  // Registers a window for frame changes; answers the frame rate it shows.
  virtual float RegisterTimeWindow(ReceiverId window) = 0;
  virtual void UnregisterTimeWindow(ReceiverId window) = 0;
  // Moves the application's time to the frame (from the window); the answer of the update.
  virtual LRESULT UpdateTimeDisplay(ReceiverId window, int32_t frame) = 0;
  // The last out-frame of the canvas view's scene; -1 without view or scene.
  virtual int32_t GetLastOutFrame() { return -1; }
};
void SetTransportTimeHost(ITransportTimeHost* host);  // not owned
ITransportTimeHost* TransportTimeHost();

class CTransportCtrl : public CControlBar {
public:
  static constexpr UINT kBarId = 33080;     // "Transport Control"
  static constexpr UINT kToolBarId = 201;   // the bar's buttons and images
  static constexpr UINT kTimeCodeId = 1206;  // "Edit to change current time\nCurrent time"
  static constexpr int32_t kImageSets = 3;   // the bar's own images and bitmaps 333 and 427
  static constexpr UINT kImageSetBitmaps[kImageSets] = {201, 333, 427};
  static constexpr int32_t kImagesPerSet = 15;
  static constexpr UINT kFirstTimeCodeButton = 32916;  // the time code lies over it and those after it
  static constexpr UINT kPlayButton = 32905;

  // Registers on the message hub and with the time updates, and becomes the program's transport bar.
  CTransportCtrl();
  ~CTransportCtrl() override;
  CTransportCtrl(const CTransportCtrl&) = delete;
  CTransportCtrl& operator=(const CTransportCtrl&) = delete;

  void SetActions(ITransportActions* actions) { m_actions = actions; }
  void OnGoToBeginning();
  void OnGoToEnd();
  void OnFastForward();
  void OnFastReverse();
  void OnNextFrame();
  void OnPreviousFrame();
  // 0, 1 or 2: the image set that shows the play state; counts the redraws when the state changes.
  void SetPlayButtonState(int32_t state) { SetButtonImages(state); }
  int32_t GetPlayButtonState() const { return m_activeSet; }
  int32_t Redraws() const { return m_redraws; }
  // The image set of the buttons before the time code (0 the bar's own, 1 and 2 the alternates). An
  // alternate set joins the bar's images the first time it is used; a set that cannot be added
  // changes nothing.
  void SetButtonImages(int32_t set);
  // The first index of an alternate set in the bar's images (-1 until added).
  int32_t GetFirstImage(int32_t set) const { return set >= 1 && set < kImageSets ? m_firstImage[set - 1] : (set == 0 ? 0 : -1); }
  // The buttons before the time code (10).
  int32_t ButtonsBeforeTimeCode() const { return m_buttonsBeforeTimeCode; }
  // The bitmap resource (201, 333, 427) and the position in it of an image of the bar; false for none.
  bool ImageSource(int32_t image, UINT* bitmap, int32_t* position) const;

  // ---- the time code ----
  void SetTime(int32_t frame);
  int32_t GetTime() const { return m_frame; }
  float GetFrameRate() const { return m_frameRate; }
  void SetFrameRate(float rate);
  // The operator entered a frame in the time code: the application's time moves there.
  LRESULT OnTimeEntered(int32_t frame);
  // Called when the time or the rate changes (the window showing the bar follows).
  void SetChangeListener(std::function<void()> listener) { m_listener = std::move(listener); }
  ReceiverId Receiver() const { return m_receiver; }
  // Expires with the bar: windows that outlive it test it before they use the bar.
  std::weak_ptr<const int> Alive() const { return m_alive; }

private:
  void TimeUpdate();
  void Changed();

  // Adds an image set of 15 to the bar's images; its first index, -1 when it cannot be added.
  int32_t AddImageSet(int32_t set);

  ITransportActions* m_actions = nullptr;
  int32_t m_activeSet = 0;
  int32_t m_firstImage[kImageSets - 1] = {-1, -1};
  int32_t m_buttonsBeforeTimeCode = 0;
  int32_t m_redraws = 0;
  int32_t m_frame = 0;
  float m_frameRate = 29.97f;
  ReceiverId m_receiver = 0;
  std::function<void()> m_listener;
  std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
};

// A static text painted on a transparent background, aligned by its style.
class CTranspStatic {
public:
  static constexpr DWORD kAlignRight = 0x2;   // SS_RIGHT
  static constexpr DWORD kAlignCenter = 0x1;  // SS_CENTER
  explicit CTranspStatic(DWORD style = 0) : style(style) {}
  // 0 left, 1 centred, 2 right.
  int32_t Alignment() const { return (style & kAlignRight) ? 2 : (style & kAlignCenter) ? 1 : 0; }
  std::string text;
  DWORD style;
};

}  // namespace kesto
