#pragma once
// The "Preview Clone Window": a top-level window that shows frames, standing in for a DVI output (the
// channel's frames, letterboxed, captioned "Frame Buffer %d") and serving the canvas as a free-standing
// preview clone (its client pixels, stretched, captioned "Preview Clone Window").
//
// The model keeps its own copy of the last frame (filled outside the lock, swapped in under it), so a
// repaint never reads the caller's memory after ShowFrame returned. Frames come bottom row first, as
// OpenGL reads them back, in BGRA. A presenter puts the client picture on a screen: an X11 window
// through xcb, or a memory presenter when there is no display. Any thread may call ShowFrame.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

namespace kesto {

// A picture in BGRA, first row at the top.
struct OutputImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bgra;
  uint32_t PixelAt(int32_t x, int32_t y) const;  // 0 outside
};

class IOutputPresenter {
public:
  virtual ~IOutputPresenter() = default;
  // Opens the (hidden) window at a placement in screen pixels; false when it cannot.
  virtual bool Open(const std::string& caption, const RECT& placement) = 0;
  virtual void Show() = 0;
  virtual bool IsShown() const = 0;
  virtual SIZE ClientSize() const = 0;
  virtual RECT Placement() const = 0;
  virtual void Move(const RECT& placement) = 0;
  // Shows a picture of the client size.
  virtual void Present(const OutputImage& client) = 0;
  // What the window asks of its model: draw again (exposed or resized), the user closes it.
  virtual void SetHandlers(std::function<void()> repaint, std::function<void()> close) {
    (void)repaint;
    (void)close;
  }
  // The screen the window is on, in screen pixels.
  virtual RECT Screen() const { return RECT{0, 0, 1920, 1080}; }
  // The display monitors, in screen pixels; a stored placement must touch one of them.
  virtual std::vector<RECT> Monitors() const { return {Screen()}; }
};

// A presenter without a display: it keeps the last picture (tests and a headless program read it).
class CMemoryOutputPresenter : public IOutputPresenter {
public:
  bool Open(const std::string& caption, const RECT& placement) override;
  void Show() override { m_shown.store(true); }
  bool IsShown() const override { return m_shown.load(); }
  SIZE ClientSize() const override;
  RECT Placement() const override;
  void Move(const RECT& placement) override;
  void Present(const OutputImage& client) override;
  void SetHandlers(std::function<void()> repaint, std::function<void()> close) override;

  OutputImage LastPicture() const;
  int64_t PresentCount() const { return m_presents.load(); }
  std::string Caption() const;
  // What the window system would do: a new size (repaints), the close box.
  void Resize(int32_t width, int32_t height);
  void Close();
  // The monitors the window system reports (one 1920 x 1080 monitor unless set).
  void SetMonitors(std::vector<RECT> monitors);
  std::vector<RECT> Monitors() const override;

private:
  mutable std::mutex m_lock;
  std::vector<RECT> m_monitors;
  std::string m_caption;
  RECT m_placement{};
  OutputImage m_picture;
  std::function<void()> m_repaint;
  std::function<void()> m_close;
  std::atomic<bool> m_shown{false};
  std::atomic<int64_t> m_presents{0};
};

// Makes the presenter of a new window.
using OutputPresenterMaker = std::unique_ptr<IOutputPresenter> (*)();
// The X11 presenter when a display can be reached, else the memory presenter.
std::unique_ptr<IOutputPresenter> MakeDefaultOutputPresenter();

class CVirtualOutputWnd {
public:
  // channel: the owner channel's number, -1 for none (the canvas's preview clone).
  CVirtualOutputWnd(int32_t channel, std::unique_ptr<IOutputPresenter> presenter);
  ~CVirtualOutputWnd();
  CVirtualOutputWnd(const CVirtualOutputWnd&) = delete;
  CVirtualOutputWnd& operator=(const CVirtualOutputWnd&) = delete;

  bool Create(const RECT& placement);
  bool Exists() const { return m_created.load(); }
  void Show();
  void Move(const RECT& placement);
  std::string GetCaption() const;
  // Remembers a copy of the frame (bottom row first, width x height BGRA) and draws it; false.
  bool ShowFrame(const uint8_t* pixels, int32_t width, int32_t height);
  // Draws the last frame again (exposed, resized).
  void Redraw();
  void OnClose();
  // Writes the placement to "Preview Clone" (Left, Top, Right, Bottom, ShowState).
  void SavePlacement();
  // The placement "Preview Clone" holds (defaults 100, 100, 320, 240); one that lies off the screen
  // comes back at (100, 100) with its size. showState may be none.
  static RECT LoadPlacement(const RECT& screen, int32_t* showState);
  // The same, checked against every monitor: a placement that touches none of them moves.
  static RECT LoadPlacement(const std::vector<RECT>& monitors, int32_t* showState);

  IOutputPresenter& Presenter() { return *m_presenter; }
  bool HasOwner() const { return m_channel >= 0; }

  // Where a width x height frame goes in a client area: letterboxed and centred with an owner
  // channel, the whole client area without one.
  static RECT TargetRect(SIZE client, int32_t width, int32_t height, bool letterbox);
  // The client picture: the frame scaled (nearest pixel) into the target, turned top row first, the
  // rest black.
  static OutputImage Compose(SIZE client, const RECT& target, const uint8_t* bottomUp, int32_t width, int32_t height);

private:
  const int32_t m_channel;
  std::unique_ptr<IOutputPresenter> m_presenter;
  std::atomic<bool> m_created{false};
  std::mutex m_frameLock;  // the last frame
  std::vector<uint8_t> m_front;
  int32_t m_frontWidth = 0;
  int32_t m_frontHeight = 0;
  std::mutex m_drawLock;  // one draw at a time; the back buffer
  std::vector<uint8_t> m_back;
};

}  // namespace kesto
