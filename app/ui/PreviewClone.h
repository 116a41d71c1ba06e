#pragma once
// The canvas's preview clone: a "Preview Clone Window" without an owner channel that shows the canvas's
// client pixels, stretched, at the placement "Preview Clone" keeps (moved back to its default corner when
// it lies on none of the monitors). The canvas view draws into it after each paint; it saves its placement
// when it closes and when it goes.

#include <memory>
#include <string>

#include "boards/dvi/VirtualOutputWnd.h"
#include "canvas/FBView.h"
#include "canvas/MfcglView.h"

namespace kesto {

class PreviewClone : public ITitledWindow, public CMfcglView::IPreviewPixels {
public:
  // None when the window could not be made.
  static std::unique_ptr<PreviewClone> Create(std::unique_ptr<IOutputPresenter> presenter);

  void SetTitle(const std::string& title) override { (void)title; }
  // Shows the window unless its stored show state hid it.
  void ShowWindow() override {
    if (m_showState != 0) m_window.Show();
  }
  void SetPixels(const uint8_t* bgra, int32_t width, int32_t height) override {
    m_window.ShowFrame(bgra, width, height);
  }
  CVirtualOutputWnd& Window() { return m_window; }

  explicit PreviewClone(std::unique_ptr<IOutputPresenter> presenter) : m_window(-1, std::move(presenter)) {}

private:
  CVirtualOutputWnd m_window;
  int32_t m_showState = 1;
};

}  // namespace kesto
