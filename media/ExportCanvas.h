#pragma once
// What the export writers need of the canvas and the main frame: frames rendered off-screen through the
// canvas's capture target (so no window fitting), the channel's frame and field mode, and the status bar.

#include <cstdint>
#include <string>
#include <vector>

namespace kesto {

constexpr uint32_t kExportRgba = 0x1908;
constexpr uint32_t kExportRgb = 0x1907;
constexpr uint32_t kExportBgr = 0x80E0;
constexpr uint32_t kExportBgra = 0x80E1;

class IExportCanvas {
public:
  virtual ~IExportCanvas() = default;
  virtual bool HasChannel() const = 0;
  virtual int GetCurrentFrame() const = 0;
  virtual int GetFrameCount() const = 0;
  // Moves the canvas and the channel's play frame.
  virtual void SetChannelFrame(int frame) = 0;
  virtual void SetFieldMode(int mode) = 0;
  // Renders the current frame at width x height and reads the region in the GL pixel format, rows
  // bottom-up, packed (alignment 1). False when nothing could be rendered.
  virtual bool CapturePixels(int width, int height, uint32_t format, int x, int y, int regionWidth,
                             int regionHeight, std::vector<uint8_t>& pixels) = 0;
  // The 720 x 576, 25-frame preset.
  virtual bool IsPal() const = 0;
  virtual double GetFramesPerSecond() const = 0;
  // The main frame's safe-title rectangle in raster pixels and the raster; false without one.
  virtual bool GetSafeTitle(float& left, float& top, float& width, float& height) const = 0;
  virtual void GetRaster(int& width, int& height) const = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  // The closing text in bold green.
  virtual void ShowStatusMessage(const std::string& text) = 0;
  // A message box of the export (warnings and errors).
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
  // A Quon Sabr field file goes to the board panel; none is written (false).
  virtual bool SaveFieldFile(const std::string& path) {
    (void)path;
    return false;
  }
};

}  // namespace kesto
