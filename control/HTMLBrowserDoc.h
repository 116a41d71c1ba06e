#pragma once
// HTML browser windows: plain browser windows and interactive-TV preview windows that follow the
// timeline and show the page of the interactive-TV event at the current frame. The document keeps the
// title rule and the stored placements ("HtmlView%d"); the view model decides what a frame change does.
// The window itself (a web view) is the program's; it is reached through IHTMLBrowserWindow.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kesto {

struct CITVEvent;
class CITVEventPrimitive;
class CITVEventView;

inline constexpr int32_t kHintNavigate = 100;

// The window of one browser document.
class IHTMLBrowserWindow {
public:
  virtual ~IHTMLBrowserWindow() = default;
  virtual void Navigate(const std::string& address) = 0;
  virtual std::string CurrentAddress() const = 0;
  virtual void SetTitle(const std::string& title) = 0;
  // The frame's rectangle in screen pixels, and placing it there.
  virtual void GetPlacement(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const = 0;
  virtual void Place(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
};

// The view's side: its interactive-TV flag and the frame changes it follows.
class CHTMLBrowserView {
public:
  bool itv = false;
  int32_t lastFrame = -1;
  // What a frame change needs: the current scene's first interactive-TV event element (none is made)
  // and the open event panel.
  std::function<CITVEventPrimitive*()> findEventElement;
  std::function<CITVEventView*()> findEventView;
  // A frame change (0x806B): the address navigated to, or empty when nothing changed.
  std::string OnFrameChange(int32_t frame);
};

class CHTMLBrowserDoc {
public:
  explicit CHTMLBrowserDoc(IHTMLBrowserWindow* window = nullptr) : m_window(window) {}

  // Every view navigates; the title becomes the address ("ITV - " before it in a preview window).
  void SetURL(const std::string& address);
  // The page's own title, after the same rule.
  void SetPageTitle(const std::string& text);
  const std::string& GetTitle() const { return m_title; }
  bool IsITV() const { return m_itv; }
  void SetITV(bool itv);
  CHTMLBrowserView& View() { return m_view; }
  // The view when it is an interactive-TV preview, else none.
  CHTMLBrowserView* GetITVView() { return m_view.itv ? &m_view : nullptr; }

  // The placement stored as "HtmlView<n>": position and size, "IsITV" and "URL".
  void RestoreWindow(int n);
  void SaveWindow(int n) const;

private:
  std::string TitleFor(const std::string& text) const { return m_itv ? "ITV - " + text : text; }

  IHTMLBrowserWindow* m_window;
  std::vector<std::string> m_strings;
  bool m_itv = false;
  std::string m_title;
  CHTMLBrowserView m_view;
};

}  // namespace kesto
