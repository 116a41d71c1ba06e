#pragma once
// The export's view of the running program: frames are rendered through the canvas view's capture
// frame-buffer object at the export size (never through the canvas window, so it is not resized), the
// channel is the view's current one, and the status bar and settings come from the main frame's side.

#include <functional>
#include <string>

#include "media/ExportCanvas.h"
#include "scene/Primitive.h"

namespace kesto {

class CMfcglView;

// What the main frame gives the export.
struct ExportFrameHooks {
  std::function<SceneRaster()> canvasResolution;       // the canvas resolution preset
  std::function<float()> framesPerSecond;
  std::function<bool(float (&rect)[4])> safeTitle;     // left, top, width, height in raster pixels
  std::function<void(const std::string&)> statusText;
  std::function<void(const std::string&)> statusMessage;  // bold green
  std::function<void(const std::string&, const std::string&)> message;
  std::function<bool(const std::string& path)> saveFieldFile;  // the board panel's
  // Types 1 and 11 (message and effect files): the document writes them over the dialog's frame range
  // (first and last frame, -1 for the whole scene); true when written.
  std::function<bool(int typeId, const std::string& path, int first, int last)> saveDocumentFile;
};

class CanvasExportSource : public IExportCanvas {
public:
  CanvasExportSource(CMfcglView& view, ExportFrameHooks hooks) : m_view(view), m_hooks(std::move(hooks)) {}

  bool HasChannel() const override;
  int GetCurrentFrame() const override;
  int GetFrameCount() const override;
  void SetChannelFrame(int frame) override;
  void SetFieldMode(int mode) override;
  bool CapturePixels(int width, int height, uint32_t format, int x, int y, int regionWidth, int regionHeight,
                     std::vector<uint8_t>& pixels) override;
  bool IsPal() const override;
  double GetFramesPerSecond() const override;
  bool GetSafeTitle(float& left, float& top, float& width, float& height) const override;
  void GetRaster(int& width, int& height) const override;
  void SetStatusText(const std::string& text) override;
  void ShowStatusMessage(const std::string& text) override;
  void ShowMessage(const std::string& text, const std::string& caption) override;
  bool SaveFieldFile(const std::string& path) override {
    return m_hooks.saveFieldFile && m_hooks.saveFieldFile(path);
  }

private:
  CMfcglView& m_view;
  ExportFrameHooks m_hooks;
};

// The 720 x 576, 25-frame preset in all seven fields.
bool IsPalPreset(const SceneRaster& raster);

}  // namespace kesto
