/*
 * Lets a drawing test set up what the canvas will find and read back what it did. The host answers
 * each query from a public field that the test fills in before calling the view, and most requests
 * are appended to vectors or counted, so order and repetition can be checked afterwards. The clone
 * copies the frame it receives, which keeps the pixels readable after the draw has returned.
 * Neither fake calls back into the view.
 */
#pragma once
// Stand-ins for the drawing and transfer tests of the canvas: the main frame side of the output host
// (recording what it is asked) and a preview clone window that keeps the pixels it is handed.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "canvas/MfcglView.h"
#include "playout/FrameBuffer.h"

namespace kesto::canvas_testing {

class RecordingOutputHost : public CMfcglView::IOutputHost {
public:
  bool HasMainFrame() const override { return mainFrame; }
  int32_t GetMessageReadState() const override { return readState; }
  // Only the channel's number is kept; the flag is dropped. The channel is dereferenced here, so
  // it must not be null.
  void PostChannelStatus(CFrameBuffer* channel, bool) override { statusPosts.push_back(channel->GetNumber()); }
  bool IsServerMode() const override { return serverMode; }
  void SerializeChannelResolutions(int32_t mode) override { serialized.push_back(mode); }
  // While mdiClient is unset this returns false and leaves *rect untouched; GetCanvasFrameRect
  // does the same with frameRect. A fresh host therefore offers no geometry.
  bool GetMdiClientRect(RECT* rect) const override {
    if (!mdiClient) return false;
    *rect = *mdiClient;
    return true;
  }
  int32_t GetScreenHeight() const override { return screenHeight; }
  bool GetCanvasFrameRect(RECT* rect) const override {
    if (!frameRect) return false;
    *rect = *frameRect;
    return true;
  }
  void RestorePanePlacement(const std::string& pane, const RECT& fallback) override {
    placements.push_back({pane, fallback});
  }
  bool HasBarDockState(const std::string& name) const override { return barStates.count(name) != 0; }
  void LoadFrameBarState(const std::string& name) override { loadedBarStates.push_back(name); }
  // A name that the test did not store yields the caller's own fallback, so an empty map exposes
  // the view's defaults.
  int32_t GetPreference(const std::string& name, int32_t fallback) const override {
    auto found = preferences.find(name);
    return found == preferences.end() ? fallback : found->second;
  }
  void HideSceneWindows(bool hide) override { sceneWindows.push_back(hide); }
  bool IsLogging() const override { return true; }
  void WriteLog(const std::string& category, int32_t level, const std::string& text) override {
    logLines.push_back(category + " " + std::to_string(level) + " " + text);
  }
  // Gives -1 when the toolbar is switched off or the index lies outside the list, which is 0 to 6
  // with the initial images.
  int32_t GetFrameBufferToolbarImage(int32_t button) const override {
    if (!toolbar || button < 0 || button >= int32_t(toolbarImages.size())) return -1;
    return toolbarImages[size_t(button)];
  }
  void SetFrameBufferToolbarImage(int32_t button, int32_t image) override {
    toolbarImages[size_t(button)] = image;
    ++toolbarChanges;
  }
  void RunGraphicsWarmUp(CFrameBufferMgr&) override { ++warmUps; }

  bool mainFrame = false;
  int32_t readState = 0;
  bool serverMode = false;
  std::optional<RECT> mdiClient;
  std::optional<RECT> frameRect;
  int32_t screenHeight = 1080;
  std::set<std::string> barStates;
  std::map<std::string, int32_t> preferences;
  bool toolbar = true;
  std::vector<int32_t> toolbarImages{0, 1, 2, 3, 4, 5, 6};
  int toolbarChanges = 0;
  int warmUps = 0;

  std::vector<int32_t> statusPosts;
  std::vector<int32_t> serialized;
  std::vector<std::pair<std::string, RECT>> placements;
  std::vector<std::string> loadedBarStates;
  std::vector<bool> sceneWindows;
  std::vector<std::string> logLines;
};

class PreviewClone : public ITitledWindow, public CMfcglView::IPreviewPixels {
public:
  void SetTitle(const std::string& text) override { title = text; }
  void ShowWindow() override { shown = true; }
  // Expects tightly packed rows of four bytes per pixel: 40 by 30 takes 4800 bytes. assign
  // replaces the earlier frame, so only the latest one is kept.
  void SetPixels(const uint8_t* bgra, int32_t w, int32_t h) override {
    width = w;
    height = h;
    pixels.assign(bgra, bgra + size_t(w) * size_t(h) * 4);
  }
  std::string title;
  bool shown = false;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};

}  // namespace kesto::canvas_testing
