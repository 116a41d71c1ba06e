#pragma once
// The child frame of every OpenGL view: an MDI child that keeps the aspect of its creation size, titles
// itself after the channel of its view and cannot be closed through its system menu. The frame is an
// engine object; its window (the Qt sub-window in the program, a fake in tests) is an IFrameWindow.

#include <cstdint>
#include <string>

#include "platform/WinTypes.h"

namespace kesto {

class CFBView;

// The window of a frame.
class IFrameWindow {
public:
  virtual ~IFrameWindow() = default;
  virtual void SetTitle(const std::string& title) = 0;
  // Resizes the frame (no move, no change of order, no copy of bits) so that its client area has
  // that size.
  virtual void ResizeClient(int32_t width, int32_t height) = 0;
  // Repaints the frame at once.
  virtual void UpdateNow() {}
  virtual void DestroyWindow() = 0;
  // Grays and disables the close item of the frame's system menu.
  virtual void DisableCloseItem() {}
  // The frame's outer width.
  virtual int32_t Width() const = 0;
  // The class library's handling of a system command (size, move, minimize, ...).
  virtual void DefaultSysCommand(UINT command) { (void)command; }
  // Lays the bars and the view out again.
  virtual void RecalcLayout() {}
};

// What a frame is created with: its size, styles and window class.
struct FrameCreateParams {
  int32_t cx = 0;
  int32_t cy = 0;
  DWORD style = 0;
  DWORD classStyle = 0;
  int32_t iconResource = 0;
  bool arrowCursor = false;
  bool backgroundBrush = true;
};

class CFBFrame {
public:
  // System commands.
  static constexpr UINT kScSize = 0xF000;
  static constexpr UINT kScMove = 0xF010;
  static constexpr UINT kScMinimize = 0xF020;
  static constexpr UINT kScMaximize = 0xF030;
  static constexpr UINT kScClose = 0xF060;
  // The frame style bit that adds the document's title.
  static constexpr DWORD kAddToTitle = 0x8000;
  // Class styles of the frame's window class.
  static constexpr DWORD kCsVRedraw = 0x0001;
  static constexpr DWORD kCsHRedraw = 0x0002;
  static constexpr DWORD kCsDblClks = 0x0008;
  static constexpr DWORD kCsParentDc = 0x0080;
  static constexpr int32_t kFrameIcon = 145;

  CFBFrame() = default;
  virtual ~CFBFrame() = default;
  CFBFrame(const CFBFrame&) = delete;
  CFBFrame& operator=(const CFBFrame&) = delete;

  virtual bool PreCreateWindow(FrameCreateParams& cs);
  // Creates the frame in its window (not owned); false when there is none.
  virtual bool Create(IFrameWindow* window);
  virtual void OnUpdateFrameTitle(bool addToTitle);
  // WM_SYSCOMMAND: true when the command was carried out, false when refused.
  virtual bool OnSysCommand(UINT command);

  void SetActiveView(CFBView* view) { m_pActiveView = view; }
  CFBView* GetActiveView() const { return m_pActiveView; }
  IFrameWindow* GetWindow() const { return m_pWindow; }
  // The window is gone (destroyed by the window system): the frame forgets it.
  void DetachWindow() { m_pWindow = nullptr; }

  // What the views ask of their frame.
  void SetWindowText(const std::string& title);
  const std::string& GetWindowText() const { return m_title; }
  void ResizeClient(int32_t width, int32_t height, bool updateNow);
  void DestroyWindow();

  double m_Aspect = 1.0;  // width to height of the creation size

protected:
  IFrameWindow* m_pWindow = nullptr;
  CFBView* m_pActiveView = nullptr;
  std::string m_title;
};

}  // namespace kesto
